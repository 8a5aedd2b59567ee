#pragma once

#include "amps/AmpFades.h"
#include "amps/AmpTables.h"
#include "amps/ChannelHandshake.h"
#include "dsp/DspBase.h"
#include "dsp/DspMath.h"
#include "dsp/SampleGuard.h"
#include "dsp/WorkBuffer.h"

#include <juce_events/juce_events.h>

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

   What the listener hears around the channel in use:
   - on/bypass: a 4.5 ms linear fade between the amplifier and the untouched
     input (198 samples at 44.1 kHz);
   - channel change: a crossfade of the ramp band (2048 samples at 44.1 and
     48 kHz) from the old channel to the new one, both running meanwhile;
   - oversampling change: 0.25 s fade to silence, silence until the 10 Hz
     timer has re-prepared the channel, then 0.25 s fade back in; one that
     comes while silent or fading in from silence with nothing heard yet
     goes straight to silence, one during a fade from or to silence fades
     down from the gain reached, and one during the 4.5 ms on/bypass fade
     fades the mix it reached (the input still in it) to silence, so none
     starts from anything but what is heard; bypassed, the timer re-prepares
     at once, and during a fade to bypass once that fade has ended at its
     own pace;
   - a request for what the module already runs does nothing: an
     oversampling request for the exponent its chains run, a channel switch
     to the channel it plays (or is switching to), an on/bypass change to
     the state it is in. A knob's recomputation for the value it runs gives
     its coefficients the targets they already head for (at rest they stay
     where they are). So every value may be passed again without a sound;
   - every freshly prepared channel first runs 0.35 s of silence (a settle)
     so its coupling capacitors and cathode states reach their idle point
     before it is heard.

   Threads
   -------
   audio      processStereo / processMono. The audio thread owns the fade
              machine, the crossfade and the knob values inside the chains. At
              the start of each block it takes over the work the other threads
              posted (knob values, coefficient updates, on/bypass and
              oversampling requests, a prepared channel's crossfade or
              fade-in), then processes. It never waits, never allocates while
              blocks stay within the prepared size, and never touches the
              timer: at the end of a fade to bypass it only raises a flag.
   parameter  setParameter stores the value (atomics) and marks it for the
              next block: a knob always, the on/bypass state and the
              oversampling when the stored value changes; parameterChanged
              marks the work for the next block. The channel, on state and
              oversampling exponent a value asks for are derived from the
              stored value where they are used, so they never lag behind it.
              A channel switch (parameterChanged 1) prepares and settles the
              new channel on the caller's thread, on chains no block runs,
              then posts the crossfade. This settle is 0.35 s of audio through
              two chains at the oversampled rate: if a host delivers parameter
              changes on its audio thread, that block is late.
   prepare    setSampleRate, prepare, init, reset, applyParametersImmediately.
   message    timerCallback: re-prepares the channel in use after an
              oversampling change once silence is reached, and settles it after
              a fade to bypass. The timer runs at 10 Hz from construction to
              destruction and does nothing when no work is flagged. Destroy
              the module on the message thread (juce::Timer's rule).

   Handshake (amps/ChannelHandshake.h): any thread other than the audio
   thread that resets, prepares or settles chains first claims their channel
   and waits out the block in progress; blocks leave claimed chains alone:
   when the chains they would run are claimed they pass the input
   unchanged, as the module does before its first settle. A channel switch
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
template <typename Traits> class AmpModule : public ModuleModel, public juce::Timer, public AmpFadeStates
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
        appliedExponent.store (-1, std::memory_order_relaxed);

        startTimerHz (10);
    }

    ~AmpModule() override { stopTimer(); }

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

    /** Clears every chain and, once audio has run, has the timer settle the
        channel in use. */
    void resetAndSettle() override
    {
        reset();
        if (audioProcessed.load (std::memory_order_acquire))
            settleRequested.store (true, std::memory_order_release);
    }

    /** No channel in use and no exponent applied until the next
        applyParametersImmediately has been taken by a block. */
    void initCoefficients() override
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        const ChannelHandshake::Scope claim (handshake, allChannels);
        activeChannel.store (-1, std::memory_order_release);
        pendingInit.store (true, std::memory_order_release);
        forEachChain ([] (auto& chain) { chain.initCoefficients(); });
    }

    /** Starts the on/bypass fade, switches to the requested channel and
        re-prepares the channel in use. The processor does not call this. */
    void updateCoefficients() override
    {
        pendingChanges.fetch_or (1u << onBypassParameter, std::memory_order_acq_rel);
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

        // Settled at rest: whatever was posted before is superseded. A change
        // of on state or oversampling marked during the settle is not lost
        // with its mark: the block that takes this state compares the newest
        // values with what was settled (takePreparedSettings). The clear
        // acquires the marks, so that block sees the values they were made for.
        pendingFadeIn.store (false, std::memory_order_relaxed);
        pendingCrossfadeTo.store (-1, std::memory_order_relaxed);
        pendingChanges.fetch_and (~((1u << onBypassParameter) | (1u << oversamplingParameter)),
                                  std::memory_order_acq_rel);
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
        // it is used. Whichever store comes last, the module acts on it.
        const float previous = parameters[index].exchange (value, std::memory_order_relaxed);
        if (storeObserver)
            storeObserver (index);
        // A store that changes the on state or the oversampling marks the
        // change itself, after the value: one that overtook another and put
        // back an older value is followed by the newest one's store and mark.
        if ((index == onBypassParameter || index == oversamplingParameter) && !(previous == value))
            pendingChanges.fetch_or (1u << index, std::memory_order_acq_rel);
        if (index != onBypassParameter && index != channelParameter)
            pendingKnobs.fetch_or (1u << index, std::memory_order_acq_rel);
    }

    void parameterChanged (int index) override
    {
        if (index < 0 || index >= parameterCount || index == biasParameter || index == sagParameter)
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
    // Timer (message thread)
    // ------------------------------------------------------------------

    void timerCallback() override
    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        if (silenceAcknowledged.exchange (false, std::memory_order_acq_rel))
        {
            // The re-preparation settles as well.
            settleRequested.store (false, std::memory_order_relaxed);
            prepareChannel (activeChannel.load (std::memory_order_acquire));
        }
        if (settleRequested.exchange (false, std::memory_order_acq_rel))
        {
            const int channel = activeChannel.load (std::memory_order_acquire);
            if (isChannel (channel))
            {
                const ChannelHandshake::Scope claim (handshake, channelBit (channel));
                settleChannel (channel);
            }
        }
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
    int getAppliedExponent() const noexcept { return appliedExponent.load (std::memory_order_acquire); }
    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    bool isSilenceAcknowledged() const noexcept { return silenceAcknowledged.load (std::memory_order_acquire); }
    bool isSettleRequested() const noexcept { return settleRequested.load (std::memory_order_acquire); }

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
        block that takes it compares the newest values with the on state and
        exponent posted here. */
    void prepareChannel (int channel)
    {
        const int exponent = exponentRequested();
        if (isChannel (channel))
        {
            const ChannelHandshake::Scope claim (handshake, channelBit (channel));
            syncKnobs (channel);
            withChannel (channel,
                         [exponent] (auto& pre, auto& power)
                         {
                             pre.setOversamplingExponent (exponent);
                             power.setOversamplingExponent (exponent);
                             pre.updateOversampling();
                             power.updateOversampling();
                         });
            settleChannel (channel);
        }
        silenceAcknowledged.store (false, std::memory_order_release);
        postedOn.store (onRequested(), std::memory_order_relaxed);
        postedExponent.store (exponent, std::memory_order_relaxed);
        pendingFadeIn.store (true, std::memory_order_release);
    }

    /** Activates and settles the requested channel on chains no block runs,
        then posts the crossfade to it. Blocks keep running the old channel
        meanwhile; a crossfade still in progress is abandoned. */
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
        // prepared.
        handshake.waitForBlockInProgress();
        if (!handshake.isAtRestPostPending() && (handshake.live() & channelBit (channel)) != 0)
        {
            switchingChannel.store (false, std::memory_order_release);
            return;
        }

        if (isChannel (channel))
        {
            const ChannelHandshake::Scope claim (handshake, channelBit (channel));
            syncKnobs (channel);
            withChannel (channel,
                         [] (auto& pre, auto& power)
                         {
                             pre.activate();
                             power.activate();
                         });
            settleChannel (channel);
        }
        switchingChannel.store (false, std::memory_order_release);
        pendingCrossfadeTo.store (channel, std::memory_order_release);
    }

    // ---- audio thread -------------------------------------------------------

    float silenceFadeStep (float rate) const noexcept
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
            else if (switchedTo != crossfadeTarget)
            {
                channelFadeActive = false;
            }
        }

        if (pendingInit.exchange (false, std::memory_order_acq_rel))
            appliedExponent.store (-1, std::memory_order_relaxed);

        handshake.takeAtRestPost (
            [&]
            {
                runningChannel.store (immediateChannel.load (std::memory_order_relaxed), std::memory_order_relaxed);
                currentOn = postedOn.load (std::memory_order_relaxed);
                wetGain = currentOn ? 1.0f : 0.0f;
                dryGain = currentOn ? 0.0f : 1.0f;
                fadeState.store (currentOn ? on : bypassed, std::memory_order_release);
                fadeStep = 1.0f / static_cast<float> (rampLengthForRate (rate));
                silenceAcknowledged.store (false, std::memory_order_release);
                channelFadeActive = false;
                reprepareAtBypass = false;
                publishLiveChannels();
                takePreparedSettings();
            });

        if (pendingFadeIn.exchange (false, std::memory_order_acq_rel))
        {
            currentOn = postedOn.load (std::memory_order_relaxed);
            fadeStep = silenceFadeStep (rate);
            wetGain = 0.0f;
            dryGain = 1.0f;
            fadeState.store (currentOn ? fadingInFromSilence : bypassed, std::memory_order_release);
            reprepareAtBypass = false;
            takePreparedSettings();
        }

        const int crossfadeTo = pendingCrossfadeTo.exchange (-1, std::memory_order_acq_rel);
        if (crossfadeTo >= 0)
        {
            crossfadeTarget = crossfadeTo;
            newChannelGain = 0.0f;
            oldChannelGain = 1.0f;
            channelFadeActive = true;
            fadeStep = 1.0f / static_cast<float> (rampLengthForRate (rate));
        }
        publishLiveChannels();
    }

    /** The channel just taken over runs the exponent it was prepared for:
        that is the one applied from here on, so a request for it does
        nothing and a request for another starts the change from it. A
        change of on state or oversampling that arrived while the channel
        was prepared (its mark may have been taken by a block meanwhile) is
        made in this block's parameter work; each does nothing when the
        newest value asks for what the module now runs. */
    void takePreparedSettings() noexcept
    {
        appliedExponent.store (postedExponent.load (std::memory_order_relaxed), std::memory_order_relaxed);
        changesToRecheck = (1u << onBypassParameter) | (1u << oversamplingParameter);
    }

    void publishLiveChannels() noexcept
    {
        handshake.publishLive (runningChannel.load (std::memory_order_relaxed),
                               channelFadeActive ? crossfadeTarget : -1);
    }

    /** Knob values and coefficient updates for the chains no other thread
        holds; work for a held channel waits until it is released. */
    void applyParameterWork (unsigned claimed, float rate)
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

        const unsigned changes = pendingChanges.exchange (0, std::memory_order_acq_rel) | changesToRecheck;
        changesToRecheck = 0;
        if (changes == 0)
            return;

        if ((changes & (1u << onBypassParameter)) != 0)
            startOnBypassFade (rate);

        const int channel = activeChannel.load (std::memory_order_acquire);
        const bool gainChange = (changes & (1u << gainParameter)) != 0;
        const bool toneChange = (changes & ((1u << lowParameter) | (1u << midParameter) | (1u << highParameter) |
                                            (1u << masterParameter))) != 0;
        const bool powerChange = (changes & ((1u << presenceParameter) | (1u << resonanceParameter))) != 0;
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

        if ((changes & (1u << oversamplingParameter)) != 0)
            requestOversamplingChange (rate);
    }

    void startOnBypassFade (float rate)
    {
        const bool wanted = onRequested();
        if (currentOn == wanted)
            return;
        // 4.5 ms, the product in single precision: 215 samples at 48 kHz.
        const int length = static_cast<int> (rate * 0.0045f);
        fadeStep = 1.0f / static_cast<float> (length > 0 ? length : 1);
        fadeState.store (wanted ? fadingIn : fadingOut, std::memory_order_release);
        currentOn = wanted;
        if (wanted && reprepareAtBypass)
        {
            // Switched on again before the fade to bypass that was to let
            // the timer re-prepare the chains ended: they still run the
            // exponent before the oversampling change, which is made from
            // what is heard now.
            reprepareAtBypass = false;
            const auto fade = fadeToSilenceFrom (fadingIn, wetGain, dryGain);
            wetGain = fade.wetGain;
            dryGain = fade.dryGain;
            fadeState.store (fade.state, std::memory_order_release);
            fadeStep = silenceFadeStep (rate);
        }
    }

    void requestOversamplingChange (float rate)
    {
        const int target = exponentRequested();
        if (target == appliedExponent.load (std::memory_order_relaxed))
            return;
        silenceAcknowledged.store (false, std::memory_order_release);
        if (currentOn)
        {
            // From what is heard (AmpFadeStates): never an onset out of silence.
            const auto fade = fadeToSilenceFrom (fadeState.load (std::memory_order_relaxed), wetGain, dryGain);
            wetGain = fade.wetGain;
            dryGain = fade.dryGain;
            fadeState.store (fade.state, std::memory_order_release);
        }
        else if (fadeState.load (std::memory_order_relaxed) == fadingOut)
        {
            // The fade to bypass is still heard: it ends at its own pace,
            // and its end lets the timer start.
            reprepareAtBypass = true;
        }
        else
        {
            // Bypassed: nothing of the chains is heard, the timer may start at once.
            silenceAcknowledged.store (true, std::memory_order_release);
        }
        appliedExponent.store (target, std::memory_order_relaxed);
        if (currentOn)
            fadeStep = silenceFadeStep (rate);
    }

    /** The end of a fade to bypass: clears the chains and has the timer
        settle the channel in use. */
    void resetAndSettleOnAudioThread (unsigned claimed)
    {
        int c = 0;
        forEachChain (
            [&c, claimed] (auto& chain)
            {
                if ((claimed & channelBit (c % numChannels)) == 0)
                    chain.reset();
                ++c;
            });
        settleRequested.store (true, std::memory_order_release);
    }

    template <bool Stereo> void processBlock (float* left, float* right, int numSamples)
    {
        handshake.beginBlock();
        audioProcessed.store (true, std::memory_order_release);

        const float rate = moduleRate.load (std::memory_order_acquire);
        takePostedWork (rate);
        const unsigned claimed = handshake.claimedNow();
        applyParameterWork (claimed, rate);

        processFades<Stereo> (left, right, numSamples > 0 ? numSamples : 0, claimed);

        handshake.endBlock();
    }

    template <bool Stereo> void processFades (float* left, float* right, int n, unsigned claimed)
    {
        const int state = fadeState.load (std::memory_order_relaxed);

        if (state != silent && !switchingChannel.load (std::memory_order_acquire) &&
            !ready.load (std::memory_order_acquire))
            return;

        if (state == silent)
        {
            silenceAcknowledged.store (true, std::memory_order_release);
            std::fill (left, left + n, 0.0f);
            if constexpr (Stereo)
                std::fill (right, right + n, 0.0f);
            return;
        }

        if (state < fadingIn || state > fadingMixToSilence)
        {
            // Bypassed: no chain runs, so a channel change is not heard
            // either; it ends at once instead of waiting to be heard when the
            // module is switched on again.
            endChannelFadeUnheard (claimed);
            return;
        }

        const int running = runningChannel.load (std::memory_order_relaxed);
        if ((claimed & (channelBit (running) | (channelFadeActive ? channelBit (crossfadeTarget) : 0u))) != 0)
            return; // another thread is preparing a chain this block would run

        ensureBlockSize (n);

        // A NaN, infinite or absurdly loud sample is played as silence before
        // any chain, dry copy or fade keeps it (dsp/SampleGuard.h); a
        // bypassed module passes its block untouched.
        SampleGuard::guardSamples (left, Stereo ? right : nullptr, n);

        float* dryL = dryLeft.data();
        float* dryR = dryRight.data();
        if (state == fadingIn || state == fadingOut || state == fadingMixToSilence)
        {
            std::copy (left, left + n, dryL);
            if constexpr (Stereo)
                std::copy (right, right + n, dryR);
        }
        else if (state == fadingInFromSilence || state == fadingToSilence)
        {
            std::fill (dryL, dryL + n, 0.0f);
            if constexpr (Stereo)
                std::fill (dryR, dryR + n, 0.0f);
        }

        runChannel<Stereo> (left, right, n);

        if (state == on)
            return;

        if (state == fadingIn || state == fadingInFromSilence)
        {
            for (int i = 0; i < n; ++i)
            {
                left[i] = dryGain * dryL[i] + wetGain * left[i];
                if constexpr (Stereo)
                    right[i] = dryGain * dryR[i] + wetGain * right[i];
                if (wetGain < 1.0f)
                {
                    wetGain += fadeStep;
                    dryGain -= fadeStep;
                }
                else
                {
                    wetGain = 1.0f;
                    dryGain = 0.0f;
                    fadeState.store (on, std::memory_order_release);
                    break; // the rest of the block is the chain output at gain 1
                }
            }
            return;
        }

        if (state == fadingMixToSilence)
        {
            fadeMixToSilence<Stereo> (left, right, dryL, dryR, n);
            return;
        }

        int endState = state;
        for (int i = 0; i < n; ++i)
        {
            left[i] = dryGain * dryL[i] + wetGain * left[i];
            if constexpr (Stereo)
                right[i] = dryGain * dryR[i] + wetGain * right[i];
            if (dryGain < 1.0f)
            {
                dryGain += fadeStep;
                // A fade to bypass from a mix on its way to silence (input
                // and chain below full weight together) takes the chain
                // out before the input is back at full weight.
                wetGain -= fadeStep;
                if (wetGain < 0.0f)
                    wetGain = 0.0f;
            }
            else
            {
                dryGain = 1.0f;
                wetGain = 0.0f;
                endState = state == fadingOut ? bypassed : silent;
                // Past the end the block is the dry copy (or silence).
                for (int j = i + 1; j < n; ++j)
                {
                    left[j] = dryL[j];
                    if constexpr (Stereo)
                        right[j] = dryR[j];
                }
                break;
            }
        }
        if (endState != state)
            fadeState.store (endState, std::memory_order_release);
        if (endState == bypassed)
        {
            resetAndSettleOnAudioThread (claimed);
            if (reprepareAtBypass)
            {
                reprepareAtBypass = false;
                silenceAcknowledged.store (true, std::memory_order_release);
            }
        }
    }

    /** The mix a 4.5 ms fade reached, input and chain output, to silence:
        each gain falls at the pace of the fade to silence until both are
        gone, so the input leaves the mix as gradually as the chain. */
    template <bool Stereo>
    void fadeMixToSilence (float* left, float* right, const float* dryL, const float* dryR, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            if (!(dryGain > 0.0f) && !(wetGain > 0.0f))
            {
                wetGain = 0.0f;
                dryGain = 1.0f;
                fadeState.store (silent, std::memory_order_release);
                std::fill (left + i, left + n, 0.0f);
                if constexpr (Stereo)
                    std::fill (right + i, right + n, 0.0f);
                return;
            }
            left[i] = dryGain * dryL[i] + wetGain * left[i];
            if constexpr (Stereo)
                right[i] = dryGain * dryR[i] + wetGain * right[i];
            dryGain = dryGain > fadeStep ? dryGain - fadeStep : 0.0f;
            wetGain = wetGain > fadeStep ? wetGain - fadeStep : 0.0f;
        }
    }

    /** Makes the target of a channel change the running channel, unless
        another thread holds its chains. */
    void endChannelFadeUnheard (unsigned claimed) noexcept
    {
        if (!channelFadeActive || (claimed & channelBit (crossfadeTarget)) != 0)
            return;
        runningChannel.store (crossfadeTarget, std::memory_order_relaxed);
        newChannelGain = 1.0f;
        oldChannelGain = 0.0f;
        channelFadeActive = false;
        publishLiveChannels();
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
                oldChannelGain -= fadeStep;
                newChannelGain += fadeStep;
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
    std::atomic<bool> pendingFadeIn{ false };
    std::atomic<int> immediateChannel{ -1 };
    std::atomic<bool> postedOn{ false };   ///< the on state a posted re-preparation was made for
    std::atomic<int> postedExponent{ -1 }; ///< the exponent it re-rated the chains for
    std::atomic<bool> pendingInit{ false };

    // Shared state: written under preparationLock or by the audio thread as noted.
    std::atomic<float> moduleRate{ 44100.0f };
    std::atomic<int> activeChannel{ -1 };   ///< preparation threads
    std::atomic<int> fadeState{ bypassed }; ///< audio thread
    std::atomic<int> runningChannel{ -1 };  ///< audio thread
    std::atomic<int> appliedExponent{ -1 }; ///< audio thread
    std::atomic<bool> silenceAcknowledged{ false };
    std::atomic<bool> audioProcessed{ false };
    std::atomic<bool> settleRequested{ false };
    std::atomic<bool> ready{ false };
    std::atomic<bool> switchingChannel{ false };

    ChannelHandshake handshake;
    std::mutex preparationLock;
    std::function<void()> settleObserver; ///< under preparationLock
    std::function<void (int)> storeObserver;

    // Audio thread only.
    bool currentOn = false;
    float fadeStep = 0.0f;
    float wetGain = 0.0f;
    float dryGain = 1.0f;
    bool channelFadeActive = false;
    int crossfadeTarget = -1;
    float oldChannelGain = 1.0f;
    float newChannelGain = 0.0f;
    unsigned staleChannels = 0;
    unsigned changesToRecheck = 0;  ///< on/bypass and oversampling, after a prepared channel was taken
    bool reprepareAtBypass = false; ///< an oversampling change waits for the fade to bypass to end

    WorkBuffer dryLeft, dryRight, crossfadeLeft, crossfadeRight;

    AmpTables<Traits::amp> tables;
};
