#include "cabinet/RealFft.h"
#include "cabinet/ZeroLatencyConvolver.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// The convolver against juce::dsp::Convolution on the cabinet's work: a
// 4096-sample stereo response at 48 kHz, 512-sample host blocks. Reported
// as real-time factors and as a ratio measured in the same loop.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int responseLength = 4096;

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = uniform (rng);
    return v;
}

// A decaying noise response, like a cabinet's.
std::vector<float> response (unsigned seed)
{
    auto ir = noise (responseLength, seed);
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] *= std::exp (-static_cast<float> (i) / 600.0f);
    return ir;
}

// The cabinet's own zero-latency convolver at the low rate class: a 64-tap
// direct-form head, a 128-point convolver for samples 64 .. 511 and a
// 1024-point one for 512 .. 4095.
class ZeroLatencyBench
{
public:
    ZeroLatencyBench (const std::vector<float>& left, const std::vector<float>& right)
    {
        std::vector<float> l (ZeroLatencyConvolver::maxResponseLength, 0.0f), r (l);
        std::copy (left.begin(), left.end(), l.begin());
        std::copy (right.begin(), right.end(), r.begin());
        convolver.load (l.data(), r.data(), true);
        convolver.commit();
        // The partitioned parts move to a committed response over a few of
        // their blocks: run past that before timing.
        std::vector<float> silenceLeft (blockSize, 0.0f), silenceRight (blockSize, 0.0f);
        for (int i = 0; i < 32; ++i)
            process (silenceLeft.data(), silenceRight.data(), blockSize);
    }

    void process (float* left, float* right, int n) noexcept { convolver.processStereo (left, right, n, true, 1.0f); }

private:
    ZeroLatencyConvolver convolver;
};

std::unique_ptr<juce::dsp::Convolution> makeJuceConvolution (const std::vector<float>& left,
                                                             const std::vector<float>& right)
{
    auto convolution = std::make_unique<juce::dsp::Convolution>();
    convolution->prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
    juce::AudioBuffer<float> ir (2, responseLength);
    ir.copyFrom (0, 0, left.data(), responseLength);
    ir.copyFrom (1, 0, right.data(), responseLength);
    convolution->loadImpulseResponse (std::move (ir), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    // The response is installed by a background thread and faded in: run
    // until it is in place and the fade is over.
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int tries = 0; tries < 2000 && convolution->getCurrentIRSize() != responseLength; ++tries)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (int i = 0; i < 200; ++i)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    return convolution;
}

struct Signal
{
    std::vector<float> left = noise (blockSize, 11), right = noise (blockSize, 12);
};

void setRealtime (benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

static void zeroLatencyConvolver (benchmark::State& state)
{
    ZeroLatencyBench convolver (response (1), response (2));
    Signal s;
    for (auto _ : state)
    {
        convolver.process (s.left.data(), s.right.data(), blockSize);
        benchmark::DoNotOptimize (s.left.data());
    }
    setRealtime (state);
}
BENCHMARK (zeroLatencyConvolver);

static void juceConvolution (benchmark::State& state)
{
    auto convolution = makeJuceConvolution (response (1), response (2));
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
    }
    setRealtime (state);
}
BENCHMARK (juceConvolution);

// Both on the same blocks, interleaved, so the ratio sees the same machine
// state: juce_time_over_ours > 1 means the convolver is faster.
static void convolverVersusJuce (benchmark::State& state)
{
    ZeroLatencyBench ours (response (1), response (2));
    auto theirs = makeJuceConvolution (response (1), response (2));
    Signal s;
    juce::AudioBuffer<float> buffer (2, blockSize);
    double oursSeconds = 0.0, theirsSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        ours.process (s.left.data(), s.right.data(), blockSize);
        const auto t1 = Clock::now();
        juce::dsp::AudioBlock<float> block (buffer);
        theirs->process (juce::dsp::ProcessContextReplacing<float> (block));
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double> (t1 - t0).count();
        theirsSeconds += std::chrono::duration<double> (t2 - t1).count();
        benchmark::DoNotOptimize (s.left.data());
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["ours_realtime_x"] = audioSeconds / oursSeconds;
    state.counters["juce_realtime_x"] = audioSeconds / theirsSeconds;
    state.counters["juce_time_over_ours"] = theirsSeconds / oursSeconds;
}
BENCHMARK (convolverVersusJuce);

// The FFT engine choice: the FFTW adapter against juce::dsp::FFT (the
// fallback engine on this platform) behind the same packed layout, one
// forward and one inverse transform per iteration.
namespace
{
class JuceRealFft
{
public:
    explicit JuceRealFft (int size) : fft (juce::roundToInt (std::log2 (size))), n (size), work (2 * size) {}

    void forward (const float* in, float* out) noexcept
    {
        std::copy (in, in + n, work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);
        const int half = n / 2;
        for (int k = 0; k <= half; ++k)
            out[k] = work[static_cast<size_t> (2 * k)];
        for (int k = 1; k < half; ++k)
            out[half + k] = work[static_cast<size_t> (2 * k + 1)];
    }

    void inverse (const float* in, float* out) noexcept
    {
        const int half = n / 2;
        std::fill (work.begin(), work.end(), 0.0f);
        for (int k = 0; k <= half; ++k)
            work[static_cast<size_t> (2 * k)] = in[k];
        for (int k = 1; k < half; ++k)
            work[static_cast<size_t> (2 * k + 1)] = in[half + k];
        fft.performRealOnlyInverseTransform (work.data());
        // juce's inverse divides by N; the packed contract is unscaled.
        for (int i = 0; i < n; ++i)
            out[i] = work[static_cast<size_t> (i)] * static_cast<float> (n);
    }

private:
    juce::dsp::FFT fft;
    int n;
    std::vector<float> work;
};

template <typename Fft> void transformPair (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    Fft fft (n);
    auto data = noise (static_cast<size_t> (n), 3);
    std::vector<float> spectrum (static_cast<size_t> (n));
    for (auto _ : state)
    {
        fft.forward (data.data(), spectrum.data());
        fft.inverse (spectrum.data(), data.data());
        for (auto& x : data)
            x *= 1.0f / static_cast<float> (n);
        benchmark::DoNotOptimize (data.data());
    }
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK_TEMPLATE (transformPair, RealFft)->Arg (128)->Arg (1024)->Arg (2048);
BENCHMARK_TEMPLATE (transformPair, JuceRealFft)->Arg (128)->Arg (1024)->Arg (2048);
