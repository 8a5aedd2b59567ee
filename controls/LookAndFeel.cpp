/*
 * Implements the shared look-and-feel. The constructor sets the colour ids that components look up
 * through findColour. The font getters send every text role to one of two Open Sans faces. The
 * draw overrides replace the framework's frames and fills with flat shapes and text. The last
 * three overrides report each menu window and alert window to OpenedWindows against the component
 * it was opened from. For menus, getParentComponentForMenuOptions stores the target in menuOpener,
 * and preparePopupMenuWindow, which must follow it, reads that target and clears it.
 */
#include "controls/LookAndFeel.h"

#include "controls/OpenedWindows.h"

#include "plugin/SharedConstants.h"

namespace Morvel
{
LookAndFeel::LookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::black.brighter (0.2f));
    setColour (juce::ComboBox::textColourId, Palette::grey.brighter (1.0f));
    setColour (juce::PopupMenu::backgroundColourId, Palette::blackBrighter);
    setColour (juce::PopupMenu::textColourId, Palette::grey);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::greyTranslucent);
    setColour (juce::TextButton::textColourOffId, Palette::grey);
    // A transparent on-background lets a toggled DrawableButton show only its picture, with no
    // fill behind it.
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, Palette::grey);
    setColour (juce::Label::backgroundWhenEditingColourId, Palette::greyTranslucent);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    // A focused text editor gets no outline ring.
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, Palette::grey.withAlpha (0.5f));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, Palette::grey.withAlpha (0.5f));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxTextColourId, Palette::grey);
    setColour (juce::Slider::thumbColourId, Palette::grey);
    setColour (juce::Slider::backgroundColourId, Palette::grey.withAlpha (0.15f));
    setColour (juce::Slider::trackColourId, Palette::grey.withAlpha (0.5f));
    setColour (juce::BubbleComponent::backgroundColourId, Palette::black);
    setColour (juce::BubbleComponent::outlineColourId, Palette::blackAlt);
    setColour (juce::TooltipWindow::textColourId, Palette::grey.brighter (0.5f));
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::black.brighter (0.15f).withAlpha (0.666f));
    setColour (juce::ListBox::outlineColourId, juce::Colours::black);
}

juce::Font LookAndFeel::getSemiBoldFont()
{
    // A new Font is built on each call from the shared typeface; withHeight and
    // withExtraKerningFactor return modified copies.
    return juce::Font (Fonts::openSansSemiBold.get()).withHeight (14.0f).withExtraKerningFactor (0.05f);
}

juce::Font LookAndFeel::getBoldFont()
{
    return juce::Font (Fonts::openSansBold.get()).withHeight (17.0f);
}

std::unique_ptr<juce::DropShadower> LookAndFeel::createDropShadowerForComponent (juce::Component&)
{
    // No component styled by this look-and-feel gets a drop shadow.
    return nullptr;
}

// Empty, so text buttons draw only their text.
void LookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getBoldFont();
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Goes through getTextButtonFont, so a derived look-and-feel that overrides it changes the
    // drawn face as well.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    // Hover wins over every other state, disabled included: the pointer
    // always finds out what it is on.
    if (button.isMouseOver (false))
        g.setColour (juce::Colours::white);
    else
        g.setColour (button
                         .findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                              : juce::TextButton::textColourOffId)
                         .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The vertical inset is at most 4 px. A 30 px button gives min(4, 9) = 4, and a 10 px button
    // gives min(4, 3) = 3.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // With Bold 17, fontHeight is round(10.2) = 10. On a 100 x 30 button, cornerSize is 15. The
    // left indent is then min(10, 2 + 7) = 9, or min(10, 2 + 3) = 5 when the button is connected
    // on the left.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // A button narrower than its two indents draws no text. Otherwise the text is fitted into at
    // most two lines.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2, 0.0f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // A fill in the menu colour, then a one-pixel frame of 20% black.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt (static_cast<float> (r.getHeight()) * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // An item's own colour replaces the menu's text colour, but only when the item is not drawn
    // highlighted; inactive items get it at half alpha.
    const auto baseColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (baseColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The horizontal inset is 5 px, or a twentieth of the width on narrow items: a 60 px item is
    // inset by 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    // The font keeps its size in low items: menus are laid out for it, and a
    // shrunken face would read smaller than the rest of the interface.
    const auto font = getPopupMenuFont();
    g.setFont (font);

    // A column one font-height wide (14 px with the semi-bold face) is reserved on the left of
    // every item, with or without an icon or tick, so all item texts start at the same x.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (font.getHeight())).toFloat();

    if (icon != nullptr)
    {
        // An icon is shrunk to fit the column but never enlarged. Half a font-height of space
        // follows it, and an item with an icon shows no tick marker.
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (juce::roundToInt (font.getHeight() * 0.5f));
    }
    else if (isTicked)
    {
        // A small right-pointing triangle marks the chosen item.
        juce::Path marker;
        // A triangle centred three-quarters of the way across the column and 55% of the way down,
        // with a radius of a fifth of the item's height.
        marker.addPolygon ({ static_cast<float> (area.getX()) + iconArea.getWidth() * 0.75f,
                             static_cast<float> (area.getY()) + static_cast<float> (r.getHeight()) * 0.55f },
                           3, static_cast<float> (r.getHeight()) * 0.2f, -0.5f);
        g.fillPath (marker);
    }

    if (hasSubMenu)
    {
        // The chevron takes a strip arrowH wide from the right. It is arrowH tall and 0.6 × arrowH
        // deep, with its point at mid-height, stroked 2 px wide.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float> (r.removeFromRight (static_cast<int> (arrowH)).getX());
        const auto halfH = static_cast<float> (r.getY() + r.getHeight() / 2);

        juce::Path chevron;
        chevron.startNewSubPath (x, halfH - arrowH * 0.5f);
        chevron.lineTo (x + arrowH * 0.6f, halfH);
        chevron.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (chevron, juce::PathStrokeType (2.0f));
    }

    // After a 3 px right margin, the text is fitted to one line, left-aligned. The shortcut text
    // is drawn right-aligned in the same rectangle, at 75% height and 95% width.
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return getSemiBoldFont();
}

