#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Morvel
{
/*  Two colours that fade from A towards B along a curve, one as a position
    x grows and the other as it falls. The steepness k is the curve's value
    at the middle: with k = 0.1 the blend stays near A for most of the travel
    and swings to B only near the end, so the A/B mix read-outs turn orange
    only as one side nears 100%. */
class ColourBlend
{
public:
    ColourBlend (juce::Colour a, juce::Colour b, float k);

    /** Blends for a position from 0 to 1 (clamped; NaN counts as 0). */
    void update (float x);

    /** Output 0 follows x, output 1 follows 1 - x. */
    juce::Colour getOutput (int index) const noexcept { return index == 0 ? output0 : output1; }

private:
    juce::Colour colourA, colourB;
    float exponent;
    juce::Colour output0, output1;
};
} // namespace Morvel
