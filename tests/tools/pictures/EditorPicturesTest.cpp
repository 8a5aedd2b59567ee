#include "editor/EditorPictures.h"
#include "editor/PictureInventory.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
juce::Image decode (std::span<const std::uint8_t> bytes)
{
    return juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
}

// Alpha of pixel x in a row of a decoded picture (opaque when it has no alpha).
std::uint8_t alphaAt (const juce::Image::BitmapData& data, int x, int y)
{
    if (data.pixelFormat != juce::Image::ARGB)
        return 255;
    return reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y))[x].getAlpha();
}

// Bounds of the clearly visible pixels inside rows [top, top + height).
juce::Rectangle<int> opaqueBounds (const juce::Image& image, int top, int height)
{
    const juce::Image::BitmapData data (image, 0, top, image.getWidth(), height);
    int x0 = image.getWidth(), y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (alphaAt (data, x, y) > 40)
            {
                x0 = std::min (x0, x);
                x1 = std::max (x1, x);
                y0 = std::min (y0, y);
                y1 = std::max (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

float meanAlpha (const juce::Image& image, int top, int height)
{
    const juce::Image::BitmapData data (image, 0, top, image.getWidth(), height);
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += alphaAt (data, x, y);
    return (float)(sum / (255.0 * image.getWidth() * height));
}

bool framesDiffer (const juce::Image& image, int frameHeight, int a, int b)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t)(image.getWidth() * data.pixelStride);
    for (int y = 0; y < frameHeight; ++y)
        if (std::memcmp (data.getLinePointer (a * frameHeight + y), data.getLinePointer (b * frameHeight + y),
                         rowBytes) != 0)
            return true;
    return false;
}

class EveryPicture : public ::testing::TestWithParam<int>
{
};

// The editor slices strips by height / frame count: the exact size matters.
TEST_P (EveryPicture, DecodesWithItsSizeAndFrameCount)
{
    const int index = GetParam();
    const auto e = index < 0 ? PictureInventory::logoStrip : PictureInventory::entry (index);
    const auto bytes = index < 0 ? EditorPictures::logoStrip() : EditorPictures::picture (index);
    ASSERT_GT (bytes.size(), 8u);
    ASSERT_TRUE (juce::PNGImageFormat().canUnderstand (
        *std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false)));

    const auto image = decode (bytes);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), e.width);
    EXPECT_EQ (image.getHeight(), e.height);
    EXPECT_EQ (image.getHeight() % e.frames, 0);
    // A strip whose last frame repeats its first would show a control that never moves.
    if (e.frames > 1)
    {
        EXPECT_TRUE (framesDiffer (image, e.height / e.frames, 0, e.frames - 1));
    }
}

INSTANTIATE_TEST_SUITE_P (Pictures, EveryPicture, ::testing::Range (-1, EditorPictures::numPictures),
                          [] (const auto& info)
                          { return info.param < 0 ? std::string ("logo") : "picture" + std::to_string (info.param); });

TEST (EditorPictures, IndexOutsideTheSetGivesNoBytes)
{
    EXPECT_TRUE (EditorPictures::picture (-1).empty());
    EXPECT_TRUE (EditorPictures::picture (EditorPictures::numPictures).empty());
    EXPECT_FALSE (EditorPictures::picture (EditorPictures::numPictures - 1).empty());
}

// Each pad picture puts the microphone at the top of the handle box the editor
// hit-tests, and side A is side B mirrored (the editor shifts A by handle width
// - frame width, which lands A's box at the mirrored place).
TEST (EditorPictures, MicrophoneSitsInItsHandleOnBothSides)
{
    const int frameHeight = PictureInventory::micPad.height / PictureInventory::micPad.frames;
    // The dynamic laid across the grille: a wide handle, and quick under ASan.
    const auto& pad = PictureInventory::micPads[0];
    const auto& pose = pad.angled;
    const auto a = decode (EditorPictures::picture (pose.picture));
    const auto b = decode (EditorPictures::picture (pose.pictureB));
    ASSERT_TRUE (a.isValid() && b.isValid());

    // Nothing above the box; the capsule starts at its top edge, towards
    // the box's left on side B.
    EXPECT_TRUE (opaqueBounds (b, 0, -pose.offset - 2).isEmpty());
    const auto capsule = opaqueBounds (b, -pose.offset, pose.handleHeight / 4);
    ASSERT_FALSE (capsule.isEmpty());
    EXPECT_LE (capsule.getY(), 2);
    EXPECT_GE (capsule.getX(), 0);
    EXPECT_LT (capsule.getCentreX(), pose.handleWidth / 2);

    for (int y : { -pose.offset + 20, -pose.offset + pose.handleHeight / 2, 32 * frameHeight + 300 })
        for (int x = 0; x < 650; x += 7)
            ASSERT_EQ (a.getPixelAt (649 - x, y), b.getPixelAt (x, y)) << x << ", " << y;
}

