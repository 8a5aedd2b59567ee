/*
 * Holds a handle position on two axes, each 0 to 1 on a 1e-5 grid, and draws the frame that y
 * selects, taken from either a filmstrip or a shared SparseStrip, at that position. Values arrive
 * through the setters, which may invert an axis, or from dragging the handle, which Shift can lock
 * to one axis. Each change goes through notify, an AsyncUpdater trigger that handleAsyncUpdate
 * delivers to the listeners and then to onValueChange, later or at once; lastX and lastY keep a
 * setter from repeating a change already made.
 */
#include "controls/FilmstripMicSlider.h"

#include <cmath>

namespace
{
// Positions are kept in steps of 1e-5 of the travel, rounded up, in single
// precision: the same grid the host parameters step on.
float quantise (float v) noexcept
{
    // 0.123451 becomes ceil(12345.1) * 1e-5 = 0.12346.
    return std::ceil (v * 100000.0f) * 0.00001f;
}

float clampUnit (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // a NaN lands on 0
}

constexpr int movesBeforeAxisLock = 5;
} // namespace

MorvelMicSliderJ5::MorvelMicSliderJ5 (const juce::String& name) : juce::Component (name) {}

MorvelMicSliderJ5::~MorvelMicSliderJ5()
{
    // Drops a queued notification so handleAsyncUpdate never runs on a destroyed pad.
    cancelPendingUpdate();
}

void MorvelMicSliderJ5::setImage (juce::Image image, int frameCount)
{
    // A filmstrip and a sparse strip are never held together: each setter clears the other.
    sparse.reset();
    frames.set (image, frameCount);
    repaint();
}

void MorvelMicSliderJ5::setStrip (std::shared_ptr<const Morvel::Filmstrip::SparseStrip> strip)
{
    frames.set ({}, 0);
    sparse = std::move (strip);
    repaint();
}

bool MorvelMicSliderJ5::hasPicture() const noexcept
{
    return sparse != nullptr ? sparse->isDrawable() : frames.isDrawable();
}

void MorvelMicSliderJ5::setImageOffset (int dx, int dy)
{
    imageOffset = { dx, dy };
}

void MorvelMicSliderJ5::setHandleSize (int width, int height)
{
    handleBox.setSize (juce::jmax (0, width), juce::jmax (0, height));
}

void MorvelMicSliderJ5::setTravelArea (int areaX, int areaY, int width, int height)
{
    travelArea = { areaX, areaY, juce::jmax (0, width), juce::jmax (0, height) };
}

void MorvelMicSliderJ5::setDefaultPosition (float defaultX, float defaultY)
{
    defaultPosition = { defaultX, defaultY };
}

float MorvelMicSliderJ5::storedFromValue (float v, bool direct) const noexcept
{
    const float unit = clampUnit (v);
    // On an inverted axis, a value of 0.25 is stored as 0.75.
    return quantise (direct ? unit : 1.0f - unit);
}

void MorvelMicSliderJ5::setXValue (float v, int notification)
{
    x = storedFromValue (v, xDirect);
    if (x == lastX)
        return;
    lastX = x;
    repaint();
    notify (notification); // a listener may delete the pad
}

void MorvelMicSliderJ5::setYValue (float v, int notification)
{
    y = storedFromValue (v, yDirect);
    if (y == lastY)
        return;
    lastY = y;
    repaint();
    notify (notification); // a listener may delete the pad
}

void MorvelMicSliderJ5::notify (int notification)
{
    // Any other notification value sends nothing.
    if (notification == notifyAsync)
        triggerAsyncUpdate();
    else if (notification == notifyNow)
    {
        // handleUpdateNowIfNeeded only delivers a pending update, so one is triggered first to get
        // the listeners called before returning.
        triggerAsyncUpdate();
        handleUpdateNowIfNeeded();
    }
}

void MorvelMicSliderJ5::sendValueChange (int notification)
{
    notify (notification);
}

void MorvelMicSliderJ5::addListener (Listener* listener)
{
    listeners.add (listener);
}

void MorvelMicSliderJ5::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void MorvelMicSliderJ5::updateHandlePosition()
{
    // x = 0.5 over a 200 px travel area starting at 10 puts the handle's left edge at 110.
    const int handleX =
        static_cast<int> (std::ceil (static_cast<float> (travelArea.getWidth()) * x)) + travelArea.getX();
    const int handleY =
        static_cast<int> (std::ceil (static_cast<float> (travelArea.getHeight()) * y)) + travelArea.getY();
    handleBox.setPosition (handleX, handleY);
}

