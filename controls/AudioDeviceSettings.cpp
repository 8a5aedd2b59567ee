/*
 * Builds an audio and MIDI device settings interface on top of a juce::AudioDeviceManager.
 * AudioDeviceSelectorComponent is the outer component. It owns an optional device-type drop-down,
 * one AudioDeviceSettingsPanel for the current device type, a MIDI input tick list and a MIDI
 * output drop-down, and it refreshes them when the manager broadcasts a change and once a second
 * from its timer. The panel creates or deletes its device drop-downs, channel lists, rate and
 * buffer drop-downs and buttons to match what the current device offers. Every user edit goes back
 * to the manager as a whole AudioDeviceSetup through setAudioDeviceSetup, and the resulting
 * broadcast then rebuilds the controls from whatever the device actually accepted. Layout runs
 * outward: the panel sizes itself from the outer component's item height, and the outer component
 * stacks the panel below the type drop-down.
 */
#include "controls/AudioDeviceSettings.h"

#include "plugin/SharedConstants.h"

namespace Morvel
{
namespace
{
// Text of the extra "no device" entry. Both device drop-downs and the MIDI output drop-down give
// this entry the ID -1, and the rest of the code reads a negative ID as "nothing selected".
juce::String getNoDeviceString()
{
    return "<< " + TRANS ("none") + " >>";
}

// Draws one left-aligned, unwrapped line of text in the list's text colour, at 60 percent alpha
// when disabled. The font height is 60 percent of the box height, so a 22-pixel row gets text
// about 13 pixels high.
void drawTextLayout (juce::Graphics& g, juce::Component& owner, juce::StringRef text,
                     const juce::Rectangle<int>& textBounds, bool enabled)
{
    const auto textColour =
        owner.findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.6f);

    juce::AttributedString attributedString{ text };
    attributedString.setColour (textColour);
    attributedString.setFont ((float)textBounds.getHeight() * 0.6f);
    attributedString.setJustification (juce::Justification::centredLeft);
    attributedString.setWordWrap (juce::AttributedString::WordWrap::none);

    juce::TextLayout textLayout;
    textLayout.createLayout (attributedString, (float)textBounds.getWidth(), (float)textBounds.getHeight());
    textLayout.draw (g, textBounds.toFloat());
}

// Paints a tick box whose right edge sits at tickX and is centred vertically, then the label
// starting 5 pixels to its right. With a height of 22 the box is 16.5 pixels square, placed at x =
// tickX - 16.5 and y = 2.75. The tick is drawn when enabled is true.
void drawTickBoxRow (juce::Graphics& g, juce::ListBox& list, const juce::String& text, int tickX, int width, int height,
                     bool enabled)
{
    const auto tickW = (float)height * 0.75f;
    list.getLookAndFeel().drawTickBox (g, list, (float)tickX - tickW, ((float)height - tickW) * 0.5f, tickW, tickW,
                                       enabled, true, true, false);
    drawTextLayout (g, list, text, { tickX + 5, 0, width - tickX - 5, height }, enabled);
}

// Draws a grey message centred in the top half of an empty list, at half the row height.
void paintNoItemsMessage (juce::Graphics& g, const juce::ListBox& list, const juce::String& message)
{
    g.setColour (juce::Colours::grey);
    g.setFont (0.5f * (float)list.getRowHeight());
    g.drawText (message, 0, 0, list.getWidth(), list.getHeight() / 2, juce::Justification::centred, true);
}
} // namespace

//==============================================================================
SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m) : manager (m)
{
    // Polls 20 times a second. The level is read through the getter handed out by the manager, not
    // by querying the manager on each tick.
    startTimerHz (20);
    inputLevelGetter = manager.getInputLevelGetter();
}

void SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    // Only a visible meter polls and repaints. A hidden meter resets to zero so it does not show a
    // stale level when it reappears. The 0.005 threshold skips repaints for tiny fluctuations.
    if (isShowing())
    {
        const auto newLevel = (float)inputLevelGetter->getCurrentLevel();

        if (std::abs (level - newLevel) > 0.005f)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        level = 0.0f;
    }
}

// Worked numbers for the curve: a level of 0.008 draws as 0.2 of the bar and 0.125 draws as 0.5.
void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet signals, so a guitar at a sensible input
    // level fills a useful part of the bar rather than its first sliver.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float)std::exp (std::log (level) / 3.0));
}

//==============================================================================
class AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox : public juce::ListBox, private juce::ListBoxModel
{
public:
    // The list box acts as its own model. Devices are read before setModel so the first row query
    // already sees them. Enabled state lives in the device manager, looked up by identifier, so
    // the list keeps no flags of its own.
    MidiInputSelectorComponentListBox (juce::AudioDeviceManager& dm, const juce::String& noItems)
        : ListBox ({}, nullptr), deviceManager (dm), noItemsMessage (noItems)
    {
        updateDevices();
        setModel (this);
        setOutlineThickness (1);
    }

