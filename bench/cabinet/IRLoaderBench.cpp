#include "cabinet/NewAmpIRLoader.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The impulse-response loader as the processor runs it, with a stereo
// response file longer than the loader keeps (so the full 4096 or 8192
// samples are convolved): 512-sample host blocks, mono or stereo, at 48 kHz
// and 96 kHz. realtime_x is seconds of audio per second of processing.

namespace
{
constexpr int blockSize = 512;
constexpr int fileRate = 48000;
constexpr int fileLength = 10000;

void put16 (juce::MemoryBlock& m, std::uint16_t v)
{
    m.append (&v, 2);
}

void put32 (juce::MemoryBlock& m, std::uint32_t v)
{
    m.append (&v, 4);
}

/** A 32-bit float stereo WAV of a decaying noise response, like a cabinet's
    (the bytes written by hand, little-endian like the machines this runs on). */
juce::File writeResponseFile()
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zorbex_bench_ir.wav");
    juce::MemoryBlock data;
    const auto dataBytes = static_cast<std::uint32_t> (fileLength * 2 * 4);
    data.append ("RIFF", 4);
    put32 (data, 36 + dataBytes);
    data.append ("WAVEfmt ", 8);
    put32 (data, 16);
    put16 (data, 3); // IEEE float
    put16 (data, 2);
    put32 (data, fileRate);
    put32 (data, fileRate * 2 * 4);
    put16 (data, 2 * 4);
    put16 (data, 32);
    data.append ("data", 4);
    put32 (data, dataBytes);
    std::uint32_t seed = 7u;
    for (int i = 0; i < fileLength; ++i)
        for (int c = 0; c < 2; ++c)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
            const float v = noise * std::exp (-static_cast<float> (i) / (900.0f + 300.0f * c)) + (i == 2 ? 0.6f : 0.0f);
            data.append (&v, 4);
        }
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

std::vector<float> signal (int n)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * static_cast<float> (std::sin (0.031 * static_cast<double> (i)));
    return x;
}

void irLoaderSection (benchmark::State& state)
{
    const auto rate = static_cast<float> (state.range (0));
    const bool stereo = state.range (1) != 0;
    const auto file = writeResponseFile();
    NewAmpIRLoader loader;
    loader.setSampleRate (rate);
    loader.prepare (blockSize, true);
    loader.init();
    loader.setText (0, file.getFullPathName());
    loader.applyParametersImmediately();
    loader.waitForPendingWork (10000);
    if (loader.getLastLoadError().isNotEmpty())
        state.SkipWithError (loader.getLastLoadError().toRawUTF8());

    const auto source = signal (blockSize);
    std::vector<float> left (source), right (source);
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), left.begin());
        if (stereo)
        {
            std::copy (source.begin(), source.end(), right.begin());
            loader.processStereo (left.data(), right.data(), blockSize);
        }
        else
        {
            loader.processMono (left.data(), blockSize);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
    file.deleteFile();
}
BENCHMARK (irLoaderSection)
    ->ArgNames ({ "rate", "stereo" })
    ->Args ({ 48000, 0 })
    ->Args ({ 48000, 1 })
    ->Args ({ 96000, 0 })
    ->Args ({ 96000, 1 });
} // namespace
