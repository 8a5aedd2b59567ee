#pragma once

#include "cabinet/ResponseHandOver.h"
#include "cabinet/ZeroLatencyConvolver.h"
#include "dsp/DspBase.h"
#include "effects/EffectFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Cabinet section: the amplifier heard through a speaker cabinet and a
    microphone. Two slots, A and B, each pick one of five cabinets and one of
    nine microphones and place the microphone (axis from the dust cap to the
    cone's edge, distance, straight or angled, polarity). The section blends
    the stored 96 kHz responses of each slot, mixes the slots (an A/B mix in
    mono, pan and level per slot in stereo), converts the result to the host
    rate and convolves with it at no latency: a direct-form head covers the
    first 64 samples (128 at 88.2 kHz and above), two partitioned convolvers
    the rest, 4096 samples in all (8192). The output is 0.2 x the
    convolution. With both slots off a rebuild keeps the response in use:
    the processor fades the section out on what it was playing.

    Parameters: 0 "OnBypass", 1 "StereoOn", 2-10 slot A ("CabOnA",
    "CabTypeA", "MicTypeA", "MicPhaseOnA", "MicAngledOnA", "MicAxisA",
    "MicDistanceA", "MicPanningA", "MicVolumeA"), 11-19 the same for B,
    20 "MicMixAB", 21 "MicVolumeAB".

    Threads:
    - setParameter, parameterChanged, updateCoefficients, updateOnState,
      setStereo, rebuildImpulseResponses and the plain setters may run on
      any thread, the audio thread included: they store atomics and ask the
      section's worker for a rebuild, never building themselves.
    - The worker rebuilds from the newest settings into its own memory and
      hands the result over (ResponseHandOver); the audio thread commits it
      at the start of its next block if it can do so without waiting, except
      while the section fades out: what fades out is what was playing.
    - A switch-on (updateOnState with the switch on, from off or fading out)
      fades in on the response for the settings as they are at the switch-on:
      at once when every rebuild asked for by then is built (the one in use,
      or one held back during the fade-out, committed as the fade starts),
      else at the block start after that rebuild is handed over. A response
      held back is committed only once the fade-out has ended, so the
      response heard never changes under a fade; with nothing held back a
      switch-on turns a fade-out round at once.
    - The stereo message "ModuleViewController arrangeModelInputsOutputs" is
      broadcast by the worker, once per change of the stereo switch.
    - setSampleRate, prepare, init, initCoefficients and
      applyParametersImmediately belong to preparation, while the audio
      thread does not run this module. After them (or at any time on a
      non-audio thread) waitForPendingWork waits for the rebuild, so the
      next block starts with the new response. */
class NewAmpCabinet : public ModuleModel
{
public:
    /** Stored variant `variant` (0..11) of cabinet/microphone pair `pair`
        (0..44): variantLength floats at 96 kHz, or nullptr when missing
        (the section then uses silence for it). */
    using VariantSource = std::function<const float*(int pair, int variant)>;

    static constexpr int numCabinetParameters = 22;
    static constexpr int numVariants = 12;
    static constexpr int variantLength = 8192;
    static constexpr int responseLength = 8192;
    static constexpr int numCabinetTypes = 5;
    static constexpr int numMicTypes = 9;
    static constexpr int fallbackPair = 27;
    static constexpr const char* stereoMessage = "ModuleViewController arrangeModelInputsOutputs";

    /** An empty source reads the embedded table (CabinetIRData). */
    explicit NewAmpCabinet (VariantSource source = {});
    ~NewAmpCabinet() override;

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

    /** Stereo or mono synthesis; announces each change once. */
    void setStereo (bool on);

    /** Asks the worker to synthesise and load the responses from the
        current settings. */
    void rebuildImpulseResponses() noexcept;

    /** Audio thread: takes over a finished rebuild if one is waiting and
        the hand-over is free; never waits. */
    void commitImpulseResponses() noexcept;

    /** The convolution cores, in place, without the on/off frame. */
    void convolveMono (float* samples, int numSamples) noexcept;
    void convolveStereo (float* left, float* right, int numSamples) noexcept;

    /** Asks for a fade towards the stored on/off switch (a switch-on may
        wait for its response: see the class comment). Any thread. */
    void updateOnState() noexcept;

    /** Waits until every rebuild asked for before the call is built and
        handed over (non-audio threads); true when it is. */
    bool waitForPendingWork (int timeoutMs) { return handOver.waitForPendingWork (timeoutMs); }

    /** Rendering faster than real time: waits until every rebuild asked for
        so far is handed over, so the next block commits it. Non-audio
        threads, or an audio thread that may wait (offline). */
    void finishPendingWork() override;

    /** A handed-over response the audio thread has not committed yet. */
    bool isResponsePending() const noexcept { return handOver.isPending(); }

    // Plain stores of the settings, unmapped; they trigger nothing.
    void setOn (bool on) { frame.setTarget (on); }
    void setCabOnA (bool on) { slotA.on.store (on, std::memory_order_relaxed); }
    void setCabTypeA (int type) { slotA.cabType.store (clampType (type, numCabinetTypes), std::memory_order_relaxed); }
    void setMicTypeA (int type) { slotA.micType.store (clampType (type, numMicTypes), std::memory_order_relaxed); }
    void setMicPhaseOnA (bool on) { slotA.phaseOn.store (on, std::memory_order_relaxed); }
    void setMicAngledOnA (bool on) { slotA.angledOn.store (on, std::memory_order_relaxed); }
    void setMicAxisA (float v) { slotA.axis.store (v, std::memory_order_relaxed); }
    void setMicDistanceA (float v) { slotA.distance.store (v, std::memory_order_relaxed); }
    void setMicPanningA (float v) { slotA.panning.store (v, std::memory_order_relaxed); }
    void setMicVolumeA (float v) { slotA.volume.store (v, std::memory_order_relaxed); }
    void setCabOnB (bool on) { slotB.on.store (on, std::memory_order_relaxed); }
    void setCabTypeB (int type) { slotB.cabType.store (clampType (type, numCabinetTypes), std::memory_order_relaxed); }
    void setMicTypeB (int type) { slotB.micType.store (clampType (type, numMicTypes), std::memory_order_relaxed); }
    void setMicPhaseOnB (bool on) { slotB.phaseOn.store (on, std::memory_order_relaxed); }
    void setMicAngledOnB (bool on) { slotB.angledOn.store (on, std::memory_order_relaxed); }
    void setMicAxisB (float v) { slotB.axis.store (v, std::memory_order_relaxed); }
    void setMicDistanceB (float v) { slotB.distance.store (v, std::memory_order_relaxed); }
    void setMicPanningB (float v) { slotB.panning.store (v, std::memory_order_relaxed); }
    void setMicVolumeB (float v) { slotB.volume.store (v, std::memory_order_relaxed); }
    void setMicMixAB (float v) { micMixAB.store (v, std::memory_order_relaxed); }
    void setMicVolumeAB (float v) { micVolumeAB.store (v, std::memory_order_relaxed); }

    int getCabTypeA() const { return slotA.cabType.load (std::memory_order_relaxed); }
    int getMicTypeA() const { return slotA.micType.load (std::memory_order_relaxed); }
    int getCabTypeB() const { return slotB.cabType.load (std::memory_order_relaxed); }
    int getMicTypeB() const { return slotB.micType.load (std::memory_order_relaxed); }
    bool isStereoOn() const { return stereoOn.load (std::memory_order_relaxed); }
    bool isLowRate() const { return lowRate.load (std::memory_order_relaxed); }
    const EffectFrame& getFrame() const { return frame; }

    /** Slot copies of stored variants made so far (a type change costs one). */
    int getVariantCopyCount() const { return variantCopies.load (std::memory_order_relaxed); }

    /** Stereo messages broadcast so far. */
    int getStereoMessageCount() const { return stereoMessagesSent.load (std::memory_order_relaxed); }

    /** The response of channel 0 (left or mono) or 1 as last built, at the
        host rate; non-audio threads. */
    std::vector<float> getBuiltResponse (int channel);

    // The synthesis steps, as pure functions over 8192-sample responses.

    /** Pair of a table key mic + 10 cabinet + 11; keys outside the 45 valid
        ones select the fallback pair 27. */
    static int pairForKey (int key) noexcept;

    /** One slot's blend of six variants (near axis points 0-2, then far):
        axis through the three points, distance between near and far,
        polarity inverted when `phase`. */
    static void blendSlot (float* out, float axis, float distance, bool phase, const float* const variants[6]) noexcept;

    /** Converts x (96 kHz) to y at host rate fs, both responseLength long;
        below 92.1 kHz x is low-passed in place first, above 136.2 kHz y
        afterwards. */
    static void convertToHostRate (float* x, float* y, float fs) noexcept;

private:
    struct Slot
    {
        std::atomic<bool> on{ true };
        std::atomic<int> cabType{ 0 };
        std::atomic<int> micType{ 0 };
        std::atomic<bool> phaseOn{ false };
        std::atomic<bool> angledOn{ false };
        std::atomic<float> axis{ 0.0f };
        std::atomic<float> distance{ 0.0f };
        std::atomic<float> panning{ 0.5f };
        std::atomic<float> volume{ 0.5f };
    };

    /** The worker's copy of one slot's twelve stored variants (786 KB, on
        the heap) and the types it was copied for. */
    struct SlotVariants
    {
        std::unique_ptr<float[]> samples;
        int loadedCabType = -1;
        int loadedMicType = -1;
        bool reload = true;
    };

    enum Work : std::uint32_t
    {
        rebuildWork = 1u << 0,
        stereoReportWork = 1u << 1
    };

    static int clampType (int type, int count) noexcept { return type < 0 ? 0 : (type >= count ? count - 1 : type); }

    /** Audio thread, before the frame: starts a switch-on's fade-in once
        its response is built, committing it first. */
    void beginBlock() noexcept;
    /** Audio thread, in the core: takes over a finished rebuild unless the
        section is fading out or a switch-on waits. */
    void commitUnlessHeldBack() noexcept;
    void runWork (std::uint32_t work);
    void build();
    void copyVariants (SlotVariants& slot, int cabType, int micType);
    void clearBuilderState();

    VariantSource variantSource;

    // Settings (any thread).
    Slot slotA, slotB;
    std::atomic<bool> stereoOn{ false };
    std::atomic<float> micMixAB{ 0.5f };
    std::atomic<float> micVolumeAB{ 0.5f };
    std::atomic<bool> stereoActive{ false };
    std::atomic<bool> stereoReported{ false };
    std::atomic<int> stereoMessagesDue{ 0 };
    std::atomic<int> stereoMessagesSent{ 0 };
    std::atomic<int> variantCopies{ 0 };
    std::atomic<bool> lowRate{ true };

    // Switch-on hand-over. Rebuilds are counted as asked for (any thread)
    // and as built (the worker stores the count it read before reading the
    // settings, once its response is handed over); a switch-on records the
    // count asked for by then, and the audio thread starts its fade-in once
    // that many are built.
    std::atomic<std::uint32_t> rebuildsAsked{ 0 };
    std::atomic<std::uint32_t> rebuildsBuilt{ 0 };
    std::atomic<std::uint32_t> switchOnAsked{ 0 };
    std::atomic<bool> sectionOnNow{ true };
    std::atomic<bool> switchOnWaits{ false };

    // Builder state (worker, under the builder mutex).
    SlotVariants variantsA, variantsB;
    std::unique_ptr<float[]> blendA, blendB, mixed, irLeft, irRight;

    // Pending side written by the builder under the publish lock, the rest
    // run by the audio thread.
    ZeroLatencyConvolver convolution;

    EffectFrame frame;
    ResponseHandOver handOver;
};
