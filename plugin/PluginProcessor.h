#pragma once

#include "cabinet/ResponseHandOver.h"
#include "cabinet/TextParameterModel.h"
#include "dsp/WorkBuffer.h"
#include "plugin/AmpTypeCrossfade.h"
#include "plugin/ModuleSlots.h"
#include "plugin/Parameters.h"
#include "plugin/PatchXml.h"
#include "plugin/PresetSlots.h"
#include "plugin/RenderPace.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

/** The plug-in as a host sees it: 46 parameters, twelve programs, and the
    chain gate -> input volume -> amplifier -> cabinet -> user response ->
    output filter -> output volume/bypass -> limiter.

    Threads (docs/architecture.md):
    - audio: prepareToPlay (or any thread that is not processing at the
      time) and processBlock. The ramps, the bypass crossfade and the
      amplifier crossfade are audio-thread state.
    - parameter: parameterValueChanged and everything it calls. It stores
      values (atomics), raises flags and hands values to the modules, which
      apply them at their next block (while a rewrite holds the values it
      only marks the change: see below). An amplifier-type change publishes the
      chosen type and an amplifier channel change marks the amplifier to
      switch; both wake the amplifier worker and return at once (VST3 hosts
      deliver automation on the audio thread).
    - amplifier worker (owned here): prepares the newly chosen amplifier
      (init and a 0.35 s settle, up to 8x oversampled) when it is certain
      not to be running, then hands the choice to the audio thread, which
      starts the crossfade at its next block; it also runs an amplifier's
      channel switch (activate and settle the new channel) and, before
      playback, the settle of the chosen amplifier a rewrite asks for; it
      stores again a value that a writer (possibly the audio thread) found
      still changing after a few rounds of storing and looking again, and
      makes its change. An amplifier it chooses again without preparing it
      is given every value as a change, as a rewrite while audio runs
      gives the amplifier in use; a change to what it already runs does
      nothing there. The newest request wins. waitForPendingAmpWork lets a render or a test
      wait for it.
    - message: the editor reads the levels and flags (atomics) and clears
      the flags with exchange.

    Offline (rendering faster than real time): a block counts as offline
    when the host says so (isNonRealtime: an export, the render tool) and,
    where the host is watched (setHostPaceWatched, as the plug-in targets
    do), when it runs on the message thread or the blocks run ahead of the
    clock (RenderPace: a bounce the host reports as real time). Before an
    offline block the audio thread waits for the amplifier worker and has
    every module finish what it owes (finishPendingWork: the amplifiers'
    preparations and settles, the responses' rebuilds and loads), so the
    block plays what it would if every worker were infinitely fast: a new
    response is committed, a new amplifier type's crossfade starts and a
    channel's crossfade starts at this block (a block taken for a render by
    its pace alone waits no longer than the audio the host provably holds
    ahead, and leaves what is owed then to the workers). A render then
    depends only on its input and on the block at which each value changed;
    when the host starts to render after real-time blocks, everything
    starts afresh at its first block (after a rewrite another thread is
    writing), as after prepareToPlay, so the render does not depend on what
    played before it. Real-time blocks never wait.

    Rewrites of every parameter (a program change, a snapshot switch, a
    preset load, a state restore, refreshAll) run one at a time inside a
    RewriteScope (nested scopes only count).
    While audio runs (a block has been processed since prepareToPlay) a
    rewrite never holds the audio thread up or silences a block: the first
    scope marks the parameter set as being written (rewriteSequence odd),
    the host parameters and texts are written, and the last scope out
    publishes the set (even). Meanwhile the audio thread plays on with the
    values it took before: no module is given a value of the set, and a
    host change that arrives is stored in its parameter and marked. At its
    next block start (takeParameterSet) the audio thread reads the whole
    set, confirms that no rewrite began while it read, and gives every
    module its values and every change at once (atomic stores and flags the
    modules take at that block, as for host changes), then makes the marked
    host changes. So every block plays all of one set, never part of two.
    The user response's path is part of the set: the rewrite only publishes
    it to the loader, the block that takes the set takes it, and a load
    asked for before (its worker late) loads the path it was asked for.
    Everything that plays (the amplifier in use, the cabinet and user
    responses) keeps playing until its replacement is ready: responses are
    rebuilt by their workers and committed by the audio thread, a different
    amplifier or channel is prepared by the amplifier worker and
    crossfaded in, and every other value is taken as a host change takes it
    (the volumes ramp, the bypass and the modules' switches fade), so
    comparing two snapshots while playing never clicks.
    Before playback the first scope suspends processing instead (unless
    someone else already did), writes the modules itself and the last one
    out resumes; a host change that arrives meanwhile is stored in its
    module at once and made in full when the rewrite ends
    (catchUpParameters). Before playback (no block processed since
    prepareToPlay), prepareToPlay and a whole-state restore settle the
    amplifier in use on their own thread and wait for the responses, so the
    first block already plays the new settings. The other rewrites (program
    and snapshot changes, preset loads, refreshAll) cost their caller no
    settle and no wait, however many come in a row: they store the values,
    the response workers rebuild, and the amplifier worker settles the
    chosen amplifier afresh with the newest values (one settle per run, the
    last request wins) and hands it over at rest. A block that comes first
    plays what was settled before and takes the change as while audio runs
    (the worker then prepares it as it would then, and a different
    amplifier or channel is crossfaded in); a block that comes while the
    worker settles the amplifier the blocks run is silent, as during a
    rewrite before playback. The amplifiers not in use are prepared by the
    amplifier worker when one is chosen. A set published while audio ran
    that no block took is taken by the next prepareToPlay, which writes
    every value itself; releaseResources (the host deactivates the plug-in)
    makes the processor count as stopped and, once blocks have played since
    the last preparation, prepares it afresh as prepareToPlay does (such a
    set taken with it), so rewrites while deactivated are rewrites before
    playback, and a block the host sends without preparing again plays as
    after prepareToPlay.

    Every module is given a switch as 0 or 1, on from 0.5 as the host shows
    it and the state saves it, and the programs keep each value as the
    parameter holds it (playedValueOf): what the host shows, what is saved
    and what plays are one. */
