#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Morvel
{
/*  What a plug-in window opened on the desktop: menus, combo-box pop-ups,
    message boxes, dialogs, call-outs and file choosers. They live in
    windows of their own, not inside the component that opened them, so the
    window's component tree does not hold them; the window keeps them here
    and closes them when it is resized or goes away. Only its own: another
    plug-in instance's menu or dialog stays open.

    Whatever opens something reports it with opened (opener, ...). The
    report goes to the nearest Owner among the opener and its parents (the
    editor); an opener with no owner (a panel tested on its own) reports to
    nobody. Menus and message boxes are reported by Morvel::LookAndFeel as
    the framework builds their windows, so a control opening one needs to
    do nothing; dialogs the program builds itself and choosers are reported
    by their openers.

    Message thread only. */
class OpenedWindows
{
public:
    /** The component (and its children) whose openings are kept. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual OpenedWindows& getOpenedWindows() noexcept = 0;
    };

    OpenedWindows() = default;

    /** Keeps window (a desktop window opened from inside the owner) until
        it is deleted. */
    void add (juce::Component& window);

    /** Told of each window add() keeps, once, as it is kept (a menu's
        window before it is shown). */
    std::function<void (juce::Component& window)> onWindowKept;

    /** Keeps a way to close something that is no component of this process
        (a file chooser: the desktop's own dialog), for as long as owner
        lives. An owner has one such entry: a new one replaces it. */
    void add (juce::Component& owner, std::function<void()> close);

    /** Closes everything kept, front-most window first: a modal window
        leaves its modal state with the result 0 (a question answered "no",
        a menu dismissed) and every window is hidden at once; the framework
        deletes the ones opened with deletion on dismissal, the others stay
        with whoever owns them. Closers are called once and let go. */
    void closeAll();

    /** Puts the newest window kept that is shown on the desktop (a dialog,
        a message box; not a menu) in front again and gives it the keys: the
        window it was opened from has come back from being minimised, and
        the window manager put that one in front. */
    void bringToFront();

    /** The windows kept that are still on the screen. */
    int getNumShowing() const;
    bool contains (const juce::Component* window) const;

    /** Reports a window opened by opener (or by one of its parents' children)
        to the opener's owner; false when there is none. */
    static bool opened (juce::Component& opener, juce::Component& window);
    /** Reports a closer, as add (owner, close) on the opener's owner. */
    static bool opened (juce::Component& opener, std::function<void()> close);

    static Owner* findOwner (juce::Component& component);

private:
    struct Closer
    {
        juce::Component::SafePointer<juce::Component> owner;
        std::function<void()> close;
    };

    void forgetDeleted();

    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    std::vector<Closer> closers;

    JUCE_DECLARE_NON_COPYABLE (OpenedWindows)
};
} // namespace Morvel
