/*
 * Draws a button's icon from an SVG text: the text becomes a path fitted into the button's bounds
 * less a margin, coloured from one of the button's colour ids by state, then stroked or filled by
 * mode. The two single-picture functions differ only in whether the on colour is forced. The two
 * state functions first pick the picture from an eight-entry table by the button's state, then
 * call them, so every route ends in drawOutline.
 */
#include "controls/Painters.h"

#include "plugin/Utilities.h"

namespace Morvel::Button
{
namespace
{
void drawOutline (juce::Graphics& g, bool highlighted, bool down, juce::Button& button, const char* svgText, int mode,
                  const juce::PathStrokeType& stroke, int margin, bool alwaysOnColour)
{
    const auto local = button.getLocalBounds();
    // The margin comes off every side, and one larger than half the button leaves an empty box
    // rather than a negative one: a 20 x 10 button with margin 6 gives an 8 x 0 box.
    const juce::Rectangle<int> box (local.getX() + margin, local.getY() + margin,
                                    juce::jmax (0, local.getWidth() - 2 * margin),
                                    juce::jmax (0, local.getHeight() - 2 * margin));

    // A null text is passed on as an empty string.
    auto path = svgTextToPath (juce::String::fromUTF8 (svgText != nullptr ? svgText : ""), box, 0);

    int colourId = (alwaysOnColour || button.getToggleState()) ? juce::TextButton::textColourOnId
                                                               : juce::TextButton::textColourOffId;
    // Pressed outranks under the mouse, which outranks the on/off colour.
    if (down)
        colourId = juce::TextButton::buttonColourId;
    else if (highlighted)
        colourId = juce::TextButton::buttonOnColourId;

    // The owner's colour ids may hold translucent values meant for text;
    // the icon is always drawn solid, or dimmed to a quarter when disabled.
    g.setColour (button.findColour (colourId, false).withAlpha (button.isEnabled() ? 1.0f : 0.25f));

    switch (mode)
    {
    case 0:
        g.strokePath (path, stroke);
        break;
    case 1:
        g.fillPath (path);
        break;
    case 2:
        // With the even-odd rule a point covered by two overlapping subpaths is left empty, which
        // makes inner outlines holes whatever their direction.
        path.setUsingNonZeroWinding (false);
        g.fillPath (path);
        break;
    default:
        break;
    }
}

int pictureIndex (bool highlighted, bool down, const juce::Button& button)
{
    // Example: on and under the mouse gives 1 + 4 = 5; pressed while off gives 2. Entries 3 and 7
    // are never picked, and the largest index, 6, stays inside the eight-entry table.
    const int picture = down ? 2 : (highlighted ? 1 : 0);
    return picture + (button.getToggleState() ? 4 : 0);
}
} // namespace

void drawSvgPath (juce::Graphics& g, bool highlighted, bool down, juce::Button& button, const char* svgText, int mode,
                  juce::PathStrokeType stroke, int margin)
{
    // The on/off colour follows the toggle state.
    drawOutline (g, highlighted, down, button, svgText, mode, stroke, margin, false);
}

void drawSvgPathOnColour (juce::Graphics& g, bool highlighted, bool down, juce::Button& button, const char* svgText,
                          int mode, juce::PathStrokeType stroke, int margin)
{
    // Forces the on colour whatever the toggle state; hover and press still override it.
    drawOutline (g, highlighted, down, button, svgText, mode, stroke, margin, true);
}

void paintSvgState (juce::Graphics& g, bool highlighted, bool down, juce::Button& button, const SvgTexts& svgTexts,
                    int mode, juce::PathStrokeType stroke, int margin)
{
    drawSvgPath (g, highlighted, down, button, svgTexts[(size_t)pictureIndex (highlighted, down, button)], mode, stroke,
                 margin);
}

void paintSvgStateOnColour (juce::Graphics& g, bool highlighted, bool down, juce::Button& button,
                            const SvgTexts& svgTexts, int mode, juce::PathStrokeType stroke, int margin)
{
    drawSvgPathOnColour (g, highlighted, down, button, svgTexts[(size_t)pictureIndex (highlighted, down, button)], mode,
                         stroke, margin);
}
} // namespace Morvel::Button
