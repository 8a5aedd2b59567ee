/*
 * Animates the maker's mark into a vertical filmstrip: logoFrame draws the picture at a time t
 * from 0 to 1, and logoStrip maps frames 1 through the last onto that range. The animation has
 * overlapping phases, each eased through phase: the ring from 0 to 0.55, the traced peaks from
 * 0.25 to 0.8, the name from 0.55 to 1, and a glint from 0.85 to 1.
 */
#include "tools/pictures/Art.h"
#include "tools/pictures/Painters.h"

using namespace Art;

namespace
{
float easeOut (float t)
{
    // Cubic ease-out on a clamped t: fast at first, slowing to rest, e.g. 0.5 gives 1 - 0.125 =
    // 0.875.
    t = juce::jlimit (0.0f, 1.0f, t);
    return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
}

// Progress of one part of the animation: 0 before `start`, 1 after `end`.
float phase (float t, float start, float end)
{
    // The clamp in easeOut produces the 0 before and 1 after; end must differ from start.
    return easeOut ((t - start) / (end - start));
}

// The first `fraction` of a polyline, by length.
juce::Path partialPolyline (const std::vector<juce::Point<float>>& pts, float fraction)
{
    // pts must hold at least one point, since front() is read.
    float total = 0.0f;
    for (size_t i = 1; i < pts.size(); ++i)
        total += pts[i - 1].getDistanceFrom (pts[i]);
    float left = total * fraction;
    juce::Path p;
    p.startNewSubPath (pts.front());
    // Whole segments are added while length remains; the one the remainder ends in is cut by
    // linear interpolation, and the loop stops once nothing is left.
    for (size_t i = 1; i < pts.size() && left > 0.0f; ++i)
    {
        const float seg = pts[i - 1].getDistanceFrom (pts[i]);
        if (seg <= left)
            p.lineTo (pts[i]);
        else
            p.lineTo (pts[i - 1] + (pts[i] - pts[i - 1]) * (left / seg));
        left -= seg;
    }
    return p;
}

// The maker's mark: an orange ring drawn round, an "M" traced inside it as a
// pair of waveform peaks, then the name settling in underneath.
void logoFrame (juce::Graphics& g, float t)
{
    const juce::Point<float> c{ 120.0f, 98.0f };
    const float r = 78.0f;

    // e.g. at t 0.4 the ring is easeOut(0.727) ≈ 0.98 done while the trace is easeOut(0.273) ≈
    // 0.62 done.
    const float ring = phase (t, 0.0f, 0.55f);
    if (ring > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, 0.0f, ring * juce::MathConstants<float>::twoPi, true);
        g.setColour (Colours::accent);
        g.strokePath (arc, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (Colours::accent.withAlpha (0.25f));
        // The same arc is stroked twice: solid at 7 pixels, then a translucent 15-pixel stroke
        // over it as a glow.
        g.strokePath (arc, juce::PathStrokeType (15.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float trace = phase (t, 0.25f, 0.8f);
    if (trace > 0.0f)
    {
        // Points go up the left stem, down to the centre dip, up to the right peak and down the
        // right stem.
        const std::vector<juce::Point<float>> peaks{ { 66.0f, 130.0f }, { 66.0f, 70.0f },   { 100.0f, 118.0f },
                                                     { 120.0f, 92.0f }, { 140.0f, 118.0f }, { 174.0f, 70.0f },
                                                     { 174.0f, 130.0f } };
        const auto path = partialPolyline (peaks, trace);
        // Mitered joins keep the peaks pointed.
        const juce::PathStrokeType stroke (11.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
        g.setColour (Colours::cream);
        g.strokePath (path, stroke);
    }

    const float name = phase (t, 0.55f, 1.0f);
    if (name > 0.0f)
    {
        // Letter spacing tightens from 0.6 to 0.3 while the name rises 10 pixels into place and
        // fades in.
        const float kerning = 0.6f - 0.3f * name;
        drawLabel (g, "MORVEL", { 0.0f, 190.0f + 10.0f * (1.0f - name), 240.0f, 34.0f },
                   spaced (labelFont (26.0f), kerning), Colours::cream.withAlpha (name));
    }

    // A glint runs round the ring on the last frames.
    const float glint = phase (t, 0.85f, 1.0f);
    // At t 1 the glint phase is exactly 1, so the final frame shows the mark without it.
    if (glint > 0.0f && glint < 1.0f)
    {
        const auto p = polar (c, r, glint * juce::MathConstants<float>::twoPi);
        juce::ColourGradient shine (juce::Colours::white.withAlpha (0.9f), p, juce::Colours::white.withAlpha (0.0f),
                                    p.translated (14.0f, 0.0f), true);
        g.setGradientFill (shine);
        g.fillEllipse (p.x - 14.0f, p.y - 14.0f, 28.0f, 28.0f);
    }
}
} // namespace

namespace Painters
{
juce::Image logoStrip()
{
    const auto& e = PictureInventory::logoStrip;
    // Integer division: frames share the strip height evenly.
    const int frameHeight = e.height / e.frames;
    juce::Image image (juce::Image::ARGB, e.width, e.height, true);
    juce::Graphics g (image);
    // Frame 0 is never shown by the player; it stays empty.
    for (int frame = 1; frame < e.frames; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, frame * frameHeight);
        g.reduceClipRegion (0, 0, e.width, frameHeight);
        // Frame 1 gets t 0 and the last frame t 1; at t 0 every phase is 0, so frame 1 is blank
        // too.
        logoFrame (g, (float)(frame - 1) / (float)(e.frames - 2));
    }
    return image;
}
} // namespace Painters