    // Takes a fresh snapshot of the available inputs. The outer component calls this and then
    // updateContent on every refresh, because row numbers index straight into this array.
    void updateDevices() { items = juce::MidiInput::getAvailableDevices(); }

    int getNumRows() override { return items.size(); }

    // Rows outside the current snapshot are skipped. The tick shows the manager's live enabled
    // state for that device identifier.
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override
    {
        if (!juce::isPositiveAndBelow (row, items.size()))
            return;

        if (rowIsSelected)
            g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

        const auto item = items[row];
        drawTickBoxRow (g, *this, item.name, getTickX(), width, height,
                        deviceManager.isMidiInputDeviceEnabled (item.identifier));
    }

    // A single click toggles the device only when it lands in the tick column, the first
    // getTickX() pixels of the row. A click on the name only selects the row, while a double click
    // or Return toggles from anywhere.
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override
    {
        selectRow (row);

        if (e.x < getTickX())
            flipEnablement (row);
    }

    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { flipEnablement (row); }

    void returnKeyPressed (int row) override { flipEnablement (row); }

    void paint (juce::Graphics& g) override
    {
        ListBox::paint (g);

        if (items.isEmpty())
            paintNoItemsMessage (g, *this, noItemsMessage);
    }

    // Clamps the height between two rows and the preferred height, plus the outline on both sides.
    // Example with 22-pixel rows, outline 1 and preferred 100: five devices give jmin(112, 100) =
    // 100, so the result is 100. One device gives jmin(24, 100) = 24, then jmax(46, 24) = 46, so
    // the box never drops below two rows.
    int getBestHeight (int preferredHeight)
    {
        const auto extra = getOutlineThickness() * 2;

        return juce::jmax (getRowHeight() * 2 + extra,
                           juce::jmin (getRowHeight() * getNumRows() + extra, preferredHeight));
    }

private:
    // Reads the current state from the manager and writes the opposite. Rows outside the snapshot
    // are ignored.
    void flipEnablement (int row)
    {
        if (juce::isPositiveAndBelow (row, items.size()))
        {
            const auto identifier = items[row].identifier;
            deviceManager.setMidiInputDeviceEnabled (identifier, !deviceManager.isMidiInputDeviceEnabled (identifier));
        }
    }

    // The tick column is one row height wide. The 0.75-height tick box therefore leaves a
    // quarter-row margin on its left.
    int getTickX() const { return getRowHeight(); }

    juce::AudioDeviceManager& deviceManager;
    const juce::String noItemsMessage;
    juce::Array<juce::MidiDeviceInfo> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSelectorComponentListBox)
};

//==============================================================================
AudioDeviceSettingsPanel::TextButtonLookAndFeel::TextButtonLookAndFeel()
{
    // Buttons that use this look-and-feel default to a translucent grey fill.
    setColour (juce::TextButton::buttonColourId, Palette::grey.withAlpha (0.2f));
}

// Keyboard focus raises saturation, a disabled button halves alpha, pressed or highlighted states
// contrast the colour, and mouse-over brightens it. Bounds shrink by half a pixel. A corner stays
// rounded only when neither of its two sides is connected; for example, a button connected on the
// left keeps only its top-right and bottom-right corners curved.
void AudioDeviceSettingsPanel::TextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                            const juce::Colour& backgroundColour,
                                                                            bool shouldDrawButtonAsHighlighted,
                                                                            bool shouldDrawButtonAsDown)
{
    constexpr float cornerSize = 4.0f;
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    if (button.isMouseOver())
        colour = colour.brighter (0.4f);

    g.setColour (colour);

    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop();
    const bool flatOnBottom = button.isConnectedOnBottom();

    if (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom)
    {
        juce::Path path;
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize,
                                  cornerSize, !(flatOnLeft || flatOnTop), !(flatOnRight || flatOnTop),
                                  !(flatOnLeft || flatOnBottom), !(flatOnRight || flatOnBottom));
        g.fillPath (path);
    }
    else
    {
        g.fillRoundedRectangle (bounds, cornerSize);
    }
}

// Every text button with this look-and-feel uses the same 14-pixel semibold font, whatever the
// button's height.
juce::Font AudioDeviceSettingsPanel::TextButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (Fonts::openSansSemiBold.get()).withHeight (14.0f).withExtraKerningFactor (0.05f);
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t,
                                                    const AudioDeviceSetupDetails& setupDetails,
                                                    bool hideAdvancedOptionsWithButton)
    : type (t), setup (setupDetails)
{
    // The advanced-settings button is a toggle. Its state decides in resized whether the rate and
    // buffer drop-downs and the control-panel and reset buttons are shown. Without this button
    // those controls are always visible.
    if (hideAdvancedOptionsWithButton)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton> (TRANS ("Show advanced settings..."));
        addAndMakeVisible (showAdvancedSettingsButton.get());
        showAdvancedSettingsButton->setClickingTogglesState (true);
        showAdvancedSettingsButton->onClick = [this] { toggleAdvancedSettings(); };
    }

    // The device type must scan before addNamesToDeviceBox asks it for device names.
    type.scanForDevices();

    // Manager broadcasts arrive in changeListenerCallback, which rebuilds every control. The
    // destructor removes this listener.
    setup.manager->addChangeListener (this);
}

