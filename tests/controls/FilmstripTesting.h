#pragma once

/*  Synthetic filmstrips for the filmstrip control tests: frame k is filled
    with a colour whose red channel is k, so one pixel read tells which frame
    was drawn. */

#include "tests/controls/GuiTesting.h"

namespace FilmstripTesting
{
inline juce::Colour frameColour (int frame)
{
    return juce::Colour (static_cast<juce::uint8> (frame), static_cast<juce::uint8> (255 - frame), 0x40, 1.0f);
}

inline juce::Image makeStrip (int frames, int frameWidth, int frameHeight)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frames * frameHeight, true);
    juce::Graphics g (strip);
    for (int k = 0; k < frames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (0, k * frameHeight, frameWidth, frameHeight);
    }
    return strip;
}

/** The frame whose colour is at the pixel; -1 for a transparent pixel. */
inline int frameAt (const juce::Image& image, int x, int y)
{
    const auto c = GuiTesting::pixelAt (image, x, y);
    if (c.getAlpha() == 0)
        return -1;
    return c.getRed();
}
} // namespace FilmstripTesting
