#pragma once

/** The processor's crossfade between amplifier types: which type plays,
    which one fades in, and the two weights. Audio thread only (and the
    thread that prepares the processor while no block runs); read between
    blocks by tests.

    The outgoing type weighs `outgoingGain`, the incoming one the rest. A
    sample steps the gain first and is weighed after, so a plain crossfade
    of L samples gives the incoming type 1/L, 2/L, ... 1 and ends on the
    sample whose weight reaches it; its block ends with the incoming type
    playing alone.

    It follows the amplifier module's own channel crossfade
    (docs/architecture.md, "Amplifier type crossfade"): choosing the
    outgoing type again turns the crossfade round from the weights reached
    (the two types trade roles and gains), and a third type waits until the
    running crossfade has ended and is then faded in from the type it left
    playing. No weight ever moves faster than the crossfade's pace, and a
    type is heard from the moment it starts to fade in until the block in
    which its weight reached zero: the processor publishes that pair
    (outgoing, incoming) so that the amplifier worker never prepares a type
    it may be running. */
class AmpTypeCrossfade
{
public:
    /** What a type handed over at a block start asks for. */
    enum class Answer
    {
        nothing,     ///< the type already plays alone or fades in (or is not a type)
        turnedRound, ///< it was fading out: it now fades back in from the weight it had
        waits,       ///< a third type: it is faded in once the running crossfade has ended
        fadeIn       ///< nothing fades: the caller may start its crossfade (startTowards)
    };

    static bool isType (int type) noexcept { return type >= 0 && type <= 2; }

    /** At rest on `type` at once: only where nothing else is heard (the
        preparation, a settle before the first block, a crossfade whose other
        type has come to no weight). */
    void restAt (int type) noexcept
    {
        outgoing = incoming = type;
        active = false;
        outgoingGain = 1.0f;
        step = 0.0f;
    }

    /** Answers a type handed over at a block start, and turns the crossfade
        round when it asks for that. */
    Answer take (int type) noexcept
    {
        if (!isType (type) || type == incoming)
            return Answer::nothing;
        if (!active)
            return Answer::fadeIn;
        if (type != outgoing)
            return Answer::waits;
        // Back to the type fading out: each keeps the weight it has and
        // heads the other way at the same pace.
        outgoing = incoming;
        incoming = type;
        outgoingGain = 1.0f - outgoingGain;
        // Turned round before a sample was mixed: it plays alone as before.
        if (!(outgoingGain > floor))
            restAt (type);
        return Answer::turnedRound;
    }

    /** Starts the crossfade from the type playing alone to `type`, which
        must be prepared and published as running. */
    void startTowards (int type, float samplesStep) noexcept
    {
        if (active || !isType (type) || type == outgoing)
            return;
        incoming = type;
        outgoingGain = 1.0f;
        step = samplesStep;
        active = true;
    }

    /** One block of the crossfade: `left`/`right` hold the outgoing type's
        output and receive the mix, `inLeft`/`inRight` the incoming type's.
        At the end of the block in which the crossfade ended, the incoming
        type plays alone; true when that happened. */
    bool mix (float* left, float* right, const float* inLeft, const float* inRight, int n) noexcept
    {
        if (!active)
            return false;
        bool ended = false;
        for (int i = 0; i < n; ++i)
        {
            if (outgoingGain > floor)
            {
                outgoingGain -= step;
                if (!(outgoingGain > floor))
                {
                    outgoingGain = 0.0f;
                    ended = true;
                }
            }
            const float g = outgoingGain;
            left[i] = (1.0f - g) * inLeft[i] + g * left[i];
            if (right != nullptr)
                right[i] = (1.0f - g) * inRight[i] + g * right[i];
        }
        if (ended)
            restAt (incoming);
        return ended;
    }

    bool isActive() const noexcept { return active; }
    /** The type playing alone, or fading out. */
    int outgoingType() const noexcept { return outgoing; }
    /** The type fading in; the type playing when at rest. */
    int incomingType() const noexcept { return incoming; }
    /** The weight `type` had in the last sample mixed (read between blocks). */
    float weightOf (int type) const noexcept
    {
        if (!active)
            return type == outgoing ? 1.0f : 0.0f;
        if (type == outgoing)
            return outgoingGain;
        return type == incoming ? 1.0f - outgoingGain : 0.0f;
    }

private:
    static constexpr float floor = 0.000000000000001f;

    int outgoing = 0;
    int incoming = 0;
    bool active = false;
    float outgoingGain = 1.0f;
    float step = 0.0f;
};