// The panel stops listening before anything else is torn down, so no broadcast reaches it halfway
// through destruction.
AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);

    // The look-and-feel member dies before the buttons that use it.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setLookAndFeel (nullptr);
}

// Lays out one column that starts at 35 percent of the width and is 60 percent wide; attached
// labels fill the left margin. Nothing happens until the panel sits inside an
// AudioDeviceSelectorComponent, because the item height comes from that parent. The 3000-pixel
// height is only a working area; the real height is set at the end.
void AudioDeviceSettingsPanel::resized()
{
    auto* parent = findParentComponentOfClass<AudioDeviceSelectorComponent>();

    if (parent == nullptr)
        return;

    juce::Rectangle<int> r (proportionOfWidth (0.35f), 0, proportionOfWidth (0.6f), 3000);

    // Channel lists are capped at 100 pixels. With 22-pixel rows, 100 / 22 = 4, so at most four
    // rows show and the list is 4 * 22 + 2 = 90 pixels tall.
    const int maxListBoxHeight = 100;
    const int h = parent->getItemHeight();
    // Gaps are a quarter of the item height; an item height of 24 gives 6-pixel gaps.
    const int space = h / 4;

    // The input level meter is as wide as the TEST button below it, so the
    // button takes its width before the input row is laid out.
    if (testButton != nullptr)
        testButton->changeWidthToFitText (h);

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        // The meter is as wide as the test button, or a sixth of the row when there is no test
        // button.
        inputLevelMeter->setBounds (
            row.removeFromRight (testButton != nullptr ? testButton->getWidth() : row.getWidth() / 6));
        row.removeFromRight (space);
        inputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    if (inputChanList != nullptr)
    {
        inputChanList->setRowHeight (juce::jmin (22, h));
        inputChanList->setBounds (r.removeFromTop (inputChanList->getBestHeight (maxListBoxHeight)));
        // The label spans the left margin and is centred vertically on the list, whatever the
        // list's height.
        inputChanLabel->setBounds (0, inputChanList->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop (space);
    }

    r.removeFromTop (space * 2);

    if (outputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        if (testButton != nullptr)
        {
            testButton->changeWidthToFitText (h);
            testButton->setBounds (row.removeFromRight (testButton->getWidth()));
            row.removeFromRight (space);
        }

        outputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    if (outputChanList != nullptr)
    {
        outputChanList->setRowHeight (juce::jmin (22, h));
        outputChanList->setBounds (r.removeFromTop (outputChanList->getBestHeight (maxListBoxHeight)));
        outputChanLabel->setBounds (0, outputChanList->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop (space);
    }

    r.removeFromTop (space * 2);

    // The toggle is placed only when both the rate and buffer drop-downs exist.
    if (showAdvancedSettingsButton != nullptr && sampleRateDropDown != nullptr && bufferSizeDropDown != nullptr)
    {
        showAdvancedSettingsButton->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
        showAdvancedSettingsButton->changeWidthToFitText();
    }

    // With no toggle button, the advanced controls are always visible.
    const auto advancedSettingsVisible =
        showAdvancedSettingsButton == nullptr || showAdvancedSettingsButton->getToggleState();

    // A hidden drop-down takes no space, so the panel shrinks when the advanced settings are
    // hidden.
    for (auto* dropDown : { sampleRateDropDown.get(), bufferSizeDropDown.get() })
    {
        if (dropDown == nullptr)
            continue;

        dropDown->setVisible (advancedSettingsVisible);

        if (advancedSettingsVisible)
        {
            dropDown->setBounds (r.removeFromTop (h));
            r.removeFromTop (space);
        }
    }

    r.removeFromTop (space);

    // Both buttons share one row and follow the same visibility as the advanced drop-downs.
    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto buttons = r.removeFromTop (h);

        if (showUIButton != nullptr)
        {
            showUIButton->setVisible (advancedSettingsVisible);
            showUIButton->changeWidthToFitText (h);
            showUIButton->setBounds (buttons.removeFromLeft (showUIButton->getWidth()));
            buttons.removeFromLeft (space);
        }

        if (resetDeviceButton != nullptr)
        {
            resetDeviceButton->setVisible (advancedSettingsVisible);
            resetDeviceButton->changeWidthToFitText (h);
            resetDeviceButton->setBounds (buttons.removeFromLeft (resetDeviceButton->getWidth()));
        }

        r.removeFromTop (space);
    }

    // The panel's height becomes the y position reached. The outer component reads getHeight right
    // after calling this.
    setSize (getWidth(), r.getY());
}

// Starts from the manager's current setup and changes only what the flags request. The flags are
// checked in order, so a device change takes precedence over a rate change, and a rate change over
// a buffer change.
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate,
                                             bool updateBufferSize)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (updateOutputDevice || updateInputDevice)
    {
        // A negative ID (the none entry, -1) becomes an empty name; any other selection uses the
        // item's text as the device name.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName =
                outputDeviceDropDown->getSelectedId() < 0 ? juce::String() : outputDeviceDropDown->getText();

        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName =
                inputDeviceDropDown->getSelectedId() < 0 ? juce::String() : inputDeviceDropDown->getText();

        // Types without separate lists have one combined device, so the input always follows the
        // output.
        if (!type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Whichever side was changed gets its default channel selection back, since the old
        // channel bits may not fit the new device.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup (config, true);

        // After the attempt, both drop-downs show the device that actually opened rather than the
        // one picked. A failed open therefore leaves the real device selected.
        showCorrectDeviceName (inputDeviceDropDown.get(), true);
        showCorrectDeviceName (outputDeviceDropDown.get(), false);

        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // For rate and buffer the item ID is the value itself, and an ID of 0 means no item is
        // selected, so nothing is sent. For example, ID 44100 sets sampleRate to 44100.
        if (sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (updateBufferSize)
    {
        if (bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    // Any error text from the manager is shown in an asynchronous warning box.
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                TRANS ("Error when trying to open audio device!"), error);
}

// The modal window is a local object, so it leaves the desktop and the modal state as soon as this
// function returns. The result is the device's own return value, or false when no device is open.
bool AudioDeviceSettingsPanel::showDeviceControlPanel()
{
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        // Keeps the rest of the interface from taking clicks while the
        // driver's own panel is up.
        juce::Component modalWindow;
        modalWindow.setOpaque (true);
        modalWindow.addToDesktop (0);
        modalWindow.enterModalState();

        return device->showControlPanel();
    }

    return false;
}

// The click has already flipped the toggle, so the text follows the new state. Re-running the
// layout shows or hides the advanced controls.
void AudioDeviceSettingsPanel::toggleAdvancedSettings()
{
    showAdvancedSettingsButton->setButtonText ((showAdvancedSettingsButton->getToggleState() ? "Hide " : "Show ") +
                                               juce::String ("advanced settings..."));
    resized();
}

// When the driver's panel returns true, the device is closed and reopened so it picks up the
// changed settings, and then the window is brought to the front.
void AudioDeviceSettingsPanel::showDeviceUIPanel()
{
    if (showDeviceControlPanel())
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        getTopLevelComponent()->toFront (true);
    }
}

void AudioDeviceSettingsPanel::playTestSound()
{
    setup.manager->playTestSound();
}

// Runs the same close-and-reopen sequence as after the control panel, on demand.
void AudioDeviceSettingsPanel::resetDevice()
{
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

// Rebuilds every control from the current device. The device drop-downs and buttons come first. A
// channel list exists only when channels are wanted and the device has more channels than the
// minimum; with a minimum of 2 and a two-output device there is nothing to choose, so no output
// list appears.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();

    updateControlPanelButton();
    updateResetButton();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        if (setup.maxNumOutputChannels > 0 &&
            setup.minNumOutputChannels < currentDevice->getOutputChannelNames().size())
        {
            if (outputChanList == nullptr)
            {
                outputChanList = std::make_unique<ChannelSelectorListBox> (
                    setup, ChannelSelectorListBox::audioOutputType, TRANS ("(no audio output channels found)"));
                addAndMakeVisible (outputChanList.get());
                outputChanLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Output Channels"));
                outputChanLabel->setJustificationType (juce::Justification::centredRight);
                outputChanLabel->attachToComponent (outputChanList.get(), true);
            }

            outputChanList->refresh();
        }
        else
        {
            outputChanLabel.reset();
            outputChanList.reset();
        }

        if (setup.maxNumInputChannels > 0 && setup.minNumInputChannels < currentDevice->getInputChannelNames().size())
        {
            if (inputChanList == nullptr)
            {
                inputChanList = std::make_unique<ChannelSelectorListBox> (setup, ChannelSelectorListBox::audioInputType,
                                                                          TRANS ("(no audio input channels found)"));
                addAndMakeVisible (inputChanList.get());
                inputChanLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input Channels"));
                inputChanLabel->setJustificationType (juce::Justification::centredRight);
                inputChanLabel->attachToComponent (inputChanList.get(), true);
            }

            inputChanList->refresh();
        }
        else
        {
            inputChanLabel.reset();
            inputChanList.reset();
        }

        updateSampleRateComboBox (currentDevice);
        updateBufferSizeComboBox (currentDevice);
    }
    else
    {
        // With no open device, everything device-specific is removed and both drop-downs show the
        // none entry.
        inputChanLabel.reset();
        outputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();

        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    // Notifies the panel and its children as if the look-and-feel had changed.
    sendLookAndFeelChange();
    resized();
    // After layout, the height is set to the lowest child's bottom edge plus 4, which overrides
    // the height resized chose.
    setSize (getWidth(), getLowestY() + 4);
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// Item IDs are the device index plus 1, so index 0 never becomes ID 0, which a ComboBox uses for
// "nothing selected". An index of -1 selects the none entry. The test button is enabled only while
// an output device is open.
void AudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;

    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    const auto index = type.getIndexOfDevice (currentDevice, isInput);

    box->setSelectedId (index < 0 ? index : index + 1, juce::dontSendNotification);

    if (testButton != nullptr && !isInput)
        testButton->setEnabled (index >= 0);
}

// Devices get IDs 1 to n, followed by the none entry with ID -1, which starts selected. For
// example, devices A and B get IDs 1 and 2. showCorrectDeviceName then selects the device that is
// really open.
void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs)
{
    const juce::StringArray devs (type.getDeviceNames (isInputs));

    combo.clear (juce::dontSendNotification);

    for (int i = 0; i < devs.size(); ++i)
        combo.addItem (devs[i], i + 1);

    combo.addItem (getNoDeviceString(), -1);
    combo.setSelectedId (-1, juce::dontSendNotification);
}

// Returns the bottom edge of the lowest child, or 0 when the panel has no children.
int AudioDeviceSettingsPanel::getLowestY() const
{
    int y = 0;

    for (auto* c : getChildren())
        y = juce::jmax (y, c->getBottom());

    return y;
}

// The button is deleted and created again on every call rather than reused. It exists only when
// the open device reports its own control panel.
void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    showUIButton.reset();

    if (currentDevice != nullptr && currentDevice->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> (TRANS ("CONTROL PANEL"),
                                                           TRANS ("Opens the device's own control panel"));
        showUIButton->setLookAndFeel (&textButtonLookAndFeel);
        addAndMakeVisible (showUIButton.get());
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }

    resized();
}

