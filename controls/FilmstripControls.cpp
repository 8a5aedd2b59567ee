/*
 * Cuts a vertical strip into equal frames, maps a 0-to-1 value to a frame index and draws that
 * frame, either stretched or at its own size. The indicator, the two-state button and the lever
 * each hold a Frames, keep their own value and repaint after a new strip. A SparseStrip instead
 * draws per-frame cropped pictures, each placed at its origin in the frame.
 */
#include "controls/FilmstripControls.h"

#include <cmath>

namespace Morvel::Filmstrip
{
void Frames::set (const juce::Image& newImage, int frameCount)
{
    image = newImage;
    if (!image.isValid() || frameCount < 1)
    {
        numFrames = frameWidth = frameHeight = 0;
        return;
    }
    numFrames = frameCount;
    frameWidth = image.getWidth();
    // Integer division: a 301-pixel strip of 4 frames gives 75-pixel frames and its last row is
    // never drawn. A strip shorter than its frame count gets height 0 and is not drawable.
    frameHeight = image.getHeight() / frameCount;
}

int Frames::frameFor (double proportion) const noexcept
{
    // Negative and NaN proportions both fail this test. With 5 frames, 0.1 gives ceil(0.4) = 1 and
    // 0.76 gives ceil(3.04) = 4.
    if (numFrames < 2 || !(proportion > 0.0))
        return 0;
    const double frame = std::ceil (static_cast<double> (numFrames - 1) * proportion);
    return frame >= static_cast<double> (numFrames - 1) ? numFrames - 1 : static_cast<int> (frame);
}

juce::Rectangle<int> Frames::frameArea (int frame) const noexcept
{
    // With no frames the upper bound is 0, so frame 0 is returned as a zero-size area.
    frame = juce::jlimit (0, juce::jmax (0, numFrames - 1), frame);
    return { 0, frame * frameHeight, frameWidth, frameHeight };
}

void Frames::drawScaled (juce::Graphics& g, int frame, juce::Rectangle<int> destination) const
{
    if (!isDrawable() || destination.isEmpty())
        return;
    const auto source = frameArea (frame);
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void Frames::drawAt (juce::Graphics& g, int frame, int x, int y) const
{
    drawScaled (g, frame, { x, y, frameWidth, frameHeight });
}

size_t SparseStrip::byteSize() const noexcept
{
    size_t bytes = 0;
    // Counts 1 byte per pixel for single-channel pictures and 4 for every other format; frames
    // with no picture add nothing.
    for (const auto& frame : frames)
        if (frame.picture.isValid())
            bytes += static_cast<size_t> (frame.picture.getWidth()) * static_cast<size_t> (frame.picture.getHeight())
                     * static_cast<size_t> (frame.picture.getFormat() == juce::Image::SingleChannel ? 1 : 4);
    return bytes;
}

void SparseStrip::drawAt (juce::Graphics& g, int frame, int x, int y) const
{
    if (!isDrawable())
        return;
    // Out-of-range indices draw the first or last frame.
    const auto& f = frames[static_cast<size_t> (juce::jlimit (0, numFrames() - 1, frame))];
    if (f.picture.isValid())
        g.drawImageAt (f.picture, x + f.origin.x, y + f.origin.y);
}
} // namespace Morvel::Filmstrip

//==============================================================================

MorvelImage::MorvelImage (const juce::String& name) : juce::Component (name) {}

void MorvelImage::setImage (juce::Image image, int frameCount)
{
    frames.set (image, frameCount);
    repaint();
}

void MorvelImage::setValue (float v)
{
    const int frame = frames.frameFor (v);
    if (frame == currentFrame)
        return;
    currentFrame = frame;
    repaint();
}

void MorvelImage::paint (juce::Graphics& g)
{
    // setImage does not reset currentFrame, but drawScaled clamps it, so a shorter new strip shows
    // its last frame until the next setValue changes the frame.
    frames.drawScaled (g, currentFrame, getLocalBounds());
}

//==============================================================================

Morvel2StateButton::Morvel2StateButton (const juce::String& name) : juce::Button (name)
{
    setClickingTogglesState (true);
}

void Morvel2StateButton::setImage (juce::Image image)
{
    frames.set (image, 2);
    repaint();
}

void Morvel2StateButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const bool on = getClickingTogglesState() ? getToggleState() : shouldDrawButtonAsDown;
    frames.drawScaled (g, on ? 1 : 0, getLocalBounds());
}

//==============================================================================

MorvelVerticalSwitchJ5::MorvelVerticalSwitchJ5 (const juce::String& name) : juce::Slider (name)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
}

void MorvelVerticalSwitchJ5::setImage (juce::Image image, int positions)
{
    frames.set (image, positions);
    // With 3 positions the interval is 0.5, so values snap to 0, 0.5 and 1.
    numPositions = juce::jmax (0, positions);
    // A single position has no step: an interval of 1 / 0 would make the
    // slider snap every value to NaN.
    setRange (0.0, 1.0, numPositions >= 2 ? 1.0 / static_cast<double> (numPositions - 1) : 0.0);
    repaint();
}

void MorvelVerticalSwitchJ5::setDragDistance (int pixels)
{
    dragDistance = static_cast<double> (pixels);
}

void MorvelVerticalSwitchJ5::setIndex (int index, juce::NotificationType notification)
{
    const double value = numPositions >= 2 ? static_cast<double> (index) / static_cast<double> (numPositions - 1) : 0.0;
    setValue (value, notification);
}

int MorvelVerticalSwitchJ5::getIndex() const
{
    if (numPositions < 2)
        return 0;
    // With 3 positions a value of 0.25 gives 0.5, which rounds to 0; 0.75 gives 1.5, which rounds
    // to 2.
    const double position = std::nearbyint (static_cast<double> (numPositions - 1) * getValue());
    return juce::jlimit (0, numPositions - 1, static_cast<int> (position));
}

double MorvelVerticalSwitchJ5::travelScale() const noexcept
{
    // A height of 100 and a drag distance of 200 give 0.5: one component height of travel covers
    // half the range.
    if (!(dragDistance > 0.0) || getHeight() <= 0)
        return 1.0;
    return static_cast<double> (getHeight()) / dragDistance;
}

double MorvelVerticalSwitchJ5::proportionOfLengthToValue (double proportion)
{
    // The scaled proportion is clamped, so travel beyond the drag distance stays at the ends.
    const double scaled = (reverseDrag ? 1.0 - proportion : proportion) * travelScale();
    return juce::Slider::proportionOfLengthToValue (juce::jlimit (0.0, 1.0, scaled));
}

double MorvelVerticalSwitchJ5::valueToProportionOfLength (double value)
{
    const double q = juce::Slider::valueToProportionOfLength (value) / travelScale();
    return reverseDrag ? 1.0 - q : q;
}

void MorvelVerticalSwitchJ5::paint (juce::Graphics& g)
{
    const double span = getMaximum() - getMinimum();
    double position = span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    if (!framesAscending)
        position = 1.0 - position;
    // The frame is not stretched: it is drawn at its own size from the top left corner.
    frames.drawAt (g, frames.frameFor (position), 0, 0);
}
