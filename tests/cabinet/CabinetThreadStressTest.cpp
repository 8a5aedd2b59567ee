/*
 * Runs one cabinet section and one file-loading module from three threads at once: an audio thread
 * pushes blocks through both and latches a flag if any output sample is not finite, while a
 * parameter thread and a file thread send change requests until a shared 600 ms deadline. After
 * both writers are joined, a last batch of settings is sent. The test waits for both workers to
 * finish and for the audio thread to run a few more blocks. It then compares the built responses,
 * and the impulse responses heard, with fresh modules prepared once from the same final settings.
 */
#include "cabinet/NewAmpCabinet.h"
#include "cabinet/NewAmpIRLoader.h"

#include "support/EffectModuleTesting.h"
#include "cabinet/ResponseTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int waitMs = 20000;
constexpr int block = 64;

// A decaying sine used as file content: `rate` is the angular step in radians per sample, not a
// sample rate, and the envelope falls by e every 600 samples, so sample 600 is scale × e^-1 ×
// sin(600 × rate).
std::vector<float> decaying (int count, double rate, float scale)
{
    std::vector<float> x (static_cast<size_t> (count));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = scale * static_cast<float> (std::exp (-static_cast<double> (i) / 600.0) *
                                           std::sin (rate * static_cast<double> (i)));
    return x;
}

// Sends a unit impulse on the left and -0.5 on the right at sample 0 and returns left followed by
// right, 2 × count values. Blocks are always 64 samples, so count is expected to be a multiple of
// 64, as 4608 = 72 × 64 is.
template <typename Module> std::vector<float> stereoImpulseResponse (Module& module, int count)
{
    std::vector<float> left (static_cast<size_t> (count), 0.0f), right (left.size(), 0.0f);
    left[0] = 1.0f;
    right[0] = -0.5f;
    for (int start = 0; start < count; start += block)
        module.processStereo (left.data() + start, right.data() + start, block);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

// ASSERT_NEAR returns from this helper at the first mismatch, so each call reports at most one
// failing sample.
void expectClose (const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-6f) << what << " at " << i;
}
} // namespace