// Unlike the control-panel button, this button is created once and kept while the device has a
// control panel. Otherwise it is removed.
void AudioDeviceSettingsPanel::updateResetButton()
{
    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        if (currentDevice->hasControlPanel())
        {
            if (resetDeviceButton == nullptr)
            {
                resetDeviceButton = std::make_unique<juce::TextButton> (
                    TRANS ("RESET DEVICE"), TRANS ("Resets the audio interface - sometimes needed after changing a "
                                                   "device's properties in its custom control panel"));
                resetDeviceButton->setLookAndFeel (&textButtonLookAndFeel);
                addAndMakeVisible (resetDeviceButton.get());
                resetDeviceButton->onClick = [this] { resetDevice(); };
                resized();
            }

            return;
        }
    }

    resetDeviceButton.reset();
}

// The output drop-down exists when output channels are wanted, or when the type has one combined
// device list, in which case it is labelled "Device". The test button is created with the
// drop-down only when outputs are wanted; otherwise the input meter falls back to a sixth of its
// row.
void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    if (setup.maxNumOutputChannels > 0 || !type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };

            addAndMakeVisible (outputDeviceDropDown.get());

            outputDeviceLabel = std::make_unique<juce::Label> (
                juce::String(), type.hasSeparateInputsAndOutputs() ? TRANS ("Output") : TRANS ("Device"));
            outputDeviceLabel->attachToComponent (outputDeviceDropDown.get(), true);

            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> (TRANS ("TEST"), TRANS ("Plays a test tone"));
                testButton->setLookAndFeel (&textButtonLookAndFeel);
                addAndMakeVisible (testButton.get());
                testButton->onClick = [this] { playTestSound(); };
            }
        }

        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }

    showCorrectDeviceName (outputDeviceDropDown.get(), false);
}

