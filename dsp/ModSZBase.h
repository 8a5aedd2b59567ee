#pragma once

#include "dsp/SZBase.h"

#include <type_traits>

/** Ramp of the y stages: starts at beginCoefficientRamp, each step sets
    current = start + n delta (no accumulated rounding), the last step lands
    exactly on the target. A new target stops a running ramp where it is. */
template <int N> struct BlockRamp
{
    static constexpr int size = 2 * N + 1;
    static constexpr bool newTargetStopsRamp = true;
    static constexpr bool newTargetStartsRamp = false;

    static int lengthForRate (float rate) noexcept { return rampLengthForRate (rate); }

    void clear() noexcept
    {
        for (int i = 0; i < size; ++i)
            start[i] = delta[i] = 0.0;
    }

    void begin (const double* current, const double* target, double lengthInverse) noexcept
    {
        for (int i = 0; i < size; ++i)
        {
            start[i] = current[i];
            delta[i] = (target[i] - current[i]) * lengthInverse;
        }
    }

    void advance (double* current, int n) const noexcept
    {
        const auto steps = static_cast<double> (n);
        for (int i = 0; i < size; ++i)
            current[i] = start[i] + steps * delta[i];
    }

    void finish (double* current, const double* target) const noexcept
    {
        for (int i = 0; i < size; ++i)
            current[i] = target[i];
    }

    double start[size] = {};
    double delta[size] = {};
};

/** Ramp that adds a fixed increment per sample. It ends on the target it
    was started for: a newer target that arrives while it runs waits for the
    next start (or, with StartsAtOnce, starts its own ramp from wherever the
    coefficients are), so the last step never jumps onto a target the
    increments were not heading for. */
template <int N, int LengthFactor, bool StartsAtOnce> struct AccumulatingRamp
{
    static constexpr int size = 2 * N + 1;
    static constexpr bool newTargetStopsRamp = false;
    static constexpr bool newTargetStartsRamp = StartsAtOnce;

    static int lengthForRate (float rate) noexcept { return LengthFactor * rampLengthForRate (rate); }

    void clear() noexcept
    {
        for (int i = 0; i < size; ++i)
            end[i] = increment[i] = 0.0;
    }

    void begin (const double* current, const double* target, double lengthInverse) noexcept
    {
        for (int i = 0; i < size; ++i)
        {
            end[i] = target[i];
            increment[i] = (target[i] - current[i]) * lengthInverse;
        }
    }

    void advance (double* current, int) const noexcept
    {
        for (int i = 0; i < size; ++i)
            current[i] += increment[i];
    }

    void finish (double* current, const double*) const noexcept
    {
        for (int i = 0; i < size; ++i)
            current[i] = end[i];
    }

    double end[size] = {};
    double increment[size] = {};
};

/** The x stages' ramp: twice the y length (2048 to 16384 samples), started
    by beginCoefficientRamp, increments accumulated. */
template <int N> using DoubledBlockRamp = AccumulatingRamp<N, 2, false>;

/** Per-sample ramp of SZBase1x..3x: every new target starts a ramp of
    rampLengthForRate samples from the running coefficients at once. */
template <int N> using SampleRamp = AccumulatingRamp<N, 1, true>;

/** Direct form I (the shared stage filter) with the sample handed back
    rounded to single precision; the histories keep the full double. */
template <int N> struct RoundedDirectFormI
{
    using State = DirectFormI<N>;

    static ZORBEX_INLINE double tick (const double* c, double input, State& state) noexcept
    {
        return static_cast<double> (static_cast<float> (state.tick (c, input)));
    }
};

/** Direct form I handing back the full double. */
template <int N> struct DirectFormIDouble
{
    using State = DirectFormI<N>;

    static ZORBEX_INLINE double tick (const double* c, double input, State& state) noexcept { return state.tick (c, input); }
};

/** Transposed direct form II: N states per channel in place of 2N
    histories, y = b0 x + s1, si = bi x + s(i+1) - ai y, sN = bN x - aN y.
    No tiny-value guard; the sample is the full double. */
template <int N> struct TransposedDirectFormII
{
    struct State
    {
        double s[N + 2] = {}; // s[1]..s[N]; s[N + 1] stays 0 so the last state has the same form
    };

    static ZORBEX_INLINE double tick (const double* c, double input, State& state) noexcept
    {
        const double* a = c;     // a[0] is a1
        const double* b = c + N; // b[0] is b0
        double* s = state.s;
        const double output = b[0] * input + s[1];
        for (int i = 1; i < N; ++i)
            s[i] = (b[i] * input + s[i + 1]) - a[i - 1] * output;
        s[N] = b[N] * input - a[N - 1] * output;
        return output;
    }
};

