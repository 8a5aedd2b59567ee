/*
 * Draws the microphone pad strips. Each frame shows one microphone at a fixed place, with a shadow
 * whose offset and softness follow the frame's distance, and a cable. artFor builds a MicArt for
 * the kind, placement fits its outline into the pose's handle box, and micPadB runs drawFrame once
 * per frame band of one image. Side A comes from passing that finished side-B image, with a
 * separate output buffer, to mirror. prepare lets both functions reuse a caller's buffer when its
 * format and size already match.
 */
#include "tools/pictures/Art.h"
#include "tools/pictures/Painters.h"

using namespace Art;
using PictureInventory::MicKind;

namespace
{
// A microphone drawn upright in its own units: capsule at the top (y = 0),
// cable end at the bottom (y = length), centred on x = width / 2.
struct MicArt
{
    // Extent across, in the microphone's own units. Together with length it fixes the centre that
    // placement rotates about.
    float width;
    float length;
    // Silhouette of the whole microphone, used for the drop shadow and for fitting into the handle
    // box. It should cover everything details paints, or parts would stick out past the fitted box
    // and the shadow.
    juce::Path outline;
    // Paints the microphone in its own units. drawFrame calls it with the placement transform
    // already applied.
    std::function<void (juce::Graphics&)> details;
};

// Rounded upright cylinder with a lit left side and a dark right side.
void cylinder (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, float corner = 3.0f)
{
    // The highlight band spans 18–32 % of the width and the shade band 72–92 %, both inset 1 unit
    // at top and bottom. For a 44-wide body the highlight starts 7.92 in and is 6.16 wide.
    g.setColour (c);
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillRect (r.getX() + r.getWidth() * 0.18f, r.getY() + 1.0f, r.getWidth() * 0.14f, r.getHeight() - 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRect (r.getX() + r.getWidth() * 0.72f, r.getY() + 1.0f, r.getWidth() * 0.2f, r.getHeight() - 2.0f);
}

// Tapered body: a trapezoid from `topWidth` at y0 to `bottomWidth` at y1.
juce::Path taper (float cx, float y0, float y1, float topWidth, float bottomWidth)
{
    juce::Path p;
    p.startNewSubPath (cx - topWidth * 0.5f, y0);
    p.lineTo (cx + topWidth * 0.5f, y0);
    p.lineTo (cx + bottomWidth * 0.5f, y1);
    p.lineTo (cx - bottomWidth * 0.5f, y1);
    p.closeSubPath();
    return p;
}

void fillTaper (juce::Graphics& g, const juce::Path& body, juce::Colour c)
{
    g.setColour (c);
    g.fillPath (body);
    // The bands are measured on the path's bounding box, which is wider than the trapezoid's
    // narrow end. The clip to body keeps them inside the slanted sides, and ScopedSaveState drops
    // that clip on return.
    const auto b = body.getBounds();
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (body);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.fillRect (b.getX() + b.getWidth() * 0.2f, b.getY(), b.getWidth() * 0.13f, b.getHeight());
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRect (b.getX() + b.getWidth() * 0.72f, b.getY(), b.getWidth() * 0.28f, b.getHeight());
}

// Woven wire mesh clipped to `area`.
void mesh (juce::Graphics& g, const juce::Path& area, juce::Colour base, juce::Colour wire, float pitch)
{
    g.setColour (base);
    g.fillPath (area);
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    const auto b = area.getBounds();
    g.setColour (wire);
    // Two families of 45° lines, each shifting one box height sideways as it descends. Offsets run
    // from −height to width + height so lines reaching the box's corners are still drawn. pitch
    // sets their spacing and must be positive for the loop to end.
    for (float d = -b.getHeight(); d < b.getWidth() + b.getHeight(); d += pitch)
    {
        g.drawLine (b.getX() + d, b.getY(), b.getX() + d - b.getHeight(), b.getBottom(), 0.8f);
        g.drawLine (b.getX() + d - b.getHeight(), b.getY(), b.getX() + d, b.getBottom(), 0.8f);
    }
    // The shading goes on after the wires so they are lit and shaded like the body under them.
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.fillRect (b.getX() + b.getWidth() * 0.2f, b.getY(), b.getWidth() * 0.15f, b.getHeight());
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillRect (b.getX() + b.getWidth() * 0.72f, b.getY(), b.getWidth() * 0.28f, b.getHeight());
}

void connector (juce::Graphics& g, float cx, float y, float w, float h)
{
    // A chrome plug whose top is at y, centred on cx, with a dark seam 40 % of the way down.
    cylinder (g, { cx - w * 0.5f, y, w, h }, Colours::chrome, 2.0f);
    g.setColour (Colours::chromeDark);
    g.fillRect (cx - w * 0.5f, y + h * 0.4f, w, 1.5f);
}

// Shared body and grille colours used by several of the builders below.
const juce::Colour charcoal{ 0xff2e3034 };
const juce::Colour graphite{ 0xff45484d };
const juce::Colour silver{ 0xffaeb2b8 };
const juce::Colour nickel{ 0xffc3c5c7 };
const juce::Colour meshDark{ 0xff1c1d20 };

MicArt ballDynamic()
{
    // Outline and details use the same shapes. The body taper starts at y 54, under the 58-tall
    // head, so no gap shows. Body and connector are painted first, so the head covers the top of
    // the taper.
    MicArt m{ 46.0f, 170.0f, {}, {} };
    m.outline.addRoundedRectangle (0.0f, 0.0f, 46.0f, 58.0f, 22.0f);
    m.outline.addPath (taper (23.0f, 54.0f, 160.0f, 40.0f, 28.0f));
    m.outline.addRectangle (9.0f, 158.0f, 28.0f, 12.0f);
    m.details = [] (juce::Graphics& g)
    {
        fillTaper (g, taper (23.0f, 54.0f, 160.0f, 40.0f, 28.0f), charcoal);
        connector (g, 23.0f, 158.0f, 26.0f, 12.0f);
        juce::Path head;
        head.addRoundedRectangle (0.0f, 0.0f, 46.0f, 58.0f, 22.0f);
        mesh (g, head, silver, juce::Colour (0xff5e6268), 4.0f);
        cylinder (g, { 1.0f, 52.0f, 44.0f, 8.0f }, graphite, 2.0f);
    };
    return m;
}

MicArt slimDynamic()
{
    MicArt m{ 34.0f, 200.0f, {}, {} };
    // A single rounded tube, so the outline is one rectangle covering the whole length.
    m.outline.addRoundedRectangle (0.0f, 0.0f, 34.0f, 200.0f, 6.0f);
    m.details = [] (juce::Graphics& g)
    {
        cylinder (g, { 0.0f, 0.0f, 34.0f, 200.0f }, juce::Colour (0xff8b9096), 6.0f);
        juce::Path grille;
        grille.addRoundedRectangle (0.0f, 0.0f, 34.0f, 44.0f, 6.0f);
        mesh (g, grille, juce::Colour (0xff6c7177), juce::Colour (0xff34373b), 3.0f);
        g.setColour (juce::Colour (0xff25272a));
        // Dark rings below the grille at y 44 and y 150.
        g.fillRect (0.0f, 44.0f, 34.0f, 4.0f);
        g.fillRect (0.0f, 150.0f, 34.0f, 2.0f);
        connector (g, 17.0f, 188.0f, 30.0f, 12.0f);
    };
    return m;
}

MicArt slottedDynamic()
{
    MicArt m{ 70.0f, 210.0f, {}, {} };
    m.outline.addRoundedRectangle (0.0f, 0.0f, 70.0f, 118.0f, 24.0f);
    m.outline.addPath (taper (35.0f, 110.0f, 200.0f, 56.0f, 36.0f));
    m.outline.addRectangle (21.0f, 198.0f, 28.0f, 12.0f);
    m.details = [] (juce::Graphics& g)
    {
        fillTaper (g, taper (35.0f, 110.0f, 200.0f, 56.0f, 36.0f), charcoal);
        connector (g, 35.0f, 198.0f, 28.0f, 12.0f);
        // Moulded head with rows of horizontal slots.
        g.setColour (juce::Colour (0xff3a3c40));
        g.fillRoundedRectangle (0.0f, 0.0f, 70.0f, 118.0f, 24.0f);
        g.setColour (juce::Colour (0xff0c0c0d));
        // Slots at y 14, 22, …, 94, giving eleven rows.
        for (float y = 14.0f; y < 96.0f; y += 8.0f)
            g.fillRoundedRectangle (10.0f, y, 50.0f, 4.0f, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRoundedRectangle (8.0f, 4.0f, 10.0f, 104.0f, 5.0f);
        cylinder (g, { 4.0f, 104.0f, 62.0f, 10.0f }, silver, 3.0f);
    };
    return m;
}

MicArt longDynamic()
{
    MicArt m{ 52.0f, 250.0f, {}, {} };
    m.outline.addRoundedRectangle (0.0f, 0.0f, 52.0f, 100.0f, 14.0f);
    m.outline.addPath (taper (26.0f, 96.0f, 238.0f, 48.0f, 34.0f));
    m.outline.addRectangle (12.0f, 236.0f, 28.0f, 14.0f);
    m.details = [] (juce::Graphics& g)
    {
        fillTaper (g, taper (26.0f, 96.0f, 238.0f, 48.0f, 34.0f), graphite);
        connector (g, 26.0f, 236.0f, 28.0f, 14.0f);
        // Dark backing, then seven bars at x 6 to 42 in steps of 6, each 3 wide.
        g.setColour (meshDark);
        g.fillRoundedRectangle (0.0f, 0.0f, 52.0f, 100.0f, 14.0f);
        // Long basket of vertical bars.
        for (float x = 6.0f; x < 48.0f; x += 6.0f)
            cylinder (g, { x, 6.0f, 3.0f, 88.0f }, silver, 1.5f);
        // The ring at the basket's foot is drawn after the bars so it covers their lower ends.
        cylinder (g, { 0.0f, 92.0f, 52.0f, 8.0f }, silver, 2.0f);
        g.setColour (Colours::accent);
        g.fillRoundedRectangle (20.0f, 150.0f, 12.0f, 4.0f, 1.5f);
    };
    return m;
}

MicArt flatDynamic()
{
    MicArt m{ 64.0f, 190.0f, {}, {} };
    m.outline.addRoundedRectangle (0.0f, 0.0f, 64.0f, 96.0f, 10.0f);
    m.outline.addPath (taper (32.0f, 92.0f, 178.0f, 40.0f, 26.0f));
    m.outline.addRectangle (19.0f, 176.0f, 26.0f, 14.0f);
    m.details = [] (juce::Graphics& g)
    {
        fillTaper (g, taper (32.0f, 92.0f, 178.0f, 40.0f, 26.0f), charcoal);
        connector (g, 32.0f, 176.0f, 26.0f, 14.0f);
        // Flat die-cast head with its front grille facing the speaker.
        cylinder (g, { 0.0f, 0.0f, 64.0f, 96.0f }, nickel, 10.0f);
        juce::Path grille;
        grille.addRoundedRectangle (7.0f, 7.0f, 50.0f, 74.0f, 6.0f);
        mesh (g, grille, juce::Colour (0xff4a4d52), juce::Colour (0xff1e2023), 3.5f);
        g.setColour (Colours::chromeDark);
        g.fillRect (4.0f, 86.0f, 56.0f, 3.0f);
    };
    return m;
}

MicArt roundCondenser()
{
    MicArt m{ 64.0f, 230.0f, {}, {} };
    m.outline.addRoundedRectangle (0.0f, 0.0f, 64.0f, 84.0f, 30.0f);
    m.outline.addRoundedRectangle (4.0f, 76.0f, 56.0f, 140.0f, 5.0f);
    m.outline.addRectangle (18.0f, 214.0f, 28.0f, 16.0f);
    m.details = [] (juce::Graphics& g)
    {
        // The body is painted before the head. The head mesh then overlaps the body's top between
        // y 76 and 84.
        cylinder (g, { 4.0f, 76.0f, 56.0f, 140.0f }, nickel, 5.0f);
        connector (g, 32.0f, 214.0f, 28.0f, 16.0f);
        juce::Path head;
        head.addRoundedRectangle (0.0f, 0.0f, 64.0f, 84.0f, 30.0f);
        mesh (g, head, juce::Colour (0xffb9bcbf), juce::Colour (0xff6a6d71), 3.5f);
        g.setColour (Colours::chromeDark);
        g.drawRoundedRectangle (0.5f, 0.5f, 63.0f, 83.0f, 30.0f, 1.5f);
        g.fillRect (4.0f, 78.0f, 56.0f, 3.0f);
        // Maker's badge on the body.
        g.setColour (juce::Colour (0xff1d1d1f));
        g.fillEllipse (24.0f, 98.0f, 16.0f, 16.0f);
        g.setColour (Colours::accent);
        g.fillEllipse (29.0f, 103.0f, 6.0f, 6.0f);
    };
    return m;
}

MicArt squareCondenser()
{
    MicArt m{ 66.0f, 230.0f, {}, {} };
    m.outline.addRoundedRectangle (0.0f, 0.0f, 66.0f, 92.0f, 12.0f);
    m.outline.addRoundedRectangle (6.0f, 86.0f, 54.0f, 128.0f, 4.0f);
    m.outline.addRectangle (19.0f, 212.0f, 28.0f, 18.0f);
    m.details = [] (juce::Graphics& g)
    {
        cylinder (g, { 6.0f, 86.0f, 54.0f, 128.0f }, juce::Colour (0xff3d3c39), 4.0f);
        connector (g, 33.0f, 212.0f, 28.0f, 18.0f);
        juce::Path head;
        head.addRoundedRectangle (0.0f, 0.0f, 66.0f, 92.0f, 12.0f);
        // Dark base with light wires, plus an outline and a horizontal band across the head's
        // middle at y 46.
        mesh (g, head, juce::Colour (0xff24231f), juce::Colour (0xffb39a62), 4.0f);
        g.setColour (juce::Colour (0xffcdb27a));
        g.drawRoundedRectangle (1.0f, 1.0f, 64.0f, 90.0f, 12.0f, 2.0f);
        g.drawLine (1.0f, 46.0f, 65.0f, 46.0f, 1.5f);
        // Pattern and pad switches.
        g.setColour (juce::Colour (0xff8f8a80));
        g.fillRoundedRectangle (14.0f, 110.0f, 10.0f, 16.0f, 2.0f);
        g.fillRoundedRectangle (42.0f, 110.0f, 10.0f, 16.0f, 2.0f);
    };
    return m;
}

MicArt slimRibbon()
{
    MicArt m{ 40.0f, 240.0f, {}, {} };
    m.outline.addRoundedRectangle (0.0f, 0.0f, 40.0f, 226.0f, 16.0f);
    m.outline.addRectangle (8.0f, 224.0f, 24.0f, 16.0f);
    m.details = [] (juce::Graphics& g)
    {
        cylinder (g, { 0.0f, 0.0f, 40.0f, 226.0f }, juce::Colour (0xff27282b), 16.0f);
        juce::Path window;
        window.addRoundedRectangle (7.0f, 10.0f, 26.0f, 128.0f, 11.0f);
        mesh (g, window, juce::Colour (0xff46484d), juce::Colour (0xff17181a), 3.0f);
        // The ribbon itself, a thin corrugated strip behind the mesh.
        g.setColour (juce::Colour (0xffb8a27a).withAlpha (0.55f));
        g.fillRect (18.5f, 18.0f, 3.0f, 112.0f);
        connector (g, 20.0f, 224.0f, 24.0f, 16.0f);
    };
    return m;
}

MicArt ovalRibbon()
{
    MicArt m{ 56.0f, 250.0f, {}, {} };
    m.outline.addEllipse (0.0f, 0.0f, 56.0f, 104.0f);
    m.outline.addRoundedRectangle (12.0f, 96.0f, 32.0f, 140.0f, 6.0f);
    m.outline.addRectangle (16.0f, 234.0f, 24.0f, 16.0f);
    m.details = [] (juce::Graphics& g)
    {
        cylinder (g, { 12.0f, 96.0f, 32.0f, 140.0f }, juce::Colour (0xff1f2023), 6.0f);
        connector (g, 28.0f, 234.0f, 24.0f, 16.0f);
        juce::Path head;
        head.addEllipse (0.0f, 0.0f, 56.0f, 104.0f);
        mesh (g, head, juce::Colour (0xff3a3c40), juce::Colour (0xff111214), 3.0f);
        g.setColour (Colours::chrome);
        g.drawEllipse (1.0f, 1.0f, 54.0f, 102.0f, 2.5f);
        cylinder (g, { 10.0f, 98.0f, 36.0f, 8.0f }, Colours::chrome, 2.0f);
        g.setColour (Colours::piping);
        g.fillRect (24.0f, 150.0f, 8.0f, 30.0f);
    };
    return m;
}

MicArt artFor (MicKind kind)
{
    switch (kind)
    {
    case MicKind::dynamicBall:
        return ballDynamic();
    case MicKind::dynamicSlim:
        return slimDynamic();
    case MicKind::dynamicSlotted:
        return slottedDynamic();
    case MicKind::dynamicLong:
        return longDynamic();
    case MicKind::dynamicFlat:
        return flatDynamic();
    case MicKind::condenserRound:
        return roundCondenser();
    case MicKind::condenserSquare:
        return squareCondenser();
    case MicKind::ribbonSlim:
        return slimRibbon();
    case MicKind::ribbonOval:
        return ovalRibbon();
    }
    // Reached only for a value outside the listed kinds, which falls back to the ball dynamic.
    return ballDynamic();
}

// Where the upright microphone goes in a side-B frame: rotated (capsule
// turned towards the neighbouring cabinet, which is to the left of side B),
// scaled to fit the handle box and placed in it.
// Bounds of the drawn outline; a path's own bounds include the control points
// of its rounded corners, which lie outside the curve once it is rotated.
juce::Rectangle<float> tightBounds (const juce::Path& path, const juce::AffineTransform& t)
{
    // Flattening turns curves into line segments in transformed coordinates, so the minimum and
    // maximum over segment ends bound the visible outline. An empty path leaves the sentinels in
    // place and gives a negative size.
    juce::PathFlatteningIterator it (path, t);
    float x0 = 1.0e9f, y0 = 1.0e9f, x1 = -1.0e9f, y1 = -1.0e9f;
    while (it.next())
        for (auto [x, y] : { std::pair{ it.x1, it.y1 }, std::pair{ it.x2, it.y2 } })
        {
            x0 = juce::jmin (x0, x);
            y0 = juce::jmin (y0, y);
            x1 = juce::jmax (x1, x);
            y1 = juce::jmax (y1, y);
        }
    return { x0, y0, x1 - x0, y1 - y0 };
}

juce::AffineTransform placement (const MicArt& art, float tilt, juce::Rectangle<float> box)
{
    // Rotates about the microphone's centre. In y-down coordinates a negative tilt swings the
    // capsule end to the left.
    const auto rotate = juce::AffineTransform::translation (-art.width * 0.5f, -art.length * 0.5f).rotated (tilt);
    const auto bounds = tightBounds (art.outline, rotate);
    // Uniform scale, fitted to the tighter side. A straight ball dynamic (46 × 170) in a 100 × 200
    // box gets min(2.17, 1.18) ≈ 1.18, so it fills the height at 200 and is about 54 wide.
    const float scale = juce::jmin (box.getWidth() / bounds.getWidth(), box.getHeight() / bounds.getHeight());
    const auto scaled = rotate.scaled (scale);
    // Measured again after scaling, because scaling about the origin also moves the outline.
    const auto b = tightBounds (art.outline, scaled);
    // Centred across the box, capsule end flush with the box's top.
    return scaled.translated (box.getCentreX() - b.getCentreX(), box.getY() - b.getY());
}

void drawFrame (juce::Graphics& g, const MicArt& art, juce::AffineTransform place, float distance)
{
    // Moving the microphone back from the grille lifts its shadow away and
    // softens it: the frame follows the distance.
    const float lift = 5.0f + 22.0f * distance;
    // Worked example at distance 0.5: lift is 16 and alpha 0.375, drawn as 0.125 per pass. The
    // spreads are 0, 3.5 and 7, giving offsets (9.6, 16), (13.1, 19.5) and (16.6, 23). Spreads run
    // 0, 1, 2 at distance 0 and 0, 6, 12 at distance 1. Only the shadow moves; the microphone
    // itself stays at place.
    const float shadowAlpha = 0.5f - 0.25f * distance;
    const int passes = 3;
    for (int i = 0; i < passes; ++i)
    {
        const float spread = (float)i * (1.0f + 5.0f * distance);
        g.setColour (juce::Colours::black.withAlpha (shadowAlpha / (float)passes));
        g.fillPath (art.outline, place.translated (lift * 0.6f + spread, lift + spread));
    }

    // Cable from the connector out through the bottom of the frame.
    const auto tail = juce::Point<float> (art.width * 0.5f, art.length).transformedBy (place);
    // The microphone's axis after placement, from the capsule-end centre to the cable-end centre.
    // jmax stops a zero-length axis from dividing by zero.
    const auto dir = (tail - juce::Point<float> (art.width * 0.5f, 0.0f).transformedBy (place));
    const auto unit = dir / juce::jmax (1.0f, dir.getDistanceFromOrigin());
    juce::Path cable;
    cable.startNewSubPath (tail);
    // The first control point lies 70 along the axis, so the cable leaves in line with the
    // microphone. The other two points sit at fixed frame heights 430 and 500, bending it down and
    // to the right.
    cable.cubicTo (tail + unit * 70.0f, { tail.x + 60.0f, 430.0f }, { tail.x + 40.0f, 500.0f });
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The cable's shadow uses the same lift offset as the body shadow.
    g.strokePath (cable, juce::PathStrokeType (9.0f), juce::AffineTransform::translation (lift * 0.6f, lift));
    g.setColour (juce::Colour (0xff0e0e0f));
    g.strokePath (cable, juce::PathStrokeType (8.0f));
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    // A thin highlight shifted left, matching the lit left side of the bodies.
    g.strokePath (cable, juce::PathStrokeType (2.0f), juce::AffineTransform::translation (-1.5f, 0.0f));

    // Details are painted last so the connector covers the cable's start. The saved state keeps
    // addTransform from leaking to the caller.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (place);
    art.details (g);
}
} // namespace

namespace Painters
{
namespace
{
void prepare (juce::Image& image, int width, int height, bool clear)
{
    // A matching buffer is reused as it is. A new image's last constructor argument decides
    // whether its pixels start cleared.
    if (image.getFormat() != juce::Image::ARGB || image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::ARGB, width, height, clear);
    else if (clear)
        image.clear (image.getBounds());
}
} // namespace

void micPadB (const PictureInventory::MicPad& mic, bool angled, juce::Image& image)
{
    const auto& e = PictureInventory::micPad;
    const auto& pose = angled ? mic.angled : mic.straight;
    const int frameHeight = e.height / e.frames;
    const auto art = artFor (mic.kind);

    // Dynamics angled across the grille lie almost flat (their handle box is
    // wide); the others tilt in a box of the same shape.
    const bool wide = pose.handleWidth > pose.handleHeight;
    // Tilts are in radians: −1.2 (about 69°) for wide boxes and −0.3 (about 17°) otherwise. A
    // straight pose stays upright.
    const float tilt = !angled ? 0.0f : (wide ? -1.2f : -0.3f);
    // Side B: the handle box is at the frame's left edge, `offset` below its top.
    const juce::Rectangle<float> box{ 0.0f, (float)-pose.offset, (float)pose.handleWidth, (float)pose.handleHeight };
    // Computed once, so every frame shares the same microphone position.
    const auto place = placement (art, tilt, box);

    prepare (image, e.width, e.height, true);
    juce::Graphics g (image);
    for (int frame = 0; frame < e.frames; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The origin shift and clip confine each frame's shadow and cable to its own band, so they
        // cannot spill into the next frame.
        g.setOrigin (0, frame * frameHeight);
        g.reduceClipRegion (0, 0, e.width, frameHeight);
        // Distance is 0 for the first frame and 1 for the last.
        drawFrame (g, art, place, (float)frame / (float)(e.frames - 1));
    }
}

void mirror (const juce::Image& image, juce::Image& out)
{
    jassert (image.getFormat() == juce::Image::ARGB);
    // No clear is needed, because every row is fully overwritten below.
    prepare (out, image.getWidth(), image.getHeight(), false);
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const int w = image.getWidth();
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* s = reinterpret_cast<const juce::PixelARGB*> (src.getLinePointer (y));
        auto* d = reinterpret_cast<juce::PixelARGB*> (dst.getLinePointer (y));
        // Reverses each row to flip the image horizontally. image and out must be different
        // images, since the source and destination ranges of reverse_copy must not overlap.
        std::reverse_copy (s, s + w, d);
    }
}
} // namespace Painters
