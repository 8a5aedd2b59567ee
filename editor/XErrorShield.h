#pragma once

/*  Keeps X errors of the plug-in's own display connection from the host.

    Xlib has one error handler per process, shared by every connection, and
    hosts commonly install one that ends the process on any error. The
    plug-in's windows talk to the X server over the framework's own
    connection, where an error is routine in a host: the host destroys its
    window, and the plug-in's inside it, while events for them are still
    queued, and handling those events then queries a window that is gone.
    Such an error concerns only the plug-in's own windows, which are being
    torn down anyway, so it is dropped.

    Others install handlers over each other too (toolkits' traps, other
    plug-ins, the host itself), each keeping what it found and putting that
    back when it is done, also while something newer lies over it. The
    handlers form a stack, and a put-back cuts it down to what that install
    found: whatever lay over it is out of the chain, whether its owner knows
    or not. So the plug-in never puts back anything but what one of its own
    installs found, and only while that install is the one on top: on top,
    nothing has been put back over it since, so what it found is still in
    place beneath it.

    To tell its installs apart each one uses a handler of its own (a pool
    of them, the same code), which passes every error that is not the
    plug-in's on to what that install found. While a Scope lives, ours is
    on top or beneath others: each Scope, when ours is not the one on top,
    installs one more over whatever is there (another may have been set in
    place of ours, or lies over it and may not pass errors on); the last
    Scope takes ours out if it is on top and puts back what it found. When
    one of our installs is seen on top again, every later one is known to be
    gone: their handlers go back to the pool. One left beneath another
    handler stays there, passing errors on, until that handler's owner puts
    it back on top; the next last Scope then takes it out. With every
    handler of the pool still in the chain (each dropped without being put
    back), what is installed is left as it is.

    From the first install on, the module holding the handlers stays loaded
    until the process ends, as the chain may call them after the host has
    unloaded the plug-in. Scopes are counted across every plug-in instance
    of the process, and may be made and dropped on any thread. Does nothing
    outside X11. */
namespace XErrorShield
{
class Scope
{
public:
    Scope();
    ~Scope();

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};
} // namespace XErrorShield
