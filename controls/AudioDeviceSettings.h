#pragma once

#include "controls/LookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

/*  Audio and MIDI device settings for a standalone host window: device type,
    input and output devices with an input level meter and a test tone, the
    active channels, sample rate and buffer size, the device's own control
    panel, and MIDI inputs and output.

    Adapted from JUCE's AudioDeviceSelectorComponent (used under the JUCE
    licence). It differs in its shorter texts, a rounded look for the TEST,
    CONTROL PANEL and RESET DEVICE buttons, and the input section placed above
    the output section. It also refreshes itself once a second: the device
    manager broadcasts audio device changes but not MIDI ones, so a MIDI
    device plugged in later would otherwise never appear.

    Everything here runs on the message thread. */
namespace Morvel
{
class AudioDeviceSelectorComponent;

/** A bar for the device manager's input level, redrawn at 20 Hz while
    showing. */
class SimpleDeviceManagerInputLevelMeter : public juce::Component, public juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& manager);

    void timerCallback() override;
    void paint (juce::Graphics&) override;

private:
    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};

/** What the selector hands to the settings panel of one device type. */
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};

/** The per-device-type part of the selector: devices, channels, sample rate,
    buffer size and the device buttons. It lays itself out only inside an
    AudioDeviceSelectorComponent, whose item height it follows. */
class AudioDeviceSettingsPanel : public juce::Component, private juce::ChangeListener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setupDetails,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    void updateAllControls();

    /** A ticked list of the current device's input or output channels (or
        stereo pairs of them). */
    class ChannelSelectorListBox : public juce::ListBox, private juce::ListBoxModel
    {
    public:
        enum BoxType
        {
            audioInputType,
            audioOutputType
        };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails, BoxType boxType,
                                const juce::String& noItemsText);

        void refresh();
        int getBestHeight (int maxHeight);

        void paint (juce::Graphics&) override;

        /** "Left + Right" from "Left" and "Right"; "Input 1 + 2" from
            "Input 1" and "Input 2", splitting only at a space so that
            "Input 11" and "Input 12" do not become "Input 11 + 2". */
        static juce::String getNameForChannelPair (const juce::String& name1, const juce::String& name2);

        /** Switches one channel (or pair) of a channel set on or off within
            the allowed counts. At the maximum, switching one on first drops
            the lowest active channel, or the highest when the new one lies
            below the lowest. */
        static void flipBit (juce::BigInteger& channels, int index, int minNumber, int maxNumber);

    private:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        void flipEnablement (int row);
        int getTickX() const { return getRowHeight(); }

        const AudioDeviceSetupDetails setup;
        const BoxType type;
        const juce::String noItemsMessage;
        juce::StringArray items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

    /** Rounded, filled buttons with a compact upper-case caption, so the
        device buttons stand apart from the flat text of the rest of the
        interface. */
    class TextButtonLookAndFeel : public Morvel::LookAndFeel
    {
    public:
        TextButtonLookAndFeel();

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);
    bool showDeviceControlPanel();
    void toggleAdvancedSettings();
    void showDeviceUIPanel();
    void playTestSound();
    void resetDevice();

    void showCorrectDeviceName (juce::ComboBox* box, bool isInput);
    void addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs);
    int getLowestY() const;
    void updateControlPanelButton();
    void updateResetButton();
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateSampleRateComboBox (juce::AudioIODevice* currentDevice);
    void updateBufferSizeComboBox (juce::AudioIODevice* currentDevice);

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel, inputChanLabel,
        outputChanLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<juce::Component> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showUIButton, showAdvancedSettingsButton, resetDeviceButton;

    // Declared after the buttons that use it, so it is destroyed before
    // them: the destructor takes it off every button first.
    TextButtonLookAndFeel textButtonLookAndFeel;

    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};

/** The whole settings component: an optional device-type menu, the settings
    panel of the current type, and optional MIDI input list and MIDI output
    menu. */
class AudioDeviceSelectorComponent : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    /** A maximum of 0 input (or output) channels leaves out the input (or
        output) controls; the flags choose the MIDI controls, stereo pairs in
        the channel lists, and whether the sample rate, buffer size and
        device buttons hide behind a "Show advanced settings..." button. */
    AudioDeviceSelectorComponent (juce::AudioDeviceManager& deviceManager, int minAudioInputChannels,
                                  int maxAudioInputChannels, int minAudioOutputChannels, int maxAudioOutputChannels,
                                  bool showMidiInputOptions, bool showMidiOutputSelector,
                                  bool showChannelsAsStereoPairs, bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSelectorComponent() override;

    juce::AudioDeviceManager& deviceManager;

    void setItemHeight (int itemHeight);
    int getItemHeight() const noexcept { return itemHeight; }

    juce::ListBox* getMidiInputSelectorListBox() const noexcept;

    void resized() override;

    /** A ticked list of MIDI inputs that switches them on and off in the
        device manager. */
    class MidiInputSelectorComponentListBox;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void handleBluetoothButton();
    void updateDeviceType();
    void updateMidiOutput();
    void updateAllControls();

    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs;
    const bool hideAdvancedOptionsWithButton;

    juce::Array<juce::MidiDeviceInfo> currentMidiOutputs;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::ComboBox> midiOutputSelector;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputLabel;
    std::unique_ptr<juce::TextButton> bluetoothButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSelectorComponent)
};
} // namespace Morvel
