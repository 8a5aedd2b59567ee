#pragma once

#include "amps/AmpFades.h"
#include "amps/AmpTables.h"
#include "amps/ChannelHandshake.h"
#include "dsp/BackgroundWorker.h"
#include "dsp/DspBase.h"
#include "dsp/DspMath.h"
#include "dsp/OversamplingBase2.h"
#include "dsp/SampleGuard.h"
#include "dsp/WorkBuffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <tuple>
#include <utility>

/* One amplifier model as a top module: three channels, each a preamp chain
   followed by a power-amp chain, plus the fades around them.

   What the listener hears around the channel in use (amps/AmpFades.h gives
   each fade its own pair of gains and pace; docs/architecture.md has the
   table of states and events):
   - on/bypass: a 4.5 ms linear fade between the amplifier and the untouched
     input (198 samples at 44.1 kHz);
   - channel change: a crossfade of the ramp band (2048 samples at 44.1 and
     48 kHz) from the old channel to the new one, both running meanwhile; a
     third channel asked for during a crossfade follows once it has ended;
   - oversampling change: the amplifier fades to silence over 0.25 s, stays
     silent until the worker has re-prepared the channel (woken by the block
     in which the fade to silence ended; an offline render does it in
     finishPendingWork before the next block), then fades back in over
     0.25 s. The re-preparation is owed for as long as the
     chains the blocks end on run another exponent than the parameter asks
     for at the rate (high rates lower it: 4x and 8x run alike at 96 kHz, so
     a change between them owes nothing): a bypass, a switch-on, a channel
     change or the value given back changes what is owed, never drops it.
     A re-prepared channel comes up as a fresh one, on the new rate's
     coefficients at once, so once settled it sounds like one; Each block
     compares the two; a fade to silence whose change was taken back fades
     up again from where it got to, and while the amplifier is not heard
     (bypassed) its level goes straight to where it heads, so the worker
     re-prepares a bypassed module at once;
   - every request is a comparison of the stored value with what the module
     heads for, made at each block: a request for what it already runs does
     nothing, so every value may be passed again without a sound. A knob's
     recomputation for the value it runs gives its coefficients the targets
     they already head for (at rest they stay where they are);
   - whatever state a request finds, each fade turns from the gains it has
     reached at its own pace, and two fades at once multiply: no gain jumps;
   - every freshly prepared channel first runs 0.35 s of silence (a settle)
     so its coupling capacitors and cathode states reach their idle point
     before it is heard. After a fade to bypass the chains keep running on
     silence, unheard, for the same 0.35 s of audio on the audio thread, then
     rest: what the last notes left in them dies away in audio time, and a
     switch-on at any moment finds them running or settled and fades them in
     at once. No settle ever runs on chains that are heard, and nothing the
     module plays depends on when another thread runs.

   Threads
   -------
   audio      processStereo / processMono. The audio thread owns the fades,
              the crossfade and the knob values inside the chains. At the
              start of each block it takes over the work the other threads
              posted (knob values, coefficient updates, a prepared channel's
              crossfade or re-preparation), turns the fades towards what the
              stored values ask for, then processes. It never waits, never
              allocates while blocks stay within the prepared size, and wakes
              the worker only through its lock-free, allocation-free
              request.
   parameter  setParameter stores the value (atomics) and marks a knob for
              the next block; parameterChanged marks a knob's recomputation.
              The channel, on state and oversampling exponent a value asks
              for are derived from the stored value where they are used, so
              they never lag behind it. A channel switch (parameterChanged 1)
              prepares and settles the new channel on the caller's thread, on
              chains no block runs, then posts the crossfade. This settle is
              0.35 s of audio through two chains at the oversampled rate: if
              a host delivers parameter changes on its audio thread, that
              block is late.
   prepare    setSampleRate, prepare, init, reset, resetAndSettle (settles
              on the caller), applyParametersImmediately.
   worker     the module's own thread (dsp/BackgroundWorker.h): re-prepares
              the channel in use for another oversampling as soon as a block
              has acknowledged that none of it is heard. It needs no message
              loop; the module may be made and destroyed on any non-audio
              thread.
   offline    finishPendingWork, called by an offline render before each
              block: does what the worker owes on the calling thread (or
              waits for the worker doing it), so the render depends only on
              the input, the parameters and the sample of each change.

   Handshake (amps/ChannelHandshake.h): any thread other than the audio
   thread that resets, prepares or settles chains first claims their channel
   and waits out the block in progress; blocks leave claimed chains alone:
   when the chains they would run are claimed they pass the input
   unchanged, as the module does before its first settle, and the
   read-outs say so (passingInput, the input alone). A channel switch
   therefore never claims a channel the blocks still run: switching back to
   the channel that is fading out (or still playing alone) turns the
   crossfade round from the gains reached, with nothing to prepare, so the
   running channel keeps playing throughout. These threads also take
   preparationLock among themselves, so only one prepares at a time; the
   audio thread never takes it. */

/** The mapping of a parameter value to the channel and oversampling indices:
    factor x value formed in single precision, then rounded to the nearest
    integer in double precision with halves to even, limited to 0..maxIndex
    (NaN gives 0). */
inline int roundedParameterIndex (float value, float factor, int maxIndex) noexcept
{
    const float product = factor * value;
    if (!(product > 0.0f))
        return 0;
    const double rounded = std::nearbyint (static_cast<double> (product));
    return rounded >= static_cast<double> (maxIndex) ? maxIndex : static_cast<int> (rounded);
}

/** Traits give: `static constexpr const char* name`, `static constexpr int amp`
    (0 = A, 1 = B, 2 = C), the chain types Preamp1..3 and PowerAmp1..3, and
    `static constexpr std::array<AmpTableWire, N> wiring` in hand-over order. */
