#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/*  Filmstrip controls: pre-rendered PNG strips of N frames of equal height
    stacked top to bottom, of which the control draws the frame that matches
    its value. A value v from 0 to 1 shows frame ceil((N - 1) v), so anything
    above 0 already lights frame 1 (the first frame is reserved for "fully
    off"). Message thread only. */

namespace Morvel::Filmstrip
{
/** One strip cut into frames. An empty image, a frame count below 1 or a
    strip shorter than its frame count has no frames and draws nothing. */
struct Frames
{
    juce::Image image;
    int numFrames = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    void set (const juce::Image& newImage, int frameCount);
    bool isDrawable() const noexcept { return numFrames > 0 && frameWidth > 0 && frameHeight > 0; }

    /** ceil((N - 1) p) in double precision, clamped to the strip; a NaN
        proportion shows frame 0. */
    int frameFor (double proportion) const noexcept;

    /** Where frame k sits in the strip (k clamped to the strip). */
    juce::Rectangle<int> frameArea (int frame) const noexcept;

    /** Frame k stretched over the destination. */
    void drawScaled (juce::Graphics&, int frame, juce::Rectangle<int> destination) const;

    /** Frame k at its own size with its top left corner at (x, y). */
    void drawAt (juce::Graphics&, int frame, int x, int y) const;
};

/** A strip kept as the painted part of each frame only: every frame holds
    the smallest rectangle of it with a visible pixel, and where that
    rectangle sits in the frame. It draws exactly as the whole frame would
    (the rest is transparent), and a mostly transparent strip, such as a
    microphone over its pad, takes a fraction of the memory. Made once and
    not changed afterwards, so any thread may read it. */
struct SparseStrip
{
    struct Frame
    {
        juce::Image picture; ///< invalid when the frame has no visible pixel
        juce::Point<int> origin; ///< the picture's top left corner in the frame
    };

    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<Frame> frames;

    int numFrames() const noexcept { return static_cast<int> (frames.size()); }
    bool isDrawable() const noexcept { return !frames.empty() && frameWidth > 0 && frameHeight > 0; }

    /** Bytes of pixel data held. */
    size_t byteSize() const noexcept;

    /** Frame k (clamped to the strip) with the frame's top left corner at (x, y). */
    void drawAt (juce::Graphics&, int frame, int x, int y) const;
};
} // namespace Morvel::Filmstrip

/** An indicator driven by a level (tube glow, lamps): the frame for the
    level, stretched over the component. */
class MorvelImage : public juce::Component
{
public:
    explicit MorvelImage (const juce::String& name = {});

    void setImage (juce::Image image, int frameCount);

    /** Level 0 to 1 (values outside are held at the ends, a NaN reads as 0).
        Repaints only when the frame changes, so a timer can push the level
        at every tick. */
    void setValue (float v);

    int getFrameIndex() const noexcept { return currentFrame; }
    int getNumFrames() const noexcept { return frames.numFrames; }

    void paint (juce::Graphics&) override;

private:
    Morvel::Filmstrip::Frames frames;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelImage)
};

/** A two-position switch from a two-frame strip (off above, on below),
    stretched over the button. Clicking toggles it. */
class Morvel2StateButton : public juce::Button
{
public:
    explicit Morvel2StateButton (const juce::String& name = {});

    void setImage (juce::Image image);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Morvel::Filmstrip::Frames frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Morvel2StateButton)
};

/** A lever switch of N positions: a vertical slider from 0 to 1 that snaps
    to N values and draws its frame unscaled at the top left. Dragging down
    moves towards the last position; a drag of `dragDistance` pixels covers
    the whole travel whatever the component's height. */
class MorvelVerticalSwitchJ5 : public juce::Slider
{
public:
    explicit MorvelVerticalSwitchJ5 (const juce::String& name = {});

    /** One frame per position. Fewer than two positions leave the switch
        continuous (there is no step to snap to). */
    void setImage (juce::Image image, int positions);

    /** Mouse travel in pixels that covers the whole range; values of 0 or
        below fall back to the component's height. */
    void setDragDistance (int pixels);

    /** Moves to position `index` (0 when there are fewer than two). */
    void setIndex (int index, juce::NotificationType notification);

    /** The nearest position to the value (ties to even), 0 to N - 1. */
    int getIndex() const;

    int getNumPositions() const noexcept { return numPositions; }

    /** Frame 0 at the minimum when true; the strip is read backwards when
        false. */
    bool framesAscending = true;

    /** Dragging down raises the value when true. */
    bool reverseDrag = true;

    void paint (juce::Graphics&) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

private:
    /** Component height over drag distance: how much of the range one
        component height of travel covers. */
    double travelScale() const noexcept;

    Morvel::Filmstrip::Frames frames;
    int numPositions = 0;
    double dragDistance = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelVerticalSwitchJ5)
};
