/*
 * Paints the control filmstrips: each picture is a transparent ARGB image sized by a
 * PictureInventory entry, with its frames stacked vertically. Every loop moves the origin to a
 * frame's top and clips to that frame's height, so the drawing helpers work in frame-local
 * coordinates, and the scoped save state undoes both before the next frame. Knob strips hold 101
 * frames for values 0 to 1 in steps of 0.01, the on switch holds 2 frames and the lever switch 3.
 * angleFor feeds the scale ticks, value arc, knurling, pointer and trim slot, so they all agree on
 * where a value points.
 */
#include "tools/pictures/Art.h"
#include "tools/pictures/Painters.h"

using namespace Art;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Pots sweep 300 degrees on the panel print: seven o'clock to five o'clock.
constexpr float sweepStart = -0.75f * pi * 1.111f;
// 0.75 × 1.111 ≈ 0.833, so each end lies about 150 degrees from the top, a 300-degree sweep in
// total.
constexpr float sweepEnd = 0.75f * pi * 1.111f;

// Linear and unclamped: 0 gives sweepStart, 1 gives sweepEnd, and 0.5 gives 0, pointing straight
// up.
float angleFor (float value)
{
    return sweepStart + (sweepEnd - sweepStart) * value;
}

juce::Image blankStrip (const PictureInventory::Entry& e)
{
    // Cleared to transparent, so areas no frame paints stay clear.
    return juce::Image (juce::Image::ARGB, e.width, e.height, true);
}

