#include "tools/pictures/Art.h"

namespace Art
{
namespace
{
juce::Typeface::Ptr boldFace;
juce::Typeface::Ptr condensedFace;

juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::MemoryBlock data;
    if (file == juce::File() || !file.loadFileAsData (data) || data.isEmpty())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace

void loadFonts (const juce::File& bold, const juce::File& condensed)
{
    boldFace = loadFace (bold);
    condensedFace = loadFace (condensed);
    if (condensedFace == nullptr)
        condensedFace = boldFace;
}

juce::Font labelFont (float height)
{
    if (boldFace != nullptr)
        return juce::Font (boldFace).withHeight (height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
}

juce::Font condensedFont (float height)
{
    if (condensedFace != nullptr)
        return juce::Font (condensedFace).withHeight (height);
    return labelFont (height).withHorizontalScale (0.8f);
}

juce::Font spaced (juce::Font font, float kerning)
{
    font.setExtraKerningFactor (kerning);
    return font;
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

juce::Point<float> polar (juce::Point<float> centre, float radius, float radians)
{
    return { centre.x + radius * std::sin (radians), centre.y - radius * std::cos (radians) };
}

juce::Path hexagon (juce::Point<float> centre, float r)
{
    juce::Path p;
    for (int i = 0; i < 6; ++i)
    {
        auto pt = polar (centre, r, juce::MathConstants<float>::pi / 3.0f * (float)i);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    p.closeSubPath();
    return p;
}
} // namespace Art
