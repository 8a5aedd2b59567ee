/*
 * Maps a clamped position through a power curve into two colours blended between A and B, one for
 * x and one for 1 - x.
 */
#include "controls/ColourBlend.h"

#include <cmath>

namespace Morvel
{
ColourBlend::ColourBlend (juce::Colour a, juce::Colour b, float k)
    : colourA (a), colourB (b), exponent (std::log (k) / std::log (0.5f)), output0 (a), output1 (a)
{
}

void ColourBlend::update (float x)
{
    // Outside 0..1 a fractional power of a negative number has no value.
    x = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);

    const auto proportion = [this] (float t)
    {
        // The clamp and the NaN check keep the mix within 0..1.
        const float p = std::pow (t, exponent);
        return std::isnan (p) ? 0.0f : juce::jlimit (0.0f, 1.0f, p);
    };

    output0 = colourA.interpolatedWith (colourB, proportion (x));
    output1 = colourA.interpolatedWith (colourB, proportion (1.0f - x));
}
} // namespace Morvel
