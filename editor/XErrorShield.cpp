#include "editor/XErrorShield.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
// The framework's X declarations: its window system, which owns the plug-in's
// display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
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

std::mutex installMutex; // guards scopes and installed
int scopes = 0;
bool installed = false; // our handler is in the process's chain
// Read by the handler on whichever thread an error arrives.
std::atomic<ErrorHandler> previous{ nullptr };

int handleError (::Display* display, XErrorEvent* event)
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (display != nullptr && display == windowSystem->getDisplay())
            return 0;

    if (const auto handler = previous.load())
        return handler (display, event);
    return 0;
}
} // namespace

namespace XErrorShield
{
Scope::Scope()
{
    const std::lock_guard<std::mutex> lock (installMutex);
    if (scopes++ > 0 || installed)
        return;
    if (const auto set = setErrorHandler())
    {
        const auto before = set (handleError);
        if (before != handleError)
            previous = before;
        installed = true;
    }
}

Scope::~Scope()
{
    const std::lock_guard<std::mutex> lock (installMutex);
    if (--scopes > 0 || !installed)
        return;
    const auto set = setErrorHandler();
    const auto current = set (previous.load());
    if (current == handleError)
        installed = false;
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
