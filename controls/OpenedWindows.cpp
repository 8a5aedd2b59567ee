/*
 * Tracks, for one owner window, the desktop windows opened from inside it and callbacks that close
 * things outside the component tree, so both can be closed together or raised again. Windows are
 * held by SafePointer, so a window deleted elsewhere leaves a null entry that forgetDeleted sweeps
 * out before each add and before bringToFront. The static opened() overloads climb from the opener
 * to the nearest Owner and hand the report to that owner's instance. closeAll empties both lists
 * before acting on them, so anything reported while closing starts a fresh list.
 */
#include "controls/OpenedWindows.h"

#include <algorithm>

namespace Morvel
{
void OpenedWindows::forgetDeleted()
{
    windows.erase (std::remove_if (windows.begin(), windows.end(),
                                   [] (const auto& window) { return window == nullptr; }),
                   windows.end());
    closers.erase (std::remove_if (closers.begin(), closers.end(),
                                   [] (const Closer& closer) { return closer.owner == nullptr; }),
                   closers.end());
}

void OpenedWindows::add (juce::Component& window)
{
    // Sweeping first keeps the list from growing with entries for windows that are already
    // deleted.
    forgetDeleted();
    if (contains (&window))
        return;
    windows.emplace_back (&window);
    // Reached only the first time a window is kept, so the callback runs once per window.
    if (onWindowKept)
        onWindowKept (window);
}

void OpenedWindows::add (juce::Component& owner, std::function<void()> close)
{
    forgetDeleted();
    // One closer per owner: a second report from the same owner replaces its callback in place.
    for (auto& closer : closers)
        if (closer.owner == &owner)
        {
            closer.close = std::move (close);
            return;
        }
    closers.push_back ({ &owner, std::move (close) });
}

bool OpenedWindows::contains (const juce::Component* window) const
{
    return window != nullptr
           && std::any_of (windows.begin(), windows.end(),
                           [window] (const auto& kept) { return kept.getComponent() == window; });
}

int OpenedWindows::getNumShowing() const
{
    return static_cast<int> (std::count_if (windows.begin(), windows.end(),
                                            [] (const auto& window)
                                            { return window != nullptr && window->isVisible(); }));
}

void OpenedWindows::closeAll()
{
    // Taken out first: closing runs framework code that may open or report
    // something new, which then waits for the next closing.
    auto toClose = std::move (windows);
    // Moved-from vectors are valid but unspecified, so the clears below make both members
    // certainly empty.
    auto toCall = std::move (closers);
    windows.clear();
    closers.clear();

    // The newest is the front-most.
    for (auto it = toClose.rbegin(); it != toClose.rend(); ++it)
    {
        if (auto* window = it->getComponent())
        {
            if (window->isCurrentlyModal (false))
                window->exitModalState (0);
            // exitModalState ends the modal state at the next message; the
            // window must not be seen (or drawn with an owner's look) until then.
            if (*it != nullptr)
                it->getComponent()->setVisible (false);
        }
    }
    // Closers whose owner has been deleted are dropped without being called.
    for (auto& closer : toCall)
        if (closer.owner != nullptr && closer.close)
            closer.close();
}

void OpenedWindows::bringToFront()
{
    forgetDeleted();
    // Newest first; windows whose peer has the temporary style flag, such as menus, are passed
    // over, and only the first match is raised.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto* window = it->getComponent(); window != nullptr && window->isVisible() && window->isOnDesktop())
            if (auto* peer = window->getPeer();
                peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
            {
                window->toFront (true);
                return;
            }
}

OpenedWindows::Owner* OpenedWindows::findOwner (juce::Component& component)
{
    // The component itself may be the Owner; otherwise the nearest parent that is one, or null.
    if (auto* owner = dynamic_cast<Owner*> (&component))
        return owner;
    return component.findParentComponentOfClass<Owner>();
}

bool OpenedWindows::opened (juce::Component& opener, juce::Component& window)
{
    auto* owner = findOwner (opener);
    if (owner == nullptr)
        return false;
    owner->getOpenedWindows().add (window);
    return true;
}

bool OpenedWindows::opened (juce::Component& opener, std::function<void()> close)
{
    auto* owner = findOwner (opener);
    if (owner == nullptr)
        return false;
    owner->getOpenedWindows().add (opener, std::move (close));
    return true;
}
} // namespace Morvel
