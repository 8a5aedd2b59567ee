/*
 * Builds a review sheet of every picture by laying out each SheetItem's frames as a captioned
 * strip on an 1800-pixel-wide sheet, wrapping to a new row when a strip passes the right margin.
 * It takes two passes: the first computes each strip's cell, scale and the total height, because
 * the image must be created at its final height, and the second draws frames and captions into
 * those cells. Items without frames are skipped, and each strip's scale comes from its first
 * frame.
 */
#include "tools/pictures/Art.h"
#include "tools/pictures/Painters.h"

namespace Painters
{
// Every picture reduced on one sheet for a person to look over: a strip shows
// a few of its frames side by side, each captioned.
juce::Image contactSheet (const std::vector<SheetItem>& items)
{
    constexpr int sheetWidth = 1800;
    constexpr int gap = 10;
    constexpr int captionHeight = 16;

    // Placed points into items, so items must stay alive until drawing ends.
    struct Placed
    {
        const SheetItem* item;
        juce::Rectangle<int> area;
        float scale;
    };
    std::vector<Placed> placed;
    int x = gap, y = gap, rowHeight = 0;
    for (const auto& item : items)
    {
        if (item.frames.empty())
            continue;
        const auto first = item.frames.front().getBounds();
        // Reduce to about 130 pixels high, the background to 390.
        const float target = first.getHeight() >= 1000 ? 390.0f : 130.0f;
        // Never enlarges and caps width at 560: a 1300 by 1300 frame gets 390/1300 = 0.3, while a
        // 41 by 40 frame gets min(1, 3.25, 13.7) = 1 and stays full size.
        const float scale = juce::jmin (1.0f, target / (float)first.getHeight(), 560.0f / (float)first.getWidth());
        const int w = (int)((float)first.getWidth() * scale);
        // Cell width counts every frame at the first frame's scaled width plus 4 pixels of
        // spacing.
        const int cellWidth = (int)item.frames.size() * (w + 4);
        const int cellHeight = (int)((float)first.getHeight() * scale) + captionHeight;
        // When the strip would pass the right margin, it starts a new row below the tallest cell
        // of the current one.
        if (x + cellWidth > sheetWidth - gap)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        placed.push_back ({ &item, { x, y, cellWidth, cellHeight }, scale });
        x += cellWidth + gap;
        rowHeight = juce::jmax (rowHeight, cellHeight);
    }

    // Height now covers the last row plus the bottom margin.
    juce::Image sheet (juce::Image::RGB, sheetWidth, y + rowHeight + gap, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff4a4d52));
    for (const auto& p : placed)
    {
        int fx = p.area.getX();
        for (const auto& frame : p.item->frames)
        {
            const int w = (int)((float)frame.getWidth() * p.scale);
            const int h = (int)((float)frame.getHeight() * p.scale);
            // Grey backing under each frame shows its transparent areas.
            g.setColour (juce::Colour (0xff5c6066));
            g.fillRect (fx, p.area.getY(), w, h);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (frame, { (float)fx, (float)p.area.getY(), (float)w, (float)h });
            fx += w + 4;
        }
        // Caption fills the bottom 16 pixels of the cell and is widened to at least 160 pixels, so
        // under a narrow strip it may run past the cell.
        Art::drawLabel (g, p.item->caption,
                        p.area.withTop (p.area.getBottom() - captionHeight)
                            .withWidth (juce::jmax (p.area.getWidth(), 160))
                            .toFloat(),
                        Art::labelFont (11.0f), juce::Colours::white, juce::Justification::centredLeft);
    }
    return sheet;
}
} // namespace Painters
