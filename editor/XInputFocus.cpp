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
    xlibSetInputFocus (display, target, RevertToParent, CurrentTime);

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
        message.data.l[1] = CurrentTime;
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
    giveBackSoon();
#endif
}

void Lender::forget (juce::Component& openedWindow)
{
    openedWindow.removeComponentListener (this);
    openedWindows.erase (std::remove (openedWindows.begin(), openedWindows.end(), &openedWindow), openedWindows.end());
}
} // namespace XInputFocus
