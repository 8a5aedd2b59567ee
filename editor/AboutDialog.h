#pragma once

#include "controls/Animation.h"
#include "controls/OpenedWindows.h"
#include "editor/EditorPictures.h"
#include "plugin/ProductGlobals.h"
#include "plugin/SharedConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/*  The About dialog behind the logo button: the animated maker's mark, the
    product name and version, scrolling credits and the format and maker's
    notices, all sized in design units times the editor's interface scale, so
    the dialog grows with the window.

    The dialog is modal and always on top, without a title bar. It goes away
    on Escape, when the keyboard focus leaves it, or on a click outside the
    logo and the credits; each of these dismisses this dialog only, never a
    modal component that belongs to somebody else. It is a desktop window,
    not a child of the editor: it is reported to the editor, which closes it
    on a resize, and the Bottom panel that opened it deletes it when it goes.
    Message thread only. */

namespace Morvel::About
{
/** The maker's notices: the first carries the year in which the plug-in
    was loaded. */
inline const juce::String& copyrightNotice()
{
    static const juce::String notice = juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 "))
                                       + juce::String (juce::Time::getCurrentTime().getYear()) + " "
                                       + makerName + ". All rights reserved.";
    return notice;
}

inline const juce::String trademarkNotice{ "Brasmoria Zorbex and Morvel are trademarks of Morvel." };

class DialogWindow : public juce::DialogWindow
{
public:
    explicit DialogWindow (float desktopScale)
        : juce::DialogWindow ({}, juce::Colours::black, true, true, desktopScale)
    {
    }

    /** Leaves the modal state with 0; opened with deletion on dismissal, the
        framework then deletes the window. Only this window is dismissed. */
    void dismiss()
    {
        if (isCurrentlyModal (false))
            exitModalState (0);
    }

    void closeButtonPressed() override { delete this; }

    void focusLost (FocusChangeType) override
    {
        // Focus moving between the dialog's own parts is not a reason to go.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == this || (focused != nullptr && isParentOf (focused)))
            return;
        dismiss();
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogWindow)
};

/** Indices of Content::areas, in the order resized computes them. */
enum Area
{
    logoArea,
    titleArea,
    versionArea,
    makerNoticeArea,
    formatNoticeArea,
    headingArea,
    creditsArea
};

template <class Editor>
class Content : public juce::Component
{
public:
    /** Design sizes, in units of the 460 x 350 dialog at scale 1. */
    enum Size
    {
        frameLine,
        frameInset,
        margin,
        logoMargin,
        titleSize,
        textSize,
        noticeSize,
        gap,
        valueBoxHeight,
        valueBoxCorner,
        numSizes
    };

    explicit Content (Editor& editorToUse) : editor (editorToUse), editorWindow (&editorToUse)
    {
        baseSizes = { 4.0f, 10.0f, 24.0f, 10.0f, 24.0f, 16.0f, 12.0f, 5.0f, 20.0f, 1.5f };

        const auto logo = EditorPictures::logoStrip();
        logoStrip = std::make_unique<Morvel::Animation::Strip> (
            juce::ImageCache::getFromMemory (logo.data(), static_cast<int> (logo.size())), 240);
        logoStrip->setLink (websiteAddress);
        addAndMakeVisible (*logoStrip);

        credits = std::make_unique<Morvel::Animation::ScrollingString> (&Strings::creditNames);
        credits->setFont (juce::Font (Fonts::openSansRegular));
        addAndMakeVisible (*credits);

        sizes = baseSizes;
        const float s = uiScale();
        setSize (static_cast<int> (460.0f * s), static_cast<int> (350.0f * s));
    }

    ~Content() override = default;

    float size (Size which) const { return sizes[static_cast<size_t> (which)]; }
    juce::Rectangle<int> area (Area which) const
    {
        return juce::isPositiveAndBelow (static_cast<int> (which), areas.size()) ? areas[which] : juce::Rectangle<int>();
    }
    const juce::Array<juce::Rectangle<int>>& getAreas() const noexcept { return areas; }
    Morvel::Animation::Strip& getLogoStrip() noexcept { return *logoStrip; }
    Morvel::Animation::ScrollingString& getCredits() noexcept { return *credits; }

    /** A click outside the logo and the credits (which take their own)
        closes the dialog. */
    void mouseDown (const juce::MouseEvent&) override
    {
        if (auto* window = findParentComponentOfClass<DialogWindow>())
            window->dismiss();
    }

    void paint (juce::Graphics& g) override
    {
        const auto frame = getLocalBounds().toFloat().reduced (size (frameInset));
        if (!frame.isEmpty())
        {
            g.setColour (Palette::orange);
            g.drawRect (frame, size (frameLine));
        }

        g.setColour (Palette::orange);
        g.setFont (juce::Font (Fonts::openSansBold).withHeight (size (titleSize)));
        g.drawFittedText (juce::String ("Brasmoria Zorbex").toUpperCase(), area (titleArea), juce::Justification::centred,
                          1, 1.0f);

        auto version = area (versionArea);
        g.setColour (Palette::grey);
        g.setFont (juce::Font (Fonts::openSansRegular).withHeight (size (textSize)));
        g.drawText (versionLabel, version.removeFromTop (static_cast<int> (size (textSize))),
                    juce::Justification::centredLeft, true);
        version.removeFromTop (static_cast<int> (size (gap)));
        const auto valueBox = version.removeFromTop (static_cast<int> (size (valueBoxHeight)));
        g.setColour (Palette::grey.withAlpha (0.15f));
        g.fillRoundedRectangle (valueBox.toFloat(), size (valueBoxCorner));
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (Fonts::openSansSemiBold).withHeight (size (textSize)));
        g.drawText (productVersion, valueBox, juce::Justification::centred, true);

