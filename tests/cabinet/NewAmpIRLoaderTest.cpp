/*
 * Exercises NewAmpIRLoader through gtest. Each test prepares a loader the way the processor does
 * and points its one text at a WAV file written into a temporary folder. It then waits for the
 * background worker to finish the load and checks either the built response or the audio the
 * loader produces. Many audio checks depend on the loader scaling its convolution by 0.2, so a
 * one-sample response v turns input x into 0.2·v·x. The last test uses LoadHold to park the worker
 * mid-load, so path changes, clears and switch-ons can be interleaved with audio blocks and
 * compared sample for sample against a reference loader.
 */
#include "cabinet/NewAmpIRLoader.h"
#include "cabinet/IRResampler.h"

#include "support/EffectModuleTesting.h"
#include "cabinet/ResponseTesting.h"
#include "support/AllocationGuard.h"
#include "support/FaultTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <tuple>

namespace
{
// Timeout in milliseconds for every waitForPendingWork call, so a stuck worker fails the test
// instead of hanging it.
constexpr int waitMs = 10000;

/** Brings the loader up as the processor's prepareToPlay does, with a path,
    and waits for the load. */
void prepareWithPath (NewAmpIRLoader& loader, float rate, const juce::String& path, bool resample = false)
{
    // The rate is set before prepare, and init runs before the parameter and text, in the same
    // order the processor uses. applyParametersImmediately then acts on both at once, so no
    // textChanged notification is needed here, unlike in changePath.
    loader.setSampleRate (rate);
    loader.prepare (256, true);
    loader.init();
    // Parameter 0 is the resample switch; 1.0 turns conversion to the host rate on.
    loader.setParameter (0, resample ? 1.0f : 0.0f);
    loader.setText (0, path);
    loader.applyParametersImmediately();
    // ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on, with
    // the gtest failure already recorded.
    ASSERT_TRUE (loader.waitForPendingWork (waitMs));
}

/** The path, then the change notification, as the processor sends them. */
void changePath (NewAmpIRLoader& loader, const juce::String& path)
{
    // setText alone only stores the path; the textChanged notification that follows is what starts
    // the load the helper then waits for.
    loader.setText (0, path);
    loader.textChanged (0);
    ASSERT_TRUE (loader.waitForPendingWork (waitMs));
}

/** The taper's weight for sample j of m kept samples with the peak at e. */
float taperWeight (int j, int m, int e)
{
    // Hamming-shaped weight centred on e. At j = e the cosine argument is π, giving 0.54 + 0.46 =
    // 1. At j = m−1 it is 2π, giving 0.54 − 0.46 = 0.08. For example, m = 1000 and e = 200 give
    // weight 0.08 at j = 999.
    return static_cast<float> (0.54 -
                               0.46 * std::cos (6.283185307179586 * (j + m - 2 * e - 1) / (2.0 * (m - e) - 2.0)));
}

// Deterministic pseudo-random signal in [−0.5, 0.5), so tests are repeatable and different seeds
// give distinct inputs.
std::vector<float> noise (int count, unsigned seed)
{
    std::vector<float> x (static_cast<size_t> (count));
    for (auto& v : x)
    {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 fall in [0, 1), and subtracting 0.5 centres them on
        // zero.
        v = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}
} // namespace

// With an empty path the module stays off, and EXPECT_EQ on the vectors demands a bit-identical
// pass-through, not merely a close one.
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
    // A 100-sample response whose only non-zero sample is the first, so the convolution reduces to
    // the loader's 0.2 gain with no delay.
    writeFloatWav (file, 1, 48000, unit);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (file));
    EXPECT_TRUE (loader.isIrActive());
    EXPECT_EQ (loader.getLastLoadError(), "");
    EXPECT_EQ (loader.getNumIrChannels(), 1);

    const auto input = noise (3000, 2);
    auto out = input;
    {
        // AllocationGuard counts heap allocations inside its scope; twelve blocks of 250 samples
        // must allocate nothing on the audio path.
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
    // 4096 samples at 44.1 kHz become floor(4096 × 48000 / 44100) = floor(4458.2) = 4458 at 48
    // kHz.
    EXPECT_EQ (loader.getLastResampledLength(), 4458);

    const std::vector<double> asDouble (response.begin(), response.end());
    // Reproduces the loader's conversion independently from a double copy, to build the expected
    // response.
    IRResampler resampler (asDouble.data(), 4096, 44100, 48000);
    const double* resampled = resampler.process();
    std::vector<float> expected (4096);
    // e ends as the first index of largest magnitude; the strict comparison keeps the earlier
    // index on ties. It is the taper's peak.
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
    // Everything the built buffer holds beyond the 4096 kept samples must be exact zeros.
    for (size_t i = 4096; i < built.size(); ++i)
        ASSERT_EQ (built[i], 0.0f) << i;

    // Switching resampling off reloads the file as it is.
    loader.setParameter (0, 0.0f);
    // parameterChanged is what makes the switch take effect and reload the file. A reported length
    // of −1 then means no conversion ran.
    loader.parameterChanged (0);
    ASSERT_TRUE (loader.waitForPendingWork (waitMs));
    EXPECT_EQ (loader.getLastResampledLength(), -1);
}

