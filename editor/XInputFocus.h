#pragma once

/*  Keeps the X input focus with the host while the user is not typing.

    On X11 the framework gives a window the input focus on every button
    press in it, whatever was clicked. For a plug-in window, which lies
    inside a window of the host's, that moves the focus from the host's
    window into the plug-in's: every key then goes to the plug-in, which
    uses none, and the host's transport and shortcuts stop working until the
    user clicks one of the host's own windows.

    keepWithHost() lets the plug-in's windows take the input focus only while
    one of them shows a text field, the one thing in them that types (a
    value being typed into a label, a name field in a dialog). Call it on
    the message thread when a window opens: the framework's window system
    may have been made anew since the last window. Does nothing outside X11. */
namespace XInputFocus
{
void keepWithHost();
} // namespace XInputFocus
