/*
 * Unit tests of NewAmpCabinet. They cover impulse level and length at 48 and 96 kHz, stereo
 * panning of the two slots, when stored variants are copied, and how a slot's six variants blend
 * by axis, distance and phase. Other tests cover slot mixing, rate conversion, clamping of type
 * values to the table, stereo-change messages, names and defaults, silence from an empty table and
 * recovery from faulty blocks. The last test covers what is heard when the section switches off
 * while the worker builds. Each section reads a FixtureTable through a variant source, and the
 * tests wait on waitForPendingWork before reading a built response.
 */
#include "cabinet/NewAmpCabinet.h"
#include "cabinet/RateBandFilterBank.h"

#include "support/EffectModuleTesting.h"
#include "cabinet/ResponseTesting.h"
#include "support/AllocationGuard.h"
#include "support/FaultTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Upper bound, in milliseconds, on each wait for the worker.
constexpr int waitMs = 10000;

// Indices the tests set by name; other indices are written as numbers or local constants where
// they are used.
enum Index
{
    stereoOn = 1,
    cabTypeA = 3,
    micTypeA = 4,
    phaseA = 5,
    angledA = 6,
    axisA = 7,
    distanceA = 8,
    panA = 9,
    volumeA = 10,
    cabOnB = 11,
    cabTypeB = 12,
    panB = 18,
    mixAB = 20
};

/** Sets a parameter through the processor's path: value, then the change. */
void change (NewAmpCabinet& cabinet, int index, float value)
{
    cabinet.setParameter (index, value);
    cabinet.parameterChanged (index);
}

// Prepares the section and waits for the worker to build its first response. A timeout fails the
// test, but returns only from this helper.
void prepareAndWait (NewAmpCabinet& cabinet, float rate, int blockSize = 256)
{
    prepareModule (cabinet, rate, blockSize, true);
    ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
}

// Checks the first `count` samples of `actual` against `scale` times `reference`, stopping at the
// first one outside `tolerance`.
void expectScaled (const std::vector<float>& actual, const std::vector<float>& reference, float scale, size_t count,
                   float tolerance = 2.0e-6f)
{
    for (size_t i = 0; i < count; ++i)
        ASSERT_NEAR (actual[i], scale * reference[i], tolerance) << "at sample " << i;
}
} // namespace

TEST (NewAmpCabinet, ImpulseAt96kHzWithDefaultsIsATenthOfVariantZero)
{
    FixtureTable table;
    table.fillPair (0);
    NewAmpCabinet cabinet (table.source());
    prepareAndWait (cabinet, 96000.0f);
    EXPECT_FALSE (cabinet.isLowRate());

    // The buffer is longer than the 8192-sample response, so the 808 samples after it can be
    // checked for silence.
    std::vector<float> out (9000, 0.0f);
    out[0] = 1.0f;
    {
        // No allocation may happen while blocks are processed; the guard counts them within this
        // scope only.
        AllocationGuard guard;
        for (size_t start = 0; start < out.size(); start += 256)
            cabinet.processMono (out.data() + start, static_cast<int> (std::min<size_t> (256, out.size() - start)));
        EXPECT_EQ (guard.count(), 0u);
    }
    // Mono with both slots alike: (0.5 A + 0.5 B) x 2 x 0.5 = V0, halved by
    // the mono synthesis, then the section's 0.2.
    expectScaled (out, table.get (0, 0), 0.1f, 8192);
    // The response has to end at 8192 samples, leaving only silence after it.
    for (size_t i = 8192; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.0f, 1.0e-6f) << "past the 8192-sample response at " << i;
}