TEST (NewAmpIRLoader, ALongFileBuildsWhatItsStartBuilds)
{
    // Two million stereo frames (16 MB of floats) against a file holding
    // only the start the loader needs: the same response, converted or not,
    // down or up, and the same reported length of the whole conversion.
    TempFolder folder;
    // 2^21 = 2,097,152 frames; with two channels of 4-byte floats that is 16 MB.
    constexpr int longFrames = 1 << 21;
    std::vector<float> interleaved (static_cast<size_t> (2 * longFrames));
    const auto tone = noise (longFrames, 9);
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const float decay = static_cast<float> (std::exp (-static_cast<double> (i) / 3000.0));
        interleaved[2 * i] = tone[i] * decay;
        interleaved[2 * i + 1] = -0.5f * tone[i] * decay;
    }
    const struct
    {
        int fileRate;
        float hostRate;
        bool resample;
    } cases[] = { { 96000, 44100.0f, true }, { 44100, 96000.0f, true }, { 48000, 48000.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileRate);
        const auto longFile = folder.path() / "long.wav";
        const auto shortFile = folder.path() / "start.wav";
        // Both files are rewritten under the same names on each iteration, at the case's file
        // rate.
        writeFloatWav (longFile, 2, c.fileRate, interleaved);
        // More than any of these conversions needs for its 4096 or 8192 samples.
        const std::vector<float> start (interleaved.begin(), interleaved.begin() + 2 * 17840);
        writeFloatWav (shortFile, 2, c.fileRate, start);

        NewAmpIRLoader fromLong, fromStart;
        prepareWithPath (fromLong, c.hostRate, utf8Path (longFile), c.resample);
        prepareWithPath (fromStart, c.hostRate, utf8Path (shortFile), c.resample);
        EXPECT_EQ (fromLong.getLastLoadError(), "");
        for (int channel : { 0, 1 })
            EXPECT_EQ (fromLong.getBuiltResponse (channel), fromStart.getBuiltResponse (channel)) << channel;
        // The length the whole file would convert to. For 96 kHz to 44.1 kHz that is floor(2097152
        // × 44100 / 96000) = floor(963379.2) = 963379, then limited by defaultMaxOutputLength.
        const double whole = std::floor (longFrames * static_cast<double> (c.hostRate) / c.fileRate);
        EXPECT_EQ (fromLong.getLastResampledLength(),
                   c.resample ? static_cast<int> (std::min (whole, double (IRResampler::defaultMaxOutputLength))) : -1);
    }
}