template <typename Traits> class AmpModule : public ModuleModel, public AmpFadeStates
{
public:
    using Preamp1 = typename Traits::Preamp1;
    using Preamp2 = typename Traits::Preamp2;
    using Preamp3 = typename Traits::Preamp3;
    using PowerAmp1 = typename Traits::PowerAmp1;
    using PowerAmp2 = typename Traits::PowerAmp2;
    using PowerAmp3 = typename Traits::PowerAmp3;

    enum Parameter
    {
        onBypassParameter = 0,
        channelParameter,
        gainParameter,
        lowParameter,
        midParameter,
        highParameter,
        presenceParameter,
        resonanceParameter,
        masterParameter,
        biasParameter,
        sagParameter,
        oversamplingParameter,
        parameterCount
    };

    static constexpr int numChannels = 3;

    AmpModule()
    {
        allocateParameters (parameterCount);
        name = Traits::name;

        for (int i = 0; i < parameterCount; ++i)
            AmpModule::setParameter (i, defaultValue (i));
        // No block runs yet: the chains take the defaults directly.
        pendingKnobs.store (0, std::memory_order_relaxed);
        pendingChanges.store (0, std::memory_order_relaxed);
        for (int c = 0; c < numChannels; ++c)
            syncKnobs (c);

        tablesLoaded = tables.handOver (chains, Traits::wiring);

        AmpModule::reset();
        AmpModule::initCoefficients();

        worker.start ([this] (std::uint32_t) { runOwedWork (false); });
    }

    ~AmpModule() override { worker.stop(); }

    // ------------------------------------------------------------------
    // Preparation
    // ------------------------------------------------------------------

    void setSampleRate (float rate) override
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        const ChannelHandshake::Scope claim (handshake, allChannels);
        sampleRate = rate;
        moduleRate.store (rate, std::memory_order_release);
        forEachChain ([rate] (auto& chain) { chain.setSampleRate (rate); });
    }

    void reset() override
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        const ChannelHandshake::Scope claim (handshake, allChannels);
        forEachChain ([] (auto& chain) { chain.reset(); });
    }

    /** Clears every chain and, once audio has run, settles the channel in
        use and any channel the blocks run, on the calling thread (blocks
        meanwhile pass the input: the chains are claimed). */
    void resetAndSettle() override
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        const ChannelHandshake::Scope claim (handshake, allChannels);
        forEachChain ([] (auto& chain) { chain.reset(); });
        if (!audioProcessed.load (std::memory_order_acquire))
            return;
        const unsigned settled = handshake.live() | channelBit (activeChannel.load (std::memory_order_acquire));
        for (int c = 0; c < numChannels; ++c)
            if ((settled & channelBit (c)) != 0)
                settleChannel (c);
    }

    /** No channel in use until the next applyParametersImmediately. */
    void initCoefficients() override
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        const ChannelHandshake::Scope claim (handshake, allChannels);
        activeChannel.store (-1, std::memory_order_release);
        forEachChain ([] (auto& chain) { chain.initCoefficients(); });
    }

    /** Switches to the requested channel and re-prepares the channel in use,
        which then fades in from silence; the on/bypass fade follows the
        stored value at the next block anyway. The processor does not call
        this. */
    void updateCoefficients() override
    {
        switchChannel();
        const std::lock_guard<std::mutex> lock (preparationLock);
        prepareChannel (activeChannel.load (std::memory_order_acquire));
    }

    void allocateBuffers (int size, bool reallocate) override
    {
        dryLeft.prepare (size, reallocate);
        dryRight.prepare (size, reallocate);
        crossfadeLeft.prepare (size, reallocate);
        crossfadeRight.prepare (size, reallocate);
    }

    /** Re-sends the stored parameters, prepares and settles the stored
        channel, and puts the fades at rest in the stored on/bypass state.
        The audio thread takes the new state at its next block. */
    void applyParametersImmediately() override
    {
        if (!tablesLoaded)
            return;

        for (int i = 0; i < parameterCount; ++i)
            setParameter (i, getParameter (i));

        const std::lock_guard<std::mutex> lock (preparationLock);
        const int channel = channelRequested();
        activeChannel.store (channel, std::memory_order_release);
        prepareChannel (channel);

        // Settled at rest: whatever was posted before is superseded. The
        // block that takes this state compares the newest values with what
        // was settled, so a change made during the settle is kept.
        preparedPost.store (false, std::memory_order_relaxed);
        pendingCrossfadeTo.store (-1, std::memory_order_relaxed);
        silenceAcknowledged.store (false, std::memory_order_relaxed);
        immediateChannel.store (channel, std::memory_order_relaxed);
        postedOn.store (onRequested(), std::memory_order_relaxed);
        handshake.postAtRest();
    }

    // ------------------------------------------------------------------
    // Parameters
    // ------------------------------------------------------------------

    void setParameter (int index, float value) override
    {
        if (index < 0 || index >= parameterCount)
            return;
        // Only the value is stored: what it asks for is derived from it where
        // it is used. Whichever store comes last, the module acts on it: each
        // block compares the on state and the oversampling it asks for with
        // what the fades head for and the chains were prepared for.
        parameters[index].store (value, std::memory_order_relaxed);
        if (storeObserver)
            storeObserver (index);
        if (index != onBypassParameter && index != channelParameter)
            pendingKnobs.fetch_or (1u << index, std::memory_order_acq_rel);
    }

    /** The on state and the oversampling need no call: the next block
        follows the stored value. */
    void parameterChanged (int index) override
    {
        if (index < 0 || index >= parameterCount || index == biasParameter || index == sagParameter ||
            index == onBypassParameter || index == oversamplingParameter)
            return;
        if (index == channelParameter)
            switchChannel();
        else
            pendingChanges.fetch_or (1u << index, std::memory_order_acq_rel);
    }

    float getDefaultParameter (int index) override { return defaultValue (index); }

    const char* getParameterName (int index) override
    {
        static constexpr const char* names[parameterCount] = { "OnBypass", "Channel", "Gain",     "Low",
                                                               "Mid",      "High",    "Presence", "Resonance",
                                                               "Master",   "Bias",    "Sag",      "Oversampling" };
        return index >= 0 && index < parameterCount ? names[index] : "";
    }

    // ------------------------------------------------------------------
    // Audio
    // ------------------------------------------------------------------

    void processMono (float* samples, int numSamples) override { processBlock<false> (samples, nullptr, numSamples); }

    void processStereo (float* left, float* right, int numSamples) override
    {
        processBlock<true> (left, right, numSamples);
    }

    // ------------------------------------------------------------------
    // Work off the audio thread
    // ------------------------------------------------------------------

    /** Does on the calling thread what the worker owes (a re-preparation the
        blocks have acknowledged silence for), or waits for the worker doing
        it, so that the next block plays as it would with an infinitely fast
        worker. An offline render calls it before each block; it may wait.
        Never on the audio thread of a real-time run. */
    void finishPendingWork() override { runOwedWork (true); }

    /** Waits up to timeoutMs for the module's worker to run every
        re-preparation asked of it before the call; true when it has (then
        finishPendingWork finds nothing left, unless the worker is held for
        a test). Non-audio threads, and offline blocks with a time bound. */
    bool waitForPendingWork (int timeoutMs) { return worker.waitForPendingWork (timeoutMs); }

    /** Test seam: while held, the worker leaves what it is asked for owed
        (as a worker that has not run yet); finishPendingWork still does it.
        Released, it runs at once whatever is owed. */
    void setWorkerHeldForTesting (bool held)
    {
        workerHeld.store (held, std::memory_order_seq_cst);
        if (!held)
            worker.request (repreparationWork);
    }

    // ------------------------------------------------------------------
    // Inspection (tests, tools)
    // ------------------------------------------------------------------

    bool areTablesLoaded() const noexcept { return tablesLoaded; }
    int getFadeState() const noexcept { return fadeState.load (std::memory_order_acquire); }
    int getActiveChannel() const noexcept { return activeChannel.load (std::memory_order_acquire); }
    int getRunningChannel() const noexcept { return runningChannel.load (std::memory_order_acquire); }
    int getRequestedChannel() const noexcept { return channelRequested(); }
    int getTargetExponent() const noexcept { return exponentRequested(); }
    /** The fades as the last block left them (audio-thread state: read
        between blocks only). */
    TwoWayFade getSwitchFade() const noexcept { return switchFade; }
    TwoWayFade getLevelFade() const noexcept { return level; }
    /** The output's make-up as the last block's first sample had it, and as
        the next block's first sample will have it before it takes any work. */
    AmpMix getMixAtBlockStart() const noexcept { return mixAtBlockStart; }
    AmpMix getMix() const noexcept { return currentMix(); }
    AmpCrossfade getCrossfade() const noexcept
    {
        return { channelFadeActive, runningChannel.load (std::memory_order_relaxed), crossfadeTarget, oldChannelGain,
                 newChannelGain };
    }
    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    bool isSilenceAcknowledged() const noexcept { return silenceAcknowledged.load (std::memory_order_acquire); }
    /** Samples the chains still run on silence after a fade to bypass
        before they rest (audio-thread state: read between blocks only). */
    int getIdleSamplesLeft() const noexcept { return idleSamplesLeft; }
    /** The chains the blocks end on run another oversampling than the
        parameter asks for at this rate (audio-thread state: read between
        blocks only). */
    bool isPreparationOwed() const noexcept { return preparationOwed(); }
    /** How the last block's last sample was made up: its make-up at the
        start when it passed the input for chains held by another thread,
        else the fades as it left them. */
    AmpMix getMixAtBlockEnd() const noexcept { return mixAtBlockEnd; }

    /** Samples a settle runs at the current rate: 0.35 s in single precision. */
    int getSettleLength() const noexcept
    {
        return static_cast<int> (moduleRate.load (std::memory_order_acquire) * 0.35f);
    }

    /** Test seam: `observer` runs on the thread of every settle from then
        on, as the settle starts (never the audio thread); empty for none. */
    void setSettleObserverForTesting (std::function<void()> observer)
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        settleObserver = std::move (observer);
    }

    /** Test seam: `observer` runs on the storing thread right after each
        value is stored, before anything else setParameter does; empty for
        none. Set it only while no other thread stores values. */
    void setStoreObserverForTesting (std::function<void (int index)> observer) { storeObserver = std::move (observer); }

    /** The tables in catalogue order of this amplifier. */
    const auto& getTableSlots() const noexcept { return tables.slots; }

    /** Chains by channel index 0..2; not for use while audio runs. */
    template <int C> auto& getPreamp() noexcept { return std::get<C> (chains); }
    template <int C> auto& getPowerAmp() noexcept { return std::get<C + 3> (chains); }

