// Fuzzing entry for the WAV reader, which parses files from outside.
//
// In the test suite the entry is driven by a fixed set of mutated files (the
// test below), so every sanitizer run of the suite covers it. For open-ended
// fuzzing build it with clang's libFuzzer from the repository root:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DZORBEX_LIBFUZZER -I.
//           cabinet/WavFileReader.cpp tests/cabinet/WavFileReaderFuzz.cpp -o wav_reader_fuzz
//   ./wav_reader_fuzz -max_total_time=300 -max_len=4096
//
// The reader needs nothing beyond the C++ standard library, so no JUCE build
// is involved.

#include "cabinet/WavFileReader.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    WavFileReader reader;
    const bool vetted = reader.readHeaderFromMemory (data, size);
    if (reader.isLoaded() || reader.getNumSamples() != 0)
        std::abort();

    const bool ok = reader.readFromMemory (data, size);
    if (ok != reader.isLoaded() || (ok && !vetted))
        std::abort();
    if (ok)
    {
        // Memory comes from the bytes present: at least two per sample.
        const auto n = reader.getNumSamples();
        if (n <= 0 || static_cast<std::size_t> (n) * 2 > size || reader.getNumChannels() < 1)
            std::abort();
        for (int i = 0; i < n; ++i)
            if (!(std::fabs (reader.getSample (i)) <= WavFileReader::maxMagnitude))
                std::abort(); // NaN fails this too
    }
    else if (reader.getData() != nullptr || reader.getNumSamples() != 0)
    {
        std::abort();
    }
    return 0;
}

#ifndef ZORBEX_LIBFUZZER
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
std::vector<std::uint8_t> seedFile (unsigned tag, unsigned bits, bool withList)
{
    std::vector<std::uint8_t> b;
    const auto put = [&b] (std::uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            b.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
    };
    const auto id = [&b] (const char* s)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back (static_cast<std::uint8_t> (s[i]));
    };
    id ("RIFF");
    put (0, 4);
    id ("WAVE");
    if (withList)
    {
        id ("LIST");
        put (9, 4);
        id ("INFO");
        id ("data");
        b.push_back ('!');
        b.push_back (0);
    }
    id ("fmt ");
    put (16, 4);
    put (tag, 2);
    put (2, 2);
    put (48000, 4);
    put (48000 * bits / 4, 4);
    put (bits / 4, 2);
    put (bits, 2);
    id ("data");
    put (8 * bits / 8, 4);
    if (tag == 3)
    {
        // Float samples the reader accepts (arbitrary bytes would mostly
        // read as far beyond full scale).
        for (int i = 0; i < 8; ++i)
            put (std::bit_cast<std::uint32_t> (0.1f * static_cast<float> (i % 5) - 0.2f), 4);
        return b;
    }
    for (int i = 0; i < 8 * static_cast<int> (bits) / 8; ++i)
        b.push_back (static_cast<std::uint8_t> (i * 37 + 11));
    return b;
}
} // namespace

TEST (WavFileReaderFuzz, MutatedFilesAreReadOrRefusedCleanly)
{
    const std::vector<std::vector<std::uint8_t>> seeds = { seedFile (1, 16, false), seedFile (1, 24, true),
                                                           seedFile (1, 32, false), seedFile (3, 32, true) };
    std::mt19937 rng (20240601);
    for (int round = 0; round < 4000; ++round)
    {
        auto file = seeds[static_cast<size_t> (round) % seeds.size()];
        const int edits = 1 + static_cast<int> (rng() % 4);
        for (int e = 0; e < edits && !file.empty(); ++e)
        {
            const auto at = static_cast<size_t> (rng() % file.size());
            switch (rng() % 4)
            {
            case 0:
                file[at] = static_cast<std::uint8_t> (rng());
                break;
            case 1:
                file.resize (at);
                break;
            case 2:
                file.insert (file.begin() + static_cast<std::ptrdiff_t> (at), static_cast<std::uint8_t> (rng()));
                break;
            default:
                file[at] = (rng() % 2) != 0 ? 0xFF : 0x00;
                break; // sizes and counts at their extremes
            }
        }
        LLVMFuzzerTestOneInput (file.data(), file.size());
    }
    for (const auto& seed : seeds)
    {
        WavFileReader reader;
        EXPECT_TRUE (reader.readFromMemory (seed.data(), seed.size()));
    }
}
#endif