TEST (NewAmpCabinet, At48kHzStoredSample8190EndsTheResponseOnOutput4095)
{
    FixtureTable table;
    table.variant (0, 0)[8190] = 1.0f;
    NewAmpCabinet cabinet (table.source());
    prepareAndWait (cabinet, 48000.0f);
    EXPECT_TRUE (cabinet.isLowRate());

    const auto out = monoImpulseResponse (cabinet, 6000);
    // Downsampling by 2 keeps even stored samples times 2, after the bank
    // (set to 48 kHz) has turned the stored unit into its first tap b0.
    RateBandFilterBank<float> bank;
    // The reference bank is set as the section's conversion is at 48 kHz, and only its first tap
    // is needed here.
    bank.setSampleRate (48000.0f);
    bank.setCutoff (1.0f);
    bank.updateCoefficients();
    // 0.2 for the section, 0.5 for the mono synthesis, 2 for the downsampling, times b0: stored
    // sample 8190 lands on output 8190 / 2 = 4095.
    const float expected = 0.2f * 0.5f * 2.0f * bank.getB (0);
    EXPECT_NEAR (out[4095], expected, 1.0e-6f);
    // Outputs before 4095 are zero because nothing earlier is stored, and later ones because the
    // conversion keeps only outputs below 4096, as the halving test below checks.
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i != 4095)
        {
            ASSERT_NEAR (out[i], 0.0f, 1.0e-6f) << "at " << i;
        }
    }
}

TEST (NewAmpCabinet, StereoWithAPannedLeftAndBRightSeparatesThem)
{
    FixtureTable table;
    table.fillPair (0);
    table.fillPair (9); // cabinet 1, microphone 0
    NewAmpCabinet cabinet (table.source());
    cabinet.setParameter (stereoOn, 1.0f);
    cabinet.setParameter (panA, 0.0f);
    cabinet.setParameter (panB, 1.0f);
    // 0.25 on the 0..1 type scale is cabinet 1 of 0 to 4; pair 9 is cabinet 1 with microphone 0.
    cabinet.setParameter (cabTypeB, 0.25f);
    prepareAndWait (cabinet, 96000.0f);
    ASSERT_EQ (cabinet.getCabTypeB(), 1);

    std::vector<float> left (8192, 0.0f), right (8192, 0.0f);
    left[0] = right[0] = 1.0f;
    for (int start = 0; start < 8192; start += 512)
        cabinet.processStereo (left.data() + start, right.data() + start, 512);
    // Volume 0.5 per slot, then the section's 0.2.
    expectScaled (left, table.get (0, 0), 0.1f, 8192);
    // Panned fully apart, each channel carries one slot only: the left has cabinet 0's variant 0,
    // the right cabinet 1's.
    expectScaled (right, table.get (9, 0), 0.1f, 8192);
}

TEST (NewAmpCabinet, OnlyATypeChangeCopiesTheStoredVariants)
{
    FixtureTable table;
    table.fillPair (0);
    table.fillPair (1);
    NewAmpCabinet cabinet (table.source());
    // Changing a setting here, before preparation, asks for a rebuild, which copies both slots'
    // stored variants.
    change (cabinet, stereoOn, 1.0f);
    // The change asks for a rebuild before preparation; it copies both slots
    // whenever the worker runs it, so the count does not depend on whether
    // that is before init.
    ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
    prepareAndWait (cabinet, 48000.0f);
    const int copies = cabinet.getVariantCopyCount();
    EXPECT_EQ (copies, 4); // both slots before preparation, both again after init
    const auto before = cabinet.getBuiltResponse (0);

    // A pan change must rebuild the response without copying any stored variant again.
    change (cabinet, panA, 0.2f);
    ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
    EXPECT_EQ (cabinet.getVariantCopyCount(), copies);
    EXPECT_NE (cabinet.getBuiltResponse (0), before) << "the pan change was rebuilt";

    // 1/8 selects microphone 1 for slot A only, so exactly one slot's variants are copied again.
    change (cabinet, micTypeA, 1.0f / 8.0f);
    ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
    EXPECT_EQ (cabinet.getVariantCopyCount(), copies + 1);

    // init asks for fresh copies of both slots at the next rebuild.
    prepareAndWait (cabinet, 48000.0f);
    // Three more than before: one for the microphone change, and two from init copying both slots
    // again.
    EXPECT_EQ (cabinet.getVariantCopyCount(), copies + 3);
}

