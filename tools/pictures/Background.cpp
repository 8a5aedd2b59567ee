/*
 * Paints the fixed 1300 by 1300 backdrop: a radial-gradient wall, two speaker cabinets side by
 * side, the amplifier head above them, then black bars at the top and bottom. Each part is layered
 * in painter's order, shadows first and highlights last, and cabinet and ampHead reuse the same
 * tolexPanel, corner, screw and makersBadge helpers. The tube window draws its unlit valves from
 * Painters::valves and Painters::valveShelfY, measured from the window's top-left, so valve
 * geometry is shared with Painters. All coordinates are absolute pixels in the 1300-pixel image,
 * and the bars are painted last so they cover whatever lies beneath.
 */
#include "tools/pictures/Art.h"
#include "tools/pictures/Painters.h"

using namespace Art;

namespace
{
// Screw head of radius r: an offset shadow, a dark rim, a lighter face nudged half a pixel up,
// then a slot from (-0.6r, -0.2r) to (+0.6r, +0.2r) so it sits slightly tilted.
void screw (juce::Graphics& g, juce::Point<float> c, float r)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (c.x - r + 1.0f, c.y - r + 1.5f, 2.0f * r, 2.0f * r);
    g.setColour (Colours::chromeDark);
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (Colours::chrome);
    g.fillEllipse (c.x - r + 1.0f, c.y - r + 0.5f, 2.0f * r - 2.0f, 2.0f * r - 2.0f);
    g.setColour (juce::Colour (0xff3a3b3e));
    g.drawLine (c.x - r * 0.6f, c.y - r * 0.2f, c.x + r * 0.6f, c.y + r * 0.2f, 1.6f);
}

// Rubber-and-steel corner guard of a road cabinet.
void corner (juce::Graphics& g, juce::Point<float> p, float sx, float sy, float size = 46.0f)
{
    // sx and sy are +1 or -1 and choose which way the guard runs from the corner p, so one shape
    // serves all four corners; the curved edge uses a control point 0.65·size in along the
    // diagonal and bows away from the corner, and the screw sits 0.3·size in.
    juce::Path guard;
    guard.startNewSubPath (p);
    guard.lineTo (p.x + sx * size, p.y);
    guard.quadraticTo (p.x + sx * size * 0.65f, p.y + sy * size * 0.65f, p.x, p.y + sy * size);
    guard.closeSubPath();
    g.setColour (juce::Colour (0xff2b2c2f));
    g.fillPath (guard);
    g.setColour (juce::Colour (0xff55575c));
    g.strokePath (guard, juce::PathStrokeType (1.5f));
    screw (g, { p.x + sx * size * 0.3f, p.y + sy * size * 0.3f }, 4.0f);
}

