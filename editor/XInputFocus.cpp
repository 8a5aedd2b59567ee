#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
// The framework's X declarations: its table of Xlib's functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "editor/XInputFocus.h"

#include <algorithm>
#include <utility>

namespace XInputFocus
{
std::function<void()> whileGivingBack;
} // namespace XInputFocus

namespace XInputFocus
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
bool showsTextField (const juce::Component& component)
{
    if (!component.isShowing())
        return false;
    if (dynamic_cast<const juce::TextEditor*> (&component) != nullptr)
        return true;
    for (auto* child : component.getChildren())
        if (showsTextField (*child))
            return true;
    return false;
}

/** True while one of the plug-in's windows shows a text field. */
bool isTyping()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && showsTextField (*window))
            return true;
    return false;
}

/** Every Lender of the process, one per plug-in window open in the host. */
std::vector<Lender*>& lenders()
{
    static std::vector<Lender*> all;
    return all;
}

bool isAnythingLent()
{
    const auto& all = lenders();
    return std::any_of (all.begin(), all.end(), [] (const Lender* lender) { return lender->hasWindowUp(); });
}

juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

using SetInputFocus = juce::X11Symbols::XSetInputFocus;
SetInputFocus xlibSetInputFocus = nullptr;

/** The window that had the input focus when the plug-in's windows took it
    (the host's, typically), or None when there is nothing to give back. */
::Window focusToGiveBack = None;

/** The X server's time when the last of what the plug-in had up closed:
    the time the focus is given back at. The server ignores a focus request
    older than the last focus change, so a hand-back that comes late loses
    to the click the user has made meanwhile on another program's window,
    and so does the host's toolkit, which asks for the focus at the time it
    is offered. CurrentTime (always the newest) when the server's clock
    could not be read. */
::Time handBackTime = CurrentTime;

/** The X server's time now, read as a zero-length change of a property on a
    window of the plug-in's own, made and destroyed for it (the server
    stamps the change's notification). One round trip. */
::Time serverTime (::Display* display)
{
    auto& x = x11();
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const auto clock = x.xCreateWindow (display, x.xDefaultRootWindow (display), -1, -1, 1, 1, 0, 0, InputOnly, nullptr,
                                        CWEventMask, &attributes);
    if (clock == None)
        return CurrentTime;
    const auto atom = x.xInternAtom (display, "MORVEL_SERVER_TIME", False);
    const unsigned char nothing[1] = {};
    x.xChangeProperty (display, clock, atom, XA_INTEGER, 8, PropModeAppend, nothing, 0);
    // The notification is in the queue once the server has answered.
    x.xSync (display, False);
    ::Time time = CurrentTime;
    XEvent event{};
    while (x.xCheckTypedWindowEvent (display, clock, PropertyNotify, &event))
        time = event.xproperty.time;
    x.xDestroyWindow (display, clock);
    return time;
}

juce::ComponentPeer* peerOf (::Window window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            peer != nullptr && reinterpret_cast<::Window> (peer->getNativeHandle()) == window)
            return peer;
    return nullptr;
}

::Window parentOf (::Display* display, ::Window window)
{
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (x11().xQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return None;
    if (children != nullptr)
        x11().xFree (children);
    return parent;
}

/** True when window is one of the plug-in's windows or lies inside one. */
bool isOurs (::Display* display, ::Window window)
{
    for (; window != None && window != PointerRoot; window = parentOf (display, window))
        if (peerOf (window) != nullptr)
            return true;
    return false;
}

/** True when one of the plug-in's windows lies inside window. */
bool holdsOurs (::Display* display, ::Window window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            for (auto w = parentOf (display, reinterpret_cast<::Window> (peer->getNativeHandle())); w != None;
                 w = parentOf (display, w))
                if (w == window)
                    return true;
    return false;
}

/** True when window's client takes the focus for itself when the window
    manager offers it (WM_TAKE_FOCUS among its protocols). */
bool takesFocusItself (::Display* display, ::Window window, Atom protocols, Atom takeFocus)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (x11().xGetWindowProperty (display, window, protocols, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                                  &data) != Success ||
        data == nullptr)
        return false;
    bool found = false;
    if (type == XA_ATOM && format == 32)
        for (unsigned long i = 0; i < count; ++i)
            found = found || reinterpret_cast<const unsigned long*> (data)[i] == takeFocus;
    x11().xFree (data);
    return found;
}

