#pragma once

// One function per kind of picture; each returns the whole strip, frames
// stacked top to bottom at the sizes of PictureInventory.

#include "editor/PictureInventory.h"
#include <juce_graphics/juce_graphics.h>

namespace Painters
{
// The valves behind the glass, in tube-window pixels; shared by the unlit
// background and the glow overlay so the glow sits on its valve.
struct Valve
{
    float centreX;
    float width;
    float height; // glass envelope, standing on the chassis shelf
    bool power;   // output bottle; otherwise a small preamp valve
};
constexpr float valveShelfY = 226.0f; // top of the chassis shelf inside the window
constexpr Valve valves[] = {
    { 170.0f, 50.0f, 120.0f, false }, { 262.0f, 50.0f, 120.0f, false }, { 354.0f, 50.0f, 120.0f, false },
    { 470.0f, 50.0f, 120.0f, false }, { 640.0f, 92.0f, 190.0f, true },  { 790.0f, 92.0f, 190.0f, true },
    { 940.0f, 92.0f, 190.0f, true },  { 1090.0f, 92.0f, 190.0f, true },
};

juce::Image background();
juce::Image tubeGlow();

juce::Image onSwitch();
enum class Lamp
{
    off,
    warm, // type switch while the amplifier is on
    typeA,
    typeB,
    typeC
};
juce::Image leverSwitch (Lamp lamp);
juce::Image mainKnob (const juce::String& label, int width);
juce::Image trimKnob (bool centreDetent);

// Side B of a microphone pad; side A is its mirror image. Both draw into
// `into`, reusing its pixels when it already has the pad's size: the strips
// are 42 MB each, and fresh pages for every one cost more than the drawing.
void micPadB (const PictureInventory::MicPad& mic, bool angled, juce::Image& into);
void mirror (const juce::Image& image, juce::Image& into);

juce::Image logoStrip();

struct SheetItem
{
    juce::String caption;
    std::vector<juce::Image> frames; // a few frames of the picture, full size
};
juce::Image contactSheet (const std::vector<SheetItem>& items);
} // namespace Painters
