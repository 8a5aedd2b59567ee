#include "editor/XErrorShield.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
// The framework's X declarations: its window system, which owns the plug-in's
// display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <utility>
#include <vector>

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

/*  The handlers of our installs: one per install still in the chain, so
    that each passes errors on to what its own install found. */
constexpr int poolSize = 256;

/** What each handler of the pool passes errors on to: what its install
    found. Read by the handler on whichever thread an error arrives. */
std::atomic<ErrorHandler> found[poolSize];

int passOn (int handler, ::Display* display, XErrorEvent* event)
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (display != nullptr && display == windowSystem->getDisplay())
            return 0;
    if (const auto next = found[handler].load (std::memory_order_acquire))
        return next (display, event);
    return 0;
}

template <int handler> int handleError (::Display* display, XErrorEvent* event)
{
    return passOn (handler, display, event);
}

template <size_t... handler> constexpr std::array<ErrorHandler, poolSize> makePool (std::index_sequence<handler...>)
{
    return { &handleError<static_cast<int> (handler)>... };
}

constexpr std::array<ErrorHandler, poolSize> pool = makePool (std::make_index_sequence<poolSize>());

/** Once a handler has been installed it may be called until the process
    ends, from wherever the chain of handlers holds it, also after the host
    has unloaded the plug-in's module: the module that holds this code (the
    plug-in's shared library) is kept loaded from then on. Linked into a
    program (the Standalone, the tests) there is nothing to keep. */
void keepThisModuleLoaded()
{
    Dl_info info{};
    if (dladdr (reinterpret_cast<void*> (pool[0]), &info) == 0 || info.dli_fname == nullptr)
        return;
    // Only an object that is loaded already: the handle is never closed.
    if (dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
        dlerror(); // a program, not a library: nothing to keep, and no error left for others to read
}

/** What was installed when last looked at, for installedNow() below. */
std::atomic<ErrorHandler> lastSeen{ nullptr };

int passOnToLastSeen (::Display* display, XErrorEvent* event)
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (display != nullptr && display == windowSystem->getDisplay())
            return 0;
    if (const auto next = lastSeen.load (std::memory_order_acquire))
        return next (display, event);
    return 0;
}

/** The handler installed now, read without changing it: Xlib keeps it in
    a variable of its own. Where that cannot be read, it is swapped for a
    moment with a handler that passes errors on to what was installed when
    last looked at. */
ErrorHandler installedNow()
{
    static auto* const x11 = new juce::DynamicLibrary ("libX11.so.6");
    static auto* const variable = static_cast<ErrorHandler*> (x11->getFunction ("_XErrorFunction"));
    // Until a handler is set Xlib's own is in use, which XSetErrorHandler
    // gives for it.
    static const auto xlibsOwn = reinterpret_cast<ErrorHandler> (x11->getFunction ("_XDefaultError"));
    if (variable != nullptr && xlibsOwn != nullptr)
    {
        const auto now = __atomic_load_n (variable, __ATOMIC_ACQUIRE);
        return now != nullptr ? now : xlibsOwn;
    }
    const auto set = setErrorHandler();
    const auto now = set (passOnToLastSeen);
    set (now);
    lastSeen.store (now, std::memory_order_release);
    return now;
}

std::mutex installMutex; // guards everything below
int scopes = 0;
bool moduleKept = false;
/** The handlers of our installs that may still be in the chain, oldest
    first: each was installed over the one before it, or over something
    that has since taken the place of the one before it. */
std::vector<int> inChain;

/** The position in inChain of the pool's handler `handler`, or -1. */
int positionOf (ErrorHandler handler)
{
    for (size_t i = 0; i < inChain.size(); ++i)
        if (pool[static_cast<size_t> (inChain[i])] == handler)
            return static_cast<int> (i);
    return -1;
}

/** What is on top now tells which of our installs have gone. One of ours
    on top: every later one lay over it and went when it was put back.
    Anything else on top: an install of ours that found it lay over it, and
    went when it came back on top. Returns the position of the one on top,
    or -1. */
int forgetWhatIsGone (ErrorHandler top)
{
    const int onTop = positionOf (top);
    if (onTop >= 0)
        inChain.resize (static_cast<size_t> (onTop) + 1);
    else
        inChain.erase (std::remove_if (inChain.begin(), inChain.end(),
                                       [top] (int handler)
                                       { return found[handler].load (std::memory_order_relaxed) == top; }),
                       inChain.end());
    return onTop;
}

} // namespace

namespace XErrorShield
{
Scope::Scope()
{
    const std::lock_guard<std::mutex> lock (installMutex);
    ++scopes;
    const auto set = setErrorHandler();
    if (set == nullptr)
        return;
    const auto top = installedNow();
    if (forgetWhatIsGone (top) >= 0)
        return; // ours on top already
    // Not one that may be in the chain, nor one found on top: it would pass
    // errors on to itself.
    int free = 0;
    while (free < poolSize && (std::find (inChain.begin(), inChain.end(), free) != inChain.end() ||
                               pool[static_cast<size_t> (free)] == top))
        ++free;
    if (free == poolSize)
        return; // every handler of the pool may still be in the chain: none can be given a new place
    if (!std::exchange (moduleKept, true))
        keepThisModuleLoaded();
    // What it passes on to is in place before it is installed: an error may
    // come on another thread at once.
    found[free].store (top, std::memory_order_release);
    const auto before = set (pool[static_cast<size_t> (free)]);
    if (before != top)
        found[free].store (before, std::memory_order_release); // set meanwhile by another thread
    inChain.push_back (free);
}

Scope::~Scope()
{
    const std::lock_guard<std::mutex> lock (installMutex);
    if (--scopes > 0 || inChain.empty())
        return;
    const auto set = setErrorHandler();
    const auto top = installedNow();
    const int onTop = forgetWhatIsGone (top);
    if (onTop < 0)
        return; // another handler lies over ours: it stays, and ours beneath it passes errors on
    const auto handler = inChain.back();
    const auto before = set (found[handler].load (std::memory_order_relaxed));
    if (before != top)
    {
        set (before); // set meanwhile by another thread: it stays
        return;
    }
    inChain.pop_back();
}
} // namespace XErrorShield

#else

namespace XErrorShield
{
Scope::Scope() = default;
Scope::~Scope() = default;
} // namespace XErrorShield

#endif
