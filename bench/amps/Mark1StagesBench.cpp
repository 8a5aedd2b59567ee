/*
 * Benchmarks amplifier A's channel-1 preamp stages as a struct that owns one instance of each
 * stage. prepare sets the knob values, then gives every stage the rate and fresh coefficients.
 * tick passes one stereo sample through each stage in turn, in place. The benchmark prepares the
 * stages once; then, for each 256-sample block, it may change gain and mid and recompute their
 * coefficients, starts both ramps and ticks every sample.
 */
#include "amps/Mark1Stages.h"

#include <benchmark/benchmark.h>

#include <vector>

// The six linear stages of amplifier A's channel-1 preamp, ticked in chain
// order on stereo audio, as a real-time factor at the stages' rate (48 kHz,
// or 384 kHz for 8x oversampling). With "knobs" set, the gain and tone stack
// get new coefficients every block, so their ramps never settle.
namespace
{
struct Ch1PreampStages
{
    Mark1Ch1GainStage gain;
    Mark1PostTube2Stage postTube2;
    Mark1PostTube4Stage postTube4;
    Mark1PostTube5Stage postTube5;
    Mark1PreToneStackStage preToneStack;
    Mark1Ch1ToneStackMasterStage toneStack;

    void prepare (float rate)
    {
        // Applies one callable to all six stages in chain order, so each gets the same rate and
        // coefficient update.
        auto all = [this] (auto&& f)
        {
            f (gain);
            f (postTube2);
            f (postTube4);
            f (postTube5);
            f (preToneStack);
            f (toneStack);
        };
        // Only the gain and tone stack stages take knob values; the other four get only a rate and
        // coefficients.
        gain.setGain (0.7f);
        toneStack.setLow (0.5f);
        toneStack.setMid (0.5f);
        toneStack.setHigh (0.5f);
        toneStack.setMaster (0.6f);
        all (
            [rate] (auto& stage)
            {
                stage.setSampleRate (rate);
                stage.updateCoefficients();
            });
    }

    void tick (double* left, double* right) noexcept
    {
        gain.tickStereo (left, right);
        postTube2.tickStereo (left, right);
        postTube4.tickStereo (left, right);
        postTube5.tickStereo (left, right);
        preToneStack.tickStereo (left, right);
        toneStack.tickStereo (left, right);
    }
};

void mark1Ch1PreampStages (benchmark::State& state)
{
    const auto rate = static_cast<float> (state.range (0));
    const bool movingKnobs = state.range (1) != 0;
    Ch1PreampStages stages;
    stages.prepare (rate);

    constexpr int blockSize = 256;
    std::vector<double> left (blockSize), right (blockSize);
    float knob = 0.3f;
    for (auto _ : state)
    {
        if (movingKnobs)
        {
            // Starting at 0.3 and stepping 0.01 per block, the knob passes 0.9 after about sixty
            // blocks and wraps back to 0.3.
            knob = knob > 0.9f ? 0.3f : knob + 0.01f;
            stages.gain.setGain (knob);
            stages.toneStack.setMid (knob);
            stages.gain.updateCoefficients();
            stages.toneStack.updateCoefficients();
        }
        // Ramps start in both modes, so the fixed and moving cases differ only by the coefficient
        // updates above.
        stages.gain.beginCoefficientRamp();
        stages.toneStack.beginCoefficientRamp();
        for (size_t i = 0; i < left.size(); ++i)
        {
            // A sawtooth from -0.42 to 0.42 in 0.03 steps over 29 samples, with right its
            // negation, rewritten before each tick so in-place output never feeds back in.
            left[i] = static_cast<double> (i % 29) * 0.03 - 0.42;
            right[i] = -left[i];
            stages.tick (&left[i], &right[i]);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Each iteration counts 256 / rate seconds of audio (1/1500 s at 384000); kIsRate divides by
    // elapsed time.
    state.counters["realtime_x"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize / static_cast<double> (rate), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (mark1Ch1PreampStages)->ArgsProduct ({ { 48000, 384000 }, { 0, 1 } })->ArgNames ({ "rate", "knobs" });
