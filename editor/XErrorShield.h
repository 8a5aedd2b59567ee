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

    While a Scope lives, errors on the framework's connection are dropped and
    errors on every other connection go to the handler that was installed
    before. The first Scope installs the handler (again, whenever it is not
    the one installed: another may have been set in its place) and the last
    takes it out, unless another has been installed over it meanwhile: that
    one then stays, and ours stays beneath it, still passing on what is not
    ours. From the first install on, the module holding the handler stays
    loaded until the process ends, as the chain of handlers may call it
    after the host has unloaded the plug-in. Scopes are counted across every
    plug-in instance of the process, and may be made and dropped on any
    thread. Does nothing outside X11. */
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