// Only the background fill: no outline and no arrow, whatever the button arguments say.
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getSemiBoldFont();
}

juce::Font LookAndFeel::getLabelFont (juce::Label&)
{
    return getSemiBoldFont();
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return getSemiBoldFont();
}

int LookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // The value bubble may appear above or below the slider; the framework picks whichever fits.
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    // Six squares in a staircase, golden-ratio gaps between them.
    constexpr float gap = 1.618034f;
    // A 16 px corner gives cells of (16 − 3.236) / 3 ≈ 4.25 px. A corner at most 3.236 px high
    // (two gaps) draws nothing.
    const float cell = (static_cast<float> (h) - 2.0f * gap) / 3.0f;

    if (cell <= 0.0f || w <= 0)
        return;

    juce::Path squares;
    const auto addSquare = [&squares] (juce::Rectangle<float> r)
    {
        if (!r.isEmpty())
            squares.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 1.0f, 1.0f);
    };

    juce::Rectangle<float> area{ 0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h) };

    // Three squares run down the right edge: the tall side of the staircase.
    auto rightColumn = area.removeFromRight (cell);
    for (int i = 0; i < 3; ++i)
    {
        addSquare (rightColumn.removeFromTop (cell));
        rightColumn.removeFromTop (gap);
    }

    // Two squares along the bottom, starting from the left edge. On a square corner (w = 3 cells +
    // 2 gaps), they sit at x = 0 and x = cell + gap, so the second lies one gap left of the
    // column.
    auto bottomRow = area.withTop (area.getBottom() - cell);
    addSquare (bottomRow.removeFromLeft (cell));
    bottomRow.removeFromLeft (gap);
    addSquare (bottomRow.removeFromLeft (cell));

    // The sixth square sits one gap left of the column, on the middle row. This completes the
    // 3-2-1 staircase when w equals h.
    auto inner = area;
    inner.removeFromRight (gap);
    inner = inner.removeFromRight (cell);
    inner.removeFromBottom (cell + gap);
    addSquare (inner.removeFromBottom (cell));

    // The scale is about the origin, so the shape shrinks toward the top-left and leaves a margin
    // along the right and bottom edges.
    squares.applyTransform (juce::AffineTransform::scale (0.8f));

    // Orange while dragging, grey under the mouse, faint grey otherwise.
    g.setColour (isMouseDragging ? Palette::orange : (isMouseOver ? Palette::grey : Palette::grey.withAlpha (0.3f)));
    g.fillPath (squares);
}

void LookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                            juce::Image& cachedImage)
{
    // The shadow is the costly part: rendered once per box and kept in the
    // image the box caches. A box with no area has nothing to shade.
    if (cachedImage.isNull() && box.getWidth() > 0 && box.getHeight() > 0)
    {
        // The image starts fully transparent and is the size of the box, so only the shadow is
        // drawn into it.
        cachedImage = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics shadowGraphics (cachedImage);
        juce::DropShadow (Palette::blackAlt, 8, { 0, 2 }).drawForPath (shadowGraphics, path);
    }

    if (cachedImage.isValid())
        g.drawImageAt (cachedImage, 0, 0);

    // The box body is drawn over the shadow in the menu colour, then outlined.
    g.setColour (box.findColour (juce::PopupMenu::backgroundColourId));
    g.fillPath (path);

    g.setColour (Palette::blackAlt);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Sub-menus have no target: they go with the menu they belong to.
    menuOpener = options.getTargetComponent();
    // menuOpener is a SafePointer: if the target is deleted before its window is prepared, nothing
    // is reported. The base class still chooses the parent.
    return juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

void LookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    juce::LookAndFeel_V4::preparePopupMenuWindow (newWindow);
    auto* opener = menuOpener.getComponent();
    // Cleared at once, so a window prepared later without its own parent query finds no stale
    // target.
    menuOpener = nullptr;
    // A menu shown inside a parent component is that component's child.
    if (opener != nullptr && newWindow.getParentComponent() == nullptr)
        OpenedWindows::opened (*opener, newWindow);
}

juce::AlertWindow* LookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                   const juce::String& button1, const juce::String& button2,
                                                   const juce::String& button3, juce::MessageBoxIconType iconType,
                                                   int numButtons, juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                            numButtons, associatedComponent);
    // A box is reported only when the framework passes an associated component. It is returned
    // either way.
    if (window != nullptr && associatedComponent != nullptr)
        OpenedWindows::opened (*associatedComponent, *window);
    return window;
}
} // namespace Morvel