::Window currentFocus (::Display* display)
{
    ::Window focus = None;
    int revertTo = 0;
    x11().xGetInputFocus (display, &focus, &revertTo);
    return focus;
}

bool mayTakeFocus (::Window window)
{
    if (isTyping())
        return true;
    if (!isAnythingLent())
        return false;
    // A menu's keys come through the window it was opened from.
    auto* peer = peerOf (window);
    return peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) == 0;
}

::Display* plugInDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// Message thread: the framework calls it from its window system only.
void setInputFocus (::Display* display, ::Window window, int revertTo, ::Time time)
{
    if (xlibSetInputFocus == nullptr)
        return;
    // Only the framework's own windows are held back.
    if (display != plugInDisplay())
    {
        xlibSetInputFocus (display, window, revertTo, time);
        return;
    }
    if (!mayTakeFocus (window))
        return;
    if (const auto focus = currentFocus (display); focus != None && !isOurs (display, focus))
        focusToGiveBack = focus;
    xlibSetInputFocus (display, window, revertTo, time);
}

/** Gives the input focus back once nothing of the plug-in needs it. */
void giveBackWhenDone()
{
    if (focusToGiveBack == None || xlibSetInputFocus == nullptr || isTyping() || isAnythingLent())
        return;
    const auto target = std::exchange (focusToGiveBack, static_cast<::Window> (None));
    // The time of this hand-back's closing; one not timed goes at the newest time.
    const auto time = std::exchange (handBackTime, static_cast<::Time> (CurrentTime));
    auto* display = plugInDisplay();
    if (display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // Left alone when the user has put it elsewhere since. A window that
    // held it and went (a call-out, a dialog) leaves it on the root or on
    // no window.
    const auto focus = currentFocus (display);
    const bool fellFromOurs = focus == None || focus == x11().xDefaultRootWindow (display);
    if (!fellFromOurs && !isOurs (display, focus))
        return;
    if (target != PointerRoot)
    {
        // The host may have hidden its window meanwhile (and ours with it).
        XWindowAttributes attributes{};
        if (x11().xGetWindowAttributes (display, target, &attributes) == 0 || attributes.map_state != IsViewable)
            return;
    }
    if (whileGivingBack)
        whileGivingBack();
    xlibSetInputFocus (display, target, RevertToParent, time);

    // The window manager gives a top-level window the focus and offers it
    // to the window's client, which moves it to a window of its own (GTK
    // and Qt keep one). Taken from the top-level window before the client
    // did, the focus would now be there again, and with the pointer over
    // the plug-in's window inside it the keys would go to the plug-in: the
    // client is offered the focus again, as the window manager does.
    const auto protocols = x11().xInternAtom (display, "WM_PROTOCOLS", True);
    const auto takeFocus = x11().xInternAtom (display, "WM_TAKE_FOCUS", True);
    if (protocols != None && takeFocus != None && holdsOurs (display, target) &&
        takesFocusItself (display, target, protocols, takeFocus))
    {
        XEvent event{};
        auto& message = event.xclient;
        message.type = ClientMessage;
        message.display = display;
        message.window = target;
        message.message_type = protocols;
        message.format = 32;
        message.data.l[0] = static_cast<long> (takeFocus);
        // The toolkit asks for the focus at this time.
        message.data.l[1] = static_cast<long> (time);
        x11().xSendEvent (display, target, False, NoEventMask, &event);
    }
    x11().xFlush (display);
}

/** giveBackWhenDone() once the message being handled is done. What closes
    may be making way for what comes next: the item chosen from a menu
    opens its dialog after the menu's window is gone, in the same message.
    Given back in between, the focus offered to the host's toolkit would
    reach it after the window manager had given the dialog the focus, and
    the toolkit would take it from the dialog: the name the user types
    would go to the host. */
void giveBackSoon()
{
    // The time is taken now, as what was up closes: the hand-back may run
    // late in a busy host.
    if (focusToGiveBack != None && xlibSetInputFocus != nullptr && !isAnythingLent() && !isTyping())
        if (auto* display = plugInDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            handBackTime = serverTime (display);
        }
    juce::MessageManager::callAsync ([] { giveBackWhenDone(); });
}
} // namespace
#endif

