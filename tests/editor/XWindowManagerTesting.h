#pragma once

/*  A window manager's side of the X server, for the window tests that need a
    real one: its own virtual X server with openbox on it, the requests a
    user's clicks on a window's frame or a pager send, and what the window
    manager shows of a window. Xlib's types stay behind opaque ones here, as
    in XHostTesting.h. Linux only. */

#include <string>

namespace XWindowManagerTesting
{
using Display = void*;
using Window = unsigned long;

/** True when a window manager runs on the display (it names its check
    window on the root window). */
bool hasWindowManager (Display);

/** A virtual X server of its own with openbox running on it (or bare, when
    not asked for a window manager), for the life of the object: its pointer
    and its windows are the test's alone. */
class ManagedServer
{
public:
    explicit ManagedServer (bool withWindowManager = true);
    ~ManagedServer();
    ManagedServer (const ManagedServer&) = delete;
    ManagedServer& operator= (const ManagedServer&) = delete;

    /** ":N", or empty when the server or the window manager did not start. */
    const std::string& name() const { return displayName; }
    /** Why it did not start. */
    const std::string& failure() const { return why; }

    /** Runs `program` with `argument` on this server (DISPLAY set to it, and
        `marker`=1 in its environment) and waits for it; its exit code, and
        what it wrote to its standard output and error in `output`. */
    int run (const std::string& program, const std::string& argument, const char* marker, std::string& output) const;

private:
    int serverPid = -1, managerPid = -1;
    std::string displayName, why;
};

/** A host's top-level window, 700 x 700 at (40, 40) and mapped, and in it a
    mapped child of the same size: the part of the host's window a plug-in's
    window is put into. */
struct HostWindows
{
    Window topLevel = 0, inner = 0;
};
HostWindows createHostWindows (Display);

/** Waits (up to two seconds) until `window` is viewable or not, as asked. */
bool waitUntilViewable (Display, Window window, bool viewable);

/** Returns once the window manager has handled everything asked of it on
    `display` so far: asked to say the frame it would give a window of the
    connection's own that it never shows, it answers after what came
    before. False once `milliseconds` have passed without an answer. */
bool waitForWindowManager (Display, int milliseconds = 2000);

/** What a host does to its own window: unmaps it, withdraws it (unmaps it
    and tells the window manager, as toolkits hide a top-level window), or
    destroys it. */
void unmap (Display, Window);
void withdraw (Display, Window);
void destroy (Display, Window);

/** What a window's frame or a pager asks of the window manager. */
void requestMinimise (Display, Window topLevel);
void requestActivate (Display, Window topLevel);
void requestDesktop (Display, int desktop);
/** Asks for at least two virtual desktops; false when there are fewer. */
bool haveTwoDesktops (Display);

/** True when the top-level window holding `window` (its frame, under a
    window manager) lies above the one holding `other` in the stacking
    order of the screen. */
bool liesAbove (Display, Window window, Window other);
} // namespace XWindowManagerTesting
