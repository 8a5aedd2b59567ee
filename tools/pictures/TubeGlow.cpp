#include "tools/pictures/Art.h"
#include "tools/pictures/Painters.h"

namespace
{
void radial (juce::Graphics& g, juce::Point<float> c, float radius, juce::Colour inner, float squash = 1.0f)
{
    juce::ColourGradient grad (inner, c, inner.withAlpha (0.0f), c.translated (radius, 0.0f), true);
    grad.addColour (0.45, inner.withMultipliedAlpha (0.45f));
    juce::Graphics::ScopedSaveState state (g);
    // An upright ellipse: squash the circle about its centre.
    g.addTransform (juce::AffineTransform::scale (1.0f, squash, c.x, c.y));
    g.setGradientFill (grad);
    g.fillEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
}

void glowFrame (juce::Graphics& g, float level)
{
    const juce::Colour heater (0xffff8a2a);
    const juce::Colour core (0xffffd28a);
    // Wash of warm light on the back panel along the valve row.
    radial (g, { 620.0f, 170.0f }, 640.0f, heater.withAlpha (0.16f * level), 0.28f);

    for (const auto& v : Painters::valves)
    {
        const float bottom = Painters::valveShelfY;
        const float top = bottom - v.height;
        const float plateTop = top + v.height * (v.power ? 0.36f : 0.22f);
        const float plateBottom = bottom - 22.0f;
        const float midY = 0.5f * (plateTop + plateBottom);
        const float strength = v.power ? 1.0f : 0.75f;

        // Halo through the glass, then the hot cathode seen between the plates.
        radial (g, { v.centreX, midY }, v.width * 1.25f, heater.withAlpha (0.5f * level * strength), 1.5f);
        radial (g, { v.centreX, midY }, v.width * 0.38f, core.withAlpha (0.9f * level * strength), 2.2f);
        g.setColour (core.withAlpha (juce::jmin (1.0f, 1.2f * level)));
        g.fillRect (v.centreX - 1.5f, plateTop + 4.0f, 3.0f, plateBottom - plateTop - 8.0f);
        // Filament tips glowing through the top mica.
        g.setColour (heater.withAlpha (level));
        g.fillEllipse (v.centreX - 4.0f, plateTop - 7.0f, 8.0f, 5.0f);

        if (v.power && level > 0.5f)
        {
            // Driven hard, output valves show a violet-blue glow on the glass.
            const float blue = (level - 0.5f) * 2.0f;
            radial (g, { v.centreX, plateTop + 10.0f }, v.width * 0.55f,
                    juce::Colour (0xff6f7bff).withAlpha (0.22f * blue), 0.8f);
        }
        // Reflection on the chassis shelf.
        radial (g, { v.centreX, bottom + 8.0f }, v.width * 0.9f, heater.withAlpha (0.35f * level * strength), 0.2f);
    }
}
} // namespace

namespace Painters
{
juce::Image tubeGlow()
{
    const auto& e = PictureInventory::tubeGlow;
    juce::Image image (juce::Image::ARGB, e.width, e.height, true);
    juce::Graphics g (image);
    const int frameHeight = e.height / e.frames;
    // Frame 0 is dark: the valves cold, nothing drawn.
    for (int frame = 1; frame < e.frames; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, frame * frameHeight);
        g.reduceClipRegion (0, 0, e.width, frameHeight);
        const float level = (float)frame / (float)(e.frames - 1);
        glowFrame (g, std::pow (level, 0.8f));
    }
    return image;
}
} // namespace Painters