class BrasmoriaZorbexAudioProcessor : public juce::AudioProcessor,
                                      public TextParameterModel,
                                      public juce::AudioProcessorParameter::Listener
{
public:
    BrasmoriaZorbexAudioProcessor();
    ~BrasmoriaZorbexAudioProcessor() override;

    const juce::String getName() const override { return "Brasmoria Zorbex"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** The host deactivates the plug-in: it counts as stopped until the
        next block, so a change made meanwhile is made as before playback.
        After blocks have played it is prepared afresh at its rate and block
        size (a prepareToPlay's cost), so a block that comes without a new
        prepareToPlay plays as after one. */
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override { return activePreset.load (std::memory_order_relaxed); }
    void setCurrentProgram (int index) override;
    /** Makes snapshot channel (0 A, 1 B) of the current program active and
        applies it as one rewrite: the stored values of every parameter that
        is not a locked static parameter, the texts, then every module.
        Non-audio threads. */
    void switchSnapshot (int channel);
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The text parameter "irPathText": the user impulse-response path
    // (non-audio threads).
    void setText (int index, const juce::String& text) override;
    void textChanged (int index) override;
    juce::String getText (int index) override;
    juce::String getTextName (int index) override;
    juce::String getDefaultText (int index) override;
    int getNumTexts() override { return textParameterInfos.size(); }

    // Parameter listener.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Routing.
    void handleParameterChange (int index, float value);
    void updateModuleParameter (int index);
    /** Raises the editor's change flag a parameter's table row names. */
    void raiseDisplayFlag (ParameterFlag flag);
    void requestGuiRefresh (const juce::String& name);
    void notifyAmpParameterChanged (int moduleIndex);
    void startAmpTypeCrossfade();
    /** What a rewrite of all parameters is, for what it does before
        playback (see the class comment). */
    enum class Rewrite
    {
        preparation, ///< prepareToPlay: every module afresh, settled here
        restore,     ///< a whole-state restore: before playback as preparation
        change       ///< program, snapshot, preset, refresh: before playback settled by the workers
    };

    /** Re-sends every stored parameter to the modules (see the class
        comment for what plays meanwhile). Call inside a RewriteScope, or
        from prepareToPlay. */
    void applyAllParameters (Rewrite kind);
    void refreshAll();

    /** One rewrite of all parameters at a time: holds the rewrite lock for
        its lifetime. While audio runs the outermost scope holds the values
        the audio thread plays with and publishes the whole set when it
        ends; before playback it keeps processing suspended until it ends.
        Nests on one thread. Non-audio threads only. */
    class RewriteScope
    {
    public:
        explicit RewriteScope (BrasmoriaZorbexAudioProcessor& owner);
        ~RewriteScope();
        RewriteScope (const RewriteScope&) = delete;
        RewriteScope& operator= (const RewriteScope&) = delete;

    private:
        BrasmoriaZorbexAudioProcessor& processor;
    };

    /** True while a rewrite of all parameters is in progress (any thread). */
    bool isRewriting() const noexcept { return rewriteDepth.load (std::memory_order_acquire) > 0; }
    /** True from the start of a rewrite made while audio runs until the
        audio thread has taken its whole set at a block start: the modules
        keep the values they play with, host changes wait (any thread). */
    bool isRewriteHeld() const noexcept;
    void applyCabinetCoefficients();

    /** Also watch for renders the host does not report (see the class
        comment): a block on the message thread, blocks ahead of the clock.
        Set before prepareToPlay. */
    void setHostPaceWatched (bool watched) noexcept { hostPaceWatched = watched; }
    /** Whether the last block was rendered offline (audio-thread state, for
        tests: read between blocks). */
    bool wasLastBlockOffline() const noexcept { return lastBlockOffline; }
    /** Test seam: the steady clock the pace watch reads, in nanoseconds
        (null, the default, for std::chrono::steady_clock). Set before
        prepareToPlay. */
    void setClockForTesting (std::int64_t (*clock)()) noexcept { clockForTesting = clock; }

    /** Waits up to timeoutMs until the amplifier worker has run every
        amplifier-type and channel change and every settle before playback
        requested before the call; true when it has. The audio thread starts
        the new amplifier's crossfade (or, before playback, plays it at
        rest) at its next block. Non-audio threads only. */
    bool waitForPendingAmpWork (int timeoutMs);
    void setParameterNotifyingHost (int index, float value);
    float getStoredParameterValue (int index) const;
    /** What host parameter `index` plays as, from the host value `value`: a
        switch 0 or 1 (on from 0.5, as the host shows it and the state saves
        it), a choice or a knob on its step, exactly as the parameter holds
        it. The programs keep this value, so what is saved is what plays. */
    float playedValueOf (int index, float value) const noexcept;
    /** What host parameter `index` plays as now (see playedValueOf). Any
        thread, the audio thread included. */
    float playedValue (int index) const noexcept;
    juce::String getParameterInfoName (int index) const;
    float getDefaultNormalisedValue (int index) const;

    /** The tube glow the editor shows: at most 1, at least 0.2 while the
        amplifier is on (its heaters glow even in silence). */
    float getTubeGlowLevel() const;
    static float tubeGlowShown (float glow, bool ampOn) noexcept;

    float getInputLevel() const { return inputLevel.load (std::memory_order_relaxed); }
    float getClipIndicator() const { return clipIndicator.load (std::memory_order_relaxed); }

    /** Samples of every ramp and fade at a sample rate: 23 to 46 ms. */
    static int rampLengthForSampleRate (double sampleRate) noexcept;

    // Programs (the rest of the program and state handling builds on these).
    static constexpr int numPrograms = numPresetSlots;
    static constexpr int numTexts = 1;
    void initialisePresetSlots();
    PresetSlot& getPresetSlot (int index) { return presetSlots[juce::jlimit (0, numPrograms - 1, index)]; }
    ChannelValues& getActiveSnapshot();
    const ChannelValues& getActiveSnapshot() const;
    const juce::OwnedArray<ParameterInfo>& getParameterInfos() const { return parameterInfos; }
    juce::RangedAudioParameter* getHostParameter (int index) const;
    bool isStaticParameterLocked (const juce::String& name) const;
    void setStaticParameterLocked (const juce::String& name, bool locked);

    // Patch XML: the host state and preset files (PluginProcessorPatch.cpp).
    // Non-audio threads; the strings are read and written under
    // presetTextLock, and readers apply values with processing suspended.
    juce::XmlElement createPatchXml (bool presetForm);
    juce::XmlElement createCurrentProgramXml();
    /** Applies a preset (presetFile) or a whole state; PatchXml::LoadResult. */
    int loadPatchXml (const juce::XmlElement* xml, bool presetFile);
    bool loadCurrentProgramXml (const juce::XmlElement* xml);
    /** The editor's modified mark: a preset that would change the current settings. */
    bool differsFromPatch (const juce::XmlElement* xml);
    PatchXml::Vocabulary getPatchVocabulary() const { return { parameterInfos, textParameterInfos }; }
    // End of patch XML.

    // Modules, for the editor's displays and for tests.
    NoiseGate& getNoiseGate() { return noiseGate; }
    Mark1Amp& getMark1Amp() { return mark1Amp; }
    Mark2Amp& getMark2Amp() { return mark2Amp; }
    Mark3Amp& getMark3Amp() { return mark3Amp; }
    NewAmpCabinet& getCabinet() { return cabinet; }
    NewAmpIRLoader& getIRLoader() { return irLoader; }
    OutputFilter& getOutputFilter() { return outputFilter; }
    NewAmpLimiter& getLimiter() { return limiter; }

    // Audio-thread state, for tests (read between blocks).
    int getRampLength() const { return rampLength; }
    int getBlockSize() const { return blockSize; }
    int getActiveAmpType() const { return ampTypeFade.outgoingType(); }
    int getTargetAmpType() const { return ampTypeFade.incomingType(); }
    bool isAmpCrossfadeActive() const { return ampTypeFade.isActive(); }
    const AmpTypeCrossfade& getAmpTypeCrossfade() const { return ampTypeFade; }
    bool hasAmpStagePlayed() const { return ampStagePlayed; }
    /** The amplifier type chosen last (the worker prepares or re-takes it),
        and whether a settle before playback waits for the worker. */
    int getRequestedAmpType() const { return requestedAmpType.load (std::memory_order_acquire); }
    bool isAmpSettleDue() const { return ampSettleDue.load (std::memory_order_acquire); }
    float getBypassGain() const { return bypassGain; }
    /** The output volume the last block headed for (its ramp's target). */
    float getOutputVolumeTarget() const { return outputVolumeTarget; }
    bool isPrepared() const { return prepared.load (std::memory_order_acquire); }
    bool areParametersApplied() const { return parametersApplied.load (std::memory_order_acquire); }

    /** Test seam: `observer` runs on the rewriting thread inside every
        rewrite of all parameters, once every module has taken its values and
        before host changes are made again as they arrive; empty for none.
        Set it only while no rewrite runs. */
    void setRewriteObserverForTesting (std::function<void()> observer) { rewriteObserver = std::move (observer); }

    // Editor-polled flags: raised by the processor, read and lowered by the
    // editor's timer with exchange (false).
    std::atomic<bool> presetStateChanged{ false };
    std::atomic<bool> guiNeedsRefresh{ false };
    std::atomic<bool> presetNameChanged{ false };
    std::atomic<bool> cabinetAChanged{ false };
    std::atomic<bool> cabinetBChanged{ false };
    std::atomic<bool> microphoneAChanged{ false };
    std::atomic<bool> microphoneBChanged{ false };
    std::atomic<bool> impulseResponseChanged{ false };

    // Editor view settings, written by the editor and the state reader.
    std::atomic<bool> cabinetViewVisible{ true };
    std::atomic<float> uiScale{ 1.0f };
    juce::String impulseResponseFolder; ///< message thread only
    juce::String presetExtension;

    /** Guards the strings of presetSlots and currentTexts; taken only on
        non-audio threads. */
    juce::CriticalSection presetTextLock;

    // The host parameters (owned by the framework), by name.
    juce::AudioParameterBool* onBypassParameter = nullptr;
    juce::AudioParameterChoice* inputChannelParameter = nullptr;
    juce::AudioParameterFloat* inputVolumeParameter = nullptr;
    juce::AudioParameterBool* gateOnParameter = nullptr;
    juce::AudioParameterFloat* gateThrParameter = nullptr;
    juce::AudioParameterFloat* gateAttParameter = nullptr;
    juce::AudioParameterFloat* gateDecParameter = nullptr;
    juce::AudioParameterChoice* oversamplingParameter = nullptr;
    juce::AudioParameterBool* ampOnParameter = nullptr;
    juce::AudioParameterChoice* ampTypeParameter = nullptr;
    juce::AudioParameterChoice* ampChannelParameter = nullptr;
    juce::AudioParameterFloat* ampGainParameter = nullptr;
    juce::AudioParameterFloat* ampLowParameter = nullptr;
    juce::AudioParameterFloat* ampMidParameter = nullptr;
    juce::AudioParameterFloat* ampHighParameter = nullptr;
    juce::AudioParameterFloat* ampPresenceParameter = nullptr;
    juce::AudioParameterFloat* ampResonanceParameter = nullptr;
    juce::AudioParameterFloat* ampMasterParameter = nullptr;
    juce::AudioParameterFloat* ampBiasParameter = nullptr;
    juce::AudioParameterFloat* ampSagParameter = nullptr;
    juce::AudioParameterBool* stereoCabIrOnParameter = nullptr;
    juce::AudioParameterBool* cabOnAParameter = nullptr;
    juce::AudioParameterChoice* cabTypeAParameter = nullptr;
    juce::AudioParameterChoice* micTypeAParameter = nullptr;
    juce::AudioParameterBool* micPhaseOnAParameter = nullptr;
    juce::AudioParameterBool* micAngledOnAParameter = nullptr;
    juce::AudioParameterFloat* micAxisAParameter = nullptr;
    juce::AudioParameterFloat* micDistanceAParameter = nullptr;
    juce::AudioParameterFloat* micPanningAParameter = nullptr;
    juce::AudioParameterFloat* micVolumeAParameter = nullptr;
    juce::AudioParameterBool* cabOnBParameter = nullptr;
    juce::AudioParameterChoice* cabTypeBParameter = nullptr;
    juce::AudioParameterChoice* micTypeBParameter = nullptr;
    juce::AudioParameterBool* micPhaseOnBParameter = nullptr;
    juce::AudioParameterBool* micAngledOnBParameter = nullptr;
    juce::AudioParameterFloat* micAxisBParameter = nullptr;
    juce::AudioParameterFloat* micDistanceBParameter = nullptr;
    juce::AudioParameterFloat* micPanningBParameter = nullptr;
    juce::AudioParameterFloat* micVolumeBParameter = nullptr;
    juce::AudioParameterFloat* micMixABParameter = nullptr;
    juce::AudioParameterBool* autoIrResampleOnParameter = nullptr;
    juce::AudioParameterBool* outputFilterOnParameter = nullptr;
    juce::AudioParameterFloat* outputHighpassParameter = nullptr;
    juce::AudioParameterFloat* outputLowpassParameter = nullptr;
    juce::AudioParameterFloat* outputVolumeParameter = nullptr;
    juce::AudioParameterBool* limiterOnParameter = nullptr;

private:
    static constexpr float volumeScale = 2.0f;
    static constexpr float meterCeiling = 2.0f;
    static constexpr float meterFloor = 0.00000002f;
    static constexpr float glowCeiling = 1.0f;
    static constexpr float glowFloor = 0.2f;
    static constexpr float fadeFloor = 0.000000000000001f;
    static constexpr float clipThreshold = 1.0f;

    template <typename Param> void bind (Param*& pointer, int index);
    ModuleModel* amplifier (int type);
    void prepareAmplifier (int type);
    void selectAmplifier (int type);
    /** The end of prepareToPlay: counts as prepared from here on and makes
        an amplifier-type choice marked while it was not yet. */
    void setPrepared();
    void runAmpWork (uint32_t work);
    void prepareRequestedAmplifier();
    void takeAmpChangesMadeMeanwhile (int type);
    void settleAmplifierBeforePlayback();
    void pickUpAmplifierRequest();
    bool startPlaying() noexcept;
    void prepareWithRewriteLock (double sampleRate, int maximumExpectedSamplesPerBlock);
    /** With the rewrite lock held and no block running: records the set a
        rewrite published while audio ran as taken, before the caller writes
        every value itself; true when one was waiting for a block. */
    bool takeHeldSetHere() noexcept;
    /** When the host says it renders from this block on, after real-time
        blocks: starts afresh as prepareToPlay does (may wait). */
    void startAfreshWhenTheHostStartsRendering();
    /** Whether this block is rendered faster than real time (class comment). */
    bool rendersOffline (int numSamples) noexcept;
    /** Offline, before a block: waits for the amplifier worker, then has
        every module finish what it owes. May wait: until offlineDeadline
        when the block counts as offline by its pace alone (then what is
        not done by then is left to the workers, as in a live run). */
    void finishOwedWork();
    std::int64_t clockNow() const noexcept;
    std::array<ModuleModel*, 8> allModules() noexcept;
    void selectProgram (int index, Rewrite kind);
    void publishRunningAmplifiers() noexcept;
    void processSection (juce::AudioBuffer<float>& buffer, int start, int n, int ins, int outs);
    /** Audio thread, at a block start: the processor's own values for the
        block and, once a rewrite has published its whole set, the set given
        to every module as one change; true when it took such a set.
        Lock-free; never waits. */
    bool takeParameterSet() noexcept;
    /** Audio thread: every value of a published set stored in its module,
        then every change made (see the class comment). */
    void applyParameterSet (const std::array<float, numHostParameters>& values,
                            NewAmpIRLoader::PathTicket path) noexcept;
    /** Audio thread: the host changes marked while set `sequence` was held,
        made now that it is taken (unless a newer rewrite holds again). */
    void catchUpHeldChanges (uint32_t sequence) noexcept;
    /** A host change to parameter `index` while a rewrite holds the values:
        marked (made once the audio thread has taken the set) and true; false
        when no rewrite holds them (then the caller makes it). Any thread. */
    bool heldForRewrite (int index) noexcept;
    /** The same for the user response's path (setText): marked and true
        while a rewrite holds the values (the audio thread takes the newest
        published path once it has taken the set). Non-audio threads. */
    bool pathHeldForRewrite() noexcept;
    /** A path published while a rewrite held the values. */
    std::atomic<bool> pathChangedDuringRewrite{ false };
    void sendToModules (int index);
    /** Stores the newest host value of parameter `index` into its module
        (not an amplifier), until no newer one arrived meanwhile. */
    void storeModuleValue (int index);
    /** The module a parameter table row's receiver names; null for the
        amplifiers and the processor. */
    FxBase* moduleFor (ParameterReceiver receiver) noexcept;
    /** Has the amplifier worker store host parameter `index` again and make
        its change: for a writer that gave up (see storeNewestValue). Any
        thread; lock-free. */
    void storeAgainLater (int index) noexcept;
    /** Amplifier worker: stores again and passes on what storeAgainLater
        asked for. */
    void storeValuesAgain();
    /** Host changes a writer left to the worker (a bit per host index). */
    std::atomic<uint64_t> valuesToStoreAgain{ 0 };
    static int ampHostIndex (int moduleIndex) noexcept;
    /** After a rewrite: runs the host's path for every parameter changed
        since the rewrite read it (see applyAllParameters). */
    void catchUpParameters (const std::array<float, numHostParameters>& applied);
    /** The end of a rewrite for one module given its values: applied at once
        before playback, made as host changes while audio runs. */
    void takeModuleValues (FxBase& module, int numParameters, bool audioRunning);
    enum class AmpRewrite
    {
        live,          ///< audio runs: the amplifier playing keeps playing
        settleHere,    ///< before playback, on the caller's thread
        settleOnWorker ///< before playback, by the amplifier worker
    };
    void applyAmplifierParameters (AmpRewrite how, int type);
    void passOnAmplifierChanges (bool onAmpWorker);
    float ampParameterValue (int moduleIndex) const;
    void waitForResponses();

    std::unique_ptr<juce::XmlElement> lastStateXml;
    int32_t blockSize = 512;
    int32_t allocatedBlockSize = 0;
    std::atomic<int32_t> activePreset{ 0 };
    PresetSlot presetSlots[numPrograms];
    juce::OwnedArray<ParameterInfo> parameterInfos;
    std::array<juce::RangedAudioParameter*, numHostParameters> hostParameters{};
    juce::OwnedArray<StaticParameter> staticParameters;
    juce::OwnedArray<TextParameterInfo> textParameterInfos;
    juce::StringArray currentTexts;
    std::atomic<bool> prepared{ false };
    std::atomic<bool> parametersApplied{ false };
    /** Host changes that arrived while parametersApplied was false (a bit
        per host index): their values were stored, the rest of their change
        is made when the rewrite ends. */
    std::atomic<uint64_t> changesDuringRewrite{ 0 };
    static_assert (numHostParameters <= 64);
    std::function<void()> rewriteObserver;

    /** Whether a block has been processed since the last prepareToPlay.
        Before the first, the amplifier worker may hold the amplifier stage
        (settling) while it settles the amplifier the blocks would run; a
        block that finds it held is silent and tries again at the next. The
        audio thread moves notStarted to started, the worker notStarted to
        settling and back, each by compare-and-swap, so only one of them
        gets it; prepareToPlay sets notStarted with the worker's builder
        mutex held. */
    enum PlayState : int32_t
    {
        notStarted = 0,
        started,
        settling
    };
    std::atomic<int32_t> playState{ notStarted };

    // Rewrites of all parameters: the lock serialises them (recursive, so a
    // rewrite may call another), the depth counts the scopes of the thread
    // that holds it.
    std::recursive_mutex rewriteLock;
    std::atomic<int32_t> rewriteDepth{ 0 };
    bool rewriteSuspended = false; ///< the outermost scope suspended processing
    bool rewriteLive = false;      ///< the outermost scope plays on (under rewriteLock)

    // The parameter set of rewrites made while audio runs: the sequence is
    // odd while a rewrite writes the host parameters and even once its set
    // is published; the audio thread records the sequence of the set it
    // took last.
    std::atomic<uint32_t> rewriteSequence{ 0 };
    std::atomic<uint32_t> rewriteTaken{ 0 };

    /** What the processor itself reads of the host parameters in a block,
        taken at the block start (takeParameterSet): held with the modules'
        values while a rewrite writes its set. Audio-thread state. */
    struct BlockValues
    {
        bool on = true;
        int inputChannel = 0;
        float inputVolume = 0.5f;
        bool ampOn = true;
        bool stereoCabinet = false;
        bool cabinetOnA = true;
        bool cabinetOnB = true;
        float outputVolume = 0.5f;
        bool limiterOn = false;
    };
    BlockValues blockValues;
    void readBlockValues (BlockValues& values) const noexcept;

    NoiseGate noiseGate;
    Mark1Amp mark1Amp;
    Mark2Amp mark2Amp;
    Mark3Amp mark3Amp;
    NewAmpCabinet cabinet;
    NewAmpIRLoader irLoader;
    OutputFilter outputFilter;
    NewAmpLimiter limiter;

    // Audio-thread state.
    double currentSampleRate = 44100.0;
    int32_t rampLength = 2048;
    float rampStep = 1.0f / 2048.0f;
    float inputLevelNow = 0.0f;
    float meterDecay = 0.0f;
    int64_t samplesSinceClip = 0;
    int64_t clipHoldSamples = 44100;
    WorkBuffer dryLeft, dryRight;
    bool bypassOn = true;
    int32_t bypassCounter = 0;
    float bypassStep = 0.0f;
    float bypassGain = 1.0f;
    float bypassTarget = 1.0f;
    float inputVolumeTarget = 1.0f;
    int32_t inputVolumeCounter = 0;
    float inputVolumeStep = 0.0f;
    float inputVolumeGain = 1.0f;
    WorkBuffer ampFadeLeft, ampFadeRight;
    AmpTypeCrossfade ampTypeFade;
    bool ampStagePlayed = false; ///< the amplifier stage has run since the last preparation
    float outputVolumeTarget = 1.0f;
    int32_t outputVolumeCounter = 0;
    float outputVolumeStep = 0.0f;
    float outputVolumeGain = 1.0f;
    float tubeGlowNow = 0.0f;
    float tubeGlowDecay = 0.0f;
    bool hostPaceWatched = false; ///< set before prepareToPlay
    RenderPace renderPace;
    bool lastBlockOffline = false;
    /** The block counts as offline by its pace alone: its waits end at
        offlineDeadline (ns on clockNow), the audio the host holds ahead. */
    bool offlineWaitBounded = false;
    std::int64_t offlineDeadline = 0;
    std::int64_t (*clockForTesting)() = nullptr;
    bool hostRendered = false; ///< the host said the last block was offline

    // Amplifier selection hand-over: the listener publishes the chosen type
    // (requestedAmpType) and wakes the worker; the worker prepares it and
    // hands it to the audio thread (ampRequest); the audio thread publishes
    // which amplifiers it may run (a bit per type); the worker marks the
    // amplifier it is preparing, so the audio thread never starts one that
    // is half prepared.
    std::atomic<int32_t> ampRequest{ 0 };
    std::atomic<uint32_t> ampsRunning{ 1u };
    std::atomic<uint32_t> ampBeingPrepared{ 0 };
    std::atomic<int32_t> requestedAmpType{ 0 };

    // Settles before playback: a rewrite raises ampSettleDue and wakes the
    // worker, which settles the chosen amplifier with the newest values (a
    // settle on the caller's thread lowers it: nothing left to do). The
    // worker posts the type it settled as ampRestType (after ampRequest);
    // the audio thread takes it at a block start and, as long as the
    // amplifier stage has not played, switches to it at rest instead of
    // crossfading.
    std::atomic<bool> ampSettleDue{ false };
    std::atomic<int32_t> ampRestType{ -1 };

    static constexpr int numAmpParameters = 12;

    /** Stores the newest value of amplifier parameter `moduleIndex` into
        the amplifiers that hold another, until no newer one arrived
        meanwhile (after a few rounds the worker takes over). Any thread. */
    void storeAmpValue (int moduleIndex);
    /** Sets every parameter of `amp` to its newest value, until no newer
        one arrived meanwhile or, after a few rounds, leaves the values still
        changing to the amplifier worker (storeAgainLater). Non-audio
        threads. */
    void setNewestAmpValues (ModuleModel& amp);

    // Levels the editor polls.
    std::atomic<float> inputLevel{ 0.0f };
    std::atomic<float> tubeGlow{ 0.0f };
    std::atomic<float> clipIndicator{ 0.0f };

    // Runs amplifier preparations and channel switches; its builder mutex
    // also serialises them with applyAllParameters. Declared last, stopped
    // first in the destructor, while every module it touches still exists.
    ResponseHandOver ampWorker{ "Zorbex amplifier worker" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrasmoriaZorbexAudioProcessor)
};