// The window shows the pictures at half size by default: printed legends
// must be at least 10 pixels tall here to be 5 there, tall enough to read.
// Measured as the first run of rows, from the top of an area holding only
// that legend, with a pixel of light print.
TEST (EditorPictures, LegendsAreTallEnoughToReadAtHalfSize)
{
    struct Case
    {
        const char* legend;
        int picture;
        juce::Rectangle<int> area;
        int minimumRows;
    };
    const Case cases[] = {
        { "POWER over the power switch", 0, { 110, 356, 106, 24 }, 10 },
        { "A beside the type switch", 0, { 300, 383, 26, 17 }, 10 },
        { "1 beside the channel switch", 0, { 407, 383, 20, 17 }, 10 },
        { "OFF on the power switch", 1, { 107, 66, 30, 32 }, 9 },
        { "5 at the top of the gain scale", 7, { 44, 0, 14, 17 }, 9 },
    };
    for (const auto& c : cases)
    {
        const auto image = decode (EditorPictures::picture (c.picture));
        ASSERT_TRUE (image.isValid());
        int rows = 0;
        for (int y = c.area.getY(); y < c.area.getBottom(); ++y)
        {
            bool lit = false;
            for (int x = c.area.getX(); x < c.area.getRight() && !lit; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                lit = pixel.getBrightness() * pixel.getFloatAlpha() > 0.5f;
            }
            if (lit)
                ++rows;
            else if (rows > 0)
                break;
        }
        EXPECT_GE (rows, c.minimumRows) << c.legend;
    }
}

// The glow overlay climbs from cold (nothing drawn) to its brightest frame.
TEST (EditorPictures, TubeGlowBrightensFrameByFrame)
{
    const auto glow = decode (EditorPictures::picture (15));
    ASSERT_TRUE (glow.isValid());
    const int h = glow.getHeight() / 15;
    float previous = meanAlpha (glow, 0, h);
    EXPECT_EQ (previous, 0.0f);
    for (int k = 1; k < 15; ++k)
    {
        const float level = meanAlpha (glow, k * h, h);
        EXPECT_GT (level, previous) << "frame " << k;
        previous = level;
    }
}

// The lever switches light the lamp of the selected position, in the colour
// of the amplifier type on the channel switch; the dark switch lights none.
TEST (EditorPictures, SwitchLampsFollowTheirState)
{
    const auto lampAt = [] (int picture, int frame, int position)
    {
        const auto image = decode (EditorPictures::picture (picture));
        return image.getPixelAt (10, frame * 112 + 18 + 38 * position);
    };
    const auto dark = lampAt (5, 0, 0);
    for (int frame = 0; frame < 3; ++frame)
        for (int lit : { 2, 3, 4, 17 })
        {
            EXPECT_GT (lampAt (lit, frame, frame).getBrightness(), dark.getBrightness() + 0.2f) << lit;
            EXPECT_EQ (lampAt (lit, frame, (frame + 1) % 3), lampAt (5, frame, (frame + 1) % 3)) << lit;
        }
    EXPECT_NE (lampAt (2, 0, 0), lampAt (3, 0, 0));
    EXPECT_NE (lampAt (3, 0, 0), lampAt (4, 0, 0));

    const auto power = decode (EditorPictures::picture (1));
    EXPECT_GT (power.getPixelAt (36, 99 + 49).getBrightness(), power.getPixelAt (36, 49).getBrightness() + 0.2f);
}
} // namespace
