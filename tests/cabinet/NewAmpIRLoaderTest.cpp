#include "cabinet/NewAmpIRLoader.h"
#include "cabinet/IRResampler.h"

#include "support/EffectModuleTesting.h"
#include "cabinet/ResponseTesting.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int waitMs = 10000;

/** Brings the loader up as the processor's prepareToPlay does, with a path,
    and waits for the load. */
void prepareWithPath (NewAmpIRLoader& loader, float rate, const juce::String& path, bool resample = false)
{
    loader.setSampleRate (rate);
    loader.prepare (256, true);
    loader.init();
    loader.setParameter (0, resample ? 1.0f : 0.0f);
    loader.setText (0, path);
    loader.applyParametersImmediately();
    ASSERT_TRUE (loader.waitForPendingWork (waitMs));
}

/** The path, then the change notification, as the processor sends them. */
void changePath (NewAmpIRLoader& loader, const juce::String& path)
{
    loader.setText (0, path);
    loader.textChanged (0);
    ASSERT_TRUE (loader.waitForPendingWork (waitMs));
}

/** The taper's weight for sample j of m kept samples with the peak at e. */
float taperWeight (int j, int m, int e)
{
    return static_cast<float> (0.54 -
                               0.46 * std::cos (6.283185307179586 * (j + m - 2 * e - 1) / (2.0 * (m - e) - 2.0)));
}

std::vector<float> noise (int count, unsigned seed)
{
    std::vector<float> x (static_cast<size_t> (count));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}
} // namespace

TEST (NewAmpIRLoader, WithoutAPathItIsOffAndPassesTheSignal)
{
    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, {});
    EXPECT_FALSE (loader.isIrActive());
    const auto input = noise (1000, 1);
    auto out = input;
    loader.processMono (out.data(), 1000);
    EXPECT_EQ (out, input);
}

TEST (NewAmpIRLoader, UnitImpulseFileGivesAFifthOfTheInputWithNoDelay)
{
    TempFolder folder;
    const auto file = folder.path() / "unit.wav";
    std::vector<float> unit (100, 0.0f);
    unit[0] = 1.0f;
    writeFloatWav (file, 1, 48000, unit);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (file));
    EXPECT_TRUE (loader.isIrActive());
    EXPECT_EQ (loader.getLastLoadError(), "");
    EXPECT_EQ (loader.getNumIrChannels(), 1);

    const auto input = noise (3000, 2);
    auto out = input;
    {
        AllocationGuard guard;
        for (int start = 0; start < 3000; start += 250)
            loader.processMono (out.data() + start, 250);
        EXPECT_EQ (guard.count(), 0u);
    }
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.2f * input[i], 1.0e-6f) << i;
}

TEST (NewAmpIRLoader, ResamplesA44kHzFileTo48kHzAndKeepsTheFirst4096)
{
    TempFolder folder;
    const auto file = folder.path() / "long.wav";
    std::vector<float> response (4096);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] =
            static_cast<float> (std::exp (-static_cast<double> (i) / 700.0) * std::cos (0.2 * static_cast<double> (i)));
    writeFloatWav (file, 1, 44100, response);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (file), true);
    EXPECT_EQ (loader.getLastResampledLength(), 4458);

    const std::vector<double> asDouble (response.begin(), response.end());
    IRResampler resampler (asDouble.data(), 4096, 44100, 48000);
    const double* resampled = resampler.process();
    std::vector<float> expected (4096);
    int e = 0;
    for (int i = 0; i < 4096; ++i)
    {
        expected[static_cast<size_t> (i)] = static_cast<float> (resampled[i]);
        if (std::fabs (expected[static_cast<size_t> (i)]) > std::fabs (expected[static_cast<size_t> (e)]))
            e = i;
    }
    const auto built = loader.getBuiltResponse (0);
    for (int i = 0; i < 4096; ++i)
        ASSERT_FLOAT_EQ (built[static_cast<size_t> (i)], expected[static_cast<size_t> (i)] * taperWeight (i, 4096, e))
            << i;
    for (size_t i = 4096; i < built.size(); ++i)
        ASSERT_EQ (built[i], 0.0f) << i;

    // Switching resampling off reloads the file as it is.
    loader.setParameter (0, 0.0f);
    loader.parameterChanged (0);
    ASSERT_TRUE (loader.waitForPendingWork (waitMs));
    EXPECT_EQ (loader.getLastResampledLength(), -1);
}