// A pointer knob with its printed scale. The window shows the knobs at half
// size by default, so the scale's numbers are 10 pixels tall here (5 on the
// screen) and the knob is drawn small enough to leave them room in the frame.
void drawKnobFrame (juce::Graphics& g, float w, float value, const juce::String& label)
{
    // Knob centre sits 50 pixels down in a 125-pixel frame, leaving the bottom for the name.
    const juce::Point<float> c{ w * 0.5f, 50.0f };
    const auto digits = capsFont (labelFont (10.0f), 10.0f);

    // Scale: 11 numbered steps, a minor tick between each.
    for (int i = 0; i <= 20; ++i)
    {
        // Twenty-one ticks: even i are major and carry the number i/2, from 0 to 10.
        const float a = angleFor ((float)i / 20.0f);
        const bool major = (i % 2) == 0;
        g.setColour (Colours::print.withAlpha (major ? 0.9f : 0.45f));
        g.drawLine ({ polar (c, 28.0f, a), polar (c, major ? 33.0f : 30.5f, a) }, major ? 1.6f : 1.0f);
        if (major)
        {
            // Numbers sit at radius 40.5 with the baseline 5 lower, so the 10-pixel digits are
            // centred on that point.
            const auto p = polar (c, 40.5f, a);
            drawCaps (g, juce::String (i / 2), p.x, p.y + 5.0f, digits, Colours::print.withAlpha (0.9f));
        }
    }

    // Warm trace of the setting just inside the scale.
    if (value > 0.0f)
    {
        // At value 0 the arc would have no length, so it is skipped.
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, 26.0f, 26.0f, 0.0f, sweepStart, angleFor (value), true);
        g.setColour (Colours::amber.withAlpha (0.75f));
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Drop shadow, black knurled skirt, cream cap.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // Skirt radius 24 keeps it inside the ticks, which start at radius 28.
    g.fillEllipse (c.x - 23.0f, c.y - 20.5f, 48.0f, 48.0f);
    g.setColour (juce::Colour (0xff0d0d0e));
    g.fillEllipse (c.x - 24.0f, c.y - 24.0f, 48.0f, 48.0f);
    const float a = angleFor (value);
    g.setColour (juce::Colour (0xff2a2a2c));
    // 32 knurl lines are offset by the knob's angle, so the knurling turns with the setting.
    for (int i = 0; i < 32; ++i)
    {
        const float k = a + (float)i * (2.0f * pi / 32.0f);
        g.drawLine ({ polar (c, 20.5f, k), polar (c, 23.5f, k) }, 1.2f);
    }
    g.setColour (Colours::creamShade);
    g.fillEllipse (c.x - 18.0f, c.y - 18.0f, 36.0f, 36.0f);
    g.setColour (Colours::cream);
    g.fillEllipse (c.x - 17.0f, c.y - 17.5f, 33.5f, 33.5f);
    // Soft highlight from the stage lights above.
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.fillEllipse (c.x - 11.0f, c.y - 15.5f, 19.0f, 9.5f);
    // Brass centre and the pointer.
    g.setColour (juce::Colour (0xffb08d57));
    g.fillEllipse (c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
    g.setColour (juce::Colour (0xffd9bd85));
    g.fillEllipse (c.x - 3.5f, c.y - 4.0f, 6.0f, 4.0f);
    g.setColour (juce::Colour (0xff161616));
    // Dark pointer on the cap from radius 7 to 17, and a cream tick on the skirt from 19 to 24.
    g.drawLine ({ polar (c, 7.0f, a), polar (c, 17.0f, a) }, 3.0f);
    g.setColour (Colours::cream);
    g.drawLine ({ polar (c, 19.0f, a), polar (c, 24.0f, a) }, 2.2f);

    // The knob's name, 11 pixels tall, condensed so that RESONANCE fits.
    drawCaps (g, label, w * 0.5f, 117.0f, capsFont (spaced (condensedFont (11.0f), 0.06f), 11.0f), Colours::print);
}

void drawTrimFrame (juce::Graphics& g, float value, bool centreDetent)
{
    // Trim frame is 41 by 40; ticks mark the ends, quarters and middle.
    const juce::Point<float> c{ 20.5f, 20.0f };
    for (int i = 0; i <= 4; ++i)
    {
        const float a = angleFor ((float)i / 4.0f);
        // Ends are always major, and with a centre detent the middle is too.
        const bool major = i == 0 || i == 4 || (centreDetent && i == 2);
        g.setColour (Colours::print.withAlpha (major ? 0.9f : 0.45f));
        g.drawLine ({ polar (c, 15.5f, a), polar (c, major ? 19.5f : 18.0f, a) }, 1.2f);
    }
    // With a detent the arc grows from the top in either direction; otherwise it grows from the
    // sweep start. jmin and jmax order the ends because addCentredArc runs from start to end.
    const float from = centreDetent ? 0.0f : sweepStart;
    const float to = angleFor (value);
    // Skips near-empty arcs, e.g. value 0.5 with a detent, or value 0 without one.
    if (std::abs (to - from) > 0.01f)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, 14.0f, 14.0f, 0.0f, juce::jmin (from, to), juce::jmax (from, to), true);
        g.setColour (Colours::amber.withAlpha (0.75f));
        g.strokePath (arc, juce::PathStrokeType (1.6f));
    }
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (c.x - 10.5f, c.y - 9.0f, 22.0f, 22.0f);
    g.setColour (Colours::chromeDark);
    g.fillEllipse (c.x - 11.0f, c.y - 11.0f, 22.0f, 22.0f);
    g.setColour (Colours::chrome);
    g.fillEllipse (c.x - 9.5f, c.y - 10.0f, 19.0f, 19.0f);
    g.setColour (Colours::chromeLight);
    g.fillEllipse (c.x - 6.0f, c.y - 9.0f, 11.0f, 6.0f);
    // Screwdriver slot turned to the setting.
    g.setColour (juce::Colour (0xff202124));
    // Radius -7 lands on the opposite side of the centre, so the slot crosses the whole cap; the
    // accent dot at radius 7 marks the end that points at the setting.
    g.drawLine ({ polar (c, -7.0f, to), polar (c, 8.5f, to) }, 2.6f);
    g.setColour (Colours::accent);
    g.fillEllipse (polar (c, 7.0f, to).x - 1.5f, polar (c, 7.0f, to).y - 1.5f, 3.0f, 3.0f);
}

