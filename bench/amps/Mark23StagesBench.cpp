/*
 * Benchmarks the linear stages of amplifiers B's and C's channel-3 preamps through one template.
 * PreampStages holds a gain stage, a tone stack and a tuple of fixed stages. It ticks a stereo
 * sample through the gain stage, then the fixed stages in tuple order, then the tone stack.
 * preampStages drives any such set the same way: a block loop with optional knob movement,
 * coefficient ramps and in-place per-sample ticks, then item and real-time counters. Two thin
 * wrappers register it once for each amplifier.
 */
#include "amps/Mark2Stages.h"
#include "amps/Mark3Stages.h"

#include <benchmark/benchmark.h>

#include <tuple>
#include <vector>

// The linear stages of amplifier B's and amplifier C's channel-3 preamps (the
// longest of each), ticked on stereo audio (gain, fixed networks, tone stack;
// the tube tables between them left out), as a real-time factor at the
// stages' rate (48 kHz, or 384 kHz for 8x oversampling). With
// "knobs" set, the gain and tone stack get new coefficients every block, so
// their ramps never settle.
namespace
{
// Only Gain and ToneStack take knob values and ramps; each Fixed stage needs just a rate and
// coefficients.
template <typename Gain, typename ToneStack, typename... Fixed> struct PreampStages
{
    Gain gain;
    ToneStack toneStack;
    std::tuple<Fixed...> fixed;

    void prepare (float rate)
    {
        gain.setGain (0.7f);
        toneStack.setLow (0.5f);
        toneStack.setMid (0.5f);
        toneStack.setHigh (0.5f);
        toneStack.setMaster (0.6f);
        auto prepareOne = [rate] (auto& stage)
        {
            stage.setSampleRate (rate);
            stage.updateCoefficients();
        };
        prepareOne (gain);
        prepareOne (toneStack);
        // The fold prepares each fixed stage with the same rate, in template argument order.
        std::apply ([&] (auto&... stage) { (prepareOne (stage), ...); }, fixed);
    }

    void tick (double* left, double* right) noexcept
    {
        gain.tickStereo (left, right);
        // The comma fold ticks the fixed stages left to right, between the gain stage and the tone
        // stack, whatever the member order.
        std::apply ([&] (auto&... stage) { (stage.tickStereo (left, right), ...); }, fixed);
        toneStack.tickStereo (left, right);
    }
};

using Mark2Ch3PreampStages =
    PreampStages<Mark2Ch3GainStage, Mark2Ch3ToneStackMasterStage, Mark2PreTube1Stage, Mark2Ch3PostTube2Stage,
                 Mark2Ch3PostTube4Stage, Mark2Ch3PostTube5Stage, Mark2Ch3PreToneStackStage>;
using Mark3Ch3PreampStages =
    PreampStages<Mark3Ch3GainStage, Mark3Ch3ToneStackMasterStage, Mark3Ch3PreGainStage, Mark3Ch3PostTube2Stage,
                 Mark3Ch3PostTube4Stage, Mark3Ch3PostTube5Stage, Mark3Ch3PostTube6Stage, Mark3Ch3PreToneStackStage>;

// Stages must expose public gain and toneStack members plus prepare and tick, as PreampStages
// does.
template <typename Stages> void preampStages (benchmark::State& state)
{
    const auto rate = static_cast<float> (state.range (0));
    const bool movingKnobs = state.range (1) != 0;
    Stages stages;
    stages.prepare (rate);

    constexpr int blockSize = 256;
    std::vector<double> left (blockSize), right (blockSize);
    float knob = 0.3f;
    for (auto _ : state)
    {
        if (movingKnobs)
        {
            // From 0.3 in 0.01 steps, the knob passes 0.9 after about sixty blocks, then wraps to
            // 0.3.
            knob = knob > 0.9f ? 0.3f : knob + 0.01f;
            stages.gain.setGain (knob);
            stages.toneStack.setMid (knob);
            stages.gain.updateCoefficients();
            stages.toneStack.updateCoefficients();
        }
        // Ramps start even with fixed knobs, so both modes share this cost.
        stages.gain.beginCoefficientRamp();
        stages.toneStack.beginCoefficientRamp();
        for (size_t i = 0; i < left.size(); ++i)
        {
            // A 29-sample sawtooth from -0.42 to 0.42, negated on the right, rewritten before each
            // tick.
            left[i] = static_cast<double> (i % 29) * 0.03 - 0.42;
            right[i] = -left[i];
            stages.tick (&left[i], &right[i]);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // At 384000 each 256-sample block counts as 1/1500 s of audio; kIsRate turns the total into
    // seconds of audio per second.
    state.counters["realtime_x"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize / static_cast<double> (rate), benchmark::Counter::kIsRate);
}

void mark2Ch3PreampStages (benchmark::State& state)
{
    preampStages<Mark2Ch3PreampStages> (state);
}

void mark3Ch3PreampStages (benchmark::State& state)
{
    preampStages<Mark3Ch3PreampStages> (state);
}
} // namespace

// Four runs per amplifier: each rate, with knobs fixed and moving.
BENCHMARK (mark2Ch3PreampStages)->ArgsProduct ({ { 48000, 384000 }, { 0, 1 } })->ArgNames ({ "rate", "knobs" });
BENCHMARK (mark3Ch3PreampStages)->ArgsProduct ({ { 48000, 384000 }, { 0, 1 } })->ArgNames ({ "rate", "knobs" });
