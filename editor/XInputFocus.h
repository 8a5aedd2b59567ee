#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/*  Keeps the X input focus with the host while the user is not typing or
    choosing from something the plug-in opened.

    On X11 the framework gives a window the input focus on every button
    press in it, whatever was clicked. For a plug-in window, which lies
    inside a window of the host's, that moves the focus from the host's
    window into the plug-in's: every key then goes to the plug-in, which
    uses none, and the host's transport and shortcuts stop working until the
    user clicks one of the host's own windows.

    keepWithHost() lets the plug-in's windows take the input focus only
    while one of them shows a text field, the one thing in them that types
    (a value being typed into a label, a name field in a dialog), or while
    a Lender has something up that its window opened (a menu, a pop-up
    list, a message box, a dialog, a call-out). A window that takes no keys
    itself (a menu) never takes the focus: its keys come through the window
    it was opened from. Call it on the message thread when a window opens:
    the framework's window system may have been made anew since the last
    window. Does nothing outside X11. */
namespace XInputFocus
{
void keepWithHost();

/*  Lends the X input focus to one plug-in window in a host for as long as
    something it opened is up, and gives it back to the host afterwards.

    A menu takes no keys of its own: the framework hands the keys that
    reach the window it was opened from to the menu (Escape closes it), and
    closes the menu once that window loses the input focus (the user
    clicked one of the host's windows, or another program's). So while a
    menu or pop-up list the window opened is up, the window takes the input
    focus. A call-out shown inside the window that holds the plug-in's (as
    in a host) is no window of its own: the window takes the input focus
    for it too, the call-out takes the keys (Escape closes it), and it
    closes when the window loses the input focus, as a menu does. Message
    boxes, dialogs and call-outs on the desktop take it themselves, as they
    open or when the window manager gives it to them.

    The focus is given back at the X server's time of the closing, so that
    a hand-back that reaches the server late loses to a newer click.

    When the last of them closes and no text field of the plug-in is left,
    the focus goes back to the window that had it before the plug-in took
    it (typically the host's window around the plug-in's), but only while
    it is still in one of the plug-in's windows, or fell to no window as
    one of them went: a click on a window of the host's or another
    program's has given it where the user wanted it.

    Reports come from the window's Morvel::OpenedWindows. Installs the hook
    of keepWithHost(). Message thread only. Does nothing outside X11. */
/** Called as the focus is given back, after the check that it is still the
    plug-in's to give and before the request goes to the X server: a test
    stands in there for a busy host whose hand-back reaches the server late.
    Empty otherwise. */
extern std::function<void()> whileGivingBack;

class Lender final : private juce::ComponentListener, private juce::FocusChangeListener
{
public:
    /** window: the plug-in's window (the editor), inside the host's. */
    explicit Lender (juce::Component& window);
    ~Lender() override;

    /** A desktop window the plug-in's window opened. Kept until it is
        deleted; the focus is lent while it is visible. */
    void opened (juce::Component& openedWindow);

    /** True while one of the windows reported is visible. */
    bool hasWindowUp() const;

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void globalFocusChanged (juce::Component*) override;

    void forget (juce::Component&);
    /** True for what the window opened inside the window that holds it
        (a call-out), not on the desktop. */
    bool isShownInside (const juce::Component&) const;

    juce::Component& window;
    std::vector<juce::Component::SafePointer<juce::Component>> openedWindows;

    JUCE_DECLARE_NON_COPYABLE (Lender)
};
} // namespace XInputFocus
