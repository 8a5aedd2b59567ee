#include "AmpModuleTesting.h"
#include "amps/AmpModules.h"
#include "support/AmpRunning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// Blocks on one thread while another switches channels, oversampling and
// on/bypass, resets and settles and re-applies all parameters, the module's
// worker re-prepares, and a third thread does the owed work as an offline
// render does: no data race (checked under ThreadSanitizer), no NaN, and
// once the blocks and the owed work have caught up the module runs the
// channel, on state and oversampling its parameters say. A low sample rate keeps each settle
// short.
namespace
{
TEST (AmpModuleThreadStress, BlocksDuringSwitchesWorkerAndOwedWork)
{
    constexpr float rate = 8000.0f;
    constexpr int block = 32;
    auto amp = AmpModuleTesting::makeModule<Mark2Amp> (rate, block);
    amp->setWorkerHeldForTesting (false); // the module's worker runs beside the thread below

    std::atomic<bool> stop{ false };
    std::atomic<bool> finite{ true };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            std::vector<float> left (block), right (block);
            std::minstd_rand random (1);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            while (!stop.load())
            {
                for (int i = 0; i < block; ++i)
                {
                    left[size_t (i)] = noise (random);
                    right[size_t (i)] = noise (random);
                }
                if ((blocks.load() & 1) == 0)
                    amp->processStereo (left.data(), right.data(), block);
                else
                    amp->processMono (left.data(), block);
                for (int i = 0; i < block; ++i)
                    if (!std::isfinite (left[size_t (i)]) || !std::isfinite (right[size_t (i)]))
                        finite.store (false);
                blocks.fetch_add (1);
            }
        });

    // Owed work done on another thread as well, as an offline render does.
    std::thread owedWork (
        [&]
        {
            while (!stop.load())
            {
                amp->finishPendingWork();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    // The parameter thread.
    std::minstd_rand random (2);
    for (int step = 0; step < 18; ++step)
    {
        const int blocksBefore = blocks.load();
        switch (step % 6)
        {
        case 0:
        case 3:
            amp->setParameter (1, 0.5f * static_cast<float> (random() % 3));
            amp->parameterChanged (1);
            break;
        case 1:
            amp->setParameter (11, static_cast<float> (random() % 2) / 3.0f);
            amp->parameterChanged (11);
            break;
        case 2:
            amp->setParameter (0, (step / 6) % 2 == 0 ? 0.0f : 1.0f);
            amp->parameterChanged (0);
            amp->setParameter (2, static_cast<float> (random() % 100) / 100.0f);
            amp->parameterChanged (2);
            amp->setParameter (9, 0.7f);
            break;
        case 4:
            amp->setParameter (6, 0.9f);
            amp->parameterChanged (6);
            if (step > 6)
                amp->resetAndSettle();
            break;
        default:
            amp->init();
            for (int i = 0; i < 12; ++i)
                amp->setParameter (i, amp->getParameter (i));
            amp->applyParametersImmediately();
            break;
        }
        while (blocks.load() < blocksBefore + 8)
            std::this_thread::yield();
    }

    stop.store (true);
    audio.join();
    owedWork.join();
    EXPECT_TRUE (finite.load());

    // Past the fades to and from silence (0.25 s each), a re-preparation and
    // a channel crossfade (2048 samples).
    std::vector<float> left (block), right (block);
    for (int b = 0; b < 400; ++b)
    {
        std::fill (left.begin(), left.end(), 0.1f);
        std::fill (right.begin(), right.end(), 0.1f);
        amp->processStereo (left.data(), right.data(), block);
        amp->finishPendingWork();
    }
    const AmpRunning askedFor{ roundedParameterIndex (amp->getParameter (1), 2.0f, 2), amp->getParameter (0) > 0.5f,
                               roundedParameterIndex (amp->getParameter (11), 3.0f, 3) };
    EXPECT_EQ (ampRunning (*amp), askedFor);
}
} // namespace