// The input drop-down exists only for types with separate input and output lists. The level meter
// is created with it and kept with it.
void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (inputDeviceDropDown.get());

            inputDeviceLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input"));
            inputDeviceLabel->attachToComponent (inputDeviceDropDown.get(), true);

            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (inputLevelMeter.get());
        }

        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }

    showCorrectDeviceName (inputDeviceDropDown.get(), true);
}

// onChange is cleared before the rebuild so that refilling the list does not call updateConfig,
// and it is attached again at the end. IDs are the rounded rates, so 44100.0 becomes ID 44100,
// labelled "44100 Hz". The current rate is shown with setText rather than by ID.
void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* currentDevice)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (sampleRateDropDown.get());

        sampleRateLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Sample rate"));
        sampleRateLabel->attachToComponent (sampleRateDropDown.get(), true);
    }
    else
    {
        sampleRateDropDown->clear();
        sampleRateDropDown->onChange = nullptr;
    }

    const auto getFrequencyString = [] (int rate) { return juce::String (rate) + " Hz"; };

    for (auto rate : currentDevice->getAvailableSampleRates())
    {
        const auto intRate = juce::roundToInt (rate);
        sampleRateDropDown->addItem (getFrequencyString (intRate), intRate);
    }

    const auto intRate = juce::roundToInt (currentDevice->getCurrentSampleRate());
    sampleRateDropDown->setText (getFrequencyString (intRate), juce::dontSendNotification);

    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

