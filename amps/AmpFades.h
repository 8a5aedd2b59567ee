#pragma once

/* The fade states of an amplifier module (amps/AmpModule.h) and where its
   fade to silence for an oversampling change starts. The module's audio
   thread runs the fades; this is the part of them that is a rule of its
   own, kept out of the module so it can be read and tested as a table.

   What the listener hears in each state:

   | state | block output |
   |---|---|
   | bypassed | the input unchanged |
   | fadingIn | the input to the chain output, 4.5 ms |
   | on | the chain output |
   | fadingOut | the chain output to the input, 4.5 ms |
   | fadingInFromSilence | silence to the chain output, 0.25 s |
   | fadingToSilence | the chain output to silence, 0.25 s |
   | silent | zeros |
   | fadingMixToSilence | the input and chain output as a 4.5 ms fade mixed them, to silence, 0.25 s at most |

   Gains: the chain output is weighted by the wet gain, the input (or, in
   the states from and to silence, zeros) by the dry gain. */
struct AmpFadeStates
{
    enum FadeState
    {
        bypassed = 0,
        fadingIn = 1,
        on = 2,
        fadingOut = 3,
        fadingInFromSilence = 4,
        fadingToSilence = 5,
        silent = 6,
        fadingMixToSilence = 7
    };

    struct Fade
    {
        int state;
        float wetGain;
        float dryGain;
    };

    /** Where an oversampling change made while the module is on starts its
        fade to silence, from the state and gains the last block left: from
        what is heard. At full gain from the chain output alone; during a
        4.5 ms fade, from the mix it reached, the input still in it (both
        parts fade down at the pace of the fade to silence); straight to
        silence when silent or fading in from silence with nothing of it
        heard yet (starting at full gain would be an onset out of silence, a
        click); from the gain reached during a fade from or to silence. */
    static constexpr Fade fadeToSilenceFrom (int state, float wetGain, float dryGain) noexcept
    {
        if (state == fadingIn || state == fadingOut || state == fadingMixToSilence)
        {
            if (!(wetGain > 0.0f) && !(dryGain > 0.0f))
                return { silent, 0.0f, 1.0f };
            return { fadingMixToSilence, wetGain, dryGain };
        }
        const bool fromSilence = state == fadingInFromSilence || state == fadingToSilence || state == silent;
        if (!fromSilence)
            return { fadingToSilence, 1.0f, 0.0f };
        if (state == silent || !(wetGain > 0.0f))
            return { silent, 0.0f, 1.0f };
        return { fadingToSilence, wetGain, dryGain };
    }
};
