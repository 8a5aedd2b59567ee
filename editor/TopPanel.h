#pragma once

#include "controls/IconButtons.h"
#include "controls/Meter.h"
#include "controls/VectorKnob.h"
#include "editor/ControlToggle.h"
#include "editor/KnobPage.h"
#include "editor/PresetList.h"
#include "editor/SnapshotPage.h"
#include "editor/TopMenus.h"
#include "plugin/Parameters.h"
#include "plugin/SharedConstants.h"

#include <memory>

namespace Morvel::Brasmoria::Panel
{
/** The text of the input volume knob: the gain 2 v in decibels ("+0.00 dB"
    at 0.5, "-6.02 dB" at 0.25, "-INF dB" at 0). */
inline juce::String inputVolumeText (double value)
{
    return juce::Decibels::toString (juce::Decibels::gainToDecibels (2.0 * value), 2);
}

/*  The bar across the top of the window (650 x 30 design units): input
    menu and lock, input volume and meter, main menu, preset list, A/B
    snapshots, gate, oversampling and on/bypass.

    Controls write their parameters through the framework's parameter
    objects (which notify only on a change); refresh() re-reads them all
    without notification from the editor's refresh tick. Message thread
    only. */
template <class Processor, class Editor>
class Top : public juce::Component
{
public:
    using InputMenu = Menu::Input<Processor>;
    using MainMenu = Menu::Preset<Processor, Editor>;
    using PresetList = Morvel::List::Preset<Processor, Editor>;
    using SnapshotPage = Morvel::Page<Processor>;
    using GateToggle = Morvel::Control::Toggle<Processor>;

    Top (Processor& processorToUse, Editor& editorToUse)
        : processor (processorToUse), editor (editorToUse), gatePage (makeGatePage (processorToUse))
    {
        setComponentID (Strings::TOP);

        inputMenu = std::make_unique<InputMenu> (processor);
        addAndMakeVisible (*inputMenu);

        inputKnob = std::make_unique<Morvel::Knob>();
        inputKnob->setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
        inputKnob->textFromValueFunction = [] (double value) { return inputVolumeText (value); };
        inputKnob->setValue (processor.inputVolumeParameter->get(), juce::dontSendNotification);
        inputKnob->setPopupDisplayEnabled (true, true, nullptr, 2000);
        inputKnob->onValueChange = [this] { *processor.inputVolumeParameter = (float) inputKnob->getValue(); };
        addAndMakeVisible (*inputKnob);

        inputMeter = std::make_unique<Morvel::Meter>();
        addAndMakeVisible (*inputMeter);

        presetMenu = std::make_unique<MainMenu> (processor, editor);
        addAndMakeVisible (*presetMenu);

        presetList = std::make_unique<PresetList> (processor, editor);
        addAndMakeVisible (*presetList);

        page = std::make_unique<SnapshotPage> (processor);
        // A click on a letter switches to its snapshot, or applies it again
        // when it is already on. The framework also sends a click to the
        // letter the radio group turns off, before the clicked one is on:
        // that one is no choice and switches nothing.
        for (int channel : { 0, 1 })
            page->getSnapshotButton (channel).onClick = [this, channel]
            {
                if (page->getSnapshotButton (channel).getToggleState())
                    switchSnapshot (channel, true);
            };
        addAndMakeVisible (*page);

        gateToggle = std::make_unique<GateToggle> (processor, &gatePage, true);
        gateToggle->getButton().setButtonText (Strings::GATE);
        gateToggle->getButton().setToggleState (processor.gateOnParameter->get(), juce::dontSendNotification);
        gateToggle->getButton().onClick = [this]
        {
            *processor.gateOnParameter = gateToggle->getButton().getToggleState();
            gateToggle->updateOptionsButton();
        };
        gateToggle->updateOptionsButton();
        addAndMakeVisible (*gateToggle);

        bypassButton = std::make_unique<Morvel::Button::BypassOrange>();
        bypassButton->setClickingTogglesState (true);
        bypassButton->setToggleState (processor.onBypassParameter->get(), juce::dontSendNotification);
        bypassButton->onClick = [this] { *processor.onBypassParameter = bypassButton->getToggleState(); };
        addAndMakeVisible (*bypassButton);

        oversamplingMenu = std::make_unique<Menu::Oversampling>();
        oversamplingMenu->setSelectedItemIndex (processor.oversamplingParameter->getIndex(),
                                                juce::dontSendNotification);
        oversamplingMenu->onChange = [this]
        {
            if (const int index = oversamplingMenu->getSelectedItemIndex(); index >= 0)
                *processor.oversamplingParameter = index;
        };
        addAndMakeVisible (*oversamplingMenu);
    }

    ~Top() override
    {
        oversamplingMenu = nullptr;
        bypassButton = nullptr;
        gateToggle = nullptr;
        page = nullptr;
        presetList = nullptr;
        presetMenu = nullptr;
        inputMeter = nullptr;
        inputKnob = nullptr;
        inputMenu = nullptr;
    }

    void paint (juce::Graphics& g) override
    {
        juce::RectangleList<int> bands;
        for (const auto& r : Shapes::topBarRectangles)
            bands.add (r);
        g.setColour (Palette::black);
        g.fillRectList (bands);
    }

