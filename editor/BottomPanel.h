/*
 * Builds the editor's bottom strip as a component template over the processor and editor types.
 * The constructor seeds each control from its processor parameter without notification and wires
 * the control's callback to write that parameter back. resized lays the controls out left to right
 * at fixed widths, and refresh re-reads every parameter and the clip indicator on each tick. A
 * nested label draws OUT or CLIP with its own look and feel. About dialogs live on the desktop and
 * are tracked through safe pointers, so the panel can delete whichever are still open.
 */
#pragma once

#include "cabinet/WavFileReader.h"
#include "controls/IconButtons.h"
#include "controls/LookAndFeel.h"
#include "controls/VectorKnob.h"
#include "editor/AboutDialog.h"
#include "editor/ControlToggle.h"
#include "editor/ImpulseList.h"
#include "editor/KnobPage.h"
#include "plugin/SharedConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

/*  The bar along the bottom of the window (650 x 30 design units): logo
    (About), resample, the user impulse-response list, FILTER with its knob
    page, LIMITER, output volume, and the OUT / CLIP label.

    Controls write their host parameters through the parameter objects; the
    editor's refresh tick brings them back in line (refresh) and shows the
    current impulse response (showImpulseResponse). Message thread only. */

namespace Morvel::Panel
{
/** The output knob's read-out: the gain 2 v in dB ("+0.00 dB" at 0.5,
    "+6.02 dB" at 1, "-INF dB" at 0). */
inline juce::String outputVolumeText (double value)
{
    // Doubling before the conversion makes 0.5 the unity point; for example 0.25 gives gain 0.5,
    // which reads "-6.02 dB", with two decimals.
    return juce::Decibels::toString (juce::Decibels::gainToDecibels (2.0 * value), 2);
}

// Processor must supply the parameter pointers and getClipIndicator used below; Editor is handed
// on to the impulse list and the About dialog.
template <class Processor, class Editor>
class Bottom : public juce::Component
{
public:
    /** "OUT", or "CLIP" in orange while the output clips, over a 2-unit bar
        as wide as the word. */
    class Label : public juce::Label
    {
    public:
        class LookAndFeel : public Morvel::LookAndFeel
        {
        public:
            void drawLabel (juce::Graphics& g, juce::Label& label) override
            {
                const auto font = getSemiBoldFont();
                const auto text = label.getText();
                const auto bounds = label.getLocalBounds();
                const int w = juce::jmax (0, bounds.getWidth());
                // The label keeps 8 units above and 8 below for its content, clamped at 0 so a
                // short label draws no bar or text; at 30 high, h is 14 and the bar sits at y +
                // 20.
                const int h = juce::jmax (0, bounds.getHeight() - 16);
                // Centres the bar under the word: a 58-wide label with 30-wide text gives pad 14,
                // so the bar starts at x + 15 and is 58 - 28 - 2 = 26 wide.
                const int pad = (w - static_cast<int> (font.getStringWidthFloat (text))) / 2;
                const int bar = juce::jmin (h, 2);

                // The colour follows the clipping flag, which refresh sets, not the label's text.
                g.setColour (clipping ? Palette::orange : Palette::grey.darker (1.0f));
                g.fillRoundedRectangle (static_cast<float> (bounds.getX() + pad + 1),
                                        static_cast<float> (bounds.getY() + 8 + h - bar),
                                        static_cast<float> (juce::jmax (0, w - 2 * pad - 2)), static_cast<float> (bar),
                                        0.1f);

                g.setColour (Palette::grey);
                g.setFont (font);
                // Leaves up to 2 units between the text and the bar: with h 14 and bar 2, the text
                // box is 10 high.
                const int textHeight = h - bar - juce::jmin (2, h - bar);
                g.drawText (text, bounds.getX(), bounds.getY() + 8, w, juce::jmax (0, textHeight),
                            juce::Justification::centred, true);
            }

            // Set by Bottom::refresh just before it repaints the label.
            bool clipping = false;
        };

        Label() : juce::Label ({}, {}) { setLookAndFeel (&lookAndFeel); }
        // Detaches before the member look and feel is destroyed, because members are destroyed
        // after this body runs.
        ~Label() override { setLookAndFeel (nullptr); }

        // refresh uses this to flip the clip flag that drawLabel reads.
        LookAndFeel& getLabelLookAndFeel() noexcept { return lookAndFeel; }

    private:
        LookAndFeel lookAndFeel;
    };

