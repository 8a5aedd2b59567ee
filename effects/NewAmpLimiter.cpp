#include "effects/NewAmpLimiter.h"

#include "dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

NewAmpLimiter::NewAmpLimiter()
{
    name = "New Amp Limiter";
    // One slot that getParameter may read; the switch is not kept there.
    allocateParameters (1, false);
    // Coefficients for the 44.1 kHz default rate (N = 22), so a block before
    // the host's rate arrives is limited too.
    NewAmpLimiter::setSampleRate (sampleRate);
    NewAmpLimiter::reset();
}

int NewAmpLimiter::windowLengthForRate (float rate)
{
    // About 0.5 ms per band; a rate that fits no band (NaN too) takes the
    // longest window.
    if (rate < 23025.0f)
        return 11;
    if (rate < 34050.0f)
        return 12;
    if (rate < 46000.0f)
        return 22;
    if (rate < 68000.0f)
        return 24;
    if (rate < 92000.0f)
        return 44;
    if (rate < 136200.0f)
        return 48;
    if (rate < 184200.0f)
        return 88;
    return 96;
}

void NewAmpLimiter::setSampleRate (float rate)
{
    sampleRate = rate;
    windowLength = windowLengthForRate (rate);
    const double n = static_cast<double> (windowLength);

    // -0.1 dB below full scale.
    ceilingGain = static_cast<double> (::expf (-0.0115129258f));

    // The attack lets the envelope cover 100/101 of a step within the
    // window: r^(N+1) = 1/101.
    const double r = std::exp (std::log (0.00990099009900991) / (n + 1.0));
    attackCoef = 1.0 - r;

    // How far the windowed average of an attacking envelope lags a lone
    // peak; the peak envelope is raised by that much beforehand.
    double sum = 0.0;
    double power = r;
    for (int k = 2; k <= windowLength + 1; ++k)
    {
        power *= r;
        sum += power;
    }
    overshootCoef = sum / n;

    releaseCoef = std::exp (-1.0 / static_cast<double> (rate * 0.1f));
}

void NewAmpLimiter::reset()
{
    inputLeft.fill (0.0);
    inputRight.fill (0.0);
    smoothed.fill (0.0);
    peak.fill (0.0);
    holdAge = expiredHold;
    average = 0.0;
    ringPos = 0;
}

void NewAmpLimiter::updateCoefficients()
{
    frame.startFade();
}

double NewAmpLimiter::envelopeGain (double level, int p)
{
    const int n = windowLength;

    // Peak envelope, raised so that the average below reaches a lone peak.
    const double compensated = (level - overshootCoef * average) / (1.0 - overshootCoef);
    peak[static_cast<size_t> (p)] = std::max (level, compensated);

    // Maximum over the last N peaks, tracked by its age so that only an
    // expired maximum costs a scan.
    double maximum = 0.0;
    if (holdAge > n - 1)
    {
        maximum = peak[static_cast<size_t> (p)];
        for (int j = 1; j < n; ++j)
        {
            const double older = peak[static_cast<size_t> ((p - j) & ringMask)];
            if (older >= maximum)
            {
                maximum = older;
                holdAge = j;
            }
        }
    }
    else
    {
        const double current = peak[static_cast<size_t> (p)];
        const double held = peak[static_cast<size_t> ((p - holdAge) & ringMask)];
        if (current >= held)
        {
            maximum = current;
            holdAge = 0;
        }
        else
        {
            maximum = held;
        }
    }
    // Any age past the window behaves the same; the cap keeps it bounded.
    holdAge = std::min (holdAge + 1, expiredHold);

    const double g = maximum > average ? attackCoef : releaseCoef;
    const double previous = smoothed[static_cast<size_t> ((p - 1) & ringMask)];
    smoothed[static_cast<size_t> (p)] = g * previous + (1.0 - g) * maximum;

    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += smoothed[static_cast<size_t> ((p - j) & ringMask)];
    average = sum / static_cast<double> (n);

    return std::min (1.0, 1.0 / average);
}

void NewAmpLimiter::limitMono (float* samples, int numSamples)
{
    SampleGuard::guardSamples (samples, numSamples);
    const int delayed = windowLength - 1;
    for (int i = 0; i < numSamples; ++i)
    {
        ringPos &= ringMask;
        const int p = ringPos;
        // The tiny offset keeps the envelope's recursions out of denormals.
        inputLeft[static_cast<size_t> (p)] = static_cast<double> (samples[i] + 1.0e-20f);
        // The right ring follows: a chain that turns stereo from a copy of
        // this channel goes on with the delayed samples it needs.
        inputRight[static_cast<size_t> (p)] = inputLeft[static_cast<size_t> (p)];
        const double gain = envelopeGain (std::fabs (inputLeft[static_cast<size_t> (p)]), p);
        samples[i] =
            static_cast<float> (gain * inputLeft[static_cast<size_t> ((p - delayed) & ringMask)] * ceilingGain);
        ++ringPos;
    }
    recoverIfFaulty();
}

void NewAmpLimiter::limitStereo (float* left, float* right, int numSamples)
{
    SampleGuard::guardSamples (left, right, numSamples);
    const int delayed = windowLength - 1;
    for (int i = 0; i < numSamples; ++i)
    {
        ringPos &= ringMask;
        const int p = ringPos;
        inputLeft[static_cast<size_t> (p)] = static_cast<double> (left[i] + 1.0e-20f);
        inputRight[static_cast<size_t> (p)] = static_cast<double> (right[i] + 1.0e-20f);
        const double level =
            std::max (std::fabs (inputLeft[static_cast<size_t> (p)]), std::fabs (inputRight[static_cast<size_t> (p)]));
        const double gain = envelopeGain (level, p);
        const auto back = static_cast<size_t> ((p - delayed) & ringMask);
        left[i] = static_cast<float> (gain * inputLeft[back] * ceilingGain);
        right[i] = static_cast<float> (gain * inputRight[back] * ceilingGain);
        ++ringPos;
    }
    recoverIfFaulty();
}

void NewAmpLimiter::recoverIfFaulty() noexcept
{
    // A NaN average would stop the limiting for good and an infinite one
    // would mute it; the envelope's whole window feeds the average, so one
    // check per block sees any of it.
    if (!SampleGuard::isSaneState (average))
        reset();
}

void NewAmpLimiter::processStereo (float* left, float* right, int numSamples)
{
    ensureBlockSize (numSamples);
    frame.processStereo (left, right, numSamples, [this] (float* l, float* r, int n) { limitStereo (l, r, n); });
}

void NewAmpLimiter::processMono (float* samples, int numSamples)
{
    ensureBlockSize (numSamples);
    frame.processMono (samples, numSamples, [this] (float* x, int n) { limitMono (x, n); });
}

void NewAmpLimiter::setParameter (int index, float value)
{
    if (index == 0)
        frame.setTarget (value > 0.0f);
}

void NewAmpLimiter::parameterChanged (int index)
{
    if (index == 0)
        frame.startFade();
}

const char* NewAmpLimiter::getParameterName (int index)
{
    return index == 0 ? "onBypass" : "";
}

void NewAmpLimiter::allocateBuffers (int size, bool reallocate)
{
    frame.prepare (size, reallocate);
}

void NewAmpLimiter::applyParametersImmediately()
{
    frame.applyImmediately (sampleRate);
}