TEST (NewAmpCabinet, BlendWeighsTheSixVariantsByAxisDistanceAndPhase)
{
    // Variant k is a unit at sample 10 k + 5, so each weight shows on its own.
    std::vector<std::vector<float>> variants (6, std::vector<float> (NewAmpCabinet::variantLength, 0.0f));
    const float* six[6];
    for (int k = 0; k < 6; ++k)
    {
        // The units sit at samples 5, 15, ... 55, so each output position reads one variant's
        // weight alone.
        variants[static_cast<size_t> (k)][static_cast<size_t> (10 * k + 5)] = 1.0f;
        six[k] = variants[static_cast<size_t> (k)].data();
    }

    struct Case
    {
        float axis, distance;
        bool phase;
        float weights[6]; // V0 V1 V2 (near), V3 V4 V5 (far)
    };
    // Axis 0, 0.5 and 1 are the stored points; 0.125 is a quarter of the
    // way from point 0 to point 1, 0.25 half-way.
    const Case cases[] = {
        { 0.0f, 0.0f, false, { 1, 0, 0, 0, 0, 0 } },
        { 1.0f, 1.0f, false, { 0, 0, 0, 0, 0, 1 } },
        { 0.5f, 0.0f, false, { 0, 1, 0, 0, 0, 0 } },
        { 0.125f, 0.5f, false, { 0.375f, 0.125f, 0, 0.375f, 0.125f, 0 } },
        { 0.25f, 0.5f, false, { 0.25f, 0.25f, 0, 0.25f, 0.25f, 0 } },
        { 0.75f, 0.25f, false, { 0, 0.375f, 0.375f, 0, 0.125f, 0.125f } },
        { 0.0f, 0.0f, true, { -1, 0, 0, 0, 0, 0 } },
        { 0.125f, 0.5f, true, { -0.375f, -0.125f, 0, -0.375f, -0.125f, 0 } },
    };
    std::vector<float> out (NewAmpCabinet::variantLength);
    for (const auto& c : cases)
    {
        // Worked case: axis 0.75 is half-way between point 1 (0.5) and point 2 (1), so 0.5 each;
        // distance 0.25 scales the near row by 0.75 and the far row by 0.25, giving 0.375, 0.375
        // and 0.125, 0.125. Phase on negates every weight.
        NewAmpCabinet::blendSlot (out.data(), c.axis, c.distance, c.phase, six);
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ (out[static_cast<size_t> (10 * k + 5)], c.weights[k])
                << "axis " << c.axis << " distance " << c.distance << " phase " << c.phase << " variant " << k;
    }
}

TEST (NewAmpCabinet, MixesSlotsAsTheModeSays)
{
    FixtureTable table;
    table.fillPair (0);
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> settings;
        float left, right; // multiples of V0 in the built response at 96 kHz
        int variant = 0;
    };
    // The mono cases are 0.5 because the built response is (0.5 A + 0.5 B) × 2 × 0.5, halved by
    // the mono synthesis. With stereo on and slot A centred alone, each side gets 0.25. Indices 15
    // to 17 are slot B's counterparts of 6 to 8, nine places on, as cabTypeB (12) is from cabTypeA
    // (3). The last case expects variant 11 of pair 0.
    const Case cases[] = {
        { "mono, both slots alike", {}, 0.5f, 0.5f },
        { "mono, opposite phases cancel", { { phaseA, 1.0f } }, 0.0f, 0.0f },
        { "mono, A only", { { cabOnB, 0.0f } }, 0.5f, 0.5f },
        { "stereo, A only, centre, half volume", { { stereoOn, 1.0f }, { cabOnB, 0.0f } }, 0.25f, 0.25f },
        { "stereo, A only, left", { { stereoOn, 1.0f }, { cabOnB, 0.0f }, { panA, 0.0f } }, 0.5f, 0.0f },
        { "mono, angled, axis 1, distance 1 on both",
          { { angledA, 1.0f }, { axisA, 1.0f }, { distanceA, 1.0f }, { 15, 1.0f }, { 16, 1.0f }, { 17, 1.0f } },
          0.5f,
          0.5f,
          11 },
    };
    for (const auto& c : cases)
    {
        // A fresh section for each case, so no setting carries over from one case to the next.
        NewAmpCabinet cabinet (table.source());
        for (const auto& [index, value] : c.settings)
            cabinet.setParameter (index, value);
        prepareAndWait (cabinet, 96000.0f);
        const auto& variant = table.get (0, c.variant);
        const auto left = cabinet.getBuiltResponse (0);
        const auto right = cabinet.getBuiltResponse (1);
        for (size_t i = 0; i < variant.size(); ++i)
        {
            ASSERT_NEAR (left[i], c.left * variant[i], 1.0e-7f) << c.what << " left at " << i;
            ASSERT_NEAR (right[i], c.right * variant[i], 1.0e-7f) << c.what << " right at " << i;
        }
    }
}