// Shadow is the panel moved 8 pixels down and widened 4 on each side, so it shows below and beside
// the panel but not above it.
void tolexPanel (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (r.translated (0.0f, 8.0f).expanded (4.0f, 0.0f), radius);
    g.setColour (Colours::tolex);
    g.fillRoundedRectangle (r, radius);
    // Pebbled vinyl: a sparse, fixed sprinkle of lighter grains.
    juce::Random grains (1234);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    // Grain count follows the area, one per 90 square pixels, e.g. 622 × 680 / 90 gives 4699
    // grains for a cabinet; the fixed seed gives the same pattern on every render.
    for (int i = 0; i < (int)(r.getWidth() * r.getHeight() / 90.0f); ++i)
        g.fillRect (r.getX() + grains.nextFloat() * r.getWidth(), r.getY() + grains.nextFloat() * r.getHeight(), 1.5f,
                    1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (r.reduced (1.0f), radius, 1.5f);
}

// x is the left edge of the valve's cell, centreX being relative to origin, and bottom is the
// chassis shelf, so every part is placed upward from the shelf.
void valveUnlit (juce::Graphics& g, const Painters::Valve& v, juce::Point<float> origin)
{
    const float x = origin.x + v.centreX - v.width * 0.5f;
    const float bottom = origin.y + Painters::valveShelfY;
    const float top = bottom - v.height;
    const float w = v.width;

    // Socket and bakelite base.
    g.setColour (juce::Colour (0xff0a0a0a));
    // Socket runs from 16 above the shelf to 2 below it, and the glass starts 14 above the shelf,
    // so the glass rises from inside the socket.
    g.fillRoundedRectangle (x + w * 0.12f, bottom - 16.0f, w * 0.76f, 18.0f, 3.0f);

    juce::Path glass;
    // Power valves get a bottle outline with a narrowing shoulder and a dome peaking near the top;
    // the others are a plain rounded tube ending 14 pixels above the shelf.
    if (v.power)
    {
        // Bottle shape: shoulder narrows to a domed top.
        glass.startNewSubPath (x + w * 0.08f, bottom - 14.0f);
        glass.lineTo (x + w * 0.08f, top + v.height * 0.45f);
        glass.cubicTo (x + w * 0.08f, top + v.height * 0.28f, x + w * 0.24f, top + v.height * 0.22f, x + w * 0.24f,
                       top + v.height * 0.10f);
        glass.quadraticTo (x + w * 0.5f, top - 6.0f, x + w * 0.76f, top + v.height * 0.10f);
        glass.cubicTo (x + w * 0.76f, top + v.height * 0.22f, x + w * 0.92f, top + v.height * 0.28f, x + w * 0.92f,
                       top + v.height * 0.45f);
        glass.lineTo (x + w * 0.92f, bottom - 14.0f);
        glass.closeSubPath();
    }
    else
        glass.addRoundedRectangle (x + w * 0.16f, top, w * 0.68f, v.height - 14.0f, w * 0.3f);

    g.setColour (juce::Colour (0xff2c3035).withAlpha (0.55f));
    g.fillPath (glass);

    // Anode plates and mica spacers inside.
    const float plateTop = top + v.height * (v.power ? 0.36f : 0.22f);
    // Plates start lower in power valves (36% of the height instead of 22%) because their tops
    // narrow; both end 22 pixels above the shelf, clear of the socket.
    const float plateBottom = bottom - 22.0f;
    g.setColour (juce::Colour (0xff3b3c3e));
    g.fillRect (x + w * 0.3f, plateTop, w * 0.4f, plateBottom - plateTop);
    g.setColour (juce::Colour (0xff252627));
    g.fillRect (x + w * 0.47f, plateTop, w * 0.06f, plateBottom - plateTop);
    g.setColour (juce::Colour (0xff8e8a80).withAlpha (0.6f));
    g.fillRect (x + w * 0.26f, plateTop - 4.0f, w * 0.48f, 3.0f);
    g.fillRect (x + w * 0.26f, plateBottom, w * 0.48f, 3.0f);
    // Silver getter flash at the crown.
    g.setColour (juce::Colour (0xff9ea3a8).withAlpha (0.55f));
    g.fillEllipse (x + w * 0.3f, top + 2.0f, w * 0.4f, v.height * 0.1f);

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.strokePath (glass, juce::PathStrokeType (1.2f));
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    // Thin highlight down the glass left of the plates, starting 10 pixels above them and 80% of
    // their height.
    g.fillRoundedRectangle (x + w * 0.2f, plateTop - 10.0f, w * 0.07f, (plateBottom - plateTop) * 0.8f, 2.0f);
}

// Draws the chassis window from Layout::tubeWindow outward in: a chrome bezel, a dark interior,
// perforations, the shelf, the valves, then a faint reflection.
void tubeWindow (juce::Graphics& g)
{
    // Bezel layers grow 6 and 4 pixels beyond the window, and the bright line sits 3 pixels above
    // the opening, on the bezel.
    const auto win = Layout::tubeWindow.toFloat();
    g.setColour (Colours::chromeDark);
    g.fillRoundedRectangle (win.expanded (6.0f), 10.0f);
    g.setColour (Colours::chrome);
    g.fillRoundedRectangle (win.expanded (4.0f), 8.0f);
    g.setColour (Colours::chromeLight);
    g.drawLine (win.getX(), win.getY() - 3.0f, win.getRight(), win.getY() - 3.0f, 1.0f);

    g.setColour (juce::Colour (0xff0c0b0a));
    g.fillRoundedRectangle (win, 6.0f);
    // Perforated back panel of the chassis.
    g.setColour (juce::Colour (0xff1a1816));
    // Holes lie on a 9-pixel grid; rows whose absolute y mod 18 falls under 9 shift right by 4.5,
    // so the stagger follows image coordinates, not row count.
    for (float y = win.getY() + 8.0f; y < win.getBottom() - 20.0f; y += 9.0f)
        for (float x = win.getX() + 8.0f + (std::fmod (y, 18.0f) < 9.0f ? 4.5f : 0.0f); x < win.getRight() - 6.0f;
             x += 9.0f)
            g.fillEllipse (x, y, 4.0f, 4.0f);

    // Chassis shelf the valves stand on.
    const float shelf = win.getY() + Painters::valveShelfY;
    // Shelf fills from valveShelfY below the window top to the window bottom, with a 2-pixel
    // lighter lip on its upper edge.
    g.setColour (juce::Colour (0xff2e2f31));
    g.fillRect (win.getX(), shelf, win.getWidth(), win.getBottom() - shelf);
    g.setColour (juce::Colour (0xff55575b));
    g.fillRect (win.getX(), shelf, win.getWidth(), 2.0f);

    // Passing the window's top-left as origin makes Valve::centreX and valveShelfY
    // window-relative.
    for (const auto& v : Painters::valves)
        valveUnlit (g, v, win.getPosition());

    // Glass reflection across the window.
    juce::Path sheen;
    sheen.startNewSubPath (win.getX() + 80.0f, win.getY());
    sheen.lineTo (win.getX() + 260.0f, win.getY());
    sheen.lineTo (win.getX() + 120.0f, win.getBottom());
    sheen.lineTo (win.getX() - 60.0f, win.getBottom());
    sheen.closeSubPath();
    // The sheen reaches 60 pixels left of the window, so it is clipped to the window and the state
    // restored so later drawing is not clipped.
    g.saveState();
    g.reduceClipRegion (Layout::tubeWindow);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillPath (sheen);
    g.restoreState();
}

// Nested rounded rectangles: a shadow 2 pixels down, a dark rim, chrome inset 1.5, a black inlay
// inset 3.5, then the name inset 4.
void makersBadge (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (r.translated (0.0f, 2.0f), 5.0f);
    g.setColour (Colours::chromeDark);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (Colours::chrome);
    g.fillRoundedRectangle (r.reduced (1.5f), 4.0f);
    g.setColour (juce::Colour (0xff131313));
    g.fillRoundedRectangle (r.reduced (3.5f), 3.0f);
    // Type height is 60% of the badge height, e.g. 14.4 pixels on the 24-pixel head badge and 13.2
    // on the 22-pixel cabinet badges.
    drawLabel (g, "MORVEL", r.reduced (4.0f).translated (0.0f, 0.5f), spaced (labelFont (r.getHeight() * 0.6f), 0.3f),
               Colours::accent);
}

// Draws the amplifier head: tolex and piping, the tube window, badge, faceplate with brushing and
// screws, corner guards, then every printed legend on top.
void ampHead (juce::Graphics& g)
{
    // The head spans x 24 to 1276, centred in the 1300-pixel image like the badge, whose 128-pixel
    // width at x 586 centres it on 650 and whose top at 69 sits on the head's upper edge.
    const juce::Rectangle<float> head{ 24.0f, 66.0f, 1252.0f, 476.0f };
    tolexPanel (g, head, 14.0f);
    g.setColour (Colours::piping.withAlpha (0.8f));
    g.drawRoundedRectangle (head.reduced (9.0f), 9.0f, 1.6f);
    tubeWindow (g);
    makersBadge (g, { 586.0f, 69.0f, 128.0f, 24.0f });

    // Brushed faceplate with the controls.
    const juce::Rectangle<float> plate{ 44.0f, 358.0f, 1212.0f, 164.0f };
    // Faceplate runs x 44 to 1256 and y 358 to 522, 20 pixels inside the head's sides and bottom.
    g.setColour (Colours::faceplateEdge);
    g.fillRoundedRectangle (plate.expanded (2.0f), 8.0f);
    g.setColour (Colours::faceplate);
    g.fillRoundedRectangle (plate, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.018f));
    // Brushing: a faint horizontal line every 3 pixels, kept 6 pixels in from each end.
    for (float y = plate.getY() + 3.0f; y < plate.getBottom() - 3.0f; y += 3.0f)
        g.drawHorizontalLine ((int)y, plate.getX() + 6.0f, plate.getRight() - 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawLine (plate.getX() + 6.0f, plate.getY() + 1.0f, plate.getRight() - 6.0f, plate.getY() + 1.0f, 1.0f);
    // One screw 12 pixels in from each corner of the faceplate.
    for (auto p : { juce::Point<float>{ 56.0f, 370.0f }, { 1244.0f, 370.0f }, { 56.0f, 510.0f }, { 1244.0f, 510.0f } })
        screw (g, p, 5.0f);
    // Small guards: the faceplate runs close to the head's corners.
    corner (g, head.getTopLeft(), 1.0f, 1.0f, 30.0f);
    corner (g, head.getTopRight(), -1.0f, 1.0f, 30.0f);
    corner (g, head.getBottomLeft(), 1.0f, -1.0f, 18.0f);
    corner (g, head.getBottomRight(), -1.0f, -1.0f, 18.0f);

    // Legends. The window shows this picture at half size by default, so
    // every legend is set by the height of its capitals: 12 pixels here for
    // the names over the switches, 6 on the screen (11.5-pixel type had
    // left them 3 tall, too small to read).
    const auto print = Colours::print;
    // Names over the switches are 12-pixel capitals on one shared baseline, 15 pixels below the
    // faceplate's top edge.
    const auto header = capsFont (spaced (labelFont (12.0f), 0.12f), 12.0f);
    const float headerBaseline = 373.0f; // between the faceplate's top edge and the switches
    // Centres each name over its switch's horizontal centre.
    const auto above = [&] (juce::Rectangle<int> r, const juce::String& text)
    { drawCaps (g, text, (float)r.getCentreX(), headerBaseline, header, print); };
    above (Layout::onSwitch, "POWER");
    above (Layout::typeSwitch, "TYPE");
    above (Layout::channelSwitch, "CHANNEL");

    // Positions of the lever switches, level with their lamps, in the gaps
    // after each switch.
    const auto position = capsFont (labelFont (11.0f), 11.0f);
    const char* types[] = { "A", "B", "C" };
    const char* channels[] = { "1", "2", "3" };
    // Lamp heights inside the lever-switch frame, the same values leverSwitch uses, so each letter
    // lines up with its lamp.
    const float ledY[] = { 18.0f, 56.0f, 94.0f };
    for (int i = 0; i < 3; ++i)
    {
        // Both columns measure from typeSwitch's top, so the channel switch is expected at the
        // same height; the 5.5 offset centres the 11-pixel capitals on the lamp.
        const float baseline = (float)Layout::typeSwitch.getY() + ledY[i] + 5.5f;
        drawCaps (g, types[i], (float)Layout::typeSwitch.getRight() + 15.0f, baseline, position, print);
        drawCaps (g, channels[i], (float)Layout::channelSwitch.getRight() + 11.0f, baseline, position, print);
    }
    const auto small = capsFont (spaced (condensedFont (10.0f), 0.08f), 10.0f);
    // Baseline 5 below the knob centre puts the middle of the 10-pixel capitals level with the
    // knob's centre.
    drawCaps (g, "BIAS", (float)Layout::biasKnob.getRight() + 4.0f, (float)Layout::biasKnob.getCentreY() + 5.0f, small,
              print, juce::Justification::left);
    drawCaps (g, "SAG", (float)Layout::sagKnob.getRight() + 5.0f, (float)Layout::sagKnob.getCentreY() + 5.0f, small,
              print, juce::Justification::left);

    // Engraved rule and the model name under the knob row.
    const auto row = Layout::knobRow.toFloat();
    g.setColour (print.withAlpha (0.35f));
    // The rule at y 509 breaks 150 pixels either side of the row's centre to leave room for the
    // model name.
    g.drawLine (row.getX() + 10.0f, 509.0f, row.getCentreX() - 150.0f, 509.0f, 1.0f);
    g.drawLine (row.getCentreX() + 150.0f, 509.0f, row.getRight() - 10.0f, 509.0f, 1.0f);
    // 9-pixel capitals on baseline 513.5 span 504.5 to 513.5, so their middle lies on the rule's
    // line at 509.
    drawCaps (g, "BRASMORIA ZORBEX", row.getCentreX(), 513.5f, capsFont (spaced (labelFont (9.0f), 0.35f), 9.0f),
              Colours::accent.withAlpha (0.9f));
}

// Draws one speaker cabinet in cab; leftOfPair only decides which way the speaker behind the cloth
// is shifted.
void cabinet (juce::Graphics& g, juce::Rectangle<float> cab, bool leftOfPair)
{
    tolexPanel (g, cab, 12.0f);
    // These guards use the default size of 46.
    corner (g, cab.getTopLeft(), 1.0f, 1.0f);
    corner (g, cab.getTopRight(), -1.0f, 1.0f);
    corner (g, cab.getBottomLeft(), 1.0f, -1.0f);
    corner (g, cab.getBottomRight(), -1.0f, -1.0f);

    // Grille cloth sits 30 pixels inside the cabinet, edged by a 4-pixel band of piping.
    const auto cloth = cab.reduced (30.0f);
    g.setColour (Colours::piping);
    g.fillRoundedRectangle (cloth.expanded (4.0f), 8.0f);
    g.setColour (Colours::grille);
    g.fillRoundedRectangle (cloth, 6.0f);

    // Weave, speaker and shade are all clipped to the cloth; the state is restored before the
    // badge so the badge is not clipped.
    g.saveState();
    g.reduceClipRegion (cloth.toNearestInt());
    // Basket weave of the grille cloth: two sets of fine diagonal threads.
    g.setColour (juce::Colour (0xff3a342b).withAlpha (0.55f));
    // Starting d at minus the cloth height lets the 45-degree threads that enter through the left
    // edge still reach the bottom-left corner; every 7 pixels one thread and its mirror image are
    // drawn.
    for (float d = -cloth.getHeight(); d < cloth.getWidth(); d += 7.0f)
    {
        g.drawLine (cloth.getX() + d, cloth.getY(), cloth.getX() + d + cloth.getHeight(), cloth.getBottom(), 1.2f);
        g.drawLine (cloth.getX() + d + cloth.getHeight(), cloth.getY(), cloth.getX() + d, cloth.getBottom(), 1.2f);
    }
    // The speaker behind the cloth shows faintly: rim, cone and dust cap.
    const juce::Point<float> centre{ cloth.getCentreX() + (leftOfPair ? 10.0f : -10.0f), 1000.0f };
    // Speaker centre is fixed at y 1000 and moved 10 pixels toward the gap between the cabinets;
    // the 470-pixel rim fits inside the 562-pixel-wide cloth.
    g.setColour (juce::Colours::black.withAlpha (0.32f));
    g.drawEllipse (juce::Rectangle<float> (470.0f, 470.0f).withCentre (centre), 16.0f);
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillEllipse (juce::Rectangle<float> (420.0f, 420.0f).withCentre (centre));
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.drawEllipse (juce::Rectangle<float> (250.0f, 250.0f).withCentre (centre), 5.0f);
    g.fillEllipse (juce::Rectangle<float> (96.0f, 96.0f).withCentre (centre));
    // Shade under the amplifier head.
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.55f), 0.0f, cloth.getY(),
                                juce::Colours::black.withAlpha (0.0f), 0.0f, cloth.getY() + 90.0f, false);
    // Gradient runs from 55% black at the cloth top to clear 90 pixels down, so beyond that the
    // full-cloth fill adds nothing.
    g.setGradientFill (shade);
    g.fillRect (cloth);
    g.restoreState();

    // Badge ends 20 pixels inside the cloth's right edge and 16 above its bottom.
    makersBadge (g, { cloth.getRight() - 132.0f, cloth.getBottom() - 38.0f, 112.0f, 22.0f });
}
} // namespace