        const auto noticeFont = juce::Font (Fonts::openSansRegular).withHeight (size (noticeSize));
        const int noticeLine = static_cast<int> (size (noticeSize));
        g.setFont (noticeFont);
        g.setColour (Palette::grey.brighter (0.2f));
        auto formats = area (formatNoticeArea);
        for (const auto& line : { formatNotices[1], formatNotices[3], formatNotices[6], fftCredit })
            g.drawText (line, formats.removeFromTop (noticeLine), juce::Justification::centred, true);

        g.setColour (Palette::grey.darker (0.4f));
        auto maker = area (makerNoticeArea);
        g.drawText (copyrightNotice(), maker.removeFromTop (noticeLine), juce::Justification::centred, true);
        g.drawText (trademarkNotice, maker.removeFromTop (noticeLine), juce::Justification::centred, true);

        g.setColour (Palette::grey);
        g.setFont (juce::Font (Fonts::openSansRegular).withHeight (size (textSize)));
        g.drawText (Strings::developedBy, area (headingArea), juce::Justification::centred, true);
    }

    void resized() override
    {
        const float s = uiScale();
        for (size_t i = 0; i < sizes.size(); ++i)
            sizes[i] = baseSizes[i] * s;
        areas.clearQuick();

        const auto whole = [] (float v) { return static_cast<int> (v); };

        auto content = getLocalBounds().reduced (whole (size (margin)));
        content.setSize (juce::jmax (0, content.getWidth()), juce::jmax (0, content.getHeight()));
        auto top = content.removeFromTop (content.getHeight() / 2);
        auto bottom = content;
        const int contentWidth = top.getWidth();
        auto left = top.removeFromLeft (juce::jmin (contentWidth, whole (static_cast<float> (contentWidth) * 0.444f)));
        auto right = top;

        const int side = juce::jmax (0, left.getHeight() - 2 * whole (size (logoMargin)));
        areas.add ({ left.getX() + (left.getWidth() - side) / 2, left.getY() + (left.getHeight() - side) / 2, side,
                     side });

        areas.add (right.removeFromTop (whole (size (titleSize))));
        right.removeFromTop (whole (size (textSize)));
        areas.add (right.removeFromTop (whole (size (gap) + size (textSize) + size (valueBoxHeight))));

        areas.add (bottom.removeFromBottom (whole (2.0f * size (noticeSize))));
        bottom.removeFromBottom (whole (size (gap)));
        areas.add (bottom.removeFromBottom (whole (4.0f * size (noticeSize))));

        areas.add (bottom.removeFromTop (whole (size (textSize))));
        const int creditGap = whole (2.0f * size (gap));
        auto rest = bottom;
        rest.removeFromTop (creditGap);
        rest.removeFromBottom (creditGap);
        areas.add (rest.withHeight (juce::jmax (0, rest.getHeight())));

        logoStrip->setBounds (areas[logoArea]);
        credits->setBounds (areas[creditsArea]);
        credits->setScale (s);
    }

private:
    /** The editor's scale, or the last one read once the editor is gone
        (a dialog launched by someone other than the Bottom panel may be
        laid out between its editor's deletion and its own). */
    float uiScale()
    {
        if (editorWindow != nullptr)
            lastScale = editor.getUiScale();
        return lastScale;
    }

    Editor& editor;
    juce::Component::SafePointer<juce::Component> editorWindow;
    float lastScale = 1.0f;
    juce::Array<juce::Rectangle<int>> areas;
    std::unique_ptr<Morvel::Animation::Strip> logoStrip;
    std::unique_ptr<Morvel::Animation::ScrollingString> credits;
    std::array<float, numSizes> baseSizes{};
    std::array<float, numSizes> sizes{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

/** Opens the About dialog over the editor, modally, deleted when dismissed;
    returns the window (owned by the framework from here on). */
template <class Editor>
DialogWindow* launchAboutDialog (Editor& editor)
{
    auto content = std::make_unique<Content<Editor>> (editor);
    auto* window = new DialogWindow (juce::Component::getApproximateScaleFactorForComponent (&editor));
    window->setUsingNativeTitleBar (false);
    window->setAlwaysOnTop (true);
    window->setResizable (false, false);
    window->setTitleBarHeight (0);
    window->setContentOwned (content.release(), true);
    window->centreAroundComponent (&editor, window->getWidth(), window->getHeight());
    window->enterModalState (true, nullptr, true);
    Morvel::OpenedWindows::opened (static_cast<juce::Component&> (editor), *window);
    return window;
}
} // namespace Morvel::About