TEST (NewAmpCabinet, RateConversionKeepsTheLowFrequencyGain)
{
    // A smooth bump, well inside every band: the converted response must
    // keep its area (the factor 96000 / fs), whichever branch the rate takes.
    for (float fs : { 44100.0f, 48000.0f, 88200.0f, 92099.0f, 96000.0f, 136200.0f, 176400.0f, 192000.0f })
    {
        std::vector<float> x (NewAmpCabinet::responseLength, 0.0f), y (x.size(), 0.0f);
        double area = 0.0;
        for (size_t i = 0; i < 1000; ++i)
        {
            // A Gaussian bump centred on sample 400, with a width of 40 samples; it is well inside
            // the first 1000 samples and holds no high frequencies.
            const double t = (static_cast<double> (i) - 400.0) / 40.0;
            x[i] = static_cast<float> (std::exp (-t * t));
            area += x[i];
        }
        const auto stored = x;
        NewAmpCabinet::convertToHostRate (x.data(), y.data(), fs);
        double sum = 0.0;
        for (float v : y)
            sum += v;
        // The sum of the output over the sum of the bump must stay within 0.5% of 1. At 48 kHz
        // every other sample is kept and doubled, which keeps the sum.
        EXPECT_NEAR (sum / area, 1.0, 5.0e-3) << fs;
        // From 92100 to 136200 Hz inclusive, the stored response has to come through unchanged;
        // 92099 is just below that range, so it is converted.
        const bool identity = fs >= 92100.0f && fs <= 136200.0f;
        EXPECT_EQ (y == stored, identity) << fs;
    }
}

TEST (NewAmpCabinet, HalvingTheRateKeepsEveryOtherFilteredSampleTwice)
{
    std::vector<float> x (NewAmpCabinet::responseLength), y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] =
            static_cast<float> (std::sin (0.3 * static_cast<double> (i)) * std::exp (-static_cast<double> (i) / 900.0));
    // The reference runs the whole input through a 48 kHz bank at cutoff 1, one sample at a time.
    auto filtered = x;
    RateBandFilterBank<float> bank;
    bank.setSampleRate (48000.0f);
    bank.setCutoff (1.0f);
    bank.updateCoefficients();
    for (auto& v : filtered)
        bank.tickMono (&v);

    NewAmpCabinet::convertToHostRate (x.data(), y.data(), 48000.0f);
    // Output j has to be exactly twice filtered sample 2j, bit for bit.
    for (size_t j = 0; j < 4096; ++j)
        ASSERT_EQ (y[j], 2.0f * filtered[2 * j]) << j;
    // Past output 4095, the stored response has nothing left, so the outputs must be exact zeros.
    for (size_t j = 4096; j < y.size(); ++j)
        ASSERT_EQ (y[j], 0.0f) << "past the stored response at " << j;
}

