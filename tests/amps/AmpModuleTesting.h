#pragma once

#include "amps/AmpModules.h"

#include <memory>

// Amplifier modules brought up for tests as the processor brings them up.
namespace AmpModuleTesting
{
/** The parameter value that selects channel index 0..2. */
inline float channelValue (int channel) noexcept
{
    return 0.5f * static_cast<float> (channel);
}

/** The parameter value that selects oversampling exponent 0..3. */
inline float oversamplingValue (int exponent) noexcept
{
    return static_cast<float> (exponent) / 3.0f;
}

/** A module brought up as the processor does: rate, block size, full
    parameter push with the given on state, channel value and oversampling
    value. Its worker is held: the test does the owed work between blocks
    with finishPendingWork, as an offline render does, so every block
    plays the same whatever the threads' timing. */
template <typename Amp>
std::unique_ptr<Amp> makeModule (float rate, int blockSize, float onValue = 1.0f, float channel = 0.0f,
                                 float oversampling = 0.0f)
{
    auto amp = std::make_unique<Amp>();
    amp->setWorkerHeldForTesting (true);
    amp->setSampleRate (rate);
    amp->prepare (blockSize, true);
    amp->init();
    for (int i = 0; i < 12; ++i)
        amp->setParameter (i, amp->getDefaultParameter (i));
    amp->setParameter (0, onValue);
    amp->setParameter (1, channel);
    amp->setParameter (11, oversampling);
    amp->applyParametersImmediately();
    return amp;
}
} // namespace AmpModuleTesting
