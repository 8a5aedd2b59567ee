#pragma once

/*  What a user does through the X server, for the tests that follow the
    input focus: keys as the server delivers them, the pointer moved, and a
    host's windows placed on the screen, hidden and shown. Xlib's types stay
    behind opaque ones, as in XHostTesting. Linux only. */

#include "tests/editor/XHostTesting.h"

#include <string>

namespace XUserTesting
{
using XHostTesting::Display;
using XHostTesting::Window;

/** A top-level window of the host's at a place on the screen, mapped. */
Window createWindowAt (Display, int x, int y, int width, int height);
/** The window a toolkit keeps inside a top-level one to hold the input
    focus for it (GTK does so): keys go to it, not to the windows under the
    pointer inside the top-level window. */
Window createFocusWindow (Display, Window topLevel);
void setMapped (Display, Window, bool mapped);

/** Gives a window the input focus as a host's toolkit does, through Xlib
    itself (not the framework's table of its functions). */
void setInputFocus (Display, Window);

/** Marks a top-level window as one whose client takes the focus itself
    when offered it (WM_TAKE_FOCUS), as GTK's and Qt's windows are. */
void takesFocusItself (Display, Window topLevel);
/** The client's side of that: for each offer that has come for topLevel,
    gives focusWindow the focus. */
void answerFocusOffers (Display, Window topLevel, Window focusWindow);

/** The client's side as GTK has it: for each offer that has come for
    topLevel, gives focusWindow the focus at the time the offer carries.
    Returns how many offers there were. */
int answerFocusOffersAtTheirTime (Display, Window topLevel, Window focusWindow);

/** The X server's time now, in milliseconds, read on `display`. */
unsigned long serverTime (Display);
/** Gives `window` the input focus at a server time later than any read
    before the call, as a click the user makes now is stamped. */
void setInputFocusLater (Display, Window window);

/** Moves the pointer to a point of the screen. */
void movePointer (Display, int x, int y);

/** Presses and releases a key as the X server delivers it: to the window
    with the input focus, or to the window under the pointer when that lies
    inside the focus window (nowhere when no window has the focus). `key`
    is "Escape", "Return", "space", "Down", or a letter or digit. */
void pressKey (Display, const std::string& key);
/** Where the X server would send a key now (0 for nowhere). */
Window keyDestination (Display);
/** pressKey for each letter or digit of text. */
void type (Display, const std::string& text);
} // namespace XUserTesting