    /** Left to right across the design width (650 x 30): input menu 0-64,
        knob 64-94, meter 104-162, main menu 171-193, preset list 197-453,
        snapshots 458-525, gate 530-588, oversampling 588-618, bypass
        622-644. */
    void resized() override
    {
        auto area = getLocalBounds();
        inputMenu->setBounds (area.removeFromLeft (64));
        inputKnob->setBounds (area.removeFromLeft (30));
        area.removeFromLeft (10);
        inputMeter->setBounds (area.removeFromLeft (58));
        area.removeFromLeft (5);
        presetMenu->setBounds (area.removeFromLeft (30).reduced (4));
        presetList->setBounds (area.removeFromLeft (256));
        area.removeFromLeft (5);
        page->setBounds (area.removeFromLeft (67));
        area.removeFromLeft (5);
        gateToggle->setBounds (area.removeFromLeft (58));
        oversamplingMenu->setBounds (area.removeFromLeft (30));
        bypassButton->setBounds (area.removeFromLeft (30).reduced (4));
    }

    /** Brings every control to its parameter, then the preset name, the
        snapshot buttons and the modified mark when the processor asks. */
    void refresh()
    {
        inputMenu->setSelectedItemIndex (processor.inputChannelParameter->getIndex(), juce::dontSendNotification);
        inputKnob->setValue (processor.inputVolumeParameter->get(), juce::dontSendNotification);
        bypassButton->setToggleState (processor.onBypassParameter->get(), juce::dontSendNotification);
        oversamplingMenu->setSelectedItemIndex (processor.oversamplingParameter->getIndex(),
                                                juce::dontSendNotification);
        gatePage.refresh();
        gateToggle->getButton().setToggleState (processor.gateOnParameter->get(), juce::dontSendNotification);
        gateToggle->updateOptionsButton();

        if (processor.presetNameChanged.exchange (false))
        {
            presetList->showPresetName (List::presetPathOf (processor));
            // A host program change or state restore may have made the other
            // snapshot active: the buttons follow the processor.
            page->showActiveSnapshot (activeChannel());
        }
        if (processor.presetStateChanged.exchange (false))
            presetList->updateModifiedMark();
    }

    /** Makes snapshot `channel` (0 A, 1 B) of the current program active and
        applies it (apply), or only shows its name and direction. Locked
        parameters keep their values. The rewrite is the processor's, run
        like every other rewrite of all parameters (one at a time, processing
        suspended, the modules updated once at its end). */
    void switchSnapshot (int channel, bool apply)
    {
        channel = channel == 1 ? 1 : 0;
        if (apply)
        {
            processor.switchSnapshot (channel);
            editor.refreshCabinetPanel();

            processor.cabinetAChanged = true;
            processor.cabinetBChanged = true;
            processor.microphoneAChanged = true;
            processor.microphoneBChanged = true;
            processor.guiNeedsRefresh = true;
            processor.impulseResponseChanged = true;
            processor.presetStateChanged = true;
            List::updateHostDisplayFully (processor);
        }
        presetList->showPresetName (List::presetPathOf (processor, channel));
        page->showActiveSnapshot (channel);
    }

    void setInputLevel (float level) { inputMeter->setLevel (level); }

    /** After a preset file was written: the list is read again and shows it. */
    void presetFileSaved (const juce::String& path)
    {
        presetList->refresh();
        presetList->showPresetName (path);
    }

    InputMenu& getInputMenu() noexcept { return *inputMenu; }
    Morvel::Knob& getInputKnob() noexcept { return *inputKnob; }
    Morvel::Meter& getInputMeter() noexcept { return *inputMeter; }
    MainMenu& getMainMenu() noexcept { return *presetMenu; }
    PresetList& getPresetList() noexcept { return *presetList; }
    SnapshotPage& getPage() noexcept { return *page; }
    GateToggle& getGateToggle() noexcept { return *gateToggle; }
    KnobPage& getGatePage() noexcept { return gatePage; }
    juce::Button& getBypassButton() noexcept { return *bypassButton; }
    Menu::Oversampling& getOversamplingMenu() noexcept { return *oversamplingMenu; }

private:
    int activeChannel() const
    {
        return processor.getPresetSlot (processor.getCurrentProgram()).activeChannel.load() == 1 ? 1 : 0;
    }

    Processor& processor;
    Editor& editor;
    KnobPage gatePage; // the gate toggle's call-out shows these knobs; outlives the toggle
    std::unique_ptr<InputMenu> inputMenu;
    std::unique_ptr<Morvel::Knob> inputKnob;
    std::unique_ptr<Morvel::Meter> inputMeter;
    std::unique_ptr<MainMenu> presetMenu;
    std::unique_ptr<PresetList> presetList;
    std::unique_ptr<SnapshotPage> page;
    std::unique_ptr<GateToggle> gateToggle;
    std::unique_ptr<Morvel::Button::BypassOrange> bypassButton;
    std::unique_ptr<Menu::Oversampling> oversamplingMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Top)
};
} // namespace Morvel::Brasmoria::Panel