// Parameter changes and file loads from two threads while a third runs
// audio blocks: the hand-over must neither race nor tear, the output stays
// finite, and once the requests stop the audio thread ends up with exactly
// the response of the last one.
TEST (CabinetThreadStress, RebuildsAndLoadsAgainstAudioBlocks)
{
    // Only pairs 0, 1, 9 and 10 get data; the types the parameter thread cycles through can select
    // other pairs, which stay unfilled.
    FixtureTable table;
    for (int pair : { 0, 1, 9, 10 })
        table.fillPair (pair);
    TempFolder folder;
    const auto fileA = folder.path() / "a.wav";
    const auto fileB = folder.path() / "b.wav";
    // File A is mono at 44100 Hz, unlike the 48 kHz the loader runs at; file B has two channels,
    // 48 kHz and twice 5000 samples of data.
    writeFloatWav (fileA, 1, 44100, decaying (3000, 0.3, 0.9f));
    writeFloatWav (fileB, 2, 48000, decaying (2 * 5000, 0.11, 0.7f));
    // The file thread walks these three entries in turn, by i % 3.
    const juce::String paths[] = { utf8Path (fileA), utf8Path (fileB), {} };

    NewAmpCabinet cabinet (table.source());
    prepareModule (cabinet, 48000.0f, block, true);
    NewAmpIRLoader loader;
    loader.setSampleRate (48000.0f);
    loader.prepare (block, true);
    loader.init();
    loader.setText (0, paths[0]);
    // Pushes file A to the loader before any other thread starts, so the audio thread begins with
    // a loaded response.
    loader.applyParametersImmediately();

    // playing ends the audio loop, finite only ever goes from true to false, and blocks lets the
    // main thread wait until new blocks have been processed.
    std::atomic<bool> playing{ true };
    std::atomic<bool> finite{ true };
    std::atomic<long> blocks{ 0 };
    std::thread audio (
        [&]
        {
            // Buffers are allocated once, outside the loop; n is the running sample index, which
            // keeps the sine continuous from block to block.
            std::vector<float> left (block), right (block), mono (block);
            long n = 0;
            while (playing.load (std::memory_order_relaxed))
            {
                for (int i = 0; i < block; ++i)
                {
                    left[static_cast<size_t> (i)] = static_cast<float> (std::sin (0.05 * static_cast<double> (n + i)));
                    right[static_cast<size_t> (i)] = 0.5f * left[static_cast<size_t> (i)];
                    mono[static_cast<size_t> (i)] = left[static_cast<size_t> (i)];
                }
                n += block;
                // Both modules process in place on this thread, the one the parameter and file
                // threads race against: the cabinet in stereo, with the right channel at half the
                // left, and the loader in mono.
                cabinet.processStereo (left.data(), right.data(), block);
                loader.processMono (mono.data(), block);
                for (int i = 0; i < block; ++i)
                    if (!std::isfinite (left[static_cast<size_t> (i)]) ||
                        !std::isfinite (right[static_cast<size_t> (i)]) ||
                        !std::isfinite (mono[static_cast<size_t> (i)]))
                        finite.store (false);
                blocks.fetch_add (1, std::memory_order_relaxed);
            }
        });

    // Both writer threads stop at this one deadline, 600 ms from now.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (600);
    std::thread parameters (
        [&]
        {
            // Types, placement, panning and the stereo switch, cycling.
            const int indices[] = { 3, 7, 9, 1, 13, 8, 18, 20, 5 };
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
            {
                const int index = indices[i % 9];
                // (i × 37) % 101 / 100 spreads the values over 0..1 in steps of 0.01; for example
                // i = 3 gives 111 % 101 = 10, so 0.1.
                cabinet.setParameter (index, static_cast<float> ((i * 37) % 101) / 100.0f);
                cabinet.parameterChanged (index);
                if (i % 16 == 0)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    std::thread files (
        [&]
        {
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
            {
                // Each round sets a path and then flips parameter 0 between 1 and 0 every three
                // rounds, by (i / 3) % 2, so path and switch combinations keep changing.
                loader.setText (0, paths[i % 3]);
                loader.textChanged (0);
                loader.setParameter (0, (i / 3) % 2 == 0 ? 1.0f : 0.0f);
                loader.parameterChanged (0);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    parameters.join();
    files.join();

    // The last requests, then let the audio thread pick them up.
    const std::pair<int, float> finalSettings[] = { { 1, 1.0f },  { 3, 0.25f }, { 4, 0.125f }, { 7, 0.3f }, { 9, 0.2f },
                                                    { 12, 0.0f }, { 13, 0.0f }, { 18, 0.9f },  { 5, 0.0f } };
    // These values overwrite most of the cycled indices, but not 8 and 20, which keep whatever the
    // parameter thread last set.
    for (const auto& [index, value] : finalSettings)
    {
        cabinet.setParameter (index, value);
        cabinet.parameterChanged (index);
    }
    // The loader ends switched on (parameter 0 at 1) with file B.
    loader.setParameter (0, 1.0f);
    loader.parameterChanged (0);
    loader.setText (0, paths[1]);
    loader.textChanged (0);
    // Both workers must report done before the block count is sampled; the audio thread then has
    // to run four more blocks, which gives it the chance to take the last responses handed over.
    ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
    ASSERT_TRUE (loader.waitForPendingWork (waitMs));
    const long seen = blocks.load();
    while (blocks.load() < seen + 4)
        std::this_thread::yield();
    playing.store (false);
    audio.join();
    EXPECT_TRUE (finite.load());
    // More than 10 blocks before the end shows that the audio thread really ran during the stress.
    EXPECT_GT (seen, 10);

    // Fresh modules built once from the same final settings.
    NewAmpCabinet referenceCabinet (table.source());
    // Copies every parameter from the stressed cabinet, including indices 8 and 20 left by the
    // cycling thread, so the reference is built from exactly the same final values.
    for (int i = 0; i < NewAmpCabinet::numCabinetParameters; ++i)
        referenceCabinet.setParameter (i, cabinet.getParameter (i));
    prepareModule (referenceCabinet, 48000.0f, block, true);
    ASSERT_TRUE (referenceCabinet.waitForPendingWork (waitMs));
    NewAmpIRLoader referenceLoader;
    referenceLoader.setSampleRate (48000.0f);
    referenceLoader.prepare (block, true);
    referenceLoader.init();
    referenceLoader.setParameter (0, 1.0f);
    referenceLoader.setText (0, paths[1]);
    referenceLoader.applyParametersImmediately();
    ASSERT_TRUE (referenceLoader.waitForPendingWork (waitMs));

    // Exact equality: the last build must come from the final settings alone, with nothing left
    // from an earlier, overlapping build.
    EXPECT_EQ (cabinet.getBuiltResponse (0), referenceCabinet.getBuiltResponse (0));
    EXPECT_EQ (cabinet.getBuiltResponse (1), referenceCabinet.getBuiltResponse (1));
    EXPECT_EQ (loader.getBuiltResponse (0), referenceLoader.getBuiltResponse (0));
    EXPECT_EQ (loader.getBuiltResponse (1), referenceLoader.getBuiltResponse (1));

    // What is heard: the same impulse responses once the past has died away.
    for (auto* c : { &cabinet, &referenceCabinet })
        flushWithSilence (*c, true);
    // Silence is run through all four modules first so that what is left of the stress tone does
    // not reach the impulse comparison.
    for (auto* l : { &loader, &referenceLoader })
        flushWithSilence (*l, true);
    expectClose (stereoImpulseResponse (cabinet, 4608), stereoImpulseResponse (referenceCabinet, 4608), "cabinet");
    expectClose (stereoImpulseResponse (loader, 4608), stereoImpulseResponse (referenceLoader, 4608), "loader");
}