// Same rebuild pattern as the sample rates. Each ID is the buffer size in samples, and the label
// adds its latency; 256 samples at 48000 Hz gives 256 * 1000 / 48000 = 5.33, shown as "5.3 ms".
void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* currentDevice)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (bufferSizeDropDown.get());

        bufferSizeLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio buffer size"));
        bufferSizeLabel->attachToComponent (bufferSizeDropDown.get(), true);
    }
    else
    {
        bufferSizeDropDown->clear();
        bufferSizeDropDown->onChange = nullptr;
    }

    auto currentRate = currentDevice->getCurrentSampleRate();

    // A device that is not running may report no rate yet; 48 kHz gives
    // latencies of the right order rather than a division by zero.
    if (currentRate == 0)
        currentRate = 48000.0;

    for (auto bs : currentDevice->getAvailableBufferSizes())
        bufferSizeDropDown->addItem (
            juce::String (bs) + " samples (" + juce::String (bs * 1000.0 / currentRate, 1) + " ms)", bs);

    // If the current size is not among the listed sizes, no item is selected.
    bufferSizeDropDown->setSelectedId (currentDevice->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails,
                                                                          BoxType boxType,
                                                                          const juce::String& noItemsText)
    : ListBox ({}, nullptr), setup (setupDetails), type (boxType), noItemsMessage (noItemsText)
{
    // As with the MIDI list, the items are filled before the list becomes its own model, so the
    // first row count is already correct.
    refresh();
    setModel (this);
    setOutlineThickness (1);
}

// Reloads channel names from the open device; with no device the list stays empty. In stereo-pair
// mode, channels are grouped in twos and an odd last channel stands alone. For example, "In 1",
// "In 2", "In 3" become "In 1 + 2" and "In 3".
void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    items.clear();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        items = type == audioInputType ? currentDevice->getInputChannelNames() : currentDevice->getOutputChannelNames();

        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;

            for (int i = 0; i < items.size(); i += 2)
            {
                const auto& name = items[i];

                if (i + 1 >= items.size())
                    pairs.add (name.trim());
                else
                    pairs.add (getNameForChannelPair (name, items[i + 1]));
            }

            items = pairs;
        }
    }

    updateContent();
    repaint();
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return items.size();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                                         int height, bool)
{
    if (!juce::isPositiveAndBelow (row, items.size()))
        return;

    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& channels = type == audioInputType ? config.inputChannels : config.outputChannels;
    // In pair mode, row r covers channels 2r and 2r+1 and shows as ticked if either one is on.
    const bool enabled = setup.useStereoPairs ? (channels[row * 2] || channels[row * 2 + 1]) : channels[row];

    drawTickBoxRow (g, *this, items[row], getTickX(), width, height, enabled);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    if (e.x < getTickX())
        flipEnablement (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paint (juce::Graphics& g)
{
    ListBox::paint (g);

    if (items.isEmpty())
        paintNoItemsMessage (g, *this, noItemsMessage);
}

// Shows between 2 rows and the number of rows that fit in maxHeight (at least 2), following the
// channel count. With 22-pixel rows and a maximum of 100, three channels give 3 * 22 + 2 = 68
// pixels, and one channel still gives two rows, 46 pixels.
int AudioDeviceSettingsPanel::ChannelSelectorListBox::getBestHeight (int maxHeight)
{
    return getRowHeight() * juce::jlimit (2, juce::jmax (2, maxHeight / getRowHeight()), getNumRows()) +
           getOutlineThickness() * 2;
}

// Finds the longest case-insensitive common prefix, then trims it back to end at whitespace so
// that only whole words are removed from the second name. "In 1" and "In 2" share "In ", giving
// "In 1 + 2". "Left Out" and "Right Out" share nothing, giving "Left Out + Right Out".
juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (const juce::String& name1,
                                                                                      const juce::String& name2)
{
    juce::String commonBit;

    for (int j = 0; j < name1.length(); ++j)
        if (name1.substring (0, j).equalsIgnoreCase (name2.substring (0, j)))
            commonBit = name1.substring (0, j);

    while (commonBit.isNotEmpty() && !juce::CharacterFunctions::isWhitespace (commonBit.getLastCharacter()))
        commonBit = commonBit.dropLastCharacters (1);

    return name1.trim() + " + " + name2.substring (commonBit.length()).trim();
}

// Edits a copy of the manager's setup and sends it back. Default channel selection is turned off
// so that the manager uses these explicit bits.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    if (!juce::isPositiveAndBelow (row, items.size()))
        return;

    auto config = setup.manager->getAudioDeviceSetup();
    const bool isInput = type == audioInputType;
    auto& original = isInput ? config.inputChannels : config.outputChannels;
    const int minNumber = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maxNumber = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;

    if (isInput)
        config.useDefaultInputChannels = false;
    else
        config.useDefaultOutputChannels = false;

    // In pair mode, 256 channels collapse into 128 pair bits, the flip happens on the pairs, and
    // each pair bit is written back to both of its channels. The limits are halved with integer
    // division, so a minimum of 1 becomes 0 pairs and a maximum of 2 becomes 1 pair.
    if (setup.useStereoPairs)
    {
        juce::BigInteger bits;

        for (int i = 0; i < 256; i += 2)
            bits.setBit (i / 2, original[i] || original[i + 1]);

        flipBit (bits, row, minNumber / 2, maxNumber / 2);

        for (int i = 0; i < 256; ++i)
            original.setBit (i, bits[i / 2]);
    }
    else
    {
        flipBit (original, row, minNumber, maxNumber);
    }

    setup.manager->setAudioDeviceSetup (config, true);
}

// Turning a channel off is refused when it would leave no more than the minimum; with a minimum of
// 1 and one active channel, the click does nothing. Turning one on at the maximum first drops
// another channel: the lowest active channel when the new one is above it, otherwise the highest.
// With a maximum of 2 and {0, 3} active, ticking 5 gives {3, 5}; with {2, 3} active, ticking 0
// gives {0, 2}.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (juce::BigInteger& chans, int index, int minNumber,
                                                                int maxNumber)
{
    const auto numActive = chans.countNumberOfSetBits();

    if (chans[index])
    {
        if (numActive > minNumber)
            chans.setBit (index, false);
    }
    else
    {
        if (numActive >= maxNumber)
        {
            const auto firstActiveChan = chans.findNextSetBit (0);
            chans.clearBit (index > firstActiveChan ? firstActiveChan : chans.getHighestBit());
        }

        chans.setBit (index, true);
    }
}