// A toggle bat leaving a chrome bushing: `dir` -1 up, +1 down, 0 straight out.
void drawBat (juce::Graphics& g, juce::Point<float> c, float dir, float length)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillPath (hexagon (c.translated (2.0f, 3.0f), 13.0f));
    g.setColour (Colours::chromeDark);
    g.fillPath (hexagon (c, 13.0f));
    g.setColour (Colours::chrome);
    g.fillPath (hexagon (c.translated (0.0f, -0.5f), 11.0f));
    g.setColour (juce::Colour (0xff3a3c40));
    g.fillEllipse (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);

    // Straight out is drawn as the round end of the bat seen head-on, with no lever.
    if (dir == 0.0f)
    {
        g.setColour (Colours::chromeDark);
        g.fillEllipse (c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f);
        g.setColour (Colours::chrome);
        g.fillEllipse (c.x - 6.0f, c.y - 6.5f, 12.0f, 12.0f);
        g.setColour (Colours::chromeLight);
        g.fillEllipse (c.x - 3.5f, c.y - 5.0f, 6.0f, 4.0f);
        return;
    }
    // Screen y grows downward, so dir -1 puts the tip length pixels above the bushing.
    const juce::Point<float> tip{ c.x, c.y + dir * length };
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawLine ({ c.translated (3.0f, 3.0f), tip.translated (4.0f, 4.0f) }, 7.0f);
    g.setColour (Colours::chromeDark);
    g.drawLine ({ c, tip }, 7.0f);
    g.setColour (Colours::chrome);
    g.drawLine ({ c.translated (-0.8f, 0.0f), tip.translated (-0.8f, 0.0f) }, 4.0f);
    g.setColour (Colours::chromeDark);
    g.fillEllipse (tip.x - 6.0f, tip.y - 6.0f, 12.0f, 12.0f);
    g.setColour (Colours::chrome);
    g.fillEllipse (tip.x - 5.0f, tip.y - 5.5f, 10.0f, 10.0f);
    g.setColour (Colours::chromeLight);
    g.fillEllipse (tip.x - 3.0f, tip.y - 4.5f, 5.0f, 3.0f);
}

void drawLamp (juce::Graphics& g, juce::Point<float> c, float r, juce::Colour lit, bool on)
{
    g.setColour (Colours::chromeDark);
    g.fillEllipse (c.x - r - 1.5f, c.y - r - 1.5f, 2.0f * r + 3.0f, 2.0f * r + 3.0f);
    if (on)
    {
        // Lit lamps get a radial halo out to 2.6 radii, then the lens, then a highlight blended
        // 70% toward white.
        juce::ColourGradient halo (lit.withAlpha (0.55f), c, lit.withAlpha (0.0f), c.translated (r * 2.6f, 0.0f), true);
        g.setGradientFill (halo);
        g.fillEllipse (c.x - r * 2.6f, c.y - r * 2.6f, r * 5.2f, r * 5.2f);
        g.setColour (lit);
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
        g.setColour (lit.interpolatedWith (juce::Colours::white, 0.7f));
        g.fillEllipse (c.x - r * 0.5f, c.y - r * 0.6f, r, r * 0.8f);
    }
    else
    {
        g.setColour (juce::Colour (0xff2b2420));
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillEllipse (c.x - r * 0.5f, c.y - r * 0.7f, r, r * 0.7f);
    }
}

juce::Colour lampColour (Painters::Lamp lamp)
{
    switch (lamp)
    {
    case Painters::Lamp::typeA:
        return juce::Colour (0xff7ee05a);
    case Painters::Lamp::typeB:
        return juce::Colour (0xffffc93a);
    case Painters::Lamp::typeC:
        return juce::Colour (0xffff4a3d);
    // Lamp::off and any value not listed fall back to amber.
    default:
        return Colours::amber;
    }
}
} // namespace

