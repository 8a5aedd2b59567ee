/*
 * Paints a callback into a cleared ARGB image through a software renderer that also logs each
 * glyph it draws, with the glyph's number, fill colour, font and position. It then returns the
 * image together with that log.
 */
#include "tests/controls/GuiHarness.h"

namespace GuiTesting
{
namespace
{
/** A software renderer that also records every glyph it draws. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // The logged position is the glyph's translation mapped by the renderer's current transform.
    // The glyph is then drawn as usual.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        // A colour fill's opacity is its colour's alpha.
        glyphs.push_back (
            { glyphNumber, stack->fillType.colour, stack->font,
              stack->transform.transformed (juce::Point<float> (t.getTranslationX(), t.getTranslationY())) });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<DrawnGlyph> glyphs;
};
} // namespace

Recording record (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    Recording result;
    // Sizes below one are raised to one, so an empty area still yields a valid image.
    result.image = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    GlyphRecorder renderer (result.image);
    {
        juce::Graphics g (renderer);
        paint (g);
    }
    // The Graphics scope has already closed, so painting is finished before the glyph log is
    // taken.
    result.glyphs = std::move (renderer.glyphs);
    return result;
}
} // namespace GuiTesting