//==============================================================================
AudioDeviceSelectorComponent::AudioDeviceSelectorComponent (juce::AudioDeviceManager& dm, int minInputChannelsToUse,
                                                            int maxInputChannelsToUse, int minOutputChannelsToUse,
                                                            int maxOutputChannelsToUse, bool showMidiInputOptions,
                                                            bool showMidiOutputSelector,
                                                            bool showChannelsAsStereoPairsToUse,
                                                            bool hideAdvancedOptionsWithButtonToUse)
    : deviceManager (dm), minOutputChannels (minOutputChannelsToUse), maxOutputChannels (maxOutputChannelsToUse),
      minInputChannels (minInputChannelsToUse), maxInputChannels (maxInputChannelsToUse),
      showChannelsAsStereoPairs (showChannelsAsStereoPairsToUse),
      hideAdvancedOptionsWithButton (hideAdvancedOptionsWithButtonToUse)
{
    // The channel limits are checked only in debug builds.
    jassert (minOutputChannels >= 0 && minOutputChannels <= maxOutputChannels);
    jassert (minInputChannels >= 0 && minInputChannels <= maxInputChannels);

    const auto& types = deviceManager.getAvailableDeviceTypes();

    // The type drop-down appears only when there is more than one type to choose from. IDs are the
    // type index plus 1.
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();

        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { updateDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio device type"));
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), true);
    }

    if (showMidiInputOptions)
    {
        midiInputsList = std::make_unique<MidiInputSelectorComponentListBox> (
            deviceManager, "(" + TRANS ("No MIDI inputs available") + ")");
        addAndMakeVisible (midiInputsList.get());

        midiInputsLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("MIDI inputs"));
        midiInputsLabel->setJustificationType (juce::Justification::topRight);
        midiInputsLabel->attachToComponent (midiInputsList.get(), true);

        // The Bluetooth button is added only where the platform offers the pairing dialogue.
        if (juce::BluetoothMidiDevicePairingDialogue::isAvailable())
        {
            bluetoothButton = std::make_unique<juce::TextButton> (TRANS ("Bluetooth MIDI"),
                                                                  TRANS ("Scan for bluetooth MIDI devices"));
            addAndMakeVisible (bluetoothButton.get());
            bluetoothButton->onClick = [this] { handleBluetoothButton(); };
        }
    }

    if (showMidiOutputSelector)
    {
        midiOutputSelector = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (midiOutputSelector.get());
        midiOutputSelector->onChange = [this] { updateMidiOutput(); };

        midiOutputLabel = std::make_unique<juce::Label> ("lm", TRANS ("MIDI Output"));
        midiOutputLabel->attachToComponent (midiOutputSelector.get(), true);
    }

    // Starts listening, fills every control, then starts a one-second refresh timer.
    deviceManager.addChangeListener (this);
    updateAllControls();
    startTimer (1000);
}

// The timer stops and the listener is removed before the members are destroyed, so no refresh
// touches a half-destroyed component.
AudioDeviceSelectorComponent::~AudioDeviceSelectorComponent()
{
    stopTimer();
    deviceManager.removeChangeListener (this);
}

// The item height also sets the panel's row height and gaps, through getItemHeight.
void AudioDeviceSelectorComponent::setItemHeight (int newItemHeight)
{
    itemHeight = newItemHeight;
    resized();
}