TEST (NewAmpIRLoader, RefusesResponsesFarAboveFullScaleAndRecoversWithTheNext)
{
    // Finite floats near the largest float would overflow the convolution's
    // sums; such a file installs silence with a message, and a good file
    // afterwards plays normally.
    TempFolder folder;
    const auto loud = folder.path() / "loud.wav";
    const auto good = folder.path() / "good.wav";
    // Values near the largest finite float, about 3.4e38, so products and sums in the convolution
    // would overflow to infinity.
    writeFloatWav (loud, 1, 48000, { 3.0e38f, -3.0e38f, 1.0e30f });
    writeFloatWav (good, 1, 48000, { 1.0f });

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (loud));
    // The load reports an error, yet processing still runs and outputs exact zeros.
    EXPECT_NE (loader.getLastLoadError(), "");
    auto out = noise (2048, 10);
    loader.processMono (out.data(), 2048);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    // A following good file clears the error and restores the normal 0.2 gain.
    changePath (loader, utf8Path (good));
    EXPECT_EQ (loader.getLastLoadError(), "");
    out = noise (2048, 11);
    const auto in = out;
    loader.processMono (out.data(), 2048);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.2f * in[i], 1.0e-6f);
}

TEST (NewAmpIRLoader, TaperIsOneAtThePeakAndFallsSymmetricallyTo008)
{
    TempFolder folder;
    const auto file = folder.path() / "flat.wav";
    std::vector<float> flat (1000, 0.25f);
    // A flat 0.25 response with a single 1.0 peak at index 200, so the taper's shape shows
    // directly in the built samples.
    flat[200] = 1.0f;
    writeFloatWav (file, 1, 48000, flat);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (file));
    const auto built = loader.getBuiltResponse (0);
    // The taper weight at the peak is exactly 1, leaving the peak unscaled.
    EXPECT_FLOAT_EQ (built[200], 1.0f);
    // Last sample, j = 999 of m = 1000: weight 0.08, giving 0.25 × 0.08 = 0.02.
    EXPECT_NEAR (built[999], 0.25f * 0.08f, 1.0e-6f);
    // Around e = 200 the cosine argument is π(799 ± k)/799, symmetric about π, so samples k before
    // and k after the peak get equal weights.
    for (int k : { 1, 50, 200 })
        EXPECT_FLOAT_EQ (built[static_cast<size_t> (200 - k)], built[static_cast<size_t> (200 + k)]) << k;
    // Past the file's 1000 samples the built response is zero-padded.
    EXPECT_EQ (built[1000], 0.0f);
    // A mono file is duplicated, so channel 1 equals channel 0.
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
        // Files with three or six channels still report two IR channels; the extra channels must
        // be ignored.
        EXPECT_EQ (loader.getNumIrChannels(), 2) << c.channels;
        auto left = noise (1024, 4), right = noise (1024, 5);
        const auto inLeft = left, inRight = right;
        loader.processStereo (left.data(), right.data(), 1024);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], 0.2f * inLeft[i], 1.0e-6f) << c.channels;
            // The right output follows channel 1 alone: 0.2 × −0.5 = −0.1 times its input.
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
    // The sample rate is written as 0, so the loader has no rate to convert from.
    writeFloatWav (file, 1, 0, samples);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 48000.0f, utf8Path (file), true);
    EXPECT_EQ (loader.getLastLoadError(), "");
    // Even with resampling on, no conversion happens (−1), and the sample reaches the built
    // response unchanged.
    EXPECT_EQ (loader.getLastResampledLength(), -1);
    EXPECT_EQ (loader.getBuiltResponse (0)[0], 1.0f);
}