/** Block-ramped stage of order N, the base of every knob-controlled circuit
    stage (gain stages, tone stacks with master, presence and resonance).

    A knob change does not switch the running coefficients: the new set from
    setAnalogCoefficients becomes a pending target, and the owner's next
    beginCoefficientRamp (once at the start of every block) starts a linear
    ramp from the running set to it over L samples (rampLengthForRate at the
    stage's rate, about 43 to 46 ms up to 192 kHz), ending exactly on the
    target. So a knob move is heard from the next block on, without zipper
    clicks. The first set after initCoefficients applies at once, which is how
    a channel comes up directly on its knob settings.

    Each tick returns the sample rounded to single precision while the
    histories keep the full double.

    Two policies make the other forms of the family (defaults: the y form
    just described):
    - Ramp: BlockRamp (y: L from rampLengthForRate, current = start + n delta,
      a new target stops a running ramp), DoubledBlockRamp (x: twice as long,
      increments accumulated, a new target leaves a running ramp to finish),
      SampleRamp (a new target starts its ramp at once, no
      beginCoefficientRamp needed: the per-sample-ramped SZBase1x..3x).
    - Form: RoundedDirectFormI (direct form I, sample rounded to float),
      DirectFormIDouble (the same, full double), TransposedDirectFormII
      (N states per channel, no tiny-value guard, full double).
    Policies are resolved at compile time: no indirect call in a tick.

    Threads: single-threaded. The owner calls setAnalogCoefficients (through
    the stage's updateCoefficients), beginCoefficientRamp and the ticks on the
    audio thread only; knob values reach it from other threads through the
    owner's atomics, applied at a block start. */
template <int N, template <int> class Ramp = BlockRamp, template <int> class Form = RoundedDirectFormI>
class ModSZBaseRamped : public SZBase
{
    static_assert (N >= 1 && N <= 5, "stage orders 1 to 5");

public:
    static constexpr int order = N;
    /** a1..aN followed by b0..bN. */
    static constexpr int numCoefficients = 2 * N + 1;

    ModSZBaseRamped() noexcept
    {
        rampLength = Ramp<N>::lengthForRate (44100.0f);
        rampLengthInverse = 1.0 / static_cast<double> (rampLength);
        ModSZBaseRamped::initCoefficients();
        ModSZBaseRamped::reset();
    }

    /** Sets the ramp length for the rate; a running ramp is not adapted, so
        owners give new coefficients after a rate change before ticking. A
        ramp that new coefficients would not stop (x and per-sample forms)
        ends on its own target here instead, so its increments, made for the
        old length, never run past it. */
    void setSampleRate (float rate) override
    {
        if constexpr (!Ramp<N>::newTargetStopsRamp)
        {
            if (rampCounter < rampLength)
            {
                ramp.finish (current, target.c);
                rampCounter = Ramp<N>::lengthForRate (rate);
            }
        }
        sampleRate = rate;
        rampLength = Ramp<N>::lengthForRate (rate);
        rampLengthInverse = 1.0 / static_cast<double> (rampLength);
    }

    /** Coefficients first, then histories. */
    void init() override
    {
        initCoefficients();
        reset();
    }

    void reset() override
    {
        for (auto& channel : history)
            channel = {};
    }

    void initCoefficients() override
    {
        firstCoefficients = true;
        rampCounter = 0;
        target.clear();
        for (int i = 0; i < numCoefficients; ++i)
            current[i] = 0.0;
        ramp.clear();
        coefficientsPending = false;
    }

    void updateCoefficients() override {}

    void restartTransition() override {}

    /** Stores a new target; a ramp in progress stops where it is and waits
        for the next beginCoefficientRamp (y form), carries on to its own end
        (x form), or gives way to a ramp towards the new target at once
        (per-sample form). */
    void setAnalogCoefficients (const double* den, const double* num) override
    {
        setAnalogCoefficientsOfOrder (den, num, N);
    }

