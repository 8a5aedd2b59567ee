// The framework's own X declarations (its display connection and the X
// functions it loaded), for this file only: the X headers' macros stay out
// of the rest of the editor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/HostWindowState.h"

namespace HostWindowState
{
bool isHiddenByHost (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = reinterpret_cast<::Window> (peer.getNativeHandle());
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return false;
    // Our window is mapped but an ancestor is not: the host hid its window.
    // (A minimised top-level window is unmapped itself, which is not this.)
    XWindowAttributes attributes{};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window, &attributes) == 0)
        return false;
    return attributes.map_state == IsUnviewable;
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}
} // namespace HostWindowState
