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
/** Makes Xlib's functions reachable again after the framework's window
    system has gone, as it does at shutdown. */
void reloadXlib();

Display openDisplay();
void closeDisplay (Display);
/** A top-level window, mapped when asked. A mapped one lies off the
    screen: on the screen it would come between the pointer and the windows
    of tests running beside, which take its coming and going for the
    pointer's. */
Window createWindow (Display, int width, int height, bool mapped);
void destroyWindow (Display, Window);

/** The error handlers a host installs: host and laterHost record on which
    connection each error they see came; passingOn, a toolkit's trap, passes
    every error on to the handler its install() found. */
enum class Handler
{
    host,
    laterHost,
    passingOn,
    other
};
/** Installs a host handler over the one installed now. */
void install (Handler);
/** Installs a host handler in place of the whole chain installed now, as a
    host that sets its own handler again does, without calling what it
    replaces. */
void replaceAll (Handler);
/** Puts back what the latest install() found. */
void putBackWhatWasFound();
/** Which handler is installed now. */
Handler installedHandler();

/** What a host built on the framework has in place for as long as it runs
    (the framework installs it in its applications, not in a test program):
    the framework's window code asks about windows of other clients, where
    the input focus lies among them, and such a window may go at any
    moment; the errors that brings on the framework's own connection are
    dropped. Errors on every other connection, a plug-in's among them, go on
    to the handler installed before. Only for a program that hosts the
    plug-in through the framework: where the framework's connection is the
    plug-in's own, it would hide the plug-in's errors. */
void installFrameworkHostsHandler();

/** The connections whose errors reached a host handler while a window that
    no longer exists was queried on `display`. */
std::vector<Display> errorsAfterQuery (Display display, Window gone);

/** While it lives, the errors of the requests made on `display` (a
    connection of the test's own, as a host has its own) are caught, as a
    host's toolkit traps them around a request about another client's
    window, which may go at any time: the plug-in's, the window manager's,
    or one of a program running beside on the same server. Errors on any
    other connection, the plug-in's among them, go on to the handler it
    found. Message thread; one trap at a time: one made while another is
    up leaves the catching to that one. */
class ErrorTrap
{
public:
    explicit ErrorTrap (Display display);
    ~ErrorTrap();
    ErrorTrap (const ErrorTrap&) = delete;
    ErrorTrap& operator= (const ErrorTrap&) = delete;

private:
    bool installed = false;
};

/** A left click at a point of a window (in its pixels), as the X server
    delivers it to the window's client: a press and a release, sent from
    `display`. */
void click (Display display, Window window, int x, int y);

/** Returns once the plug-in's side has handled everything it was sent for
    what has been asked of the X server on `display` so far (a round trip on
    that connection, then one on the plug-in's), and the messages that
    handling posted (a message posted after them has run), with the
    requests it made on the plug-in's connection carried out. What a check
    that something did not happen waits for first. False after two
    seconds. */
bool waitUntilHandled (Display display);

/** The first window found inside `window` that has no windows inside it:
    in a host's window holding one plug-in window, the plug-in's own. */
Window innermostWindow (Display, Window window);
/** The window's width in pixels. */
int width (Display, Window);

void setInputFocus (Display, Window);
Window inputFocus (Display);
/** True when `window` is `ancestor` or lies inside it. */
bool isInside (Display, Window window, Window ancestor);
} // namespace XHostTesting
