#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace HostWindowState
{
/** True when the window system shows the peer's window hidden by a window
    around it: a host that hides its own window (or the part of it the
    plug-in's window lies in) and keeps the plug-in's window inside it, which
    the framework is not told of. False wherever this cannot be known.
    Message thread only; one round trip to the X server on Linux. */
bool isHiddenByHost (juce::ComponentPeer& peer);
} // namespace HostWindowState
