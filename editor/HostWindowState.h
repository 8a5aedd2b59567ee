#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace HostWindowState
{
/** True when the window system shows the peer's window hidden by a window
    around it that its client closed: a host that hides, withdraws or
    destroys its own window (or hides the part of it the plug-in's window
    lies in) and keeps the plug-in's window inside it, which the framework
    is not told of. False while the window manager keeps the window around
    it out of sight for the user (minimised, shaded, or on another virtual
    desktop): it comes back as it was. False wherever this cannot be known.
    Message thread only; a few round trips to the X server on Linux, made
    only while the peer's window is unviewable. */
bool isHiddenByHost (juce::ComponentPeer& peer);

/** True while the window manager keeps the peer's window out of sight for
    the user, who brings it back: the window (a standalone window) or the
    host's window around it is minimised or shaded, or lies on a virtual
    desktop other than the current one. False while it is shown, and
    wherever this cannot be known. Message thread only; a few round trips
    to the X server on Linux, made only while the peer's window is not
    viewable. */
bool isKeptAside (juce::ComponentPeer& peer);
} // namespace HostWindowState