TEST (NewAmpCabinet, TypesStayInsideTheTable)
{
    FixtureTable empty;
    NewAmpCabinet cabinet (empty.source());
    const struct
    {
        float value;
        int cabinet, microphone;
    } cases[] = { { 0.0f, 0, 0 },
                  { 0.124f, 0, 1 }, // 8 x 0.124 = 0.992 rounds up
                  { 3.0f / 4.000001f, 3, 6 },
                  { 1.0f, 4, 8 },
                  { 7.0f, 4, 8 },
                  { -2.0f, 0, 0 },
                  { std::numeric_limits<float>::quiet_NaN(), 0, 0 },
                  { std::numeric_limits<float>::infinity(), 4, 8 } };
    // Both types are set to the same value, and the results must stay within cabinets 0..4 and
    // microphones 0..8. The cabinet rounds 4v and the microphone 8v, so 3 / 4.000001 gives
    // 2.99999, which is 3, and 5.99999, which is 6. Negative values and NaN give 0; 1 and above,
    // including infinity, give the top type.
    for (const auto& c : cases)
    {
        cabinet.setParameter (cabTypeA, c.value);
        cabinet.setParameter (micTypeA, c.value);
        EXPECT_EQ (cabinet.getCabTypeA(), c.cabinet) << c.value;
        EXPECT_EQ (cabinet.getMicTypeA(), c.microphone) << c.value;
    }

    // Key = microphone + 10 × cabinet + 11 maps to pair 9 × cabinet + microphone: key 59
    // (microphone 8, cabinet 4) is pair 44, and key 43 is pair 29.
    EXPECT_EQ (NewAmpCabinet::pairForKey (0 + 10 * 0 + 11), 0);
    EXPECT_EQ (NewAmpCabinet::pairForKey (8 + 10 * 4 + 11), 44);
    EXPECT_EQ (NewAmpCabinet::pairForKey (2 + 10 * 3 + 11), 29);
    // Keys that fall outside the table: 10 is below 11, 20 and 30 have microphone digit 9, 61 is
    // cabinet 5, and -5 and 1000 are far out.
    for (int bad : { -5, 10, 20, 30, 61, 1000 })
        EXPECT_EQ (NewAmpCabinet::pairForKey (bad), NewAmpCabinet::fallbackPair) << bad;
}

TEST (NewAmpCabinet, AnnouncesEachStereoChangeOnce)
{
    FixtureTable empty;
    NewAmpCabinet cabinet (empty.source());
    // The default is 0, so 1, 1, 1, 0, 0, 1 changes the switch three times (0→1, 1→0, 0→1);
    // repeated values must not send a message. setParameter alone is used here, without
    // parameterChanged.
    for (float v : { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f })
        cabinet.setParameter (stereoOn, v);
    ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
    EXPECT_EQ (cabinet.getStereoMessageCount(), 3);
    EXPECT_TRUE (cabinet.isStereoOn());

    cabinet.applyParametersImmediately(); // re-sends the same switch
    ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
    EXPECT_EQ (cabinet.getStereoMessageCount(), 3);
}

TEST (NewAmpCabinet, ParametersAndNames)
{
    FixtureTable empty;
    NewAmpCabinet cabinet (empty.source());
    EXPECT_STREQ (cabinet.getName(), "New Amp Cabinet");
    EXPECT_EQ (cabinet.getNumParameters(), 22);
    EXPECT_STREQ (cabinet.getParameterName (0), "OnBypass");
    EXPECT_STREQ (cabinet.getParameterName (13), "MicTypeB");
    EXPECT_STREQ (cabinet.getParameterName (21), "MicVolumeAB");
    // Index 22 is one past the last parameter, so its name is empty.
    EXPECT_STREQ (cabinet.getParameterName (22), "");
    for (int i = 0; i < 22; ++i)
    {
        // The defaults are 1 for indices 0, 2 and 11, 0.5 for 9, 10 and 18 to 21, and 0 for the
        // rest; a new section starts at its defaults.
        const float expected = (i == 0 || i == 2 || i == 11)                 ? 1.0f
                               : (i == 9 || i == 10 || (i >= 18 && i <= 21)) ? 0.5f
                                                                             : 0.0f;
        EXPECT_EQ (cabinet.getDefaultParameter (i), expected) << i;
        EXPECT_EQ (cabinet.getParameter (i), expected) << i;
    }
    cabinet.setParameter (22, 1.0f); // outside: ignored
    EXPECT_EQ (cabinet.getParameter (22), 0.0f);
}

TEST (NewAmpCabinet, AMissingTableIsSilentNotBroken)
{
    FixtureTable empty;
    NewAmpCabinet cabinet (empty.source());
    // With an empty table, every stored read finds nothing; every output must be an exact zero.
    prepareAndWait (cabinet, 44100.0f);
    const auto out = monoImpulseResponse (cabinet, 5000);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
}

