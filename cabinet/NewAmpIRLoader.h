#pragma once

#include "cabinet/ResponseHandOver.h"
#include "cabinet/TextParameterModel.h"
#include "cabinet/WavFileReader.h"
#include "cabinet/ZeroLatencyConvolver.h"
#include "dsp/DspBase.h"
#include "effects/EffectFrame.h"

#include <atomic>
#include <cstdint>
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
    - setText, getText and textChanged are for non-audio threads (strings).
    - The worker reads, resamples and tapers the file into its own memory
      and hands the result over (ResponseHandOver); the audio thread commits
      it at the start of its next block without ever waiting. A switch-on
      fades in only once its response is handed over, so the fade never
      starts from silence; after a switch-off still fading out, only once
      that fade has ended (the response heard never changes under a fade).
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

    /** Asks the worker to read the file named by the path and install it. */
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

    /** Channels of the response in use: 1 or 2. */
    std::int16_t getNumIrChannels() const
    {
        return static_cast<std::int16_t> (numIrChannels.load (std::memory_order_relaxed));
    }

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

private:
    enum Work : std::uint32_t
    {
        loadWork = 1u << 0,
        fadeInAfterLoad = 1u << 1
    };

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
    /** Audio thread, in the core: takes over a finished load unless it is
        a switch-on's that waits for the fade-out to end. */
    void commitUnlessHeldBack() noexcept;

    void runWork (std::uint32_t work);
    void load();
    bool readResponse (const juce::String& path, bool resample, float fs, int irLength);
    void clearBuilderState();

    // Settings (any thread; the path under its own lock).
    std::mutex pathLock;
    juce::String irPath;
    std::atomic<bool> irActiveNow{ false };
    std::atomic<int> fadeIn{ noFadeIn };
    std::atomic<bool> autoResampleOn{ false };
    std::atomic<int> numIrChannels{ 1 };
    std::atomic<bool> lowRate{ true };

    // Builder state (worker, under the builder mutex).
    WavFileReader reader;
    std::unique_ptr<float[]> irLeft, irRight;
    juce::String lastLoadError;
    bool lastLoadFound = true;
    int lastResampledLength = -1;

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