TEST (NewAmpIRLoader, UnusablePathsLoadSilenceAndKeepTheModuleOn)
{
    TempFolder folder;
    // Has a .wav name but holds plain text, so only the content can reveal it is unusable.
    const auto notWav = folder.path() / "text.wav";
    {
        std::ofstream out (notWav);
        out << "not a wave file";
    }
    const auto huge = folder.path() / "huge.wav";
    writeFloatWav (huge, 1, 48000, { 1.0f });
    // Grown to one byte past the size limit, so the file is refused by size while holding a valid
    // one-sample response.
    std::filesystem::resize_file (huge, NewAmpIRLoader::maxFileBytes + 1); // sparse

    // Four ways to fail: a missing file, a directory, text that is not wave data, and a file over
    // the size limit.
    for (const auto& path : { folder.path() / "missing.wav", folder.path(), notWav, huge })
    {
        NewAmpIRLoader loader;
        prepareWithPath (loader, 44100.0f, utf8Path (path));
        // A failed load keeps the module on with silence and an error message, rather than passing
        // the dry signal through.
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
    // Measured in bytes of the UTF-8 string, not in characters.
    ASSERT_GT (std::strlen (path.toRawUTF8()), 260u);

    NewAmpIRLoader loader;
    prepareWithPath (loader, 96000.0f, path);
    // The stored text must come back byte for byte, not truncated or re-encoded.
    EXPECT_EQ (loader.getText (0), path);
    EXPECT_EQ (loader.getLastLoadError(), "");
    // A 96 kHz host rate is not reported as low.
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
    // Starts with no path, so the module is off before the first changePath.
    prepareWithPath (loader, 48000.0f, {});
    std::vector<float> block (256, 0.5f);

    // A first path loads, then fades in from the response already in place.
    changePath (loader, utf8Path (fileA));
    loader.processMono (block.data(), 256);
    // After one 256-sample block following the first load, the module is fading in from off.
    EXPECT_EQ (loader.getFrame().getFadeState(), EffectFrame::fadingIn);
    for (int i = 0; i < 20; ++i)
        loader.processMono (block.data(), 256);
    EXPECT_EQ (loader.getFrame().getFadeState(), EffectFrame::on);

    changePath (loader, utf8Path (fileB));
    std::vector<float> ones (256, 1.0f);
    loader.processMono (ones.data(), 256);
    // Switching between two loaded files stays on, with no fade.
    EXPECT_EQ (loader.getFrame().getFadeState(), EffectFrame::on);
    // A constant input through a one-tap 0.5 response yields 0.2 × 0.5 = 0.1 from the first
    // sample.
    EXPECT_FLOAT_EQ (ones[100], 0.2f * 0.5f);

    changePath (loader, {});
    EXPECT_FALSE (loader.isIrActive());
    std::fill (ones.begin(), ones.end(), 1.0f);
    loader.processMono (ones.data(), 256);
    // The expected value implies a linear crossfade advancing 1/2048 per sample: at index 1 the
    // dry weight is 1/2048 and the wet 0.1 keeps the rest.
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
    // An index past the single parameter yields an empty name rather than failing.
    EXPECT_STREQ (loader.getParameterName (1), "");
    EXPECT_EQ (loader.getDefaultParameter (0), 0.0f);
    EXPECT_EQ (loader.getNumTexts(), 1);
    EXPECT_EQ (loader.getTextName (0), "irPathText");
    EXPECT_EQ (loader.getDefaultText (0), "");
    EXPECT_EQ (loader.getText (0), "");
    // setIrPath stores the text and returns true for a non-empty path.
    EXPECT_TRUE (loader.setIrPath ("/somewhere/x.wav"));
    EXPECT_EQ (loader.getText (0), "/somewhere/x.wav");
    EXPECT_EQ (loader.getText (1), "");
    // An empty path returns false and leaves the module inactive.
    EXPECT_FALSE (loader.setIrPath (""));
    EXPECT_FALSE (loader.isIrActive());
}

TEST (NewAmpIRLoader, RecoversFromNaNInfiniteAndHugeBlocks)
{
    TempFolder folder;
    const auto file = folder.path() / "room.wav";
    // 6000 samples, longer than the 4096 the loader keeps.
    std::vector<float> response (6000);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] =
            static_cast<float> (std::exp (-static_cast<double> (i) / 900.0) * std::cos (0.3 * static_cast<double> (i)));
    writeFloatWav (file, 1, 48000, response);

    for (const float rate : { 48000.0f, 96000.0f })
    {
        // Two identically prepared loaders: FaultTesting feeds fault blocks to one and clean
        // blocks to the other, then compares their outputs.
        NewAmpIRLoader faulty, clean;
        prepareWithPath (faulty, rate, utf8Path (file));
        prepareWithPath (clean, rate, utf8Path (file));
        FaultTesting::Options options;
        options.sampleRate = rate;
        // No settling blocks before the faults; 64 blocks are compared afterwards.
        options.settleBlocks = 0;
        options.compareBlocks = 64;
        FaultTesting::expectRecoveryFromEveryFault ([&] (float* l, float* r, int n) { faulty.processStereo (l, r, n); },
                                                    [&] (float* l, float* r, int n) { clean.processStereo (l, r, n); },
                                                    options,
                                                    "loader at " + std::to_string (static_cast<int> (rate)) + " Hz");
    }
}