namespace Painters
{
juce::Image onSwitch()
{
    auto image = blankStrip (PictureInventory::onSwitch);
    juce::Graphics g (image);
    for (int frame = 0; frame < 2; ++frame)
    {
        // Frame 0 is off and frame 1 on; each frame is 138 by 99.
        const bool on = frame == 1;
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, frame * 99);
        g.reduceClipRegion (0, 0, 138, 99);
        // Jewel pilot lamp in its chrome bezel.
        const juce::Point<float> jewel{ 36.0f, 49.0f };
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillEllipse (jewel.x - 21.0f, jewel.y - 18.0f, 44.0f, 44.0f);
        g.setColour (Colours::chromeDark);
        g.fillEllipse (jewel.x - 22.0f, jewel.y - 22.0f, 44.0f, 44.0f);
        g.setColour (Colours::chrome);
        g.fillEllipse (jewel.x - 20.0f, jewel.y - 20.5f, 40.0f, 40.0f);
        const juce::Colour red (0xffff3b1f);
        // Lit, the lens is a radial gradient from a pale hot centre to a darkened red; unlit, a
        // single dark colour.
        if (on)
        {
            juce::ColourGradient glow (juce::Colour (0xffffe0a0), jewel.translated (-3.0f, -4.0f), red.darker (0.6f),
                                       jewel.translated (14.0f, 14.0f), true);
            g.setGradientFill (glow);
        }
        else
            g.setColour (juce::Colour (0xff4a0d08));
        g.fillEllipse (jewel.x - 15.0f, jewel.y - 15.0f, 30.0f, 30.0f);
        // Facets of the jewel.
        g.setColour (juce::Colours::white.withAlpha (on ? 0.35f : 0.12f));
        for (int i = 0; i < 6; ++i)
        {
            const float a = (float)i * pi / 3.0f;
            g.drawLine ({ polar (jewel, 5.0f, a), polar (jewel, 14.0f, a) }, 1.0f);
        }
        g.setColour (juce::Colours::white.withAlpha (on ? 0.8f : 0.3f));
        g.fillEllipse (jewel.x - 8.0f, jewel.y - 11.0f, 9.0f, 6.0f);

        // The bat sits left of centre, leaving room for its legends, 10
        // pixels tall (5 at the window's default size).
        drawBat (g, { 78.0f, 50.0f }, on ? -1.0f : 1.0f, 30.0f);
        const auto legend = capsFont (labelFont (10.0f), 10.0f);
        // ON sits over the raised bat (baseline 25) and OFF under the lowered one (baseline 85).
        drawCaps (g, "ON", 97.0f, 25.0f, legend, Colours::print, juce::Justification::left);
        drawCaps (g, "OFF", 97.0f, 85.0f, legend, Colours::print, juce::Justification::left);
    }
    return image;
}

juce::Image leverSwitch (Lamp lamp)
{
    auto image = blankStrip (PictureInventory::leverSwitch);
    juce::Graphics g (image);
    const float ledY[] = { 18.0f, 56.0f, 94.0f };
    for (int frame = 0; frame < 3; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, frame * 112);
        g.reduceClipRegion (0, 0, 62, 112);
        // Frame i lights lamp i, so the lit lamp follows the lever's position; with Lamp::off no
        // lamp lights.
        for (int led = 0; led < 3; ++led)
            drawLamp (g, { 10.0f, ledY[led] }, 4.0f, lampColour (lamp), lamp != Lamp::off && led == frame);
        // Index 0 is the top position: the lever points up, 2 down.
        const float dir = frame == 0 ? -1.0f : (frame == 2 ? 1.0f : 0.0f);
        drawBat (g, { 38.0f, 56.0f }, dir, 36.0f);
    }
    return image;
}

juce::Image mainKnob (const juce::String& label, int width)
{
    // Width 102 picks the master knob entry; the same width is used for the frame, so it must
    // match the chosen entry.
    auto image = blankStrip (width == 102 ? PictureInventory::masterKnob : PictureInventory::mainKnob);
    juce::Graphics g (image);
    // Frame n shows value n/100, so frame 0 is 0 and frame 100 is 1.
    for (int frame = 0; frame < 101; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, frame * 125);
        g.reduceClipRegion (0, 0, width, 125);
        drawKnobFrame (g, (float)width, (float)frame / 100.0f, label);
    }
    return image;
}

juce::Image trimKnob (bool centreDetent)
{
    auto image = blankStrip (PictureInventory::trimKnob);
    juce::Graphics g (image);
    // Trim strips also have 101 frames of 40 pixels, frame n meaning value n/100.
    for (int frame = 0; frame < 101; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, frame * 40);
        g.reduceClipRegion (0, 0, 41, 40);
        drawTrimFrame (g, (float)frame / 100.0f, centreDetent);
    }
    return image;
}
} // namespace Painters
