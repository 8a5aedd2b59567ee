#include "editor/XErrorShield.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
// The framework's X declarations: its window system, which owns the plug-in's
// display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace
{
using ErrorHandler = int (*) (::Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

/** Xlib's XSetErrorHandler, from the library the framework loads. Looked up
    once and never unloaded: a handler may be called until the process ends. */
SetErrorHandler setErrorHandler()
{
    static const SetErrorHandler function = []() -> SetErrorHandler
    {
        static auto* const x11 = new juce::DynamicLibrary();
        if (!x11->open ("libX11.so.6"))
            return nullptr;
        return reinterpret_cast<SetErrorHandler> (x11->getFunction ("XSetErrorHandler"));
    }();
    return function;
}

int handleError (::Display*, XErrorEvent*);

/** Once the handler has been installed it may be called until the process
    ends, from wherever the chain of handlers holds it, also after the host
    has unloaded the plug-in's module: the module that holds this code (the
    plug-in's shared library) is kept loaded from then on. Linked into a
    program (the Standalone, the tests) there is nothing to keep. */
void keepThisModuleLoaded()
{
    Dl_info info{};
    if (dladdr (reinterpret_cast<void*> (&handleError), &info) == 0 || info.dli_fname == nullptr)
        return;
    // Only an object that is loaded already: the handle is never closed.
    if (dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
        dlerror(); // a program, not a library: nothing to keep, and no error left for others to read
}

/*  What each install of the handler found installed, oldest first, read by
    the handler on whichever thread an error arrives.

    The handler is installed again by the first Scope whenever it is not the
    one installed: it cannot tell whether it was dropped from the chain or
    lies beneath a newer handler. In the second case the chain comes back to
    it from the handler that found its older install: the handler then goes
    on, one level deeper each time, to what that older install found. */
constexpr int maxInstalls = 16;
std::atomic<ErrorHandler> found[maxInstalls];
std::atomic<int> installs{ 0 };
thread_local int depth = 0; // levels of the handler on this thread's stack

std::mutex installMutex; // guards scopes and the installs' changes
int scopes = 0;

int handleError (::Display* display, XErrorEvent* event)
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (display != nullptr && display == windowSystem->getDisplay())
            return 0;

    struct Level
    {
        Level() { ++depth; }
        ~Level() { --depth; }
    } level;
    const int index = installs.load (std::memory_order_acquire) - depth;
    if (index < 0)
        return 0;
    if (const auto handler = found[index].load (std::memory_order_acquire))
        return handler (display, event);
    return 0;
}
} // namespace

namespace XErrorShield
{
Scope::Scope()
{
    const std::lock_guard<std::mutex> lock (installMutex);
    if (scopes++ > 0)
        return;
    const auto set = setErrorHandler();
    if (set == nullptr)
        return;
    const auto before = set (handleError);
    if (before == handleError)
        return; // installed already, on top
    const int count = installs.load (std::memory_order_relaxed);
    if (count == maxInstalls)
    {
        // Installed (and left beneath others) this many times: trust that it
        // is still in the chain rather than grow without end.
        set (before);
        return;
    }
    if (count == 0)
        keepThisModuleLoaded();
    found[count].store (before, std::memory_order_release);
    installs.store (count + 1, std::memory_order_release);
}

Scope::~Scope()
{
    const std::lock_guard<std::mutex> lock (installMutex);
    const int count = installs.load (std::memory_order_relaxed);
    if (--scopes > 0 || count == 0)
        return;
    const auto set = setErrorHandler();
    const auto current = set (found[count - 1].load (std::memory_order_relaxed));
    if (current == handleError)
        installs.store (count - 1, std::memory_order_release);
    else
        set (current); // installed over ours: the newer handler stays on top
}
} // namespace XErrorShield

#else

namespace XErrorShield
{
Scope::Scope() = default;
Scope::~Scope() = default;
} // namespace XErrorShield

#endif