void MorvelMicSliderJ5::mouseDown (const juce::MouseEvent& e)
{
    if (!handleBox.toFloat().contains (e.position))
    {
        dragging = false;
        return;
    }
    // The click point less the handle's offset in the travel area, so that in mouseDrag (position
    // - dragOffset) / width is the handle's new unit position and the handle does not jump to the
    // pointer.
    dragOffset = { static_cast<float> (travelArea.getX() - handleBox.getX()) + e.position.x,
                   static_cast<float> (travelArea.getY() - handleBox.getY()) + e.position.y };
    dragging = true;
    axisLock = {};
}

void MorvelMicSliderJ5::mouseDrag (const juce::MouseEvent& e)
{
    // A travel area of no width or height has nowhere to go.
    if (dragging && !travelArea.isEmpty())
    {
        // The candidates are quantised before clamping and, unlike the setters' values, are never
        // inverted.
        const float candidateX = quantise ((e.position.x - dragOffset.x) / static_cast<float> (travelArea.getWidth()));
        const float candidateY = quantise ((e.position.y - dragOffset.y) / static_cast<float> (travelArea.getHeight()));

        if (!e.mods.isShiftDown())
        {
            x = clampUnit (candidateX);
            y = clampUnit (candidateY);
            axisLock = {};
        }
        else if (axisLock.pending)
        {
            // With Shift held, the first five moves change nothing. The fifth picks the axis whose
            // candidate differs more from its current value, and later moves change only that
            // axis.
            if (++axisLock.moves >= movesBeforeAxisLock)
            {
                axisLock.xDominant = std::abs (candidateX - x) > std::abs (candidateY - y);
                axisLock.pending = false;
            }
        }
        else if (axisLock.xDominant)
            x = clampUnit (candidateX);
        else
            y = clampUnit (candidateY);

        // The drag is the latest thing acted on: a setter that brings the
        // same value back from the parameter has nothing to redo.
        lastX = x;
        lastY = y;

        juce::Component::SafePointer<MorvelMicSliderJ5> safeThis (this);
        // Listeners run before this returns; the guard skips the repaint if one of them deleted
        // the pad.
        notify (notifyNow);
        if (safeThis == nullptr)
            return;
    }
    repaint();
}

void MorvelMicSliderJ5::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!handleBox.toFloat().contains (e.position))
        return;
    // The defaults are values before inversion, since they pass through storedFromValue. The
    // pending update is then delivered in a single synchronous call.
    setXValue (defaultPosition.x, notifyAsync);
    setYValue (defaultPosition.y, notifyAsync);
    repaint();
    notify (notifyNow);
}

void MorvelMicSliderJ5::handleAsyncUpdate()
{
    juce::Component::BailOutChecker checker (this);
    // ListenerList calls the last added first.
    listeners.callChecked (checker, [this] (Listener& l) { l.micSliderValueChanged (this); });
    if (checker.shouldBailOut())
        return;
    if (onValueChange != nullptr)
        onValueChange();
}

void MorvelMicSliderJ5::paint (juce::Graphics& g)
{
    if (!hasPicture())
        return;

    const int numFrames = sparse != nullptr ? sparse->numFrames() : frames.numFrames;
    const int frameWidth = sparse != nullptr ? sparse->frameWidth : frames.frameWidth;

    updateHandlePosition();
    int drawX = handleBox.getX();
    // On an axis that is not direct, the frame's right edge lines up with the handle's right edge.
    if (!xDirect)
        drawX += handleBox.getWidth() - frameWidth;

    // The frame follows y alone: with 10 frames, y = 0.5 gives ceil(4.5) = 5.
    const int frame =
        juce::jlimit (0, numFrames - 1, static_cast<int> (std::ceil (static_cast<float> (numFrames - 1) * y)));
    const int drawY = handleBox.getY() + imageOffset.y;
    if (sparse != nullptr)
        sparse->drawAt (g, frame, drawX + imageOffset.x, drawY);
    else
        frames.drawAt (g, frame, drawX + imageOffset.x, drawY);
}