TEST (NewAmpIRLoader, TaperIsOneAtThePeakAndFallsSymmetricallyTo008)
{
    TempFolder folder;
    const auto file = folder.path() / "flat.wav";
    std::vector<float> flat (1000, 0.25f);
    flat[200] = 1.0f;
    writeFloatWav (file, 1, 48000, flat);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (file));
    const auto built = loader.getBuiltResponse (0);
    EXPECT_FLOAT_EQ (built[200], 1.0f);
    EXPECT_NEAR (built[999], 0.25f * 0.08f, 1.0e-6f);
    for (int k : { 1, 50, 200 })
        EXPECT_FLOAT_EQ (built[static_cast<size_t> (200 - k)], built[static_cast<size_t> (200 + k)]) << k;
    EXPECT_EQ (built[1000], 0.0f);
    EXPECT_EQ (loader.getBuiltResponse (1), built);
}

TEST (NewAmpIRLoader, APeakOnTheLastKeptSampleKeepsTheResponseFinite)
{
    TempFolder folder;
    const struct
    {
        const char* name;
        std::vector<float> samples;
    } cases[] = { { "one.wav", { 0.7f } }, { "rising.wav", { 0.1f, -0.2f, 0.9f } } };
    for (const auto& c : cases)
    {
        const auto file = folder.path() / c.name;
        writeFloatWav (file, 1, 48000, c.samples);
        NewAmpIRLoader loader;
        prepareWithPath (loader, 48000.0f, utf8Path (file));
        const auto built = loader.getBuiltResponse (0);
        for (size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_EQ (built[i], c.samples[i]) << c.name << " " << i;

        auto out = noise (512, 3);
        loader.processMono (out.data(), 512);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v)) << c.name;
    }
}

TEST (NewAmpIRLoader, TakesTheFirstTwoChannelsOfMultichannelFiles)
{
    TempFolder folder;
    const struct
    {
        int channels;
        float scaleRight;
    } cases[] = { { 2, -0.5f }, { 3, -0.5f }, { 6, -0.5f } };
    for (const auto& c : cases)
    {
        // Frame i: channel 0 a unit at frame 0, channel 1 half of it
        // inverted, further channels loud rubbish.
        std::vector<float> interleaved (static_cast<size_t> (50 * c.channels), 0.9f);
        for (int i = 0; i < 50; ++i)
        {
            interleaved[static_cast<size_t> (i * c.channels)] = i == 0 ? 1.0f : 0.0f;
            interleaved[static_cast<size_t> (i * c.channels + 1)] = i == 0 ? c.scaleRight : 0.0f;
        }
        const auto file = folder.path() / ("multi" + std::to_string (c.channels) + ".wav");
        writeFloatWav (file, c.channels, 48000, interleaved);

        NewAmpIRLoader loader;
        prepareWithPath (loader, 48000.0f, utf8Path (file));
        EXPECT_EQ (loader.getNumIrChannels(), 2) << c.channels;
        auto left = noise (1024, 4), right = noise (1024, 5);
        const auto inLeft = left, inRight = right;
        loader.processStereo (left.data(), right.data(), 1024);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], 0.2f * inLeft[i], 1.0e-6f) << c.channels;
            ASSERT_NEAR (right[i], 0.2f * c.scaleRight * inRight[i], 1.0e-6f) << c.channels;
        }
    }
}

TEST (NewAmpIRLoader, AFileWithoutSampleRateLoadsUnconverted)
{
    TempFolder folder;
    const auto file = folder.path() / "norate.wav";
    std::vector<float> samples (300, 0.0f);
    samples[0] = 1.0f;
    writeFloatWav (file, 1, 0, samples);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (file), true);
    EXPECT_EQ (loader.getLastLoadError(), "");
    EXPECT_EQ (loader.getLastResampledLength(), -1);
    EXPECT_EQ (loader.getBuiltResponse (0)[0], 1.0f);
}

TEST (NewAmpIRLoader, UnusablePathsLoadSilenceAndKeepTheModuleOn)
{
    TempFolder folder;
    const auto notWav = folder.path() / "text.wav";
    {
        std::ofstream out (notWav);
        out << "not a wave file";
    }
    const auto huge = folder.path() / "huge.wav";
    writeFloatWav (huge, 1, 48000, { 1.0f });
    std::filesystem::resize_file (huge, NewAmpIRLoader::maxFileBytes + 1); // sparse

    for (const auto& path : { folder.path() / "missing.wav", folder.path(), notWav, huge })
    {
        NewAmpIRLoader loader;
        prepareWithPath (loader, 44100.0f, utf8Path (path));
        EXPECT_TRUE (loader.isIrActive());
        EXPECT_NE (loader.getLastLoadError(), "") << path;
        auto out = noise (2048, 6);
        loader.processMono (out.data(), 2048);
        for (float v : out)
            ASSERT_EQ (v, 0.0f) << path;
    }
}

