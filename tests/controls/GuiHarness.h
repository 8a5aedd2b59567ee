#pragma once

/*  Helpers for driving and painting components without a person at the
    screen: the GUI tests and the gallery program share them.

    Painting: snapshot() and paintInto() give ARGB images; read colours at
    chosen interior points with pixelAt(), never compare whole images or text
    pixels (text rasterises differently per platform and font engine).

    Mouse: mouseEvent() builds an event on the main mouse source for calling
    a component's mouseDown/mouseDrag/mouseUp/mouseDoubleClick directly; the
    press/drag/release/doubleClick helpers do that for the usual sequences.

    Hover: isMouseOver() follows the real pointer, so it needs a window and
    an X server (run under xvfb-run). DesktopWindow puts a component on the
    desktop; hoverAndPaint() moves the pointer over it and paints it with
    the hover state proven before and after painting. Processes started in
    parallel share one pointer, so hover painting retries until it sees the
    pointer stay put.

    Asynchronous messages: pumpMessages() dispatches what is queued (modal
    loops are off in this build, so runDispatchLoopUntil is not available).
    Timers: call timerCallback() directly.

    Ownership: a component must be destroyed (or have its look-and-feel
    cleared) before the look-and-feel it uses: declare the look-and-feel
    first in a fixture or scope. */

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
// Defined by juce_events on every desktop platform: dispatches one queued
// message, or returns false when nothing is queued and asked not to wait.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace GuiTesting
{
#if JUCE_LINUX
namespace detail
{
/*  A bare X server (xvfb-run starts no window manager) has never interned
    the window-manager protocol atoms, and JUCE writes WM_PROTOCOLS on every
    new window without checking that the atom exists: outside a JUCE
    application no X error handler is installed, so the error ends the
    process. Interning the atoms before JUCE opens its own connection, on a
    connection kept open for the life of the process (an X server forgets its
    atoms when its last client leaves), lets windows open. Runs during static
    initialisation, before main, in every program that includes this file. */
inline bool internWindowManagerAtoms()
{
    // Never closed: libX11 stays loaded to the end, so the leak checker can
    // still name it (and apply its suppressions) for what it keeps.
    static auto* const x11 = new juce::DynamicLibrary();
    if (!x11->open ("libX11.so.6"))
        return false;

    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (x11->getFunction ("XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (x11->getFunction ("XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return false;

    static void* const display = openDisplay (nullptr);
    if (display == nullptr)
        return false;

    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
        internAtom (display, name, 0);
    return true;
}

inline const bool windowManagerAtomsInterned = internWindowManagerAtoms();
} // namespace detail
#endif

//==============================================================================
// Painting

/** The component and its children painted at scale 1 into an ARGB image. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** A transparent ARGB image of the given size, painted by the function. */
inline juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        juce::Graphics g (image);
        paint (g);
    }
    return image;
}

/** The un-premultiplied colour at a pixel; transparent outside the image. */
inline juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    if (!image.isValid() || !juce::isPositiveAndBelow (x, image.getWidth()) ||
        !juce::isPositiveAndBelow (y, image.getHeight()))
        return juce::Colours::transparentBlack;
    return image.getPixelAt (x, y);
}

inline juce::Colour pixelAt (const juce::Image& image, juce::Point<int> p)
{
    return pixelAt (image, p.x, p.y);
}

/** Largest difference of the four 8-bit channels, compared premultiplied
    as images store them: a faint pixel keeps only a few levels of colour,
    so its colour channels may differ a lot before premultiplying. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    const auto pa = a.getPixelARGB(), pb = b.getPixelARGB();
    return juce::jmax (
        std::abs ((int)pa.getAlpha() - (int)pb.getAlpha()), std::abs ((int)pa.getRed() - (int)pb.getRed()),
        std::abs ((int)pa.getGreen() - (int)pb.getGreen()), std::abs ((int)pa.getBlue() - (int)pb.getBlue()));
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (!stream.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

/** One glyph as it was drawn: which glyph, the colour it was filled with, the font and where its origin landed. */
struct DrawnGlyph
{
    int glyph = 0;
    juce::Colour colour;
    juce::Font font;
    juce::Point<float> origin;
};

struct Recording
{
    juce::Image image;
    std::vector<DrawnGlyph> glyphs;

    /** The colour of the first glyph drawn; transparent when none was. */
    juce::Colour textColour() const { return glyphs.empty() ? juce::Colours::transparentBlack : glyphs.front().colour; }
};

/** paintInto() with the glyphs recorded: painted by a software renderer that
    also records every glyph it draws, so tests can check a text's colour and
    font without reading text pixels. Defined in tests/support/GlyphRecording.cpp
    (the window suites link it), so that the renderer's templates are compiled
    once rather than in every test file that records. */
Recording record (int width, int height, const std::function<void (juce::Graphics&)>& paint);

/** The component and its children painted with the glyphs recorded. */
inline Recording record (juce::Component& component)
{
    return record (component.getWidth(), component.getHeight(),
                   [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

/** True when no pixel of the image has any alpha: nothing was drawn. */
inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

//==============================================================================
// Synthetic mouse events, delivered straight to a component

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                    int clicks = 1, bool wasDragged = false,
                                    std::optional<juce::Point<float>> downPosition = {},
                                    juce::Time downTime = juce::Time::getCurrentTime())
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time::getCurrentTime(),
                             downPosition.value_or (position), downTime, clicks, wasDragged);
}

inline void press (juce::Component& component, juce::Point<float> position,
                   juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseDown (mouseEvent (component, position, modifiers));
}

