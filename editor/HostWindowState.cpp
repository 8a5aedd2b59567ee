// The framework's own X declarations (its display connection and the X
// functions it loaded), for this file only: the X headers' macros stay out
// of the rest of the editor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/HostWindowState.h"

#if JUCE_LINUX || JUCE_BSD
#include <algorithm>
#endif

namespace HostWindowState
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
using juce::XWindowSystemUtilities::Atoms;
using juce::XWindowSystemUtilities::GetXProperty;

/** The peer's X window on the framework's display connection; false while
    either is not there (the window system not started, or no window yet). */
bool peerWindow (juce::ComponentPeer& peer, ::Display*& display, ::Window& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    window = reinterpret_cast<::Window> (peer.getNativeHandle());
    return display != nullptr && window != 0;
}

/** The first item of a 32-bit property, if the window has it. */
bool readCardinal (::Display* display, ::Window window, Atom property, Atom type, unsigned long& value)
{
    if (property == None)
        return false;
    GetXProperty prop (display, window, property, 0, 1, false, type);
    if (!prop.success || prop.actualFormat != 32 || prop.numItems < 1 || prop.data == nullptr)
        return false;
    value = static_cast<unsigned long> (*juce::unalignedPointerCast<const long*> (prop.data));
    return true;
}

/** True when the window manager keeps the window it manages (a top-level
    window of the host) out of sight for the user, who brings it back: it
    is minimised or shaded (WM_STATE iconic, or hidden in its extended
    state), or it lies on a virtual desktop other than the current one. */
bool isKeptAsideByWindowManager (::Display* display, ::Window managed, ::Window root, unsigned long wmState)
{
    if (wmState == IconicState)
        return true;

    const auto netWmState = Atoms::getIfExists (display, "_NET_WM_STATE");
    const auto hidden = Atoms::getIfExists (display, "_NET_WM_STATE_HIDDEN");
    if (netWmState != None && hidden != None)
    {
        GetXProperty prop (display, managed, netWmState, 0, 64, false, XA_ATOM);
        if (prop.success && prop.actualFormat == 32 && prop.data != nullptr)
        {
            const auto* atoms = juce::unalignedPointerCast<const long*> (prop.data);
            if (std::find (atoms, atoms + prop.numItems, static_cast<long> (hidden)) != atoms + prop.numItems)
                return true;
        }
    }

    // 0xffffffff: shown on every desktop.
    unsigned long desktop = 0, current = 0;
    return readCardinal (display, managed, Atoms::getIfExists (display, "_NET_WM_DESKTOP"), XA_CARDINAL, desktop) &&
           desktop != 0xffffffffUL &&
           readCardinal (display, root, Atoms::getIfExists (display, "_NET_CURRENT_DESKTOP"), XA_CARDINAL, current) &&
           desktop != current;
}
/** Up from window (itself included) to the window the window manager
    manages, which carries WM_STATE: a host's top-level window, or a
    standalone window itself. False when there is none. */
bool findManaged (::Display* display, ::Window window, ::Window& managed, unsigned long& wmState)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto wmStateAtom = Atoms::getIfExists (display, "WM_STATE");
    for (auto current = window;;)
    {
        if (readCardinal (display, current, wmStateAtom, wmStateAtom, wmState))
        {
            managed = current;
            return true;
        }
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;
        if (x.xQueryTree (display, current, &root, &parent, &children, &numChildren) == 0)
            return false;
        if (children != nullptr)
            x.xFree (children);
        if (parent == 0 || parent == root)
            return false;
        current = parent;
    }
}
} // namespace
#endif

bool isKeptAside (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* display = nullptr;
    ::Window window = 0;
    if (!peerWindow (peer, display, window))
        return false;
    XWindowAttributes attributes{};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0 ||
        attributes.map_state == IsViewable)
        return false;
    ::Window managed = 0;
    unsigned long wmState = WithdrawnState;
    return findManaged (display, window, managed, wmState) && wmState != WithdrawnState &&
           isKeptAsideByWindowManager (display, managed, attributes.root, wmState);
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}

bool isHiddenByHost (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* display = nullptr;
    ::Window window = 0;
    if (!peerWindow (peer, display, window))
        return false;
    auto& x = *juce::X11Symbols::getInstance();

    // Our window is gone with the host's window it lay in, or it is mapped
    // but an ancestor is not. (A window of our own that is unmapped, a
    // minimised standalone window among them, is not this.)
    XWindowAttributes attributes{};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x.xGetWindowAttributes (display, window, &attributes) == 0)
        return true;
    if (attributes.map_state != IsUnviewable)
        return false;

    // A window manager marks what it hides for the user on the host's
    // top-level window; what the host hides itself it does not mark. A
    // host's window withdrawn, destroyed or hidden with no window manager
    // running has no WM_STATE (or a withdrawn one): the host closed it.
    ::Window managed = 0;
    unsigned long wmState = WithdrawnState;
    return !findManaged (display, window, managed, wmState) || wmState == WithdrawnState ||
           !isKeptAsideByWindowManager (display, managed, attributes.root, wmState);
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}
} // namespace HostWindowState
