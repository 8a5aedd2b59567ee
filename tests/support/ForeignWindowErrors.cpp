#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/controls/GuiHarness.h"

namespace GuiTesting
{
namespace
{
using ErrorHandler = int (*) (::Display*, XErrorEvent*);

ErrorHandler found = nullptr;

bool isOwnWindow (XID window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (static_cast<XID> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) == window)
                return true;
    return false;
}

int foreignWindowsMayGo (::Display* display, XErrorEvent* event)
{
    // The framework's window code asks about windows of other clients (its
    // focus check walks up from wherever the input focus lies), and a
    // program running beside on the same server may destroy such a window
    // at any moment. Only that is dropped: an error about one of this
    // program's own windows, or on any other connection, goes on.
    if (event->error_code == BadWindow && !isOwnWindow (event->resourceid))
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
            if (display != nullptr && display == windowSystem->getDisplay())
                return 0;
    return found != nullptr ? found (display, event) : 0;
}
} // namespace

void expectOtherClientsWindowsToGo()
{
    // The framework installs a handler of its own in its applications, not
    // in a test program: without one, Xlib ends the process on any error.
    static const bool installed = []
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstance(); windowSystem->getDisplay() == nullptr)
            return false;
        found = juce::X11Symbols::getInstance()->xSetErrorHandler (foreignWindowsMayGo);
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace GuiTesting
#else
#include "tests/controls/GuiHarness.h"

namespace GuiTesting
{
void expectOtherClientsWindowsToGo() {}
} // namespace GuiTesting
#endif
