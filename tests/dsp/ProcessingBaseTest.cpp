/*
 * Tests the module base classes and two DspMath helpers. ProbeModule keeps three parameters and
 * two work buffers and records which overrides the base calls; PassThroughModule overrides no
 * block operation and allocates no parameters, so it shows the defaults. The tests cover fresh
 * state, the call order of init, parameter index bounds, process dispatch by channel count, and
 * buffer zeroing and regrowth through prepare and ensureBlockSize with no allocation within
 * capacity. They also cover the sample-rate bands of rampLengthForRate and the rounding of the
 * flush guards.
 */
#include "dsp/DspBase.h"
#include "dsp/DspMath.h"
#include "dsp/WorkBuffer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A module with three kept parameters and two work buffers, recording the
    order in which the base calls its overrides. */
class ProbeModule : public ModuleModel
{
public:
    // The parameter storage is created once here with size 3, so indices 0..2 are valid.
    ProbeModule() { allocateParameters (3); }

    void setParameter (int index, float value) override { storeParameter (index, value); }
    void parameterChanged (int) override {}
    float getDefaultParameter (int) override { return 0.0f; }
    const char* getParameterName (int) override { return ""; }
    void applyParametersImmediately() override {}

    void allocateBuffers (int size, bool reallocate) override
    {
        // Both buffers get the same size and reallocate flag, so their capacities grow together.
        first.prepare (size, reallocate);
        second.prepare (size, reallocate);
    }

    void reset() override { calls += "reset;"; }
    void initCoefficients() override { calls += "initCoefficients;"; }

    void processStereo (float* left, float* right, int numSamples) override
    {
        // Runs before the buffers are written. A block longer than the prepared size grows them
        // first, and the regrowth test relies on this.
        ensureBlockSize (numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            first.data()[i] = left[i];
            left[i] *= 2.0f;
            right[i] *= 3.0f;
        }
    }

    void processMono (float* samples, int numSamples) override
    {
        ensureBlockSize (numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            first.data()[i] = samples[i];
            second.data()[i] = samples[i];
            samples[i] *= 2.0f;
        }
    }

    void setName (const char* newName) { name = newName; }

    WorkBuffer first, second;
    std::string calls;
};

/** A module that overrides no block operation and keeps no parameter array. */
class PassThroughModule : public ModuleModel
{
public:
    void setParameter (int, float) override {}
    void parameterChanged (int) override {}
    float getDefaultParameter (int) override { return 0.0f; }
    const char* getParameterName (int) override { return ""; }
    void allocateBuffers (int, bool) override {}
    void applyParametersImmediately() override {}
};

class ProcessingBaseTest : public ::testing::Test
{
protected:
    ProbeModule module;
};
} // namespace

TEST_F (ProcessingBaseTest, FreshObjectRunsAt44100AndCarriesTheModuleLiteral)
{
    EXPECT_EQ (module.getSampleRate(), 44100.0f);
    EXPECT_STREQ (module.getName(), "ModuleModel");
    EXPECT_EQ (module.getBlockSize(), 0);
    EXPECT_EQ (module.getNumChannels(), 1);

    // A null name must read back as an empty string, not as null.
    module.setName (nullptr);
    ASSERT_NE (module.getName(), nullptr);
    EXPECT_STREQ (module.getName(), "");
}

TEST_F (ProcessingBaseTest, InitResetsThenInitialisesCoefficientsThroughOverrides)
{
    module.init();
    EXPECT_EQ (module.calls, "reset;initCoefficients;");

    module.calls.clear();
    module.resetAndSettle();
    // resetAndSettle runs reset alone, without initCoefficients.
    EXPECT_EQ (module.calls, "reset;");
}

TEST_F (ProcessingBaseTest, ParameterIndicesOutsideTheArrayStoreAndReadNothing)
{
    for (int i = 0; i < 3; ++i)
        module.setParameter (i, 0.25f * static_cast<float> (i + 1));

    // Writes outside the array on either side are dropped.
    module.setParameter (-1, 0.9f);
    module.setParameter (3, 0.9f);

    EXPECT_EQ (module.getParameter (0), 0.25f);
    EXPECT_EQ (module.getParameter (1), 0.5f);
    EXPECT_EQ (module.getParameter (2), 0.75f);
    EXPECT_EQ (module.getParameter (-1), 0.0f);
    EXPECT_EQ (module.getParameter (3), 0.0f);
    // Index 2^20 lies far past the array and still reads 0.
    EXPECT_EQ (module.getParameter (1 << 20), 0.0f);

    PassThroughModule noArray;
    // Without allocateParameters the array stays null, reads give 0 and the count is 0.
    EXPECT_EQ (noArray.getParameters(), nullptr);
    EXPECT_EQ (noArray.getParameter (0), 0.0f);
    EXPECT_EQ (noArray.getNumParameters(), 0);
}

TEST_F (ProcessingBaseTest, ProcessDispatchesByChannelCount)
{
    struct Case
    {
        int channels;
        float expectedLeft, expectedRight;
    };
    // Inputs: left 1, right 10. Mono doubles the left and copies it right;
    // stereo doubles the left and triples the right; others leave both alone.
    const Case cases[] = { { 0, 1.0f, 10.0f }, { 1, 2.0f, 2.0f }, { 2, 2.0f, 30.0f }, { 3, 1.0f, 10.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        ProbeModule probe;
        // Each case gets a fresh probe, so no channel count carries over.
        probe.setNumChannels (c.channels);
        std::vector<float> left (16, 1.0f), right (16, 10.0f);
        probe.process (left.data(), right.data(), 16);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (left[(size_t) i], c.expectedLeft);
            EXPECT_EQ (right[(size_t) i], c.expectedRight);
        }
    }
}

