#pragma once

#include "cabinet/NewAmpCabinet.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

/** A point a rebuild worker stops at while a test holds it: after hold(),
    the worker's next pass() marks the point reached and waits there until
    release(). */
class WorkerHold
{
public:
    /** On the worker. */
    void pass()
    {
        if (!holding.load())
            return;
        reached.store (true);
        while (holding.load())
            std::this_thread::yield();
    }
    void hold()
    {
        reached.store (false);
        holding.store (true);
    }
    bool waitUntilReached (int timeoutMs = 10000) const
    {
        for (int i = 0; i < timeoutMs && !reached.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return reached.load();
    }
    void release() { holding.store (false); }

private:
    std::atomic<bool> holding{ false }, reached{ false };
};

/** A few stored variants standing in for the embedded cabinet table. Pairs
    and variants not set read as missing (silence). Keep it alive longer
    than the cabinet that reads it. */
class FixtureTable
{
public:
    std::vector<float>& variant (int pair, int v)
    {
        auto& samples = variants[pair * NewAmpCabinet::numVariants + v];
        samples.assign (NewAmpCabinet::variantLength, 0.0f);
        return samples;
    }

    /** Every variant of a pair filled with a decaying, pair- and
        variant-specific wave that reaches all 8192 samples, so head and
        convolver boundaries all matter. */
    void fillPair (int pair)
    {
        for (int v = 0; v < NewAmpCabinet::numVariants; ++v)
        {
            auto& x = variant (pair, v);
            for (int i = 0; i < NewAmpCabinet::variantLength; ++i)
                x[static_cast<size_t> (i)] =
                    static_cast<float> (0.6 * std::exp (-i / 2500.0) * std::sin (0.05 * i * (1 + v) + pair));
            x[static_cast<size_t> (80)] = 0.966f;
        }
    }

    const std::vector<float>& get (int pair, int v) const
    {
        return variants.at (pair * NewAmpCabinet::numVariants + v);
    }

    NewAmpCabinet::VariantSource source() const
    {
        return [this] (int pair, int v) -> const float*
        {
            const auto it = variants.find (pair * NewAmpCabinet::numVariants + v);
            return it == variants.end() ? nullptr : it->second.data();
        };
    }

private:
    std::map<int, std::vector<float>> variants;
};

/** A folder of its own under the temporary directory, removed at the end. */
class TempFolder
{
public:
    TempFolder()
        // Unique per process: CTest runs the tests side by side.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("zorbex-ir-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    std::filesystem::path path() const
    {
        return std::filesystem::path (
            std::u8string (reinterpret_cast<const char8_t*> (folder.getFullPathName().toRawUTF8())));
    }

private:
    juce::File folder;
};

inline juce::String utf8Path (const std::filesystem::path& p)
{
    const auto s = p.u8string();
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (s.c_str()));
}

/** Writes a 32-bit float WAV file: `interleaved` holds frames of `channels`. */
inline void writeFloatWav (const std::filesystem::path& path, int channels, std::uint32_t rate,
                           const std::vector<float>& interleaved)
{
    std::vector<unsigned char> bytes;
    const auto put32 = [&] (std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<unsigned char> (v >> (8 * i)));
    };
    const auto put16 = [&] (std::uint16_t v)
    {
        bytes.push_back (static_cast<unsigned char> (v));
        bytes.push_back (static_cast<unsigned char> (v >> 8));
    };
    const auto putId = [&] (const char* id) { bytes.insert (bytes.end(), id, id + 4); };
    const auto dataBytes = static_cast<std::uint32_t> (interleaved.size() * 4);
    putId ("RIFF");
    put32 (36 + dataBytes);
    putId ("WAVE");
    putId ("fmt ");
    put32 (16);
    put16 (3);
    put16 (static_cast<std::uint16_t> (channels));
    put32 (rate);
    put32 (rate * static_cast<std::uint32_t> (channels) * 4);
    put16 (static_cast<std::uint16_t> (channels * 4));
    put16 (32);
    putId ("data");
    put32 (dataBytes);
    for (float x : interleaved)
    {
        std::uint32_t v = 0;
        std::memcpy (&v, &x, 4);
        put32 (v);
    }
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

/** Runs `count` samples of a unit impulse through a module's mono entry in
    blocks of `blockSize`. */
template <typename Module> std::vector<float> monoImpulseResponse (Module& module, int count, int blockSize = 256)
{
    std::vector<float> out (static_cast<size_t> (count), 0.0f);
    out[0] = 1.0f;
    for (int start = 0; start < count; start += blockSize)
        module.processMono (out.data() + start, std::min (blockSize, count - start));
    return out;
}

/** Feeds silence until every convolver, head and ring has forgotten its
    past input. */
template <typename Module> void flushWithSilence (Module& module, bool stereo, int count = 16384)
{
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    for (int done = 0; done < count; done += 256)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        if (stereo)
            module.processStereo (left.data(), right.data(), 256);
        else
            module.processMono (left.data(), 256);
    }
}