    using Toggle = Morvel::Control::Toggle<Processor>;
    using ImpulseList = Morvel::List::Impulse<Processor, Editor>;

    // Every control is seeded with dontSendNotification before or apart from its callback, so
    // building the panel writes no parameter back to the host.
    Bottom (Processor& processorToUse, Editor& editorToUse)
        : processor (processorToUse), editor (editorToUse), filterPage (makeFilterPage (processor))
    {
        setComponentID (Strings::BOTTOM);

        logoButton.onClick = [this] { openAbout(); };
        addAndMakeVisible (logoButton);

        resampleButton.setClickingTogglesState (true);
        resampleButton.setToggleState (isOn (processor.autoIrResampleOnParameter), juce::dontSendNotification);
        resampleButton.onClick = [this] { *processor.autoIrResampleOnParameter = resampleButton.getToggleState(); };
        resampleButton.setComponentID (Morvel::List::resampleButtonId);
        addAndMakeVisible (resampleButton);
        // Visibility is decided only here; refresh updates the toggle state but not whether the
        // button is shown.
        resampleButton.setVisible (isOn (processor.autoIrResampleOnParameter));

        impulseList = std::make_unique<ImpulseList> (processor, editor);
        addAndMakeVisible (*impulseList);

        // The filter toggle is given the knob page and true; the limiter toggle below gets no page
        // and false.
        filterToggle = std::make_unique<Toggle> (processor, &filterPage, true);
        filterToggle->getButton().setButtonText (Strings::FILTER);
        filterToggle->getButton().setToggleState (isOn (processor.outputFilterOnParameter), juce::dontSendNotification);
        filterToggle->getButton().onClick = [this]
        {
            *processor.outputFilterOnParameter = filterToggle->getButton().getToggleState();
            // Run after the parameter write so the options button follows the new toggle state.
            filterToggle->updateOptionsButton();
        };
        // Brings the options button in line with the seeded state before the first click.
        filterToggle->updateOptionsButton();
        addAndMakeVisible (*filterToggle);

        limiterToggle = std::make_unique<Toggle> (processor, nullptr, false);
        limiterToggle->getButton().setButtonText (Strings::LIMITER);
        limiterToggle->getButton().setToggleState (isOn (processor.limiterOnParameter), juce::dontSendNotification);
        limiterToggle->getButton().onClick = [this]
        { *processor.limiterOnParameter = limiterToggle->getButton().getToggleState(); };
        addAndMakeVisible (*limiterToggle);

        // Alt-double-click resets to 0.5, which reads +0.00 dB.
        outputKnob.setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
        outputKnob.setValue (processor.outputVolumeParameter->get(), juce::dontSendNotification);
        // The popup shows the dB text from textFromValueFunction and hides 2000 ms after the drag.
        outputKnob.setPopupDisplayEnabled (true, true, nullptr, 2000);
        outputKnob.textFromValueFunction = [] (double value) { return outputVolumeText (value); };
        outputKnob.onValueChange = [this]
        { *processor.outputVolumeParameter = static_cast<float> (outputKnob.getValue()); };
        addAndMakeVisible (outputKnob);

        // Index 1 of outputLabels is the clipping text, index 0 the normal one.
        outputLabel.setText (Strings::outputLabels[clipping() ? 1 : 0], juce::dontSendNotification);
        addAndMakeVisible (outputLabel);

        repaint();
    }

    /** The About dialogs opened from the logo sit on the desktop, not in the
        panel, and show the editor's scale: they close with the panel. */
    ~Bottom() override
    {
        // A SafePointer reads null once its dialog has been deleted, and deleting null does
        // nothing, so only dialogs still open are destroyed.
        for (auto& dialog : aboutDialogs)
            delete dialog.getComponent();
    }

    void paint (juce::Graphics& g) override
    {
        juce::RectangleList<int> bar;
        for (const auto& r : Shapes::topBarRectangles)
            bar.add (r);
        g.setColour (Palette::black);
        g.fillRectList (bar);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // Each take removes up to width from the left, clamped to what is left; at 650 wide the
        // fixed widths add up to 604, so the label gets 46.
        const auto take = [&area] (int width) { return area.removeFromLeft (juce::jmin (width, area.getWidth())); };

        logoButton.setBounds (take (30));
        take (137);
        resampleButton.setBounds (take (30).reduced (4));
        impulseList->setBounds (take (256));
        take (5);
        filterToggle->setBounds (take (58));
        limiterToggle->setBounds (take (58));
        outputKnob.setBounds (take (30));
        // The label starts 5 units left of the remaining area, overlapping the knob's right edge;
        // at 650 wide it spans 599 to 645.
        const int labelX = area.getX() - 5;
        outputLabel.setBounds (labelX, area.getY(), juce::jmax (0, juce::jmin (58, area.getWidth())),
                               area.getHeight());
    }

