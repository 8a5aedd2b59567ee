#pragma once

/* The fades of an amplifier module (amps/AmpModule.h), each with its own
   pair of gains and its own pace:

   | fade | weighs | pace |
   |---|---|---|
   | switch | the amplifier against the untouched input (on/bypass) | trunc(fs x 0.0045f) samples |
   | level | the amplifier against silence, around a re-preparation for another oversampling | trunc(fs x 0.25) samples |
   | channel crossfade | the old channel against the new one, inside the amplifier | the ramp band, 1024 to 8192 samples |

   A sample of the block is

       amplifier = levelDry x 0 + levelWet x (channel crossfade of the chains' outputs)
       output    = switchDry x input + switchWet x amplifier

   with each term dropped where its fade is at rest (at rest at full weight
   a term is the signal itself, at rest at no weight it is absent). One fade
   alone is therefore the plain fade, sample for sample: the gains weigh a
   sample as they stand and step after it, in single precision, and a fade
   ends on the sample whose test finds its end (the wet gain at 1 on the way
   up, the dry gain at 1 on the way down), which may carry a gain one step
   past 1. Two fades at once multiply: neither gain ever moves faster than
   its own pace, whatever the other does. The module's table of states and
   events is in docs/architecture.md. */

/** Two gains that trade places at a fixed pace: `wet` weighs what the fade
    brings in, `dry` what it takes away. Audio thread only. */
struct TwoWayFade
{
    enum Direction
    {
        restingLow = 0, ///< wet 0, dry 1
        rising = 1,
        restingHigh = 2, ///< wet 1, dry 0
        falling = 3
    };

    float wet = 0.0f;
    float dry = 1.0f;
    float step = 0.0f;
    int direction = restingLow;

    bool isResting() const noexcept { return direction == restingLow || direction == restingHigh; }
    /** Rising or at rest high: where it is going is full weight. */
    bool headsHigh() const noexcept { return direction == rising || direction == restingHigh; }

    /** The weight of what the fade brings in, as the next sample sees it. */
    float wetWeight() const noexcept
    {
        return direction == restingHigh ? 1.0f : direction == restingLow ? 0.0f : wet;
    }
    float dryWeight() const noexcept
    {
        return direction == restingHigh ? 0.0f : direction == restingLow ? 1.0f : dry;
    }

    /** Turns it towards full (or no) weight from the gains it has reached;
        nothing when it already heads there. */
    void riseAt (float newStep) noexcept
    {
        if (headsHigh())
            return;
        step = newStep;
        direction = rising;
    }
    void fallAt (float newStep) noexcept
    {
        if (!headsHigh())
            return;
        step = newStep;
        direction = falling;
    }

    /** Puts it at rest at once: only where nothing it weighs is heard. */
    void restHigh() noexcept
    {
        wet = 1.0f;
        dry = 0.0f;
        direction = restingHigh;
    }
    void restLow() noexcept
    {
        wet = 0.0f;
        dry = 1.0f;
        direction = restingLow;
    }

    /** After a sample: one step, or the end of the fade. */
    void advance() noexcept
    {
        if (direction == rising)
        {
            if (wet < 1.0f)
            {
                wet += step;
                dry -= step;
            }
            else
                restHigh();
        }
        else if (direction == falling)
        {
            if (dry < 1.0f)
            {
                dry += step;
                wet -= step;
            }
            else
                restLow();
        }
    }

    /** `signal` weighed against `other`, as the fade stands. */
    float mix (float other, float signal) const noexcept
    {
        switch (direction)
        {
        case restingHigh:
            return signal;
        case restingLow:
            return other;
        default:
            return dry * other + wet * signal;
        }
    }
};

/** How the module's output is made up, as weights of its sources: the input
    and each channel's chain output. Read between blocks (tests, tools). */
struct AmpMix
{
    float input = 1.0f;
    float amplifier = 0.0f;
    float channels[3] = { 0.0f, 0.0f, 0.0f };
};

/** The channel crossfade as it stands. Read between blocks (tests, tools). */
struct AmpCrossfade
{
    bool active = false;
    int running = -1;
    int target = -1;
    float oldGain = 1.0f;
    float newGain = 0.0f;
};

struct AmpFadeStates
{
    /** The module's state as one number, as the listener hears it. */
    enum FadeState
    {
        bypassed = 0,            ///< the input unchanged
        fadingIn = 1,            ///< the input to the amplifier, 4.5 ms
        on = 2,                  ///< the amplifier
        fadingOut = 3,           ///< the amplifier to the input, 4.5 ms
        fadingInFromSilence = 4, ///< silence to the amplifier, 0.25 s
        fadingToSilence = 5,     ///< the amplifier to silence, 0.25 s
        silent = 6,              ///< zeros
        switchingAroundSilence = 7, ///< the 4.5 ms fade against an amplifier below full level
        passingInput = 8 ///< the input unchanged, the fades waiting: another thread holds the chains
    };

    static constexpr int summary (const TwoWayFade& switchFade, const TwoWayFade& level) noexcept
    {
        if (switchFade.direction == TwoWayFade::restingLow)
            return bypassed;
        if (level.direction == TwoWayFade::restingHigh)
            return switchFade.direction == TwoWayFade::restingHigh ? on
                   : switchFade.direction == TwoWayFade::rising    ? fadingIn
                                                                   : fadingOut;
        if (switchFade.direction != TwoWayFade::restingHigh)
            return switchingAroundSilence;
        return level.direction == TwoWayFade::rising    ? fadingInFromSilence
               : level.direction == TwoWayFade::falling ? fadingToSilence
                                                        : silent;
    }
};