    /** As setAnalogCoefficients, for a prototype whose true order is `trueOrder`
        (0..N): den/num hold trueOrder + 1 values and the digital
        coefficients above that order become exactly 0. A network whose top
        den and num coefficients both vanish (a pot at an end stop shorting a
        capacitor) converted at the full order would keep a pole at z = -1,
        cancelled by a zero but undamped: after a ramp onto it a Nyquist tone
        would ring on for ever. The response is the same either way. */
    void setAnalogCoefficientsOfOrder (const double* den, const double* num, int trueOrder) noexcept
    {
        coefficientsPending = false;
        if constexpr (Ramp<N>::newTargetStopsRamp)
            rampCounter = rampLength;

        target.setFromAnalog (den, num, trueOrder, static_cast<double> (sampleRate));
        coefficientsPending = true;

        if (firstCoefficients)
        {
            for (int i = 0; i < numCoefficients; ++i)
                current[i] = target.c[i];
            firstCoefficients = false;
        }

        if constexpr (Ramp<N>::newTargetStartsRamp)
            beginCoefficientRamp();
    }

    /** Starts the ramp to a pending target; does nothing when none waits.
        Call once at the start of every block, before its first tick. */
    void beginCoefficientRamp() noexcept
    {
        if (!coefficientsPending)
            return;
        ramp.begin (current, target.c, rampLengthInverse);
        rampCounter = 0;
        coefficientsPending = false;
    }

    ZORBEX_INLINE void tickMono (double* sample) final
    {
        rampStep();
        *sample = Form<N>::tick (current, *sample, history[0]);
    }

    ZORBEX_INLINE void tickStereo (double* left, double* right) final
    {
        rampStep();
        *left = Form<N>::tick (current, *left, history[0]);
        *right = Form<N>::tick (current, *right, history[1]);
    }

    /** The digital a0 of the latest target before normalisation. */
    double getA0() const noexcept { return target.a0; }
    /** Running coefficients: a_k for k = 1..N, b_k for k = 0..N. */
    double getCurrentA (int k) const noexcept { return current[k - 1]; }
    double getCurrentB (int k) const noexcept { return current[N + k]; }
    /** The latest target. */
    double getTargetA (int k) const noexcept { return target.a (k); }
    double getTargetB (int k) const noexcept { return target.b (k); }

    int getRampLength() const noexcept { return rampLength; }
    bool isRamping() const noexcept { return rampCounter < rampLength; }
    bool hasPendingCoefficients() const noexcept { return coefficientsPending; }
    /** The full-double output stored for `channel` (0 or 1) by the last tick
        (direct forms only). */
    double getLastOutput (int channel) const noexcept requires std::is_same_v<typename Form<N>::State, DirectFormI<N>>
    {
        return history[channel].lastOutput();
    }

private:
    void rampStep() noexcept
    {
        if (rampCounter >= rampLength)
            return;
        ++rampCounter;
        if (rampCounter == rampLength)
        {
            ramp.finish (current, target.c);
            return;
        }
        ramp.advance (current, rampCounter);
    }

    DigitalCoefficients<N> target;
    double current[numCoefficients] = {};
    Ramp<N> ramp;
    typename Form<N>::State history[2];
    int rampCounter = 0;
    bool firstCoefficients = true;
    int rampLength = 2048;
    bool coefficientsPending = false;
    double rampLengthInverse = 1.0 / 2048.0;
};

using ModSZBase1y = ModSZBaseRamped<1>;
using ModSZBase2y = ModSZBaseRamped<2>;
using ModSZBase3y = ModSZBaseRamped<3>;
using ModSZBase4y = ModSZBaseRamped<4>;
using ModSZBase5y = ModSZBaseRamped<5>;

/** The x forms: ramps twice as long, increments accumulated, a new target
    never cuts a running ramp short. */
using ModSZBase3x = ModSZBaseRamped<3, DoubledBlockRamp>;
using ModSZBase4x = ModSZBaseRamped<4, DoubledBlockRamp>;
using ModSZBase5x = ModSZBaseRamped<5, DoubledBlockRamp>;

/** The y stages run in transposed direct form II at full double precision. */
using ModSZBase1yTII = ModSZBaseRamped<1, BlockRamp, TransposedDirectFormII>;
using ModSZBase2yTII = ModSZBaseRamped<2, BlockRamp, TransposedDirectFormII>;
using ModSZBase3yTII = ModSZBaseRamped<3, BlockRamp, TransposedDirectFormII>;
using ModSZBase4yTII = ModSZBaseRamped<4, BlockRamp, TransposedDirectFormII>;
using ModSZBase5yTII = ModSZBaseRamped<5, BlockRamp, TransposedDirectFormII>;
