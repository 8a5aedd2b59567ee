#include "effects/NewAmpLimiter.h"
#include "effects/NoiseGate.h"
#include "effects/OutputFilter.h"

#include "support/EffectModuleTesting.h"
#include "support/FaultTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A NaN, infinite or 1e30 block through the gate, the output filter or the
// limiter, in mono and stereo: the module plays it as silence and keeps
// nothing of it, so its output goes on as that of a twin given silence.
namespace
{
struct ModuleCase
{
    const char* name;
    std::function<std::unique_ptr<FxBase>()> make;
};

template <typename Module> std::unique_ptr<FxBase> makeOn (float rate)
{
    auto module = std::make_unique<Module>();
    prepareModule (*module, rate, 256, true);
    return module;
}
} // namespace

TEST (EffectFaultRecovery, GateFilterAndLimiterRecoverFromAFaultBlock)
{
    constexpr float rate = 48000.0f;
    const ModuleCase cases[] = {
        { "noise gate", [] { return makeOn<NoiseGate> (rate); } },
        { "output filter",
          []
          {
              auto filter = std::make_unique<OutputFilter>();
              // The corners furthest in: the slowest memories.
              filter->setParameter (1, 1.0f);
              filter->setParameter (2, 0.0f);
              prepareModule (*filter, rate, 256, true);
              filter->parameterChanged (1);
              filter->parameterChanged (2);
              return std::unique_ptr<FxBase> (std::move (filter));
          } },
        { "limiter", [] { return makeOn<NewAmpLimiter> (rate); } },
    };
    for (const auto& c : cases)
        for (const bool stereo : { false, true })
        {
            auto faulty = c.make();
            auto clean = c.make();
            const auto processorFor = [stereo] (FxBase& module) -> FaultTesting::BlockProcessor
            {
                return [&module, stereo] (float* l, float* r, int n)
                {
                    if (stereo)
                        module.processStereo (l, r, n);
                    else
                        module.processMono (l, n);
                };
            };
            FaultTesting::Options options;
            options.sampleRate = rate;
            options.stereo = stereo;
            FaultTesting::expectRecoveryFromEveryFault (processorFor (*faulty), processorFor (*clean), options,
                                                        std::string (c.name) + (stereo ? ", stereo" : ", mono"));
        }
}

// Driven hard after a fault the limiter still holds its ceiling: a kept NaN
// used to stop the limiting (a +12 dBFS sine came out at 3.95).
TEST (EffectFaultRecovery, LimiterStillLimitsAfterAFaultBlock)
{
    for (const float fault : { FaultTesting::faults[0].value, FaultTesting::faults[1].value })
    {
        NewAmpLimiter limiter;
        prepareModule (limiter, 48000.0f, 256, true);
        std::vector<float> block (256, fault);
        limiter.processMono (block.data(), 256);
        const auto loud = makeSine (1000.0, 48000.0, 256 * 188, 4.0); // about a second
        auto out = loud;
        for (size_t start = 0; start < out.size(); start += 256)
            limiter.processMono (out.data() + start, 256);
        const float peak = peakFrom (out, 0);
        EXPECT_LE (peak, 1.0f) << fault;
        EXPECT_GT (peak, 0.9f) << fault; // not muted either
    }
}