private:
    static constexpr unsigned allChannels = 0b111u;
    static constexpr unsigned knobBits = 0b1111'1111'1100u; // parameters 2..11
    /** The knobs whose change recomputes a channel's coefficients: the
        gain's, the tone stack's, the power amplifier's presence and
        resonance. */
    static constexpr unsigned gainKnobBit = 1u << gainParameter;
    static constexpr unsigned toneKnobBits =
        (1u << lowParameter) | (1u << midParameter) | (1u << highParameter) | (1u << masterParameter);
    static constexpr unsigned powerKnobBits = (1u << presenceParameter) | (1u << resonanceParameter);
    static constexpr unsigned coefficientKnobBits = gainKnobBit | toneKnobBits | powerKnobBits;

    static constexpr bool isChannel (int channel) noexcept { return channel >= 0 && channel < numChannels; }
    static constexpr unsigned channelBit (int channel) noexcept { return isChannel (channel) ? 1u << channel : 0u; }

    static float defaultValue (int index) noexcept
    {
        if (index == onBypassParameter)
            return 1.0f;
        if (index >= gainParameter && index <= biasParameter)
            return 0.5f;
        return 0.0f;
    }

    // ---- chains -------------------------------------------------------

    template <typename F> void forEachChain (F&& f)
    {
        std::apply ([&f] (auto&... chain) { (f (chain), ...); }, chains);
    }

    /** f (preamp, powerAmp) of a channel; nothing for a channel outside 0..2. */
    template <typename F> void withChannel (int channel, F&& f)
    {
        switch (channel)
        {
        case 0:
            f (std::get<0> (chains), std::get<3> (chains));
            break;
        case 1:
            f (std::get<1> (chains), std::get<4> (chains));
            break;
        case 2:
            f (std::get<2> (chains), std::get<5> (chains));
            break;
        default:
            break;
        }
    }

    float knob (int index) const noexcept { return parameters[index].load (std::memory_order_relaxed); }

    // What the stored values ask for, derived where it is used.
    bool onRequested() const noexcept { return knob (onBypassParameter) > 0.5f; }
    int channelRequested() const noexcept
    {
        return roundedParameterIndex (knob (channelParameter), 2.0f, numChannels - 1);
    }
    int exponentRequested() const noexcept { return roundedParameterIndex (knob (oversamplingParameter), 3.0f, 3); }
    /** What the chains run for the parameter at the host rate `rate`: high
        rates lower the exponent (4x and 8x alike at 96 kHz), so a request
        that differs only above the rate's limit asks for what runs. */
    int exponentRun (float rate) const noexcept
    {
        return OversamplingBase2::exponentForRate (rate, exponentRequested());
    }

    /** One stored parameter into a channel's chains (the chain setters only
        store and forward; nothing is recomputed). */
    void applyKnob (int channel, int index)
    {
        withChannel (channel,
                     [this, index] (auto& pre, auto& power)
                     {
                         const float v = knob (index);
                         switch (index)
                         {
                         case gainParameter:
                             pre.setGain (v);
                             break;
                         case lowParameter:
                             pre.setLow (v);
                             break;
                         case midParameter:
                             pre.setMid (v);
                             break;
                         case highParameter:
                             pre.setHigh (v);
                             break;
                         case masterParameter:
                             pre.setMaster (v);
                             break;
                         case presenceParameter:
                             power.setPresence (v);
                             break;
                         case resonanceParameter:
                             power.setResonance (v);
                             break;
                         case biasParameter:
                             power.setBias (v);
                             break;
                         case sagParameter:
                             power.setSag (v);
                             break;
                         case oversamplingParameter:
                         {
                             const int k = exponentRequested();
                             pre.setOversamplingExponent (k);
                             power.setOversamplingExponent (k);
                             break;
                         }
                         default:
                             break;
                         }
                     });
    }

    void syncKnobs (int channel)
    {
        for (int index = gainParameter; index < parameterCount; ++index)
            applyKnob (channel, index);
    }

    // ---- preparation (non-audio threads, under preparationLock) -----------

    static constexpr std::uint32_t repreparationWork = 1u;

    /** The worker's job, and finishPendingWork's (`always`: the test hold
        does not apply). On acknowledged silence, prepares the channel in use
        when its record differs from what the parameter asks for at the rate,
        then posts. */
    void runOwedWork (bool always)
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        if (!always && workerHeld.load (std::memory_order_seq_cst))
            return;
        if (!silenceAcknowledged.exchange (false, std::memory_order_acq_rel))
            return;
        // Nothing of the chains is heard. A channel already prepared for the
        // exponent asked for (a channel switch brought it up so) is left as
        // it is; the post tells the blocks to look again.
        const int channel = activeChannel.load (std::memory_order_acquire);
        if (isChannel (channel) && preparedExponents[static_cast<size_t> (channel)].load (std::memory_order_acquire) ==
                                       exponentRun (moduleRate.load (std::memory_order_acquire)))
            preparedPost.store (true, std::memory_order_release);
        else
            prepareChannel (channel);
    }

    /** Runs silence through a claimed channel at its oversampled rate until
        its capacitors and cathode states sit at their idle point. */
    void settleChannel (int channel)
    {
        // Without its tables a reader has nothing to read: no chain runs then.
        const int n = tablesLoaded ? getSettleLength() : 0;
        if (settleObserver)
            settleObserver();
        ready.store (false, std::memory_order_release);
        withChannel (channel,
                     [n] (auto& pre, auto& power)
                     {
                         for (int i = 0; i < n; ++i)
                         {
                             double l = 0.0;
                             double r = 0.0;
                             pre.processSampleStereo (&l, &r);
                             power.processSampleStereo (&l, &r);
                         }
                     });
        ready.store (true, std::memory_order_release);
    }

    /** Re-rates a channel for the requested oversampling and settles it, then
        has the next block fade it in from silence (or stay bypassed). The
        record of what the chains run is written here, under their claim; the
        block that takes the post compares it with the newest value. */
    void prepareChannel (int channel)
    {
        const int exponent = exponentRequested();
        if (isChannel (channel))
        {
            const ChannelHandshake::Scope claim (handshake, channelBit (channel));
            syncKnobs (channel);
            // As a fresh channel comes up: the ramped stages take the new
            // rate's coefficients at once. Re-rating alone would leave them
            // running the old rate's set and ramp to the new one only once
            // heard, so the settle would run on the wrong filters and the
            // first 45 ms after the fade-in would sound far off.
            withChannel (channel,
                         [exponent] (auto& pre, auto& power)
                         {
                             pre.setOversamplingExponent (exponent);
                             power.setOversamplingExponent (exponent);
                             pre.activate();
                             power.activate();
                         });
            preparedExponents[static_cast<size_t> (channel)].store (
                OversamplingBase2::exponentForRate (moduleRate.load (std::memory_order_acquire), exponent),
                std::memory_order_release);
            settleChannel (channel);
        }
        silenceAcknowledged.store (false, std::memory_order_release);
        preparedPost.store (true, std::memory_order_release);
    }

    /** Activates and settles the requested channel on chains no block runs,
        then posts the crossfade to it. Blocks keep running the old channel
        meanwhile; a crossfade still in progress ends at its own pace before
        the one to this channel starts. */
    void switchChannel()
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        const int channel = channelRequested();
        if (channel == activeChannel.load (std::memory_order_acquire))
            return;

        pendingCrossfadeTo.store (-1, std::memory_order_seq_cst);
        abandonCrossfade.store (channel, std::memory_order_seq_cst);
        switchingChannel.store (true, std::memory_order_release);
        activeChannel.store (channel, std::memory_order_release);

        // From here on the blocks run only what they run now, until they act
        // on the abandon at their next start: a channel among them is live
        // and settled, and the next block turns a crossfade away from it
        // round (or keeps it playing alone). It keeps playing; nothing is
        // prepared. Its chains hold every knob as it stands, but a knob
        // turned while another channel was the one switched to recomputed
        // only that one's coefficients: this one's follow the knobs again
        // from its next block, ramping as a knob's change does (a knob left
        // alone gives them the targets they already head for).
        handshake.waitForBlockInProgress();
        if (!handshake.isAtRestPostPending() && (handshake.live() & channelBit (channel)) != 0)
        {
            pendingChanges.fetch_or (coefficientKnobBits, std::memory_order_acq_rel);
            switchingChannel.store (false, std::memory_order_release);
            return;
        }

        if (isChannel (channel))
        {
            const ChannelHandshake::Scope claim (handshake, channelBit (channel));
            syncKnobs (channel);
            const int exponent = exponentRequested();
            withChannel (channel,
                         [exponent] (auto& pre, auto& power)
                         {
                             pre.setOversamplingExponent (exponent);
                             power.setOversamplingExponent (exponent);
                             pre.activate();
                             power.activate();
                         });
            preparedExponents[static_cast<size_t> (channel)].store (
                OversamplingBase2::exponentForRate (moduleRate.load (std::memory_order_acquire), exponent),
                std::memory_order_release);
            settleChannel (channel);
        }
        switchingChannel.store (false, std::memory_order_release);
        pendingCrossfadeTo.store (channel, std::memory_order_release);
    }

    // ---- audio thread -------------------------------------------------------

    static float switchStep (float rate) noexcept
    {
        // 4.5 ms, the product in single precision: 215 samples at 48 kHz.
        const int length = static_cast<int> (rate * 0.0045f);
        return 1.0f / static_cast<float> (length > 0 ? length : 1);
    }

    static float levelStep (float rate) noexcept
    {
        const int length = static_cast<int> (static_cast<double> (rate) * 0.25);
        return 1.0f / static_cast<float> (length > 0 ? length : 1);
    }

    /** Takes over what other threads posted since the last block. */
    void takePostedWork (float rate)
    {
        const int switchedTo = abandonCrossfade.exchange (-1, std::memory_order_seq_cst);
        if (switchedTo >= 0 && channelFadeActive)
        {
            const int running = runningChannel.load (std::memory_order_relaxed);
            if (switchedTo == running)
            {
                // Back to the channel fading out: the crossfade turns round
                // from the gains reached.
                runningChannel.store (crossfadeTarget, std::memory_order_relaxed);
                crossfadeTarget = running;
                std::swap (oldChannelGain, newChannelGain);
            }
            // A third channel is prepared meanwhile and follows once this
            // crossfade has ended: dropping the channel fading in would cut
            // it off mid-fade.
        }

        handshake.takeAtRestPost (
            [&]
            {
                runningChannel.store (immediateChannel.load (std::memory_order_relaxed), std::memory_order_relaxed);
                // At rest in the on state it was settled for; a change since
                // is faded to from there (followRequests).
                if (postedOn.load (std::memory_order_relaxed))
                    switchFade.restHigh();
                else
                    switchFade.restLow();
                level.restHigh();
                preparationAsked = false;
                idleSamplesLeft = 0;
                silenceAcknowledged.store (false, std::memory_order_release);
                channelFadeActive = false;
                publishLiveChannels();
            });

        if (preparedPost.exchange (false, std::memory_order_acq_rel))
        {
            // The channel was prepared afresh: it starts from silence (the
            // worker prepares only while the amplifier is not heard, so
            // this is where the level already stands).
            preparationAsked = false;
            idleSamplesLeft = 0;
            level.restLow();
        }

        if (!channelFadeActive)
        {
            const int crossfadeTo = pendingCrossfadeTo.exchange (-1, std::memory_order_acq_rel);
            if (crossfadeTo >= 0)
            {
                crossfadeTarget = crossfadeTo;
                newChannelGain = 0.0f;
                oldChannelGain = 1.0f;
                channelFadeActive = true;
                crossfadeStep = 1.0f / static_cast<float> (rampLengthForRate (rate));
            }
        }
        publishLiveChannels();
    }

    /** The channel the blocks end on once the crossfade in progress is over. */
    int endChannel() const noexcept
    {
        return channelFadeActive ? crossfadeTarget : runningChannel.load (std::memory_order_relaxed);
    }

    /** The chains the blocks end on run another oversampling than the
        parameter asks for: a re-preparation is owed. */
    bool preparationOwed() const noexcept
    {
        const int channel = endChannel();
        return isChannel (channel) &&
               preparedExponents[static_cast<size_t> (channel)].load (std::memory_order_acquire) !=
                   exponentRun (moduleRate.load (std::memory_order_acquire));
    }

    /** The machine's moves for this block, from the newest values: each
        fade turns towards what they ask for from the gains it reached, and
        nothing moves when nothing differs. */
    void followRequests (float rate, unsigned claimed)
    {
        const bool owed = preparationOwed();
        if (switchFade.direction == TwoWayFade::restingLow)
        {
            // Bypassed: nothing of the amplifier is heard, so its fades end
            // where they head at once, and an owed re-preparation needs no
            // fade to silence first.
            endChannelFadeUnheard (claimed);
            if (owed || preparationAsked)
                level.restLow();
            else
                level.restHigh();
        }

        if (!onRequested())
            switchFade.fallAt (switchStep (rate));
        else if (switchFade.direction != TwoWayFade::restingLow || level.direction == TwoWayFade::restingHigh)
            switchFade.riseAt (switchStep (rate));
        // else: switched on while the chains wait for their re-preparation
        // for another oversampling (the worker was woken when it was asked
        // for). The input plays on until they are ready, then the amplifier
        // fades in as from any bypass: nothing of the old oversampling or of
        // unsettled chains is heard first, and there is no silence.

        if (switchFade.direction != TwoWayFade::restingLow && !preparationAsked)
        {
            // On the way to bypass the switch takes the amplifier out
            // anyway: an owed re-preparation waits for its end.
            if (owed && switchFade.headsHigh())
                level.fallAt (levelStep (rate));
            else if (!owed)
                level.riseAt (levelStep (rate));
        }

        askForPreparationIfSilent (claimed, false);
    }

    /** Once the level is at rest low nothing of the chains is heard: an owed
        re-preparation is asked of the worker at once. At a block start a
        crossfade still running ends first (unheard); at the end of the block
        in which the fade to silence ended (`atBlockEnd`) it is asked only
        when no crossfade runs, so an offline render re-prepares between that
        block and the next, and the channel gains the block leaves stay as
        it left them. */
    void askForPreparationIfSilent (unsigned claimed, bool atBlockEnd)
    {
        if (level.direction != TwoWayFade::restingLow)
            return;
        if (atBlockEnd && channelFadeActive)
            return;
        if (!atBlockEnd)
            endChannelFadeUnheard (claimed);
        if (!preparationAsked && preparationOwed())
        {
            preparationAsked = true;
            idleSamplesLeft = 0; // the chains are brought up afresh
            silenceAcknowledged.store (true, std::memory_order_release);
            worker.request (repreparationWork);
        }
    }

    void publishLiveChannels() noexcept
    {
        handshake.publishLive (runningChannel.load (std::memory_order_relaxed),
                               channelFadeActive ? crossfadeTarget : -1);
    }

    /** Knob values and coefficient updates for the chains no other thread
        holds; work for a held channel waits until it is released. */
    void applyParameterWork (unsigned claimed)
    {
        for (int c = 0; c < numChannels; ++c)
            if ((staleChannels & channelBit (c)) != 0 && (claimed & channelBit (c)) == 0)
            {
                syncKnobs (c);
                withChannel (c,
                             [] (auto& pre, auto& power)
                             {
                                 pre.updateGainCoefficients();
                                 pre.updateToneStackCoefficients();
                                 power.updatePresenceResonanceCoefficients();
                             });
                staleChannels &= ~channelBit (c);
            }

        const unsigned knobs = pendingKnobs.exchange (0, std::memory_order_acq_rel) & knobBits;
        if (knobs != 0)
            for (int c = 0; c < numChannels; ++c)
            {
                if ((claimed & channelBit (c)) != 0)
                {
                    staleChannels |= channelBit (c);
                    continue;
                }
                for (int index = gainParameter; index < parameterCount; ++index)
                    if ((knobs & (1u << index)) != 0)
                        applyKnob (c, index);
            }

        const unsigned changes = pendingChanges.exchange (0, std::memory_order_acq_rel);
        if (changes == 0)
            return;

        const int channel = activeChannel.load (std::memory_order_acquire);
        const bool gainChange = (changes & gainKnobBit) != 0;
        const bool toneChange = (changes & toneKnobBits) != 0;
        const bool powerChange = (changes & powerKnobBits) != 0;
        if ((gainChange || toneChange || powerChange) && isChannel (channel))
        {
            if ((claimed & channelBit (channel)) != 0)
                staleChannels |= channelBit (channel);
            else
                withChannel (channel,
                             [=] (auto& pre, auto& power)
                             {
                                 if (gainChange)
                                     pre.updateGainCoefficients();
                                 if (toneChange)
                                     pre.updateToneStackCoefficients();
                                 if (powerChange)
                                     power.updatePresenceResonanceCoefficients();
                             });
        }
    }

    AmpMix currentMix() const noexcept
    {
        AmpMix mix;
        mix.input = switchFade.dryWeight();
        mix.amplifier = switchFade.wetWeight() * level.wetWeight();
        const int running = runningChannel.load (std::memory_order_relaxed);
        if (channelFadeActive)
        {
            if (isChannel (running))
                mix.channels[running] = mix.amplifier * oldChannelGain;
            if (isChannel (crossfadeTarget))
                mix.channels[crossfadeTarget] = mix.amplifier * newChannelGain;
        }
        else if (isChannel (running))
            mix.channels[running] = mix.amplifier;
        return mix;
    }

    template <bool Stereo> void processBlock (float* left, float* right, int numSamples)
    {
        handshake.beginBlock();
        audioProcessed.store (true, std::memory_order_release);

        const float rate = moduleRate.load (std::memory_order_acquire);
        takePostedWork (rate);
        const unsigned claimed = handshake.claimedNow();
        applyParameterWork (claimed);
        followRequests (rate, claimed);

        if (chainsHeld (claimed))
        {
            // The block passes the input unchanged and every fade waits; the
            // read-outs say so, since that is what is heard.
            mixAtBlockStart = AmpMix{};
            mixAtBlockEnd = AmpMix{};
            fadeState.store (passingInput, std::memory_order_release);
            handshake.endBlock();
            return;
        }

        mixAtBlockStart = currentMix();
        processFades<Stereo> (left, right, numSamples > 0 ? numSamples : 0, claimed);
        askForPreparationIfSilent (claimed, true);
        mixAtBlockEnd = currentMix();

        fadeState.store (summary (switchFade, level), std::memory_order_release);
        handshake.endBlock();
    }

    /** While another thread prepares or settles a chain this block would
        run (or any settle runs outside a channel switch: the module is not
        ready), the chains are held: a block that would hear them passes the
        input unchanged and the fades wait. */
    bool chainsHeld (unsigned claimed) const noexcept
    {
        if (switchFade.direction == TwoWayFade::restingLow || level.direction == TwoWayFade::restingLow)
            return false; // no chain runs
        const int running = runningChannel.load (std::memory_order_relaxed);
        const unsigned runs = channelBit (running) | (channelFadeActive ? channelBit (crossfadeTarget) : 0u);
        return (claimed & runs) != 0 ||
               (!ready.load (std::memory_order_acquire) && !switchingChannel.load (std::memory_order_acquire));
    }

    template <bool Stereo> void processFades (float* left, float* right, int n, unsigned claimed)
    {
        if (switchFade.direction == TwoWayFade::restingLow)
        {
            // Bypassed: the block passes untouched.
            idleOnSilence<Stereo> (n, claimed);
            return;
        }

        const bool chainsHeard = level.direction != TwoWayFade::restingLow;
        if (!chainsHeard && switchFade.direction == TwoWayFade::restingHigh)
        {
            std::fill (left, left + n, 0.0f);
            if constexpr (Stereo)
                std::fill (right, right + n, 0.0f);
            return;
        }

        ensureBlockSize (n);

        // A NaN, infinite or absurdly loud sample is played as silence before
        // any chain, dry copy or fade keeps it (dsp/SampleGuard.h); a
        // bypassed module passes its block untouched.
        SampleGuard::guardSamples (left, Stereo ? right : nullptr, n);

        const bool switching = !switchFade.isResting();
        float* dryL = dryLeft.data();
        float* dryR = dryRight.data();
        if (switching)
        {
            std::copy (left, left + n, dryL);
            if constexpr (Stereo)
                std::copy (right, right + n, dryR);
        }

        if (chainsHeard)
            runChannel<Stereo> (left, right, n);
        else
        {
            std::fill (left, left + n, 0.0f);
            if constexpr (Stereo)
                std::fill (right, right + n, 0.0f);
        }

        if (!switching && level.isResting())
            return; // on: the chain output as it is

        for (int i = 0; i < n; ++i)
        {
            left[i] = switchFade.mix (switching ? dryL[i] : 0.0f, level.mix (0.0f, left[i]));
            if constexpr (Stereo)
                right[i] = switchFade.mix (switching ? dryR[i] : 0.0f, level.mix (0.0f, right[i]));
            switchFade.advance();
            level.advance();
        }

        if (switching && switchFade.direction == TwoWayFade::restingLow)
            idleSamplesLeft = tablesLoaded ? getSettleLength() : 0;
    }

    /** After a fade to bypass the chains run on silence, unheard, for a
        settle's length of audio, then rest: whatever the last notes left in
        their capacitors and cathodes dies away as in an amplifier left on
        with its input muted, so a switch-on at any moment finds them at (or
        on their way to) their idle point and is heard at once, with no
        settle on heard chains and no wait. The cost is the amplifier's own
        for the blocks the bypass frees. A chain another thread holds is
        left alone. */
    template <bool Stereo> void idleOnSilence (int n, unsigned claimed)
    {
        if (idleSamplesLeft <= 0 || level.direction != TwoWayFade::restingHigh || preparationAsked || channelFadeActive)
            return;
        const int running = runningChannel.load (std::memory_order_relaxed);
        if ((claimed & channelBit (running)) != 0)
            return;
        const int samples = std::min (n, idleSamplesLeft);
        ensureBlockSize (samples);
        float* l = crossfadeLeft.data();
        float* r = crossfadeRight.data();
        std::fill (l, l + samples, 0.0f);
        if constexpr (Stereo)
            std::fill (r, r + samples, 0.0f);
        runChains<Stereo> (running, l, r, samples);
        idleSamplesLeft -= samples;
    }

    /** Makes the target of a channel change the running channel, unless
        another thread holds its chains. */
    void endChannelFadeUnheard (unsigned claimed) noexcept
    {
        if (channelFadeActive && (claimed & channelBit (crossfadeTarget)) == 0)
        {
            runningChannel.store (crossfadeTarget, std::memory_order_relaxed);
            newChannelGain = 1.0f;
            oldChannelGain = 0.0f;
            channelFadeActive = false;
            publishLiveChannels();
        }
        // A channel prepared while a crossfade ran follows at once (its
        // preparation ended before it was posted).
        if (!channelFadeActive)
        {
            const int crossfadeTo = pendingCrossfadeTo.exchange (-1, std::memory_order_acq_rel);
            if (isChannel (crossfadeTo))
            {
                runningChannel.store (crossfadeTo, std::memory_order_relaxed);
                publishLiveChannels();
            }
        }
    }

    /** The channel in use on the block in place, or during a channel change
        the old channel on the block and the new one on a copy, crossfaded. */
    template <bool Stereo> void runChannel (float* left, float* right, int n)
    {
        if (!tablesLoaded)
            return;

        const int running = runningChannel.load (std::memory_order_relaxed);
        if (!channelFadeActive)
        {
            runChains<Stereo> (running, left, right, n);
            return;
        }

        float* copyL = crossfadeLeft.data();
        float* copyR = crossfadeRight.data();
        std::copy (left, left + n, copyL);
        if constexpr (Stereo)
            std::copy (right, right + n, copyR);
        runChains<Stereo> (running, left, right, n);
        runChains<Stereo> (crossfadeTarget, copyL, copyR, n);

        for (int i = 0; i < n; ++i)
        {
            left[i] = oldChannelGain * left[i] + newChannelGain * copyL[i];
            if constexpr (Stereo)
                right[i] = oldChannelGain * right[i] + newChannelGain * copyR[i];
            if (oldChannelGain > 0.0f)
            {
                oldChannelGain -= crossfadeStep;
                newChannelGain += crossfadeStep;
            }
            else
            {
                runningChannel.store (crossfadeTarget, std::memory_order_relaxed);
                newChannelGain = 1.0f;
                oldChannelGain = 0.0f;
                channelFadeActive = false;
                publishLiveChannels();
                for (int j = i + 1; j < n; ++j)
                {
                    left[j] = copyL[j];
                    if constexpr (Stereo)
                        right[j] = copyR[j];
                }
                break;
            }
        }
    }

    template <bool Stereo> void runChains (int channel, float* left, float* right, int n)
    {
        withChannel (channel,
                     [=] (auto& pre, auto& power)
                     {
                         processPreampThenPowerAmp (pre, power, left, Stereo ? right : nullptr, n);
                         // A state that went bad anyway must not stay bad: the
                         // channel restarts from rest and this block is silent.
                         if (!SampleGuard::isFinite (left, n) || (Stereo && !SampleGuard::isFinite (right, n)))
                         {
                             pre.reset();
                             power.reset();
                             std::fill (left, left + n, 0.0f);
                             if constexpr (Stereo)
                                 std::fill (right, right + n, 0.0f);
                         }
                     });
    }

    // ---- fields -------------------------------------------------------------

    bool tablesLoaded = false;
    std::tuple<Preamp1, Preamp2, Preamp3, PowerAmp1, PowerAmp2, PowerAmp3> chains;

    // Posted by any thread, taken by the audio thread.
    std::atomic<unsigned> pendingKnobs{ 0 };
    std::atomic<unsigned> pendingChanges{ 0 };
    std::atomic<int> abandonCrossfade{ -1 }; ///< the channel a switch asked for while abandoning
    std::atomic<int> pendingCrossfadeTo{ -1 };
    std::atomic<bool> preparedPost{ false }; ///< a channel was prepared afresh (re-rated and settled)
    std::atomic<int> immediateChannel{ -1 };
    std::atomic<bool> postedOn{ false }; ///< the on state an at-rest hand-over was settled for

    // Shared state: written under preparationLock or by the audio thread as noted.
    std::atomic<float> moduleRate{ 44100.0f };
    std::atomic<int> activeChannel{ -1 }; ///< preparation threads
    /** The oversampling each channel's chains were last re-rated for, as the
        parameter asked for it (the chains may clamp it for the rate). Written
        only where they are prepared, under their claim. */
    std::array<std::atomic<int>, numChannels> preparedExponents{ { -1, -1, -1 } };
    std::atomic<int> fadeState{ bypassed };         ///< audio thread, after each block
    std::atomic<int> runningChannel{ -1 };          ///< audio thread
    std::atomic<bool> silenceAcknowledged{ false }; ///< audio thread: the worker may prepare the chains
    std::atomic<bool> workerHeld{ false };          ///< test seam
    std::atomic<bool> audioProcessed{ false };
    std::atomic<bool> ready{ false };
    std::atomic<bool> switchingChannel{ false };

    ChannelHandshake handshake;
    std::mutex preparationLock;
    std::function<void()> settleObserver; ///< under preparationLock
    std::function<void (int)> storeObserver;

    // Audio thread only.
    TwoWayFade switchFade;         ///< the amplifier against the input
    TwoWayFade level;              ///< the amplifier against silence
    bool preparationAsked = false; ///< silence acknowledged; silent until the worker has posted
    int idleSamplesLeft = 0;       ///< bypassed: samples the chains still run on silence
    bool channelFadeActive = false;
    int crossfadeTarget = -1;
    float oldChannelGain = 1.0f;
    float newChannelGain = 0.0f;
    float crossfadeStep = 1.0f / 2048.0f;
    unsigned staleChannels = 0;
    AmpMix mixAtBlockStart; ///< how the last block's first sample was made up
    AmpMix mixAtBlockEnd;   ///< and how its last one was

    WorkBuffer dryLeft, dryRight, crossfadeLeft, crossfadeRight;

    AmpTables<Traits::amp> tables;

    /** Re-prepares off the audio thread as soon as the blocks ask. Declared
        last and stopped first in the destructor: its job uses every field. */
    BackgroundWorker worker{ juce::String (Traits::name) + " worker" };
};