namespace
{
/** Stops the loader's worker at the start of its next file load (the path
    and switch it serves already read) until released. Declare it after the
    loader: it lets the worker go and removes itself first. */
class LoadHold : public WorkerHold
{
public:
    // Installs the observer the worker calls as each load starts; pass() is where a hold stops it.
    explicit LoadHold (NewAmpIRLoader& l) : loader (l)
    {
        loader.setLoadObserverForTesting ([this] { pass(); });
    }
    // Releasing first lets a parked worker finish, and waiting makes sure it no longer calls the
    // observer before the observer is removed.
    ~LoadHold()
    {
        release();
        loader.waitForPendingWork (waitMs);
        loader.setLoadObserverForTesting ({});
    }

private:
    // A reference, so the LoadHold must be destroyed before the loader; declaring it after the
    // loader ensures that, since locals are destroyed in reverse order.
    NewAmpIRLoader& loader;
};

struct Stereo
{
    std::vector<float> left, right;
};

/** Plays a mono signal through the loader in blocks as the processor does:
    in stereo, the left channel copied to the right, while the response the
    block plays has two channels; else in mono, the result copied to both
    outputs. */
Stereo playAsProcessor (NewAmpIRLoader& loader, const std::vector<float>& input, int blockSize)
{
    // Both outputs start as copies of the input and are processed in place.
    Stereo out{ input, input };
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
    {
        // The last block is shorter when the input length is not a multiple of blockSize.
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), input.size() - start));
        float* left = out.left.data() + start;
        float* right = out.right.data() + start;
        // The channel count is checked on every block, so a response handed over mid-signal
        // switches between stereo and mono routing, as in the processor.
        if (loader.getNumIrChannels() >= 2)
        {
            loader.processStereo (left, right, n);
        }
        else
        {
            loader.processMono (left, n);
            std::copy (left, left + n, right);
        }
    }
    return out;
}

