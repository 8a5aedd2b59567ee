#pragma once

/*  A host's side of the X server, for the hosted-window tests: a connection
    of its own, its windows, its error handlers and the input focus. Xlib's
    types stay behind opaque ones here: Xlib's macros clash with names in the
    project's headers. Linux only. */

#include <vector>

namespace XHostTesting
{
using Display = void*;
using Window = unsigned long;

/** The plug-in's own connection: the framework's. */
Display plugInDisplay();

Display openDisplay();
void closeDisplay (Display);
/** A top-level window, mapped when asked. A mapped one lies off the
    screen: on the screen it would come between the pointer and the windows
    of tests running beside, which take its coming and going for the
    pointer's. */
Window createWindow (Display, int width, int height, bool mapped);
void destroyWindow (Display, Window);

/** The error handlers a host installs: both record on which connection
    each error they see came. */
enum class Handler
{
    host,
    laterHost,
    other
};
/** Installs a host handler over the one installed now. */
void install (Handler);
/** Puts back what the latest install() found. */
void putBackWhatWasFound();
/** Which handler is installed now. */
Handler installedHandler();

/** The connections whose errors reached a host handler while a window that
    no longer exists was queried on `display`. */
std::vector<Display> errorsAfterQuery (Display display, Window gone);

/** A left click at a point of a window (in its pixels), as the X server
    delivers it to the window's client: a press and a release, sent from
    `display`. */
void click (Display display, Window window, int x, int y);

void setInputFocus (Display, Window);
Window inputFocus (Display);
/** True when `window` is `ancestor` or lies inside it. */
bool isInside (Display, Window window, Window ancestor);
} // namespace XHostTesting