TEST_F (ProcessingBaseTest, ModuleWithoutBlockOperationsPassesAudioThrough)
{
    PassThroughModule passThrough;
    std::vector<float> left { 0.5f, -0.25f }, right { 0.125f, 1.0f };
    // The defaults leave both buffers unchanged.
    passThrough.processStereo (left.data(), right.data(), 2);
    passThrough.processMono (left.data(), 2);
    EXPECT_EQ (left, (std::vector<float> { 0.5f, -0.25f }));
    EXPECT_EQ (right, (std::vector<float> { 0.125f, 1.0f }));
}

TEST_F (ProcessingBaseTest, PrepareStoresBlockSizeAndZeroesBuffers)
{
    module.prepare (64, true);
    ASSERT_GE (module.first.getCapacity(), 64);
    std::fill (module.first.data(), module.first.data() + 64, 7.0f);
    const float* before = module.first.data();

    // Preparing the same size without reallocating keeps the buffer address but zeroes the 7s
    // written before.
    module.prepare (64, false);
    EXPECT_EQ (module.getBlockSize(), 64);
    EXPECT_EQ (module.first.data(), before);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (module.first.data()[i], 0.0f);
}

// A host that shrinks, then sends a longer block, then grows again without
// asking for reallocation: zeroing must never run past the buffers (ASan).
TEST_F (ProcessingBaseTest, BufferCapacitySurvivesShrinkGuardAndRegrowth)
{
    module.prepare (4096, true);
    // Shrinking keeps the 4096 capacity; only the block size drops to 256.
    module.prepare (256, false);

    std::vector<float> left (512, 0.5f), right (512, 0.5f);
    // A 512-sample block, longer than the current block size of 256, is accepted and raises the
    // block size to 512.
    module.processMono (left.data(), 512);
    EXPECT_EQ (module.getBlockSize(), 512);

    // Growing to 1024 without reallocating must stay within the earlier capacity, so zeroing 1024
    // samples stays inside the buffers.
    module.prepare (1024, false);
    EXPECT_EQ (module.getBlockSize(), 1024);
    EXPECT_GE (module.first.getCapacity(), 1024);
    EXPECT_GE (module.second.getCapacity(), 1024);

    // Guard: a block longer than any prepared before regrows first.
    std::vector<float> big (8192, 0.25f);
    module.processMono (big.data(), 8192);
    EXPECT_EQ (module.getBlockSize(), 8192);
    EXPECT_GE (module.first.getCapacity(), 8192);
}

TEST_F (ProcessingBaseTest, BlocksWithinThePreparedSizeDoNotAllocate)
{
    module.prepare (512, true);
    std::vector<float> left (512, 0.1f), right (512, 0.1f);

    AllocationGuard guard;
    module.processStereo (left.data(), right.data(), 512);
    module.processMono (left.data(), 256);
    // A shrinking prepare must not allocate either.
    module.prepare (256, false);
    EXPECT_EQ (guard.count(), 0u);
}

TEST (DspMath, RampLengthBandsCompareInSinglePrecision)
{
    struct Case
    {
        float rate;
        int length;
    };
    const Case cases[] = { { 22050.0f, 1024 }, { 34049.0f, 1024 }, { 34050.0f, 2048 }, { 44100.0f, 2048 },
                           { 48000.0f, 2048 }, { 67999.0f, 2048 }, { 68000.0f, 4096 }, { 96000.0f, 4096 },
                           { 135999.0f, 4096 }, { 136000.0f, 8192 }, { 192000.0f, 8192 }, { 352800.0f, 8192 } };
    for (const auto& c : cases)
        EXPECT_EQ (rampLengthForRate (c.rate), c.length) << c.rate;
}

TEST (DspMath, FlushGuardsRoundTinyValuesToZeroAndKeepNormalOnes)
{
    // The guards round to the grid of 1e-20's last bit, 2^-119 (1.5e-36):
    // below half of it a value becomes exactly 0, above it a whole number of
    // grid steps; normal audio values pass unchanged.
    struct Case
    {
        double input, stage, oversampler;
    };
    const Case cases[] = {
        { 1.0e-300, 0.0, 0.0 },
        { -1.0e-300, 0.0, 0.0 },
        { 7.0e-37, 0.0, 0.0 },
        { 1.0e-36, 0x1p-119, 0x1p-119 },
        { -1.0e-36, -0x1p-119, -0x1p-119 },
        { 3.0e-36, 0x1p-118, 0x1p-118 },
        { 0.5, 0.5, 0.5 },
        { -0.25, -0.25, -0.25 },
        // Near 1e-20 the two orders round apart by one step of the value's
        // own grid, which is why both exist.
        { 7.0e-21, 7.0e-21, 6.999999999999999e-21 },
        { 1.0000000000000001e-20, 1.0000000000000001e-20, 1.0000000000000002e-20 },
    };
    for (const auto& c : cases)
    {
        // 3e-36 is about two grid steps, so it becomes 2^-118. Both guards must give the listed
        // values, which differ only near 1e-20.
        EXPECT_EQ (flushStage (c.input), c.stage) << c.input;
        EXPECT_EQ (flushOversampler (c.input), c.oversampler) << c.input;
    }
}
