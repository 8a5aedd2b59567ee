#include "dsp/OversamplingBase.h"

void OversamplingBase::setOversamplingExponent (int k) noexcept
{
    const int before = filters.getRequestedExponent();
    filters.setOversamplingExponent (k);
    if (filters.getRequestedExponent() == before)
        return;

    // Down from wherever the gain is, at the pace of a full fade at the
    // running factor; a fade up that had just begun from silence stops.
    gainStep = gain > 0.0f ? -1.0f / static_cast<float> (fadeLengthForExponent (filters.getActiveExponent())) : 0.0f;
}

void OversamplingBase::updateOversampling() noexcept
{
    filters.updateOversampling();
    // Back up from wherever the fade-out got to; at full level a fade-out
    // that has not begun to act is called off.
    gainStep = gain < 1.0f ? 1.0f / static_cast<float> (fadeLengthForExponent (filters.getActiveExponent())) : 0.0f;
}

void OversamplingFxBase::initCoefficients()
{
    // Load the empty set of k = 0 through the oversampler's own path, then
    // put the request back so that the next updateCoefficients restores it.
    const int requested = filters.getRequestedExponent();
    filters.setOversamplingExponent (0);
    filters.updateOversampledRate();
    filters.updateOversampling();
    filters.setOversamplingExponent (requested);
}
