#pragma once

#include "cabinet/ResponseHandOver.h"
#include "cabinet/TextParameterModel.h"
#include "cabinet/WavFileReader.h"
#include "cabinet/ZeroLatencyConvolver.h"
#include "dsp/DspBase.h"
#include "effects/EffectFrame.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** User impulse-response loader ("IRLoader 3"): convolves the signal with a
    response read from a WAV file, at no latency (a direct-form head for the
    first 64 samples, 128 at 88.2 kHz and above, and two partitioned
    convolvers for the rest, 4096 or 8192 samples in all). The output is
    0.2 x the convolution; the response is not normalised.

    The module is on exactly while a path is set (text 0 "irPathText").
    Parameter 0 "autoResampleOn" converts the file to the module's rate.
    A load keeps min(length, 4096 or 8192) samples and shapes them with a
    Hamming-like taper centred on the first peak, 1 at the peak and 0.08 at
    the last kept sample.

    The path comes from outside (editor, preset, host state): only a regular
    file of at most 64 MB is opened, the path is used as it stands (no
    expansion of any kind), a path that is not a full one names nothing (it
    would be read under the host's working folder), and whatever fails
    (missing, unreadable, not a usable WAV) installs silence with the module
    still on, and is described by getLastLoadError and, for the editor, by
    getLoadResult.

    Threads:
    - setParameter, parameterChanged, updateCoefficients, updateOnState and
      the setters may run on any thread, the audio thread included: they
      store atomics and ask the loader's worker for a load.
    - setText, getText, textChanged and publishPath are for non-audio threads
      (strings).
    - The path is handed over in two steps, so that a host can hold it with
      the rest of a parameter set: publishPath copies the text into a slot
      of its own and names it by a ticket (a serial, the slot and whether
      the path names anything, in one atomic word); takePath, on any thread
      and without a lock or an allocation, makes a ticket the path the
      module plays (setText does both at once). Until it is taken the module
      plays on, and loads, the path it had. Every load asked for captures
      the ticket in force and the resample switch at the moment it is
      asked, and the worker reads the file that ticket names: a load asked
      before a new path is taken loads the path it was asked for. A writer
      never reuses the slot of the ticket published last, in force or
      asked for; should a slot still have been reused under a ticket (taken
      long after it was read), the worker skips that load, as a newer path
      has been taken and asked for since.
    - The worker reads, resamples and tapers the file into its own memory
      and hands the result over (ResponseHandOver); the audio thread commits
      it at the start of its next block without ever waiting, except while
      the module fades out: what fades out is what was playing, channels
      included (getNumIrChannels), and a response handed over meanwhile (a
      path or the resample switch changed just before the path was
      cleared, a file that failed to load) is held back. A switch-on loads
      its own response and fades in only once it is handed over, so the
      fade never starts from silence; after a switch-off still fading out,
      only once that fade has ended, so the response heard never changes
      under a fade-out. getNumIrChannels reads the audio thread's fade
      state: the audio thread before its block, or between blocks.
    - setSampleRate, prepare, init, initCoefficients and
      applyParametersImmediately belong to preparation; waitForPendingWork
      then waits for the load (non-audio threads). */
class NewAmpIRLoader : public ModuleModel, public TextParameterModel
{
public:
    static constexpr int responseLength = 8192;
    /** Larger files are refused unread: no impulse response comes near it. */
    static constexpr std::uint64_t maxFileBytes = 64ull * 1024 * 1024;

    NewAmpIRLoader();
    ~NewAmpIRLoader() override;

    void setSampleRate (float rate) override;
    void init() override;
    void reset() override;
    void initCoefficients() override;
    void updateCoefficients() override;

    void processStereo (float* left, float* right, int numSamples) override;
    void processMono (float* samples, int numSamples) override;

    void setParameter (int index, float value) override;
    void parameterChanged (int index) override;
    float getDefaultParameter (int index) override;
    const char* getParameterName (int index) override;
    void allocateBuffers (int size, bool reallocate) override;
    void applyParametersImmediately() override;

    void setText (int index, const juce::String& text) override;
    void textChanged (int index) override;
    juce::String getText (int index) override;
    juce::String getTextName (int index) override;
    juce::String getDefaultText (int index) override;
    int getNumTexts() override { return 1; }

    /** A published path: serial, slot and whether it names anything. */
    using PathTicket = std::uint64_t;

    /** Copies `path` into a free slot and publishes it (getPublishedPath);
        the module plays it once it is taken. Non-audio threads. */
    PathTicket publishPath (const juce::String& path);

    /** The ticket published last. Any thread, lock-free. */
    PathTicket getPublishedPath() const noexcept { return publishedPath.load (std::memory_order_seq_cst); }

    /** Makes `ticket` the path in force, unless a newer one already is, and
        sets the on switch to its presence (a change made by textChanged or
        updateOnState, as for setText). Any thread, the audio thread
        included: lock-free and allocation-free. True when it was taken. */
    bool takePath (PathTicket ticket) noexcept;

    /** Whether a ticket's path names anything (the module on). */
    static bool namesAPath (PathTicket ticket) noexcept { return (ticket & presentBit) != 0; }

    /** Asks the worker to read the file named by the path in force now, with
        the resample switch as it stands now, and install it. */
    void loadImpulseResponse() noexcept;

    /** Acts on a change of the path's presence: a new path while on loads
        without a fade, a first path loads and then fades in, a cleared path
        fades out and keeps the response in place. */
    void updateOnState();

    /** Audio thread: takes over a finished load if one is waiting and the
        hand-over is free; never waits. */
    void commitImpulseResponse() noexcept;

    /** The convolution cores, in place, without the on/off frame. */
    void convolveMono (float* samples, int numSamples) noexcept;
    void convolveStereo (float* left, float* right, int numSamples) noexcept;

    /** Channels of the response the next block plays, 1 or 2: a
        handed-over one it will commit, else the one in use (which a
        fade-out keeps). The audio thread before a block, or between
        blocks. */
    std::int16_t getNumIrChannels() const noexcept;

    /** Waits until every load asked for before the call is handed over
        (non-audio threads); true when it is. */
    bool waitForPendingWork (int timeoutMs) { return handOver.waitForPendingWork (timeoutMs); }

    /** Rendering faster than real time: waits until every load asked for
        so far is handed over, so the next block commits it. Non-audio
        threads, or an audio thread that may wait (offline). */
    void finishPendingWork() override;

    /** A handed-over response the audio thread has not committed yet. */
    bool isResponsePending() const noexcept { return handOver.isPending(); }

    // Plain setters.
    void setIrActive (bool active) { frame.setTarget (active); }
    bool setIrPath (const char* path);
    void setAutoResample (bool on) { autoResampleOn.store (on, std::memory_order_relaxed); }

    bool isIrActive() const { return frame.getTarget(); }
    bool isLowRate() const { return lowRate.load (std::memory_order_relaxed); }
    const EffectFrame& getFrame() const { return frame; }

    /** Why the last load installed silence ("" after a good load); non-audio
        threads. */
    juce::String getLastLoadError();

    /** What the last finished load made of its file, for the editor: the
        path it read, why it installed silence ("" after a good load), and
        whether the path named anything at all. serial counts the finished
        loads (0 before the first). */
    struct LoadResult
    {
        juce::String path;
        juce::String error;
        bool found = true;
        std::uint32_t serial = 0;
    };

    /** The last load's result; non-audio threads. Never waits for a load
        in progress (the result is copied under a lock of its own). */
    LoadResult getLoadResult() const;

    /** The serial of the last recorded result: a new value means a new
        result. Any thread, lock-free. */
    std::uint32_t getLoadSerial() const noexcept { return loadSerial.load (std::memory_order_acquire); }

    /** Samples the resampler gave in the last load (before the cut to 4096
        or 8192), or -1 when the last load did not resample. */
    int getLastResampledLength();

    /** The tapered response of channel 0 (left or mono) or 1 as last
        loaded; non-audio threads. */
    std::vector<float> getBuiltResponse (int channel);

    /** Test seam: `observer` runs on the worker at the start of every load
        of a file, once the load has read the path and switch it serves and
        before it reads the file; empty for none. Non-audio threads; it must
        not call the loader's builder-side getters. */
    void setLoadObserverForTesting (std::function<void()> observer);

private:
    enum Work : std::uint32_t
    {
        loadWork = 1u << 0,
        fadeInAfterLoad = 1u << 1
    };

    // A ticket's bits: the serial below, then the slot, whether the path
    // names anything, and (in a load asked for) the resample switch.
    static constexpr int numPathSlots = 4;
    static constexpr int slotShift = 32;
    static constexpr PathTicket serialMask = 0xffffffffull;
    static constexpr PathTicket presentBit = 1ull << 40;
    static constexpr PathTicket resampleBit = 1ull << 41;
    static std::uint32_t serialOf (PathTicket t) noexcept { return static_cast<std::uint32_t> (t & serialMask); }
    static int slotOf (PathTicket t) noexcept { return static_cast<int> ((t >> slotShift) & 0xffu); }

    struct PathSlot
    {
        juce::String text;
        std::uint32_t serial = 0;
    };

    /** Asks for `work`, the load capturing the path in force and the
        resample switch as they are now. */
    void askForLoad (std::uint32_t work) noexcept;

    /** Where a switch-on stands: its response loading, loaded, or none
        waiting. The audio thread starts the fade-in (see beginBlock). */
    enum FadeIn : int
    {
        noFadeIn = 0,
        fadeInLoading,
        fadeInLoaded
    };

    /** Audio thread, before the frame: starts a loaded switch-on's fade-in
        with its response, unless the response in use is still heard fading
        out. */
    void beginBlock() noexcept;
    /** Audio thread, in the core: takes over a finished load unless the
        module is fading out. */
    void commitUnlessHeldBack() noexcept;

    void runWork (std::uint32_t work);
    /** False when the asked path was replaced before it could be read. */
    bool load();
    bool readResponse (const juce::String& path, bool resample, float fs, int irLength);
    void clearBuilderState();

    // Settings (any thread; the path texts under their own lock, taken by
    // the writers and the worker only).
    std::mutex pathLock;
    std::array<PathSlot, numPathSlots> pathSlots;
    std::uint32_t lastPathSerial = 0; ///< under pathLock
    std::atomic<PathTicket> publishedPath{ 0 };
    std::atomic<PathTicket> pathInForce{ 0 };
    std::atomic<PathTicket> loadAsked{ 0 };
    std::atomic<bool> irActiveNow{ false };
    std::atomic<int> fadeIn{ noFadeIn };
    std::atomic<bool> autoResampleOn{ false };
    std::atomic<int> handedOverChannels{ 1 }; ///< of the response handed over last
    std::atomic<int> channelsInUse{ 1 };      ///< of the response committed
    std::atomic<bool> lowRate{ true };

    // Builder state (worker, under the builder mutex).
    WavFileReader reader;
    std::unique_ptr<float[]> irLeft, irRight;
    juce::String lastLoadError;
    bool lastLoadFound = true;
    int lastResampledLength = -1;
    bool fadeInOwed = false; ///< a switch-on's load skipped as replaced
    std::function<void()> loadObserver;

    // The result the editor reads, written by the worker after each load.
    mutable std::mutex resultLock;
    LoadResult loadResult;
    std::atomic<std::uint32_t> loadSerial{ 0 };
    int loadedChannels = 1; // kept after a failed read

    // Pending side written by the builder under the publish lock, the rest
    // run by the audio thread.
    ZeroLatencyConvolver convolution;

    EffectFrame frame;
    ResponseHandOver handOver;
};
