#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Morvel::Mouse
{
/*  Hover for a whole component tree: one mouseEnterParent when the pointer
    comes onto the component or any of its children, one mouseExitParent
    when it leaves them all.

    JUCE reports enter and exit per component, so moving from the panel's
    background onto one of its sliders is an exit followed by an enter. The
    helper listens to the whole tree, records only the latest state and
    reports it from an asynchronous update, by which time such a pair has
    cancelled out. The callbacks get the latest enter or exit event,
    relative to the watched component.

    Derive from it after juce::Component and pass yourself to the
    constructor. Message thread only; a pending report is dropped with the
    object. */
class EnterParent
{
public:
    explicit EnterParent (juce::Component& watched) : owner (&watched), listener (*this)
    {
        owner->addMouseListener (&listener, true);
    }

    virtual ~EnterParent()
    {
        listener.cancelPendingUpdate();
        owner->removeMouseListener (&listener);
    }

    virtual void mouseEnterParent (const juce::MouseEvent&) {}
    virtual void mouseExitParent (const juce::MouseEvent&) {}

    /** The state last reported to a callback. */
    bool isMouseInsideParent() const noexcept { return isInside; }

    class Helper : public juce::MouseListener, public juce::AsyncUpdater
    {
    public:
        explicit Helper (EnterParent& owningParent) : parent (&owningParent) {}

        void mouseEnter (const juce::MouseEvent& e) override { parent->record (e, true); }
        void mouseExit (const juce::MouseEvent& e) override { parent->record (e, false); }
        void handleAsyncUpdate() override { parent->deliver(); }

    private:
        EnterParent* parent;
    };

    /** The listener on the watched tree (tests feed it events directly). */
    Helper& getHelper() noexcept { return listener; }

private:
    void record (const juce::MouseEvent& e, bool inside)
    {
        pendingInside = inside;
        lastEvent.reset();
        lastEvent.emplace (e.getEventRelativeTo (owner));
        listener.triggerAsyncUpdate();
    }

    void deliver()
    {
        if (pendingInside == isInside || !lastEvent.has_value())
            return;
        isInside = pendingInside;
        // A copy: the callback may move the pointer and record a new event.
        const juce::MouseEvent event (*lastEvent);
        if (isInside)
            mouseEnterParent (event);
        else
            mouseExitParent (event);
    }

    juce::Component* owner;
    Helper listener;
    bool isInside = false;
    bool pendingInside = false;
    std::optional<juce::MouseEvent> lastEvent;

    JUCE_DECLARE_NON_COPYABLE (EnterParent)
};
} // namespace Morvel::Mouse