    void refresh()
    {
        // Toggle states are set without notification so onClick does not write the parameters back
        // during a refresh.
        filterToggle->getButton().setToggleState (isOn (processor.outputFilterOnParameter), juce::dontSendNotification);
        filterPage.refresh();
        // Follows filterPage.refresh and the toggle state so the options button sees both updated.
        filterToggle->updateOptionsButton();
        limiterToggle->getButton().setToggleState (isOn (processor.limiterOnParameter), juce::dontSendNotification);
        resampleButton.setToggleState (isOn (processor.autoIrResampleOnParameter), juce::dontSendNotification);
        outputKnob.setValue (processor.outputVolumeParameter->get(), juce::dontSendNotification);

        // Read once so the bar colour and the word cannot disagree within one refresh.
        const bool clips = clipping();
        outputLabel.getLabelLookAndFeel().clipping = clips;
        outputLabel.setText (Strings::outputLabels[clips ? 1 : 0], juce::dontSendNotification);
        // setText with unchanged text does not repaint, and the look-and-feel flag alone triggers
        // nothing, so the repaint is explicit.
        outputLabel.repaint();
    }

    /** An empty path unloads the list; otherwise the list shows the WAV
        files of the path's folder with the path selected. */
    void showImpulseResponse (const juce::String& path)
    {
        if (path.isEmpty())
            impulseList->unload();
        else
            impulseList->show (path);
    }

    // The unique_ptr members are all created in the constructor, so these dereferences are valid
    // for the panel's lifetime.
    ImpulseList& getImpulseList() noexcept { return *impulseList; }
    WavFileReader& getWavReader() noexcept { return wavReader; }
    Toggle& getFilterToggle() noexcept { return *filterToggle; }
    Toggle& getLimiterToggle() noexcept { return *limiterToggle; }
    Morvel::Knob& getOutputKnob() noexcept { return outputKnob; }
    Label& getOutputLabel() noexcept { return outputLabel; }
    juce::Button& getResampleButton() noexcept { return resampleButton; }
    juce::Button& getLogoButton() noexcept { return logoButton; }
    KnobPage& getFilterPage() noexcept { return filterPage; }

    /** The About dialog opened last from the logo, while it is open. */
    Morvel::About::DialogWindow* getAboutDialog() const noexcept
    {
        // Only the newest entry is checked: if that dialog is dismissed this returns nullptr even
        // while older dialogs stay open.
        return aboutDialogs.empty() ? nullptr : aboutDialogs.back().getComponent();
    }

private:
    // A missing parameter counts as off.
    static bool isOn (const juce::AudioParameterBool* parameter) { return parameter != nullptr && parameter->get(); }
    // Any non-zero indicator value counts as clipping.
    bool clipping() const { return processor.getClipIndicator() != 0.0f; }

    void openAbout()
    {
        // Drops entries whose dialogs are gone before adding the new one, so the vector holds only
        // open or just-opened dialogs.
        aboutDialogs.erase (std::remove_if (aboutDialogs.begin(), aboutDialogs.end(),
                                            [] (const auto& dialog) { return dialog == nullptr; }),
                            aboutDialogs.end());
        aboutDialogs.emplace_back (Morvel::About::launchAboutDialog (editor));
    }

    Processor& processor;
    Editor& editor;
    // Declared after processor so the initializer list can build the page from it.
    KnobPage filterPage;
    WavFileReader wavReader;
    Morvel::Button::Logo logoButton;
    Morvel::Button::Resample resampleButton;
    std::unique_ptr<ImpulseList> impulseList;
    std::unique_ptr<Toggle> filterToggle;
    std::unique_ptr<Toggle> limiterToggle;
    Morvel::Knob outputKnob;
    Label outputLabel;
    /** Each click of the logo opens one; deleted by the framework when
        dismissed, by the panel when it goes first. */
    std::vector<juce::Component::SafePointer<Morvel::About::DialogWindow>> aboutDialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bottom)
};
} // namespace Morvel::Panel
