#include "editor/XInputFocus.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
// The framework's X declarations: its table of Xlib's functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>

namespace XInputFocus
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
bool showsTextField (const juce::Component& component)
{
    if (!component.isShowing())
        return false;
    if (dynamic_cast<const juce::TextEditor*> (&component) != nullptr)
        return true;
    for (auto* child : component.getChildren())
        if (showsTextField (*child))
            return true;
    return false;
}

/** True while one of the plug-in's windows shows a text field. */
bool isTyping()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && showsTextField (*window))
            return true;
    return false;
}

using SetInputFocus = juce::X11Symbols::XSetInputFocus;
SetInputFocus xlibSetInputFocus = nullptr;

// Message thread: the framework calls it from its window system only.
void setInputFocus (::Display* display, ::Window window, int revertTo, ::Time time)
{
    if (isTyping() && xlibSetInputFocus != nullptr)
        xlibSetInputFocus (display, window, revertTo, time);
}
} // namespace
#endif

void keepWithHost()
{
#if JUCE_LINUX || JUCE_BSD
    auto* symbols = juce::X11Symbols::getInstance();
    if (symbols->xSetInputFocus == setInputFocus)
        return;
    xlibSetInputFocus = symbols->xSetInputFocus;
    symbols->xSetInputFocus = setInputFocus;
#endif
}
} // namespace XInputFocus