TEST (NewAmpCabinet, RecoversFromNaNInfiniteAndHugeBlocks)
{
    FixtureTable table;
    // Fills pairs 0 to 49, every pair a type setting can reach, since pairForKey tops out at 44
    // for valid keys.
    for (int pair = 0; pair < 50; ++pair)
        table.fillPair (pair);
    // 48 kHz takes the low-rate path and 96 kHz does not, so both paths are put through the
    // faults.
    for (const float rate : { 48000.0f, 96000.0f })
    {
        NewAmpCabinet faulty (table.source()), clean (table.source());
        prepareAndWait (faulty, rate);
        prepareAndWait (clean, rate);
        FaultTesting::Options options;
        options.sampleRate = rate;
        options.settleBlocks = 0;
        options.compareBlocks = 64;
        // The faulty section gets the bad blocks and the clean one the same blocks without them;
        // after recovery, the two outputs are compared.
        FaultTesting::expectRecoveryFromEveryFault ([&] (float* l, float* r, int n) { faulty.processStereo (l, r, n); },
                                                    [&] (float* l, float* r, int n) { clean.processStereo (l, r, n); },
                                                    options,
                                                    "cabinet at " + std::to_string (static_cast<int> (rate)) + " Hz");
    }
}

namespace
{
/** A variant source whose reads can be held up: after hold(), the worker
    stops at its next read of a stored variant (it has read the slots by
    then) until release(). */
class HeldSource : public WorkerHold
{
public:
    // Wraps another source; each read first goes through pass(), which is where the worker stops
    // after hold() until release().
    explicit HeldSource (NewAmpCabinet::VariantSource source) : inner (std::move (source)) {}

    NewAmpCabinet::VariantSource source()
    {
        return [this] (int pair, int variant)
        {
            pass();
            return inner (pair, variant);
        };
    }

private:
    NewAmpCabinet::VariantSource inner;
};

/** The section switched as the processor does when the slots say so. */
void switchSection (NewAmpCabinet& cabinet, bool on)
{
    cabinet.setOn (on);
    cabinet.updateOnState();
}

// Plays a 220 Hz tone at 0.4 amplitude, continuing from `position`, and returns only the processed
// output; the last block is shortened by std::min if `samples` is not a multiple of `blockSize`.
std::vector<float> playTone (NewAmpCabinet& cabinet, int64_t& position, int samples, int blockSize)
{
    std::vector<float> out (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<size_t> (i)] =
            static_cast<float> (0.4 * std::sin (2.0 * 3.141592653589793 * 220.0 * (position + i) / 48000.0));
    for (int start = 0; start < samples; start += blockSize)
        cabinet.processMono (out.data() + start, std::min (blockSize, samples - start));
    position += samples;
    return out;
}
} // namespace

