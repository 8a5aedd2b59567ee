#pragma once

// Shared drawing kit of the picture generator: colours, label fonts and the
// places on the background where the editor lays its controls.

#include <juce_graphics/juce_graphics.h>

namespace Art
{
// Flat colours: the pad strips and switches stay cheap to encode when large
// areas are one colour.
namespace Colours
{
const juce::Colour faceplate{ 0xff1b1c1f };
const juce::Colour faceplateEdge{ 0xff0c0c0e };
const juce::Colour tolex{ 0xff141414 };
const juce::Colour piping{ 0xffb8a27a };
const juce::Colour chrome{ 0xffc9ccd1 };
const juce::Colour chromeDark{ 0xff6d7077 };
const juce::Colour chromeLight{ 0xfff2f3f5 };
const juce::Colour cream{ 0xffe8dcc0 };
const juce::Colour creamShade{ 0xffc4b696 };
const juce::Colour print{ 0xffe6e0d2 };  // screen-printed faceplate text
const juce::Colour accent{ 0xffed562b }; // the maker's orange
const juce::Colour amber{ 0xffffa640 };
const juce::Colour grille{ 0xff23201c };
} // namespace Colours

// Label faces; Open Sans when the build found it, else the default sans-serif.
void loadFonts (const juce::File& bold, const juce::File& condensed);
juce::Font labelFont (float height);
juce::Font condensedFont (float height);

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                juce::Colour colour, juce::Justification justification = juce::Justification::centred);

// Panel print is sized by the height of its capitals, which is what decides
// whether it can be read once the window shows the pictures at half size:
// the face at the height that gives capitals `capHeight` pixels tall.
juce::Font capsFont (const juce::Font& face, float capHeight);

// Capitals standing on `baseline`, centred on x (or starting or ending there
// for left or right justification).
void drawCaps (juce::Graphics& g, const juce::String& text, float x, float baseline, const juce::Font& font,
               juce::Colour colour, juce::Justification justification = juce::Justification::horizontallyCentred);

// Text with wide letter spacing, as printed on amplifier panels.
juce::Font spaced (juce::Font font, float kerning);

// Point at angle `radians` clockwise from twelve o'clock.
juce::Point<float> polar (juce::Point<float> centre, float radius, float radians);

// A hexagon nut of across-corners radius `r`.
juce::Path hexagon (juce::Point<float> centre, float r);

// Places on the 1300 x 1300 background, in its pixels. The amplifier widgets
// live in a container whose origin sits at (0, 60); the pads and panels are
// placed directly.
namespace Layout
{
constexpr int containerX = 0;
constexpr int containerY = 60;

inline juce::Rectangle<int> inContainer (int x, int y, int w, int h)
{
    return { containerX + x, containerY + y, w, h };
}

inline const juce::Rectangle<int> tubeWindow = inContainer (54, 38, 1192, 250);
inline const juce::Rectangle<int> onSwitch = inContainer (94, 326, 137, 99);
inline const juce::Rectangle<int> typeSwitch = inContainer (235, 314, 62, 112);
inline const juce::Rectangle<int> channelSwitch = inContainer (344, 314, 62, 112);
inline const juce::Rectangle<int> biasKnob = inContainer (1166, 321, 41, 40);
inline const juce::Rectangle<int> sagKnob = inContainer (1163, 364, 41, 40);
inline const juce::Rectangle<int> knobRow = inContainer (428, 311, 719, 125);
inline const juce::Rectangle<int> cabinetPanel{ 62, 630, 1176, 180 };
inline const juce::Rectangle<int> padA{ 0, 752, 650, 490 };
inline const juce::Rectangle<int> padB{ 650, 752, 650, 490 };
constexpr int topBarHeight = 60;
constexpr int bottomBarTop = 1240;
} // namespace Layout
} // namespace Art
