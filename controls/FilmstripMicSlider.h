#pragma once

#include "controls/FilmstripControls.h"

#include <functional>
#include <memory>

/*  The microphone pad: a handle (the microphone picture) dragged over a
    travel area in front of the speaker. X (0 to 1) spans the travel width
    from the left, Y (0 to 1) the height from the top; the handle's frame
    follows Y (the microphone's distance), so it grows or shrinks as it moves.

    Values move in steps of 0.00001, rounded up. Either axis can be mirrored
    (xDirect, yDirect false): the stored position then follows the screen and
    the getters and setters speak the mirrored value, so two pads can face
    each other with the same parameter values.

    Shift-drag locks to one axis: the first five moves only decide which axis
    moved more, and then only that axis follows. Double-click returns to the
    default position (centre, on the cone).

    Listeners hear changes through juce::AsyncUpdater; during a drag they are
    delivered at once. Message thread only. */
class MorvelMicSliderJ5 : public juce::Component, private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void micSliderValueChanged (MorvelMicSliderJ5*) = 0;
    };

    /** How a setter tells listeners: not at all, asynchronously, or
        asynchronously and delivered before the setter returns. */
    enum Notification
    {
        dontNotify = 0,
        notifyAsync = 1,
        notifyNow = 2
    };

    explicit MorvelMicSliderJ5 (const juce::String& name = {});
    ~MorvelMicSliderJ5() override;

    /** Called after the listeners; reads the values through the getters. */
    std::function<void()> onValueChange;

    /** False mirrors the axis. Set right after construction. */
    bool xDirect = true;
    bool yDirect = true;

    void setImage (juce::Image image, int frameCount);
    /** The picture as a sparse strip (Morvel::Filmstrip::SparseStrip), drawn
        as a strip of the same frames given to setImage would be; it takes
        the place of the setImage picture (and setImage takes its place).
        nullptr: no picture. */
    void setStrip (std::shared_ptr<const Morvel::Filmstrip::SparseStrip> strip);
    /** True when a picture is set that has frames to draw. */
    bool hasPicture() const noexcept;
    /** Where the picture is drawn relative to the handle position. */
    void setImageOffset (int dx, int dy);
    /** The handle's hit box. */
    void setHandleSize (int width, int height);
    /** The area the handle's top left corner moves in. */
    void setTravelArea (int x, int y, int width, int height);
    /** Where a double-click puts the handle (in getter terms). */
    void setDefaultPosition (float x, float y);

    /** Values from 0 to 1 (held at the ends; a NaN reads as 0). Setting the
        value last acted on does nothing: no repaint, no notification. */
    void setXValue (float v, int notification);
    void setYValue (float v, int notification);
    float getXValue() const noexcept { return xDirect ? x : 1.0f - x; }
    float getYValue() const noexcept { return yDirect ? y : 1.0f - y; }

    void addListener (Listener*);
    void removeListener (Listener*);

    /** Moves the handle's hit box to where the values put it (painting does
        this too). */
    void updateHandlePosition();

    void sendValueChange (int notification);

    /** The handle's hit box in component coordinates. */
    juce::Rectangle<int> getHandleBounds() const noexcept { return handleBox; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void handleAsyncUpdate() override;
    float storedFromValue (float v, bool direct) const noexcept;
    void notify (int notification);

    Morvel::Filmstrip::Frames frames;
    std::shared_ptr<const Morvel::Filmstrip::SparseStrip> sparse;
    juce::Point<int> imageOffset;
    juce::Point<float> defaultPosition{ 0.5f, 0.0f };
    float x = 0.0f, y = 0.0f;
    float lastX = 0.0f, lastY = 0.0f;
    juce::Point<float> dragOffset;
    bool dragging = false;
    juce::Rectangle<int> handleBox;
    juce::Rectangle<int> travelArea;

    struct AxisLock
    {
        bool pending = true;
        bool xDominant = false;
        int moves = 0;
    } axisLock;

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelMicSliderJ5)
};