// Both slots going off while the worker builds a response for the slots as
// they were a moment before (one slot still on, or a microphone changed): the
// section fades out on the response it was playing, the same to the bit as
// a section that was only switched off; the response built meanwhile waits
// until a slot comes on again, and the section then plays the slots as set.
TEST (NewAmpCabinet, FadesOutOnTheResponseItWasPlayingWhateverTheWorkerBuildsMeanwhile)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> whileBuilding; ///< the changes the worker reads
        std::vector<std::pair<int, float>> thenOff;       ///< made while it builds
    };
    // Indices the file-wide enum does not name, used only in this test.
    constexpr int cabOnA = 2;
    constexpr int micTypeB = 13;
    // In the first case slot B is still on when the worker reads; in the second both slots are on
    // and only a microphone changed.
    const Case cases[] = {
        { "slot A off, then slot B off", { { cabOnA, 0.0f }, { micTypeB, 0.5f } }, { { cabOnB, 0.0f } } },
        { "a microphone change, then both slots off", { { micTypeB, 0.5f } }, { { cabOnA, 0.0f }, { cabOnB, 0.0f } } },
    };
    constexpr int blockSize = 64;
    FixtureTable table;
    for (int pair = 0; pair < 50; ++pair)
        table.fillPair (pair);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the tested section reads through the held source; the reference reads the table
        // directly and never waits.
        HeldSource held (table.source());
        NewAmpCabinet cabinet (held.source()), reference (table.source());
        for (auto* section : { &cabinet, &reference })
        {
            // cabTypeB at 1.0 is cabinet 4, so the two slots sound different, and a change in what
            // is playing shows.
            section->setParameter (cabTypeB, 1.0f);
            section->setParameter (mixAB, 0.3f);
            prepareAndWait (*section, 48000.0f, blockSize);
        }
        int64_t position = 0, referencePosition = 0;
        // 4800 samples, 75 blocks of 64 or 0.1 s at 48 kHz, so both sections reach a steady state
        // with the same history.
        playTone (cabinet, position, 4800, blockSize);
        playTone (reference, referencePosition, 4800, blockSize);

        // The worker reads the first changes and is held in its build; the
        // slots then go off, and the section with them.
        held.hold();
        // Each change asks for a rebuild; the worker stops inside it once it reaches its first
        // stored read.
        for (const auto& [index, value] : c.whileBuilding)
            change (cabinet, index, value);
        // The worker is now held, after reading the settings; the changes below come after what it
        // read.
        ASSERT_TRUE (held.waitUntilReached());
        for (const auto& [index, value] : c.thenOff)
            change (cabinet, index, value);
        switchSection (cabinet, false);
        // One block plays while the worker is still held, so the fade-out starts before any new
        // response exists.
        const auto fadeStart = playTone (cabinet, position, blockSize, blockSize);
        held.release();
        ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
        // After release, the rebuild finishes, but the section is off, so its response must be
        // left pending rather than taken up.
        ASSERT_TRUE (cabinet.isResponsePending()) << "the worker built nothing: nothing to hold back";

        // The reference: the same section, only switched off.
        switchSection (reference, false);
        // The same 4800 samples, counted from the switch-off, in a section that was only switched
        // off.
        auto expected = playTone (reference, referencePosition, 4800, blockSize);
        auto heard = fadeStart;
        // 4800 − 64 = 4736 more samples, so heard and expected have the same length.
        const auto rest = playTone (cabinet, position, 4800 - blockSize, blockSize);
        heard.insert (heard.end(), rest.begin(), rest.end());
        ASSERT_EQ (cabinet.getFrame().getFadeState(), EffectFrame::off);
        size_t firstDifference = 0;
        // Counts the leading samples that are bit-equal; the test expects all 4800 to be.
        while (firstDifference < heard.size() && heard[firstDifference] == expected[firstDifference])
            ++firstDifference;
        // Used only in the failure message: the largest jump between neighbouring samples, for
        // comparing a click with a plain fade.
        const auto largestStep = [] (const std::vector<float>& y)
        {
            float step = 0.0f;
            for (size_t i = 1; i < y.size(); ++i)
                step = std::max (step, std::abs (y[i] - y[i - 1]));
            return step;
        };
        EXPECT_EQ (firstDifference, heard.size())
            << "the fade-out changed response at sample " << firstDifference << ": largest step " << largestStep (heard)
            << " against " << largestStep (expected) << " in a plain fade-out";

        // A slot on again: the section plays the slots as they are set.
        change (cabinet, cabOnB, 1.0f);
        // Turning slot B on and the section on again lets the pending or rebuilt response be taken
        // up; the wait covers any rebuild this asks for.
        switchSection (cabinet, true);
        ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
        // 188 blocks (12032 samples) of silence take the section through its fade-in and flush the
        // tone, so the state can be read as on.
        std::vector<float> silence (static_cast<size_t> (188 * blockSize), 0.0f);
        for (size_t start = 0; start < silence.size(); start += blockSize)
            cabinet.processMono (silence.data() + start, blockSize);
        ASSERT_EQ (cabinet.getFrame().getFadeState(), EffectFrame::on);
        NewAmpCabinet settled (table.source());
        settled.setParameter (cabTypeB, 1.0f);
        settled.setParameter (mixAB, 0.3f);
        // Applies the changes in the order the test made them, so a later value for an index wins;
        // slot B is then set on, as in the tested section.
        for (const auto& changes : { c.whileBuilding, c.thenOff })
            for (const auto& [index, value] : changes)
                settled.setParameter (index, value);
        settled.setParameter (cabOnB, 1.0f);
        prepareAndWait (settled, 48000.0f, blockSize);
        // The section as it now plays must match one prepared directly with the final settings, to
        // within 1e-5 per sample.
        const auto now = monoImpulseResponse (cabinet, 5000, blockSize);
        const auto wanted = monoImpulseResponse (settled, 5000, blockSize);
        for (size_t i = 0; i < wanted.size(); ++i)
            ASSERT_NEAR (now[i], wanted[i], 1.0e-5f) << "at sample " << i;
    }
}