// Stacks the controls in the same 35/60 percent column, starting 15 pixels down, with gaps of a
// quarter of the item height.
void AudioDeviceSelectorComponent::resized()
{
    juce::Rectangle<int> r (proportionOfWidth (0.35f), 15, proportionOfWidth (0.6f), 3000);
    const auto space = itemHeight / 4;

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (r.removeFromTop (itemHeight));
        r.removeFromTop (space * 3);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // The panel sizes itself first, so its getHeight is current when its bounds are taken. It
        // spans the full width because its own layout works in proportions.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (
            r.removeFromTop (audioDeviceSettingsComp->getHeight()).withX (0).withWidth (getWidth()));
        r.removeFromTop (space);
    }

    if (midiInputsList != nullptr)
    {
        midiInputsList->setRowHeight (juce::jmin (22, itemHeight));
        // The MIDI list may grow up to eight items, or up to the space left above one final item
        // row, whichever is smaller.
        midiInputsList->setBounds (r.removeFromTop (
            midiInputsList->getBestHeight (juce::jmin (itemHeight * 8, getHeight() - r.getY() - space - itemHeight))));
        r.removeFromTop (space);
    }

    if (bluetoothButton != nullptr)
    {
        bluetoothButton->setBounds (r.removeFromTop (24));
        r.removeFromTop (space);
    }

    if (midiOutputSelector != nullptr)
        midiOutputSelector->setBounds (r.removeFromTop (itemHeight));

    // Adds a bottom margin of one item height to the component's final height.
    r.removeFromTop (itemHeight);
    setSize (getWidth(), r.getY());
}

void AudioDeviceSelectorComponent::timerCallback()
{
    // MIDI devices come and go without a broadcast from the device manager.
    updateAllControls();
}

void AudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// The drop-down ID minus 1 indexes the type list. ID 0, meaning no selection, gives index -1,
// which the array returns as null, so nothing happens. The old panel is destroyed before the
// switch and a new one is built in updateAllControls.
void AudioDeviceSelectorComponent::updateDeviceType()
{
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        audioDeviceSettingsComp.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        updateAllControls(); // the type may not have changed, and then no broadcast comes
    }
}

// ID -1 is the none entry and clears the default output. Any other ID indexes currentMidiOutputs,
// the snapshot taken when the drop-down was last filled.
void AudioDeviceSelectorComponent::updateMidiOutput()
{
    const auto selectedId = midiOutputSelector->getSelectedId();

    if (selectedId == -1)
        deviceManager.setDefaultMidiOutputDevice ({});
    else
        deviceManager.setDefaultMidiOutputDevice (currentMidiOutputs[selectedId - 1].identifier);
}

// The panel is replaced only when none exists or the device type has changed; otherwise it
// refreshes itself through its own listener. The MIDI controls are refreshed on every call,
// including each timer tick.
void AudioDeviceSelectorComponent::updateAllControls()
{
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != deviceManager.getCurrentAudioDeviceType())
    {
        audioDeviceSettingsCompType = deviceManager.getCurrentAudioDeviceType();
        audioDeviceSettingsComp.reset();

        // The type drop-down's text was set just above, so its selected ID matches the current
        // type. With only one type there is no drop-down and index 0 is used.
        const auto typeIndex = deviceTypeDropDown == nullptr ? 0 : deviceTypeDropDown->getSelectedId() - 1;

        if (auto* type = deviceManager.getAvailableDeviceTypes()[typeIndex])
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp =
                std::make_unique<AudioDeviceSettingsPanel> (*type, details, hideAdvancedOptionsWithButton);
            addAndMakeVisible (audioDeviceSettingsComp.get());
            audioDeviceSettingsComp->updateAllControls();
        }
    }

    if (midiInputsList != nullptr)
    {
        midiInputsList->updateDevices();
        midiInputsList->updateContent();
        midiInputsList->repaint();
    }

    if (midiOutputSelector != nullptr)
    {
        // Rebuilt from scratch on each call. Item IDs are the index plus 1 into
        // currentMidiOutputs, and the none entry is -1. Only a non-empty default identifier that
        // matches a device gets selected.
        midiOutputSelector->clear();

        currentMidiOutputs = juce::MidiOutput::getAvailableDevices();

        midiOutputSelector->addItem (getNoDeviceString(), -1);
        midiOutputSelector->addSeparator();

        const auto defaultOutputIdentifier = deviceManager.getDefaultMidiOutputIdentifier();
        int i = 0;

        for (auto& out : currentMidiOutputs)
        {
            midiOutputSelector->addItem (out.name, i + 1);

            if (defaultOutputIdentifier.isNotEmpty() && out.identifier == defaultOutputIdentifier)
                midiOutputSelector->setSelectedId (i + 1);

            ++i;
        }
    }

    resized();
}

// Opens the pairing dialogue at once if permission is already granted. Otherwise it asks for
// permission and opens the dialogue from the callback only if permission was granted.
void AudioDeviceSelectorComponent::handleBluetoothButton()
{
    if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
    {
        juce::BluetoothMidiDevicePairingDialogue::open();
    }
    else
    {
        juce::RuntimePermissions::request (
            juce::RuntimePermissions::bluetoothMidi,
            [] (auto)
            {
                if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
                    juce::BluetoothMidiDevicePairingDialogue::open();
            });
    }
}

// Returns null when the component was built without MIDI input options.
juce::ListBox* AudioDeviceSelectorComponent::getMidiInputSelectorListBox() const noexcept
{
    return midiInputsList.get();
}
} // namespace Morvel