TEST (NewAmpIRLoader, LongAndNonAsciiPathsAreKeptWhole)
{
    TempFolder folder;
    // Over 260 bytes of UTF-8, with two-byte characters.
    auto deep = folder.path() / std::filesystem::path (u8"r\u00e9ponses-impulsionnelles-" + std::u8string (120, u8'a'));
    deep /= std::filesystem::path (u8"\u00e9tage-" + std::u8string (120, u8'b'));
    std::filesystem::create_directories (deep);
    const auto file = deep / std::filesystem::path (u8"bo\u00eete.wav");
    writeFloatWav (file, 1, 96000, { 0.5f });
    const auto path = utf8Path (file);
    ASSERT_GT (std::strlen (path.toRawUTF8()), 260u);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 96000.0f, path);
    EXPECT_EQ (loader.getText (0), path);
    EXPECT_EQ (loader.getLastLoadError(), "");
    EXPECT_FALSE (loader.isLowRate());
    auto out = noise (600, 7);
    const auto in = out;
    loader.processMono (out.data(), 600);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.2f * 0.5f * in[i], 1.0e-6f);
}

TEST (NewAmpIRLoader, PathChangesSwitchWithoutFadeAndClearingFadesOut)
{
    TempFolder folder;
    const auto fileA = folder.path() / "a.wav";
    const auto fileB = folder.path() / "b.wav";
    writeFloatWav (fileA, 1, 48000, { 1.0f });
    writeFloatWav (fileB, 1, 48000, { 0.5f });

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, {});
    std::vector<float> block (256, 0.5f);

    // A first path loads, then fades in from the response already in place.
    changePath (loader, utf8Path (fileA));
    loader.processMono (block.data(), 256);
    EXPECT_EQ (loader.getFrame().getFadeState(), EffectFrame::fadingIn);
    for (int i = 0; i < 20; ++i)
        loader.processMono (block.data(), 256);
    EXPECT_EQ (loader.getFrame().getFadeState(), EffectFrame::on);

    changePath (loader, utf8Path (fileB));
    std::vector<float> ones (256, 1.0f);
    loader.processMono (ones.data(), 256);
    EXPECT_EQ (loader.getFrame().getFadeState(), EffectFrame::on);
    EXPECT_FLOAT_EQ (ones[100], 0.2f * 0.5f);

    changePath (loader, {});
    EXPECT_FALSE (loader.isIrActive());
    std::fill (ones.begin(), ones.end(), 1.0f);
    loader.processMono (ones.data(), 256);
    EXPECT_EQ (loader.getFrame().getFadeState(), EffectFrame::fadingOut);
    // The response stays while fading out: wet 0.1, dry rising.
    EXPECT_NEAR (ones[1], (1.0f - 1.0f / 2048.0f) * 0.1f + 1.0f / 2048.0f, 1.0e-6f);
}

TEST (NewAmpIRLoader, NamesAndTexts)
{
    NewAmpIRLoader loader;
    EXPECT_STREQ (loader.getName(), "IRLoader 3");
    EXPECT_EQ (loader.getNumParameters(), 1);
    EXPECT_STREQ (loader.getParameterName (0), "autoResampleOn");
    EXPECT_STREQ (loader.getParameterName (1), "");
    EXPECT_EQ (loader.getDefaultParameter (0), 0.0f);
    EXPECT_EQ (loader.getNumTexts(), 1);
    EXPECT_EQ (loader.getTextName (0), "irPathText");
    EXPECT_EQ (loader.getDefaultText (0), "");
    EXPECT_EQ (loader.getText (0), "");
    EXPECT_TRUE (loader.setIrPath ("/somewhere/x.wav"));
    EXPECT_EQ (loader.getText (0), "/somewhere/x.wav");
    EXPECT_EQ (loader.getText (1), "");
    EXPECT_FALSE (loader.setIrPath (""));
    EXPECT_FALSE (loader.isIrActive());
}
