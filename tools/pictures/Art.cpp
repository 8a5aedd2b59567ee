/*
 * Keeps two process-wide typefaces loaded from font files and builds fonts from them, falling back
 * to the default bold sans-serif. loadFonts must run first for the files to take effect. drawCaps
 * places text by the outline of its letters, and capsFont sizes a face so its capitals reach a
 * given height. polar and hexagon are small geometry helpers for knob and nut drawing.
 */
#include "tools/pictures/Art.h"

namespace Art
{
namespace
{
// Null until loadFonts succeeds. Every font function below reads these.
juce::Typeface::Ptr boldFace;
juce::Typeface::Ptr condensedFace;

juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::MemoryBlock data;
    // An empty File, an unreadable file or an empty file all yield nullptr.
    if (file == juce::File() || !file.loadFileAsData (data) || data.isEmpty())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace

void loadFonts (const juce::File& bold, const juce::File& condensed)
{
    boldFace = loadFace (bold);
    condensedFace = loadFace (condensed);
    // Falls back to the bold face, which may itself be null.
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
    // Without a condensed face, the label font is squeezed horizontally to 80%.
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

juce::Font capsFont (const juce::Font& face, float capHeight)
{
    // The outline of an "H" at a known height gives the face's proportion.
    constexpr float probe = 100.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (face.withHeight (probe), "H", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    // If the "H" measures 72 px tall at height 100, the ratio is 0.72, and a cap height of 18 asks
    // for a font height of 25.
    const float ratio = outline.getBounds().getHeight() / probe;
    // A zero-height outline, such as a face with no "H", falls back to using capHeight directly.
    return face.withHeight (ratio > 0.0f ? capHeight / ratio : capHeight);
}

void drawCaps (juce::Graphics& g, const juce::String& text, float x, float baseline, const juce::Font& font,
               juce::Colour colour, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, baseline);
    // Placed by the letters' outlines: the trailing letter spacing of a
    // spaced face would otherwise pull the text off its centre.
    juce::Path outline;
    glyphs.createPath (outline);
    const auto ink = outline.getBounds();
    // Moves the ink's left edge onto x. With ink at x 3 and 50 wide, centred at x = 100, left
    // becomes 97 - 25 = 72, so the ink spans 75 to 125.
    float left = x - ink.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left -= ink.getWidth() * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        left -= ink.getWidth();
    // -1 moves every glyph.
    glyphs.moveRangeOfGlyphs (0, -1, left, 0.0f);
    g.setColour (colour);
    glyphs.draw (g);
}

juce::Point<float> polar (juce::Point<float> centre, float radius, float radians)
{
    // y subtracts because screen y grows downward: 0 radians points straight up and pi / 2 points
    // right.
    return { centre.x + radius * std::sin (radians), centre.y - radius * std::cos (radians) };
}

juce::Path hexagon (juce::Point<float> centre, float r)
{
    juce::Path p;
    for (int i = 0; i < 6; ++i)
    {
        // Corners every 60 degrees starting straight up, so the nut has points at top and bottom
        // and flat sides left and right.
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