/** `samples` of a 220 Hz tone from `position` on, played through the loader. */
Stereo playTone (NewAmpIRLoader& loader, int64_t& position, int samples, int blockSize)
{
    // The phase is taken from the running position, so successive calls join into one continuous
    // 0.4-amplitude 220 Hz tone at 48 kHz.
    std::vector<float> tone (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
        tone[static_cast<size_t> (i)] =
            static_cast<float> (0.4 * std::sin (2.0 * 3.141592653589793 * 220.0 * (position + i) / 48000.0));
    position += samples;
    return playAsProcessor (loader, tone, blockSize);
}

void append (Stereo& to, const Stereo& more)
{
    to.left.insert (to.left.end(), more.left.begin(), more.left.end());
    to.right.insert (to.right.end(), more.right.begin(), more.right.end());
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // Returns the common length when no sample differs. Callers compare the result with
    // got->size(), so equal vectors pass.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}
} // namespace

// A load asked for just before the path is cleared (another file, the
// resample switch, a file that does not load): the module fades out on the
// response it was playing, channels included, to the bit as a loader that
// was only switched off, whether the load is handed over before the
// fade-out's first block or during the fade-out. Switched on again later,
// it plays the response of the path and the switch as they are then.
TEST (NewAmpIRLoader, FadesOutOnTheResponseItWasPlayingWhateverTheWorkerLoadsMeanwhile)
{
    TempFolder folder;
    const auto monoFile = folder.path() / "room.wav";
    const auto stereoFile = folder.path() / "wide.wav";
    const auto otherFile = folder.path() / "other.wav";
    const auto corruptFile = folder.path() / "corrupt.wav";
    // 100-sample responses. The first at 44.1 kHz, so that converting it
    // changes what a 48 kHz module plays.
    std::vector<float> room (100), wide (200), other (100);
    for (size_t i = 0; i < 100; ++i)
    {
        const double t = static_cast<double> (i);
        room[i] = static_cast<float> (std::exp (-t / 20.0) * std::cos (0.7 * t));
        wide[2 * i] = static_cast<float> (std::exp (-t / 30.0) * std::sin (0.3 * t + 0.5));
        wide[2 * i + 1] = static_cast<float> (-0.6 * std::exp (-t / 10.0) * std::cos (1.1 * t));
        other[i] = static_cast<float> (0.5 * std::exp (-t / 40.0) * std::sin (0.2 * t + 1.0));
    }
    writeFloatWav (monoFile, 1, 44100, room);
    writeFloatWav (stereoFile, 2, 48000, wide);
    writeFloatWav (otherFile, 1, 48000, other);
    {
        // The text begins like a RIFF header but is not wave data.
        std::ofstream out (corruptFile);
        out << "RIFF, but not a wave file";
    }

    enum class Change
    {
        otherFile,
        resampleOn,
        corruptFile
    };
    struct Case
    {
        const char* name;
        std::filesystem::path playing;
        Change change;
    };
    const Case cases[] = {
        { "another file", monoFile, Change::otherFile },
        { "the resample switch toggled", monoFile, Change::resampleOn },
        { "a corrupt file", monoFile, Change::corruptFile },
        { "a mono file after a stereo one", stereoFile, Change::otherFile },
    };
    // Small blocks give several blocks per phase, so the reported block of a difference pins down
    // when it occurred.
    constexpr int blockSize = 64;
    constexpr float rate = 48000.0f;

    for (const auto& c : cases)
        for (const bool duringFade : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + ", then switched off; handed over " +
                          (duringFade ? "during the fade-out" : "before its first block"));
            // The reference's worker is never held, so it shows how a loader that was only
            // switched off sounds.
            NewAmpIRLoader loader, reference;
            // Declared after the loader, so the hold releases the worker before the loader is
            // destroyed.
            LoadHold hold (loader);
            prepareWithPath (loader, rate, utf8Path (c.playing));
            prepareWithPath (reference, rate, utf8Path (c.playing));
            int64_t position = 0, referencePosition = 0;
            // 4800 samples, 0.1 s at 48 kHz, bring both loaders fully on before the change.
            playTone (loader, position, 4800, blockSize);
            playTone (reference, referencePosition, 4800, blockSize);

            // The change; the worker is held as its load starts.
            hold.hold();
            switch (c.change)
            {
            case Change::otherFile:
                loader.setText (0, utf8Path (otherFile));
                loader.textChanged (0);
                break;
            case Change::resampleOn:
                loader.setParameter (0, 1.0f);
                loader.parameterChanged (0);
                break;
            case Change::corruptFile:
                loader.setText (0, utf8Path (corruptFile));
                loader.textChanged (0);
                break;
            }
            // Waits until the worker has actually reached the hold, so its load is under way when
            // the path is cleared.
            ASSERT_TRUE (hold.waitUntilReached());
            // About 3 ms later the path is cleared, in both loaders.
            auto heard = playTone (loader, position, 2 * blockSize, blockSize);
            auto expected = playTone (reference, referencePosition, 2 * blockSize, blockSize);
            // Both loaders are cleared at the same sample position, so their fade-outs start
            // together.
            for (auto* l : { &loader, &reference })
            {
                l->setText (0, {});
                l->textChanged (0);
            }
            // Plays one fade-out block before releasing, so the worker's result arrives while the
            // fade is already running.
            if (duringFade)
            {
                append (heard, playTone (loader, position, blockSize, blockSize));
                append (expected, playTone (reference, referencePosition, blockSize, blockSize));
                ASSERT_EQ (loader.getFrame().getFadeState(), EffectFrame::fadingOut);
            }
            // Once released, the worker finishes the parked load and hands its response over.
            hold.release();
            ASSERT_TRUE (loader.waitForPendingWork (waitMs));
            // Confirms the handover left a response waiting, so the test really checks that it is
            // held back.
            ASSERT_TRUE (loader.isResponsePending()) << "the worker handed nothing over: nothing to hold back";

            append (heard, playTone (loader, position, 4800, blockSize));
            append (expected, playTone (reference, referencePosition, 4800, blockSize));
            // 4800 further samples are enough for both fade-outs to complete.
            ASSERT_EQ (loader.getFrame().getFadeState(), EffectFrame::off);
            ASSERT_EQ (reference.getFrame().getFadeState(), EffectFrame::off);
            for (const auto& [channel, got, wanted] : { std::tuple{ "left", &heard.left, &expected.left },
                                                        std::tuple{ "right", &heard.right, &expected.right } })
            {
                // Any differing sample fails, because the loader must sound exactly like the
                // reference.
                const auto at = firstDifference (*got, *wanted);
                EXPECT_EQ (at, got->size()) << "fading out, the " << channel << " channel differs from sample " << at
                                            << " (block " << at / blockSize << ")";
            }

            // The load itself was reported as before.
            const auto result = loader.getLoadResult();
            if (c.change == Change::corruptFile)
            {
                EXPECT_EQ (result.path, utf8Path (corruptFile));
                EXPECT_NE (result.error, "");
                EXPECT_NE (loader.getLastLoadError(), "");
            }
            else
            {
                EXPECT_EQ (result.error, "");
            }

            // Switched on again on the file it played before: nothing is
            // heard of the response held back, not even while the switch-on's
            // own load is under way; the fade-in is, to the bit, that of the
            // loader only switched off and on, on that file with the switch
            // as it is now, and so is what plays then.
            const bool resample = c.change == Change::resampleOn;
            // Gives the reference the switch value the loader now has; the two differ only in the
            // resample case.
            reference.setParameter (0, resample ? 1.0f : 0.0f);
            reference.parameterChanged (0);
            // Parks the loader's switch-on load, so the blocks below play while that load is
            // pending.
            hold.hold();
            loader.setText (0, utf8Path (c.playing));
            loader.textChanged (0);
            ASSERT_TRUE (hold.waitUntilReached());
            // While its load is parked the loader must match the reference, which is still off.
            heard = playTone (loader, position, 2 * blockSize, blockSize);
            expected = playTone (reference, referencePosition, 2 * blockSize, blockSize);
            hold.release();
            ASSERT_TRUE (loader.waitForPendingWork (waitMs));
            // The reference is switched on only after the loader's load has finished, so both fade
            // in from the same block.
            reference.setText (0, utf8Path (c.playing));
            reference.textChanged (0);
            ASSERT_TRUE (reference.waitForPendingWork (waitMs));
            append (heard, playTone (loader, position, 4800, blockSize));
            append (expected, playTone (reference, referencePosition, 4800, blockSize));
            ASSERT_EQ (loader.getFrame().getFadeState(), EffectFrame::on);
            for (const auto& [channel, got, wanted] : { std::tuple{ "left", &heard.left, &expected.left },
                                                        std::tuple{ "right", &heard.right, &expected.right } })
            {
                const auto at = firstDifference (*got, *wanted);
                EXPECT_EQ (at, got->size()) << "switched on again, the " << channel << " channel differs from sample "
                                            << at << " (block " << at / blockSize << ")";
            }

            // 188 blocks of silence, 12032 samples, played through both loaders so each starts the
            // impulse from silence.
            const std::vector<float> silence (static_cast<size_t> (188 * blockSize), 0.0f);
            playAsProcessor (loader, silence, blockSize);
            NewAmpIRLoader settled;
            // A fresh loader with the final path and switch, giving the response the switched-on
            // loader should now play.
            prepareWithPath (settled, rate, utf8Path (c.playing), resample);
            playAsProcessor (settled, silence, blockSize);
            // Both must take the same stereo or mono route through playAsProcessor.
            ASSERT_EQ (loader.getNumIrChannels(), settled.getNumIrChannels());
            std::vector<float> impulse (2048, 0.0f);
            impulse[0] = 1.0f;
            // A 2048-sample impulse reveals each loader's full response, compared channel by
            // channel within 1e-6.
            const auto now = playAsProcessor (loader, impulse, blockSize);
            const auto wanted = playAsProcessor (settled, impulse, blockSize);
            for (size_t i = 0; i < impulse.size(); ++i)
            {
                ASSERT_NEAR (now.left[i], wanted.left[i], 1.0e-6f) << "left, at sample " << i;
                ASSERT_NEAR (now.right[i], wanted.right[i], 1.0e-6f) << "right, at sample " << i;
            }
        }
}
