#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Morvel
{
/*  The vendor's base look-and-feel: LookAndFeel_V4's dark scheme recoloured
    in the product's greys and orange, Open Sans throughout, and flat drawing:
    text-only buttons, frameless combo boxes, no drop shadows on windows.

    Every look-and-feel of the interface derives from it. An owner that
    installs one on components must take it off them (or outlive them)
    before destroying it. Message thread only. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    /** Open Sans SemiBold 14 with a little extra letter spacing: the
        interface's text face. */
    static juce::Font getSemiBoldFont();

    /** Open Sans Bold 17: text buttons. */
    static juce::Font getBoldFont();

    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    juce::Font getLabelFont (juce::Label&) override;

    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                   juce::Image& cachedImage) override;

    // Menus, combo-box pop-ups and message boxes are desktop windows the
    // framework builds through the look-and-feel: each is reported to the
    // window it was opened from (Morvel::OpenedWindows), which closes it on
    // a resize and when it goes. A menu's window is built right after the
    // framework asks for its parent, with the menu's target in the options;
    // the two calls come in that order from the same window's constructor.
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

private:
    /** The target of the menu whose window is being built. */
    juce::Component::SafePointer<juce::Component> menuOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace Morvel
