/*
 * Acts as a user at the X server for the tests: windows placed on screen, the input focus set
 * through Xlib's own function, the pointer moved, keys sent where a real keyboard would send them,
 * and answers to a window manager's offers of the focus. Key delivery finds its destination from
 * the input focus and the deepest window under the pointer, running those queries under an
 * XHostTesting::ErrorTrap because the windows may be other clients'. Focus set at a chosen moment
 * reads the server's clock through serverTime, from the stamp of a property change. Most helpers
 * end with a round trip, so their requests have reached the server before they return.
 */
#include "tests/editor/XUserTesting.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
// Asks the framework's module header to bring in Xlib's headers; it has to come before that
// include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace XUserTesting
{
namespace
{
juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

::Display* native (Display display)
{
    return static_cast<::Display*> (display);
}

/** The deepest window under the pointer. */
::Window windowUnderPointer (::Display* d)
{
    // The windows under the pointer are other clients', which may go meanwhile.
    XHostTesting::ErrorTrap trap (d);
    ::Window window = x11().xDefaultRootWindow (d);
    for (;;)
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        // Descends from the root through the child holding the pointer; a failed query (the
        // pointer on another screen, or a window gone) or no child ends the descent at the window
        // reached.
        if (!x11().xQueryPointer (d, window, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == None)
            return window;
        window = child;
    }
}

KeySym keysymOf (const std::string& key)
{
    if (key == "Escape")
        return XK_Escape;
    if (key == "Return")
        return XK_Return;
    if (key == "space")
        return XK_space;
    if (key == "Down")
        return XK_Down;
    // Latin-1 letters and digits are their own key symbols.
    return key.size() == 1 ? static_cast<KeySym> (static_cast<unsigned char> (key[0])) : NoSymbol;
}

::Window keyDestinationOf (::Display* d)
{
    ::Window focus = None;
    int revert = 0;
    x11().xGetInputFocus (d, &focus, &revert);
    if (focus == None)
        return None;
    const auto underPointer = windowUnderPointer (d);
    // The X server's rule for a key: when the focus is PointerRoot, or the pointer lies inside the
    // focus window, the key goes to the window under the pointer, otherwise to the focus window
    // itself.
    if (focus == PointerRoot || XHostTesting::isInside (d, underPointer, focus))
        return underPointer;
    return focus;
}
} // namespace

Window createWindowAt (Display display, int x, int y, int width, int height)
{
    auto* d = native (display);
    // Unlike XHostTesting::createWindow, the window is mapped where asked, on the screen.
    const auto window = x11().xCreateWindow (d, x11().xDefaultRootWindow (d), x, y, (unsigned)width, (unsigned)height,
                                             0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
    x11().xMapWindow (d, window);
    x11().xSync (d, False);
    return window;
}

Window createFocusWindow (Display display, Window topLevel)
{
    auto* d = native (display);
    // A 1×1 InputOnly child of the top-level window (with border and depth 0, as InputOnly
    // requires); mapping it makes it viewable, which a window must be to take the focus.
    const auto window = x11().xCreateWindow (d, topLevel, -1, -1, 1, 1, 0, 0, InputOnly, nullptr, 0, nullptr);
    x11().xMapWindow (d, window);
    x11().xSync (d, False);
    return window;
}

namespace
{
/** Xlib's own XSetInputFocus, not the framework's table entry (which the
    plug-in holds back). */
void xlibSetInputFocus (Display display, Window window, ::Time time)
{
    // Loaded once and never released, so the function pointer below stays valid for the process's
    // life.
    static auto* const x11Library = new juce::DynamicLibrary ("libX11.so.6");
    using SetInputFocus = int (*) (::Display*, ::Window, int, ::Time);
    static const auto setFocus = reinterpret_cast<SetInputFocus> (x11Library->getFunction ("XSetInputFocus"));
    // Without the function, nothing is sent and no round trip is made.
    if (setFocus == nullptr)
        return;
    setFocus (native (display), window, RevertToParent, time);
    x11().xSync (native (display), False);
}
} // namespace

void setInputFocus (Display display, Window window)
{
    xlibSetInputFocus (display, window, CurrentTime);
}

unsigned long serverTime (Display display)
{
    // A zero-length change of a property is stamped with the server's time.
    auto* d = native (display);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    // The window selects PropertyChangeMask, so the change below sends this client a
    // PropertyNotify carrying the server's time.
    const auto clock = x11().xCreateWindow (d, x11().xDefaultRootWindow (d), -1, -1, 1, 1, 0, 0, InputOnly, nullptr,
                                            CWEventMask, &attributes);
    const unsigned char nothing[1] = {};
    x11().xChangeProperty (d, clock, x11().xInternAtom (d, "XUSERTESTING_TIME", False), XA_INTEGER, 8, PropModeAppend,
                           nothing, 0);
    x11().xSync (d, False);
    unsigned long time = CurrentTime;
    XEvent event{};
    // Takes the stamp of the last such event queued; with none, CurrentTime is returned.
    while (x11().xCheckTypedWindowEvent (d, clock, PropertyNotify, &event))
        time = event.xproperty.time;
    x11().xDestroyWindow (d, clock);
    x11().xSync (d, False);
    return time;
}

void setInputFocusLater (Display display, Window window)
{
    // The server's clock counts milliseconds: read until it has moved on.
    const auto before = serverTime (display);
    auto now = before;
    // Gives up after 100000 reads; if the clock never moved, the focus is set at the time first
    // read. If the first read gives 5000, the reads go on until one gives 5001.
    for (int i = 0; i < 100000 && now <= before; ++i)
        now = serverTime (display);
    // A time later than the last change of the focus, so the server does not ignore this one as
    // older than that change.
    xlibSetInputFocus (display, window, now);
}

void takesFocusItself (Display display, Window topLevel)
{
    auto* d = native (display);
    const auto protocols = x11().xInternAtom (d, "WM_PROTOCOLS", False);
    const long takeFocus = static_cast<long> (x11().xInternAtom (d, "WM_TAKE_FOCUS", False));
    // Replaces any list of protocols already there with WM_TAKE_FOCUS alone, which asks a window
    // manager to offer the focus to the client by message.
    x11().xChangeProperty (d, topLevel, protocols, XA_ATOM, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*> (&takeFocus), 1);
    x11().xSync (d, False);
}

void answerFocusOffers (Display display, Window topLevel, Window focusWindow)
{
    auto* d = native (display);
    const auto protocols = x11().xInternAtom (d, "WM_PROTOCOLS", False);
    const auto takeFocus = x11().xInternAtom (d, "WM_TAKE_FOCUS", False);
    // The round trip brings every offer sent so far into the queue; the check below takes only
    // ClientMessage events for topLevel and never blocks.
    x11().xSync (d, False);
    XEvent event{};
    while (x11().xCheckTypedWindowEvent (d, topLevel, ClientMessage, &event))
        if (event.xclient.message_type == protocols && static_cast<Atom> (event.xclient.data.l[0]) == takeFocus)
            setInputFocus (display, focusWindow);
}

int answerFocusOffersAtTheirTime (Display display, Window topLevel, Window focusWindow)
{
    auto* d = native (display);
    const auto protocols = x11().xInternAtom (d, "WM_PROTOCOLS", False);
    const auto takeFocus = x11().xInternAtom (d, "WM_TAKE_FOCUS", False);
    x11().xSync (d, False);
    int offers = 0;
    XEvent event{};
    while (x11().xCheckTypedWindowEvent (d, topLevel, ClientMessage, &event))
        if (event.xclient.message_type == protocols && static_cast<Atom> (event.xclient.data.l[0]) == takeFocus)
        {
            ++offers;
            // The offer's own stamp, in data.l[1], as a client answering the window manager does.
            xlibSetInputFocus (display, focusWindow, static_cast<::Time> (event.xclient.data.l[1]));
        }
    return offers;
}

Window keyDestination (Display display)
{
    return keyDestinationOf (native (display));
}

void setMapped (Display display, Window window, bool mapped)
{
    if (mapped)
        x11().xMapWindow (native (display), window);
    else
        x11().xUnmapWindow (native (display), window);
    x11().xSync (native (display), False);
}

void movePointer (Display display, int x, int y)
{
    auto* d = native (display);
    // With no source window, the pointer moves to (x, y) on the root, wherever it was before.
    x11().xWarpPointer (d, None, x11().xDefaultRootWindow (d), 0, 0, 0, 0, x, y);
    x11().xSync (d, False);
}

void pressKey (Display display, const std::string& key)
{
    auto* d = native (display);
    const auto destination = keyDestinationOf (d);
    // With no focus, the server would discard a key, so nothing is sent.
    if (destination == None)
        return;
    const auto keysym = keysymOf (key);
    // The key goes where a real one would, to a window that may be
    // another client's and go meanwhile.
    XHostTesting::ErrorTrap trap (display);
    // Xlib's KeyPress (2), which the framework's headers take back for its own class.
    constexpr int keyPress = 2;
    for (const auto type : { keyPress, KeyRelease })
    {
        XEvent event{};
        auto& k = event.xkey;
        k.type = type;
        k.display = d;
        k.window = destination;
        k.root = x11().xDefaultRootWindow (d);
        k.subwindow = None;
        k.time = CurrentTime;
        // An unmapped symbol, NoSymbol among them, gives keycode 0.
        k.keycode = x11().xKeysymToKeycode (d, keysym);
        k.same_screen = True;
        // Propagates to the nearest ancestor that listens, as a real key does.
        x11().xSendEvent (d, destination, True, type == keyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    // Both events reach the server under the trap, before its destructor restores the handler.
    x11().xSync (d, False);
}

void type (Display display, const std::string& text)
{
    // One key per character, so names such as "Return" can only be sent through pressKey.
    for (const char c : text)
        pressKey (display, std::string (1, c));
}
} // namespace XUserTesting
#endif
