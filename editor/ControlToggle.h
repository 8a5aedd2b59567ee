#pragma once

#include "controls/IconButtons.h"
#include "controls/LookAndFeel.h"
#include "controls/OpenedWindows.h"
#include "editor/KnobPage.h"

namespace Morvel::Control
{
/*  The text toggles' look: the word in Open Sans SemiBold 15 over a short
    bar, inset 14 at each end, that turns orange while the toggle is on.

    It also stands in as the framework's default look-and-feel while its
    toggle's call-out is open, so the bubble and the knob names draw in the
    panels' style. takeDefault() remembers what was the default before (the
    editor's, normally; a second toggle taking over keeps the first one's
    memory) and releaseDefault() puts that back, when the call-out closes or
    the toggle goes, so menus and dialogs draw with the editor's look again.
    If the remembered one is gone by then, JUCE's own default takes over.
    Message thread only. */
class ToggleLookAndFeel : public Morvel::LookAndFeel
{
public:
    ToggleLookAndFeel() = default;
    ~ToggleLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void takeDefault();
    /** Nothing unless this look-and-feel is still the default. */
    void releaseDefault();

private:
    juce::WeakReference<juce::LookAndFeel> previousDefault;

    JUCE_DECLARE_NON_COPYABLE (ToggleLookAndFeel)
};

/*  An on/off text button ("GATE", "FILTER", "LIMITER") and, for a toggle
    with options, a three-dot button over its left end that is shown while
    the toggle is on and opens a call-out with a fresh row of the page's
    knobs.

    The owner sets the text, the toggle state and the click handler on
    getButton(), and calls updateOptionsButton() after construction, in its
    click handler and in its refresh. The page must outlive the toggle.
    Message thread only. */
template <class Processor>
class Toggle : public juce::Component
{
public:
    using LookAndFeel = ToggleLookAndFeel;

    /** `page` may be null when the toggle has no options. */
    Toggle (Processor& processorToUse, KnobPage* page, bool withOptions)
        : processor (&processorToUse), hasOptions (withOptions && page != nullptr)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setClickingTogglesState (true);
        addAndMakeVisible (button);

        if (hasOptions)
        {
            optionsButton = std::make_unique<Morvel::Button::Kebab>();
            // The handler lives in a child of this toggle: `this` outlives it.
            optionsButton->onClick = [this, page] { showOptions (page); };
            addChildComponent (*optionsButton);
        }
    }

    ~Toggle() override
    {
        button.setLookAndFeel (nullptr);
        lookAndFeel.releaseDefault();
        if (knobRow != nullptr)
            knobRow->onClosed = nullptr;
    }

    juce::TextButton& getButton() noexcept { return button; }
    /** Null for a toggle without options. */
    juce::Button* getOptionsButton() const noexcept { return optionsButton.get(); }
    bool hasOptionsButton() const noexcept { return hasOptions; }
    LookAndFeel& getToggleLookAndFeel() noexcept { return lookAndFeel; }

    /** Shows the options button exactly while the toggle is on (a toggle
        without options has none to show). An open call-out stays open. */
    void updateOptionsButton()
    {
        if (optionsButton != nullptr)
            optionsButton->setVisible (button.getToggleState());
    }

    /** Opens the call-out: a new row of the page's knobs, scaled as the
        panels are on screen, pointing at this toggle from inside the
        top-level component. Returns the call-out (owned by the framework,
        deleted when dismissed), or null when there is nothing to show. */
    juce::CallOutBox* showOptions (KnobPage* page)
    {
        if (page == nullptr || page->knobs.isEmpty())
            return nullptr;

        knobRow = std::make_unique<Knobs<Processor>> (*processor, *page);
        knobRow->setBufferedToImage (true);
        knobRow->setTransform (juce::AffineTransform::scale (
            juce::Component::getApproximateScaleFactorForComponent (getParentComponent())));

        lookAndFeel.takeDefault();
        // The call-out may outlive this toggle (the framework deletes it).
        knobRow->onClosed = [safeThis = juce::Component::SafePointer<Toggle> (this)]
        {
            if (safeThis != nullptr)
                safeThis->lookAndFeel.releaseDefault();
        };

        // The call-out is a child of the top-level component, so the area it
        // points at is this toggle in that component's coordinates, whatever
        // sits between (a window's title bar, a host's wrapper).
        // A toggle that is itself the top-level component points from the screen.
        auto* holder = getTopLevelComponent();
        auto& box = holder == this
                        ? juce::CallOutBox::launchAsynchronously (std::move (knobRow), getScreenBounds(), nullptr)
                        : juce::CallOutBox::launchAsynchronously (std::move (knobRow),
                                                                  holder->getLocalArea (this, getLocalBounds()), holder);
        // Escape closes it at once: the framework's own handling does
        // nothing for 200 ms after it opens while the pointer is on the toggle.
        static EscapeCloses escapeCloses;
        box.addKeyListener (&escapeCloses);
        // Closed by the editor on a resize and when it goes.
        Morvel::OpenedWindows::opened (*this, box);
        return &box;
    }

    void resized() override
    {
        const auto bounds = getLocalBounds();
        button.setBounds (bounds);
        if (optionsButton != nullptr)
            optionsButton->setBounds (bounds.getX() + 1, bounds.getY() + 1,
                                      juce::jmax (0, juce::jmin (bounds.getWidth(), 9) - 2),
                                      juce::jmax (0, bounds.getHeight() - 2));
    }

private:
    struct EscapeCloses : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* box) override
        {
            if (!key.isKeyCode (juce::KeyPress::escapeKey) || box == nullptr)
                return false;
            box->exitModalState (0);
            box->setVisible (false);
            return true;
        }
    };

    Processor* processor;
    const bool hasOptions;
    // Declared before the buttons: destroyed after them.
    LookAndFeel lookAndFeel;
    std::unique_ptr<Knobs<Processor>> knobRow;
    juce::TextButton button;
    std::unique_ptr<Morvel::Button::Kebab> optionsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};
} // namespace Morvel::Control
