#include "dsp/ModSZBase.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

// A fifth-order block-ramped stage at 48 kHz, settled and while ramping,
// reported as a real-time factor (seconds of stereo audio per CPU second):
// the y form the amplifiers use, next to its x (accumulating ramp) and
// transposed-direct-form policies on the same work.
namespace
{
void fillPrototype (double* den, double* num, double scale)
{
    // prod (1 + s / w_i) over five corners from 150 Hz to 7 kHz.
    const double corners[] = { 150.0, 600.0, 1800.0, 3500.0, 7000.0 };
    den[0] = 1.0;
    num[0] = scale;
    for (int i = 1; i <= 5; ++i)
        den[i] = num[i] = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        const double w = 2.0 * std::numbers::pi * corners[i];
        for (int j = i + 1; j >= 1; --j)
        {
            den[j] += den[j - 1] / w;
            num[j] += num[j - 1] / (2.0 * w);
        }
    }
}

template <typename Stage> void fifthOrderRamped (benchmark::State& state)
{
    const bool keepRamping = state.range (0) != 0;
    Stage stage;
    stage.setSampleRate (48000.0f);
    double den[6], num[6], otherNum[6];
    fillPrototype (den, num, 0.9);
    fillPrototype (den, otherNum, 0.4);
    stage.setAnalogCoefficients (den, num);

    constexpr int blockSize = 256;
    std::vector<double> left (blockSize), right (blockSize);
    bool flip = false;
    for (auto _ : state)
    {
        if (keepRamping)
        {
            // A knob moving every block keeps the ramp running all the time.
            stage.setAnalogCoefficients (den, flip ? num : otherNum);
            flip = !flip;
        }
        stage.beginCoefficientRamp();
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<size_t> (i)] = static_cast<double> (i % 23) * 0.04 - 0.44;
            right[static_cast<size_t> (i)] = -left[static_cast<size_t> (i)];
            stage.tickStereo (&left[static_cast<size_t> (i)], &right[static_cast<size_t> (i)]);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / 48000.0,
                                                       benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (fifthOrderRamped<ModSZBase5y>)->Arg (0)->Arg (1)->ArgName ("ramping");
BENCHMARK (fifthOrderRamped<ModSZBase5x>)->Arg (0)->Arg (1)->ArgName ("ramping");
BENCHMARK (fifthOrderRamped<ModSZBase5yTII>)->Arg (0)->Arg (1)->ArgName ("ramping");