void keepWithHost()
{
#if JUCE_LINUX || JUCE_BSD
    auto* symbols = juce::X11Symbols::getInstance();
    if (symbols->xSetInputFocus == setInputFocus)
        return;
    xlibSetInputFocus = symbols->xSetInputFocus;
    symbols->xSetInputFocus = setInputFocus;
#endif
}

Lender::Lender (juce::Component& windowToLendTo) : window (windowToLendTo)
{
#if JUCE_LINUX || JUCE_BSD
    keepWithHost();
    lenders().push_back (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
#endif
}

Lender::~Lender()
{
#if JUCE_LINUX || JUCE_BSD
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    for (auto& opened : openedWindows)
        if (opened != nullptr)
            opened->removeComponentListener (this);
    auto& all = lenders();
    all.erase (std::remove (all.begin(), all.end(), this), all.end());
    if (all.empty())
        focusToGiveBack = None;
#endif
}

void Lender::opened (juce::Component& openedWindow)
{
#if JUCE_LINUX || JUCE_BSD
    openedWindows.erase (std::remove (openedWindows.begin(), openedWindows.end(), nullptr), openedWindows.end());
    if (std::find (openedWindows.begin(), openedWindows.end(), &openedWindow) != openedWindows.end())
        return;
    openedWindows.emplace_back (&openedWindow);
    openedWindow.addComponentListener (this);
    if (openedWindow.isVisible())
        componentVisibilityChanged (openedWindow);
#else
    juce::ignoreUnused (openedWindow);
#endif
}

bool Lender::hasWindowUp() const
{
    return std::any_of (openedWindows.begin(), openedWindows.end(),
                        [] (const auto& opened) { return opened != nullptr && opened->isVisible(); });
}

void Lender::componentVisibilityChanged (juce::Component& openedWindow)
{
#if JUCE_LINUX || JUCE_BSD
    if (!openedWindow.isVisible())
    {
        giveBackSoon();
        return;
    }
    // A menu takes no keys itself: the framework gives it those that reach
    // this window, and closes it when this window loses the input focus.
    if (auto* peer = openedWindow.getPeer();
        peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) != 0)
        if (auto* ownPeer = window.getPeer())
            ownPeer->grabFocus();
    // A call-out shown inside the window takes the keys through it (Escape
    // closes it), and closes as a menu does when the window loses the input
    // focus (globalFocusChanged): the framework closes it on clicks in the
    // plug-in's window only.
    if (isShownInside (openedWindow))
    {
        openedWindow.setWantsKeyboardFocus (true);
        openedWindow.grabKeyboardFocus();
    }
#else
    juce::ignoreUnused (openedWindow);
#endif
}

void Lender::componentBeingDeleted (juce::Component& openedWindow)
{
    forget (openedWindow);
#if JUCE_LINUX || JUCE_BSD
    giveBackSoon();
#endif
}

void Lender::globalFocusChanged (juce::Component*)
{
    // A text field has gone, or the focus moved between the plug-in's own.
#if JUCE_LINUX || JUCE_BSD
    // Or the user clicked one of the host's windows, or another program's,
    // with a call-out up: it closes, as a menu does.
    if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
        if (auto* ownPeer = window.getPeer(); ownPeer != nullptr && !ownPeer->isFocused())
            for (auto& opened : std::vector<juce::Component::SafePointer<juce::Component>> (openedWindows))
                if (opened != nullptr && opened->isVisible() && isShownInside (*opened) &&
                    opened->isCurrentlyModal (false))
                    opened->exitModalState (0);
    giveBackSoon();
#endif
}

bool Lender::isShownInside (const juce::Component& openedWindow) const
{
    return !openedWindow.isOnDesktop() && openedWindow.getTopLevelComponent() == window.getTopLevelComponent();
}

void Lender::forget (juce::Component& openedWindow)
{
    openedWindow.removeComponentListener (this);
    openedWindows.erase (std::remove (openedWindows.begin(), openedWindows.end(), &openedWindow), openedWindows.end());
}
} // namespace XInputFocus