namespace Painters
{
// Builds the background image in back-to-front order: wall, both cabinets, head, then the black
// bars.
juce::Image background()
{
    // Opaque RGB image, cleared before drawing.
    juce::Image image (juce::Image::RGB, 1300, 1300, true);
    juce::Graphics g (image);

    // Dim studio wall behind the rig.
    juce::ColourGradient wall (juce::Colour (0xff201c18), 650.0f, 300.0f, juce::Colour (0xff070606), 650.0f, 1300.0f,
                               true);
    // Radial gradient centred at (650, 300), darkening out to a radius of 1000 pixels where the
    // second colour is set at y 1300.
    g.setGradientFill (wall);
    g.fillAll();

    // Cabinets are 622 wide, 14 pixels from the image edges and 28 apart, symmetric about x 650.
    cabinet (g, { 14.0f, 556.0f, 622.0f, 680.0f }, true);
    cabinet (g, { 664.0f, 556.0f, 622.0f, 680.0f }, false);
    ampHead (g);

    // The top and bottom bars lie under the editor's black panels.
    g.setColour (juce::Colours::black);
    // Bars use Layout::topBarHeight and Layout::bottomBarTop, painted over everything else.
    g.fillRect (0, 0, 1300, Layout::topBarHeight);
    g.fillRect (0, Layout::bottomBarTop, 1300, 1300 - Layout::bottomBarTop);
    return image;
}
} // namespace Painters