/** Drag from a press at `from` to `to` in `steps` moves (the press itself
    is not sent: call press() first). */
inline void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps = 4,
                  juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto downTime = juce::Time::getCurrentTime();
    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps));
        component.mouseDrag (mouseEvent (component, p, modifiers, 1, true, from, downTime));
    }
}

inline void release (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                     bool wasDragged = true)
{
    component.mouseUp (mouseEvent (component, position, juce::ModifierKeys(), 1, wasDragged, downPosition));
}

/** A full press, drag and release. */
inline void pressDragRelease (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps = 4)
{
    press (component, from);
    drag (component, from, to, steps);
    release (component, to, from);
}

inline void doubleClick (juce::Component& component, juce::Point<float> position,
                         juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    component.mouseDoubleClick (mouseEvent (component, position, modifiers, 2));
}

//==============================================================================
// The message loop

/** Dispatches queued messages until none is left or the time is up.
    Returns the number dispatched. */
inline int pumpMessages (int maxMilliseconds = 200)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maxMilliseconds);
    int count = 0;
    while (juce::Time::getMillisecondCounter() < end && juce::dispatchNextMessageOnSystemQueue (true))
        ++count;
    return count;
}

//==============================================================================
// Windows and the real pointer (X server needed)

/** A left click at a point of target (in target's coordinates) as the window
    system delivers it: the pointer moves there, and a move, a press and a
    release go through the peer of the window target is on, one right after
    the other (a quick click: whatever the press opens later, it opens with
    the button up). False when target is on no window. */
inline bool clickThroughPeer (juce::Component& target, juce::Point<float> localPosition)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return false;
    const auto screen = target.localPointToGlobal (localPosition);
    const auto local = peer->globalToLocal (screen);
    juce::Desktop::setMousePosition (screen.roundToInt());
    const auto time = juce::Time::currentTimeMillis();
    for (const auto& mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                              juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    return true;
}

inline bool clickThroughPeer (juce::Component& target)
{
    return clickThroughPeer (target, target.getLocalBounds().getCentre().toFloat());
}

/** From the first call on, for the rest of the process, an X error about a
    window of another client on the framework's connection is dropped, as an
    application built on the framework drops it: other programs on the same
    server (the suites running beside) may destroy their windows while the
    framework's focus check walks them. Errors about this program's own
    windows still end it. */
void expectOtherClientsWindowsToGo();

/** Puts a component on the desktop as a borderless window for its lifetime.
    The component must outlive this object. */
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& c, juce::Rectangle<int> screenBounds) : component (c)
    {
        expectOtherClientsWindowsToGo();
        component.setBounds (screenBounds);
        component.setOpaque (false);
        component.addToDesktop (0);
        component.setVisible (true);
        pumpMessages (50);
    }

    ~DesktopWindow()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
        pumpMessages (20);
    }

    bool isOnScreen() const { return component.getPeer() != nullptr; }

    /** Moves the pointer to a point in `target`'s coordinates (target is the
        window's component or one of its children) and lets the window know.
        Returns whether the target then reports the pointer over it. */
    bool moveMouseTo (juce::Component& target, juce::Point<float> localPosition)
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return false;

        const auto screen = target.localPointToGlobal (localPosition);
        juce::Desktop::setMousePosition (screen.roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen),
                                juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        return target.isMouseOver (false);
    }

    /** Moves the pointer well away from the window. */
    void moveMouseAway()
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return;
        const auto away = component.getScreenBounds().getBottomRight().toFloat() + juce::Point<float> (200, 200);
        juce::Desktop::setMousePosition (away.roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (away),
                                juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    /** Runs `action` (typically painting) with the pointer over `target` at
        `localPosition`, proven before and after the action; retries when
        another process moved the pointer meanwhile. False when the hover
        could not be established (no X server, or the pointer kept moving). */
    bool whileHovering (juce::Component& target, juce::Point<float> localPosition, const std::function<void()>& action,
                        int attempts = 20)
    {
        for (int i = 0; i < attempts; ++i)
        {
            if (!moveMouseTo (target, localPosition))
            {
                pumpMessages (10);
                continue;
            }
            action();
            if (target.isMouseOver (false))
                return true;
        }
        return false;
    }

    /** Runs `action` with the pointer away from the window, proven for the
        whole action: no part of the window saw the pointer come in, and it
        is not over it at the end. Retries when another process moved the
        pointer onto it meanwhile (the X pointer is shared by every test on
        the display), even if it left again: what the pointer passed over
        may still show it. */
    bool whileAway (const std::function<void()>& action, int attempts = 20)
    {
        struct EnterWatch : juce::MouseListener
        {
            void mouseEnter (const juce::MouseEvent&) override { entered = true; }
            bool entered = false;
        } watch;
        component.addMouseListener (&watch, true);
        bool away = false;
        for (int i = 0; i < attempts && !away; ++i)
        {
            moveMouseAway();
            watch.entered = false;
            action();
            away = !watch.entered && !component.isMouseOver (true);
        }
        component.removeMouseListener (&watch);
        return away;
    }

    /** A snapshot of `target` with the pointer over it; an invalid image
        when the hover could not be established. */
    juce::Image hoverAndPaint (juce::Component& target, juce::Point<float> localPosition)
    {
        juce::Image image;
        if (!whileHovering (target, localPosition, [&] { image = snapshot (target); }))
            return {};
        return image;
    }

private:
    juce::Component& component;
};
} // namespace GuiTesting
