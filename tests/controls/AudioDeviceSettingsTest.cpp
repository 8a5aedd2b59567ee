/*
 * Tests the device selector and the settings panel inside it against a device manager whose device
 * types and devices are all fakes. FakeDeviceManager hands its FakeDeviceOptions to FakeDeviceType
 * objects, which create FakeDevice instances that only record what they are opened with; the
 * selector talks to that manager as to any other. The helpers walk the component tree to find
 * controls by type, label text or button text, and the tests assert on layout, item texts and the
 * manager's setup after driving combo boxes, list models and buttons directly. Changes that reach
 * the manager are flushed with dispatchPendingMessages before the checks that depend on them.
 */
#include "controls/AudioDeviceSettings.h"

#include "controls/LookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// A device manager with made-up devices only: CI machines have no sound
// hardware, and the tests must never open a real one.
namespace
{
// Settings for one device type; the defaults give a type "Fake" with separate input and output
// devices, two channels each, a reported rate and no control panel.
struct FakeDeviceOptions
{
    juce::String typeName{ "Fake" };
    bool separateInputsAndOutputs = true;
    juce::StringArray inputChannels{ "In 1", "In 2" };
    juce::StringArray outputChannels{ "Out 1", "Out 2" };
    // When set the device reports a current rate of 0, used by the buffer-size latency test.
    bool reportsNoSampleRate = false;
    bool hasControlPanel = false;
};

class FakeDevice : public juce::AudioIODevice
{
public:
    // The device takes the output name when it has one, else the input name; an empty name marks a
    // direction the device was not created for.
    FakeDevice (const FakeDeviceOptions& o, const juce::String& outputName, const juce::String& inputName)
        : AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, o.typeName), options (o),
          outputDevice (outputName), inputDevice (inputName)
    {
    }

    // close stops first, so a callback still set at destruction is told audioDeviceStopped.
    ~FakeDevice() override { close(); }

    // Channel names exist only for a direction the device was created with.
    juce::StringArray getOutputChannelNames() override
    {
        return outputDevice.isEmpty() ? juce::StringArray() : options.outputChannels;
    }
    juce::StringArray getInputChannelNames() override
    {
        return inputDevice.isEmpty() ? juce::StringArray() : options.inputChannels;
    }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }

    // Opening never fails: it stores the channels, rate and buffer size given and returns an empty
    // error string.
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                       int bufferSize) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        sampleRate = rate;
        bufferSamples = bufferSize;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    // audioDeviceAboutToStart runs before the callback is stored, so isPlaying is still false
    // during it.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }
    // exchange clears the callback before audioDeviceStopped runs, so a second stop, such as close
    // after stop, calls nothing.
    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return bufferSamples; }
    // With reportsNoSampleRate set the stored rate is hidden behind 0.0, although open still
    // records it.
    double getCurrentSampleRate() override { return options.reportsNoSampleRate ? 0.0 : sampleRate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return options.hasControlPanel; }

    // Public so that FakeDeviceType can map a device back to its names.
    const FakeDeviceOptions options;
    const juce::String outputDevice, inputDevice;

private:
    juce::BigInteger activeInputs, activeOutputs;
    // Until opened the device reports 48000 Hz and 512 samples.
    double sampleRate = 48000.0;
    int bufferSamples = 512;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (const FakeDeviceOptions& o) : AudioIODeviceType (o.typeName), options (o) {}

    void scanForDevices() override {}

    // Duplex types list the same two names for both directions; otherwise inputs and outputs have
    // their own, and the first of each is the default.
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        if (!options.separateInputsAndOutputs)
            return { "Fake Duplex", "Spare Duplex" };
        return wantInputNames ? juce::StringArray{ "Fake In", "Spare In" }
                              : juce::StringArray{ "Fake Out", "Spare Out" };
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    // Looks up the device's name in the list for the direction asked; devices of any other class
    // give -1.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (auto* fake = dynamic_cast<FakeDevice*> (device))
            return getDeviceNames (asInput).indexOf (asInput ? fake->inputDevice : fake->outputDevice);
        return -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return options.separateInputsAndOutputs; }

    // Returns a new device for the manager to own.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        return new FakeDevice (options, outputName, inputName);
    }

private:
    const FakeDeviceOptions options;
};

class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    // types is set before initialise runs in the constructor body, where createAudioDeviceTypes
    // already resolves to this class's override; initialise asks for 2 inputs and 2 outputs with
    // no saved state.
    explicit FakeDeviceManager (std::vector<FakeDeviceOptions> typesToOffer) : types (std::move (typesToOffer))
    {
        const auto error = initialise (2, 2, nullptr, false);
        EXPECT_TRUE (error.isEmpty()) << error;
    }

    // One FakeDeviceType per option set, owned by list.
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& list) override
    {
        for (const auto& options : types)
            list.add (new FakeDeviceType (options));
    }

private:
    const std::vector<FakeDeviceOptions> types;
};

// Selector constructor arguments, named so a test can change single fields with designated
// initializers.
struct SelectorOptions
{
    int minInputs = 0, maxInputs = 2, minOutputs = 0, maxOutputs = 2;
    bool stereoPairs = false;
    bool hideAdvanced = true;
};

std::unique_ptr<Morvel::AudioDeviceSelectorComponent> makeSelector (juce::AudioDeviceManager& manager,
                                                                    const SelectorOptions& o = {})
{
    // MIDI lists stay off: listing MIDI ports would open the ALSA sequencer.
    auto selector = std::make_unique<Morvel::AudioDeviceSelectorComponent> (
        manager, o.minInputs, o.maxInputs, o.minOutputs, o.maxOutputs, false, false, o.stereoPairs, o.hideAdvanced);
    // The layout numbers in the tests assume this 600 by 400 size.
    selector->setSize (600, 400);
    return selector;
}

// Visits root before its children, depth first.
void visitTree (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    visit (root);
    for (auto* child : root.getChildren())
        visitTree (*child, visit);
}

// Returns the first match in that visiting order, or null; later matches are ignored.
template <typename T>
T* findComponent (
    juce::Component& root, const std::function<bool (T&)>& matches = [] (T&) { return true; })
{
    T* found = nullptr;
    visitTree (root,
               [&] (juce::Component& c)
               {
                   if (auto* t = dynamic_cast<T*> (&c); t != nullptr && found == nullptr && matches (*t))
                       found = t;
               });
    return found;
}

juce::Label* findLabel (juce::Component& root, const juce::String& text)
{
    return findComponent<juce::Label> (root, [&] (juce::Label& l) { return l.getText() == text; });
}

juce::TextButton* findButton (juce::Component& root, const juce::String& text)
{
    return findComponent<juce::TextButton> (root, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

/** The control a label names, e.g. the combo box labelled "Input". */
template <typename T> T* labelled (juce::Component& root, const juce::String& labelText)
{
    // Finds the label by its text, then the control attached to it; null if either is missing or
    // the control is of another type.
    auto* label = findLabel (root, labelText);
    return label == nullptr ? nullptr : dynamic_cast<T*> (label->getAttachedComponent());
}

juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& c)
{
    // Converts the control's bounds into the ancestor's coordinates, so positions can be checked
    // relative to the panel whatever lies between them.
    return ancestor.getLocalArea (&c, c.getLocalBounds());
}

juce::StringArray itemTexts (const juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i));
    return texts;
}

// True when the button draws with the panel's own TextButtonLookAndFeel.
bool usesRoundedButtonLook (juce::TextButton& button)
{
    return dynamic_cast<Morvel::AudioDeviceSettingsPanel::TextButtonLookAndFeel*> (&button.getLookAndFeel()) != nullptr;
}
} // namespace

TEST (AudioDeviceSelector, OneTypeLaysOutInputAboveOutputWithQuarterItemGaps)
{
    FakeDeviceManager manager ({ FakeDeviceOptions{} });
    auto selector = makeSelector (manager);

    // With a single device type there is no type menu, and the panel starts 15 pixels down.
    EXPECT_EQ (findLabel (*selector, "Audio device type"), nullptr);

    auto* panel = findComponent<Morvel::AudioDeviceSettingsPanel> (*selector);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getY(), 15);
    EXPECT_EQ (panel->getWidth(), 600);

    auto* input = labelled<juce::ComboBox> (*panel, "Input");
    auto* output = labelled<juce::ComboBox> (*panel, "Output");
    auto* inputList = labelled<juce::ListBox> (*panel, "Input Channels");
    auto* outputList = labelled<juce::ListBox> (*panel, "Output Channels");
    auto* meter = findComponent<Morvel::SimpleDeviceManagerInputLevelMeter> (*panel);
    auto* test = findButton (*panel, "TEST");
    auto* advanced = findButton (*panel, "Show advanced settings...");
    for (auto* c :
         std::initializer_list<juce::Component*>{ input, output, inputList, outputList, meter, test, advanced })
        ASSERT_NE (c, nullptr);

    // Item height 24: rows of 24, gaps of 6, a double gap after each section,
    // the column at 35 % of the width and 60 % wide; two channels list as the
    // minimum of two 22-pixel rows inside a 1-pixel outline.
    const int x0 = 210, columnRight = 210 + 360;
    // Worked positions: x0 210 is 35 % of 600 and the column is 360 wide; the input list is 2 × 22
    // + 2 = 46 high at y 30, the output row at 94, its list at 124 and the advanced button at 188.
    EXPECT_EQ (boundsIn (*panel, *input).getY(), 0);
    EXPECT_EQ (boundsIn (*panel, *input).getX(), x0);
    EXPECT_EQ (boundsIn (*panel, *input).getHeight(), 24);
    EXPECT_EQ (boundsIn (*panel, *inputList), (juce::Rectangle<int>{ x0, 30, 360, 46 }));
    EXPECT_EQ (boundsIn (*panel, *output).getY(), 30 + 46 + 6 + 12);
    EXPECT_EQ (boundsIn (*panel, *outputList).getY(), 94 + 24 + 6);
    EXPECT_EQ (boundsIn (*panel, *advanced).getY(), 124 + 46 + 6 + 12);

    // The meter sits at the right end of the input row, as wide as the TEST
    // button at the right end of the output row, each 6 pixels from its combo.
    EXPECT_GT (test->getWidth(), 0);
    EXPECT_EQ (meter->getWidth(), test->getWidth());
    EXPECT_EQ (meter->getRight(), columnRight);
    EXPECT_EQ (test->getRight(), columnRight);
    EXPECT_EQ (meter->getY(), input->getY());
    EXPECT_EQ (test->getY(), output->getY());
    EXPECT_EQ (input->getRight() + 6, meter->getX());
    EXPECT_EQ (output->getRight() + 6, test->getX());

    // Channel labels fill the space left of their lists, centred on them.
    auto* inputListLabel = findLabel (*panel, "Input Channels");
    // The label is one item high and centred on the list's middle at 30 + 23 = 53, so its top is
    // 41, and it spans from 0 up to the column.
    EXPECT_EQ (inputListLabel->getBounds(), (juce::Rectangle<int>{ 0, 30 + 23 - 12, x0, 24 }));
    EXPECT_EQ (inputListLabel->getJustificationType(), juce::Justification::centredRight);

    // Without MIDI controls the selector ends one gap and one item below the panel.
    EXPECT_EQ (selector->getHeight(), panel->getBottom() + 6 + 24);
}

TEST (AudioDeviceSelector, ChannelListsShowTwoToFourRows)
{
    struct Case
    {
        int channels, rows;
    };
    // Row counts stay within 2 to 4: one channel still gets 2 rows and eight get 4, each list
    // being 22 per row plus 2 for the outline.
    for (const auto c : { Case{ 1, 2 }, Case{ 3, 3 }, Case{ 4, 4 }, Case{ 8, 4 } })
    {
        FakeDeviceOptions options;
        options.outputChannels.clear();
        for (int i = 1; i <= c.channels; ++i)
            options.outputChannels.add ("Out " + juce::String (i));

        FakeDeviceManager manager ({ options });
        auto selector = makeSelector (manager, { .maxOutputs = 8 });
        auto* list = labelled<juce::ListBox> (*selector, "Output Channels");
        ASSERT_NE (list, nullptr) << c.channels;
        EXPECT_EQ (list->getRowHeight(), 22);
        EXPECT_EQ (list->getHeight(), c.rows * 22 + 2) << c.channels << " channels";
    }
}

TEST (AudioDeviceSelector, ItemHeightSetsRowsAndGaps)
{
    FakeDeviceManager manager ({ FakeDeviceOptions{} });
    auto selector = makeSelector (manager);
    selector->setItemHeight (16);

    auto* panel = findComponent<Morvel::AudioDeviceSettingsPanel> (*selector);
    auto* input = labelled<juce::ComboBox> (*panel, "Input");
    auto* inputList = labelled<juce::ListBox> (*panel, "Input Channels");
    auto* output = labelled<juce::ComboBox> (*panel, "Output");
    ASSERT_TRUE (input != nullptr && inputList != nullptr && output != nullptr);

    // Rows of 16 and 16-pixel list rows, gaps of 4.
    EXPECT_EQ (input->getHeight(), 16);
    EXPECT_EQ (inputList->getRowHeight(), 16);
    EXPECT_EQ (inputList->getY(), 16 + 4);
    EXPECT_EQ (output->getY(), inputList->getBottom() + 4 + 8);
}

TEST (AudioDeviceSelector, MeterIsASixthOfTheColumnWithoutTestButton)
{
    FakeDeviceManager manager ({ FakeDeviceOptions{} });
    // With no outputs allowed there is no output row and no TEST button, and the meter takes 360 /
    // 6 = 60 pixels.
    auto selector = makeSelector (manager, { .maxOutputs = 0 });

    EXPECT_EQ (findButton (*selector, "TEST"), nullptr);
    EXPECT_EQ (findLabel (*selector, "Output"), nullptr);
    auto* meter = findComponent<Morvel::SimpleDeviceManagerInputLevelMeter> (*selector);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getWidth(), 360 / 6);
}

TEST (AudioDeviceSelector, DeviceTextsAndChoices)
{
    FakeDeviceManager manager ({ FakeDeviceOptions{} });
    auto selector = makeSelector (manager);

    for (const auto* text :
         { "Input", "Output", "Input Channels", "Output Channels", "Sample rate", "Audio buffer size" })
        EXPECT_NE (findLabel (*selector, text), nullptr) << text;

    auto* output = labelled<juce::ComboBox> (*selector, "Output");
    ASSERT_NE (output, nullptr);
    // Device entries are numbered from 1 and the none entry comes last with id -1.
    EXPECT_EQ (itemTexts (*output), (juce::StringArray{ "Fake Out", "Spare Out", "<< none >>" }));
    EXPECT_EQ (output->getItemId (2), -1);
    EXPECT_EQ (output->getText(), "Fake Out");

    auto* test = findButton (*selector, "TEST");
    ASSERT_NE (test, nullptr);
    EXPECT_EQ (test->getTooltip(), "Plays a test tone");
    EXPECT_TRUE (test->isEnabled());

    auto* rates = labelled<juce::ComboBox> (*selector, "Sample rate");
    ASSERT_NE (rates, nullptr);
    EXPECT_EQ (itemTexts (*rates), (juce::StringArray{ "44100 Hz", "48000 Hz" }));
    // Rate items use the rate in hertz as their id.
    EXPECT_EQ (rates->getItemId (0), 44100);
    EXPECT_EQ (rates->getText(), "48000 Hz");

    auto* channels = labelled<juce::ListBox> (*selector, "Output Channels");
    ASSERT_NE (channels, nullptr);
    ASSERT_NE (channels->getModel(), nullptr);
    EXPECT_EQ (channels->getModel()->getNumRows(), 2);
}

TEST (AudioDeviceSelector, BufferSizesShowTheirLatencyAtTheCurrentRate)
{
    struct Case
    {
        double rate;
        bool reportsNoRate;
        juce::StringArray expected;
    };
    // Latency is samples over rate: 256 / 48000 = 5.33 ms, 512 / 44100 = 11.61 ms, 1024 / 44100 =
    // 23.22 ms, shown to one decimal.
    const Case cases[] = {
        { 48000.0, false, { "256 samples (5.3 ms)", "512 samples (10.7 ms)", "1024 samples (21.3 ms)" } },
        { 44100.0, false, { "256 samples (5.8 ms)", "512 samples (11.6 ms)", "1024 samples (23.2 ms)" } },
        // A device that reports no rate is taken as running at 48 kHz.
        { 44100.0, true, { "256 samples (5.3 ms)", "512 samples (10.7 ms)", "1024 samples (21.3 ms)" } },
    };
    for (const auto& c : cases)
    {
        FakeDeviceOptions options;
        options.reportsNoSampleRate = c.reportsNoRate;
        FakeDeviceManager manager ({ options });
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = c.rate;
        // Applies the case's rate before the selector is built, so the size menu is filled for it.
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());

        auto selector = makeSelector (manager);
        auto* sizes = labelled<juce::ComboBox> (*selector, "Audio buffer size");
        ASSERT_NE (sizes, nullptr);
        EXPECT_EQ (itemTexts (*sizes), c.expected) << c.rate << (c.reportsNoRate ? " reported as 0" : "");
        // Size items use the size in samples as their id; 512 is the fake's default.
        EXPECT_EQ (sizes->getSelectedId(), 512);
        EXPECT_EQ (sizes->getText(), c.expected[1]);
    }
}

TEST (AudioDeviceSelector, AdvancedButtonShowsAndHidesRateBufferAndDeviceButtons)
{
    FakeDeviceOptions options;
    options.hasControlPanel = true;
    FakeDeviceManager manager ({ options });
    auto selector = makeSelector (manager);

    auto* advanced = findButton (*selector, "Show advanced settings...");
    auto* rates = labelled<juce::ComboBox> (*selector, "Sample rate");
    auto* sizes = labelled<juce::ComboBox> (*selector, "Audio buffer size");
    auto* controlPanel = findButton (*selector, "CONTROL PANEL");
    auto* reset = findButton (*selector, "RESET DEVICE");
    ASSERT_TRUE (advanced != nullptr && rates != nullptr && sizes != nullptr && controlPanel != nullptr &&
                 reset != nullptr);
    ASSERT_TRUE (advanced->getClickingTogglesState());

    const auto expectAdvancedVisible = [&] (bool visible)
    {
        for (juce::Component* c : std::initializer_list<juce::Component*>{ rates, sizes, controlPanel, reset })
            EXPECT_EQ (c->isVisible(), visible) << c->getName();
    };
    expectAdvancedVisible (false);
    const int collapsedHeight = selector->getHeight();

    // What a click does: the button toggles itself, then runs its handler.
    advanced->setToggleState (true, juce::dontSendNotification);
    advanced->onClick();
    EXPECT_EQ (advanced->getButtonText(), "Hide advanced settings...");
    expectAdvancedVisible (true);
    // Expanded: sizes sit 6 below rates, the device buttons a double gap below sizes at the
    // column's left edge, and reset 6 right of the control panel button.
    EXPECT_EQ (sizes->getY(), rates->getBottom() + 6);
    EXPECT_EQ (controlPanel->getY(), sizes->getBottom() + 6 + 6);
    EXPECT_EQ (controlPanel->getX(), 210);
    EXPECT_EQ (reset->getX(), controlPanel->getRight() + 6);
    EXPECT_EQ (controlPanel->getTooltip(), "Opens the device's own control panel");
    EXPECT_TRUE (reset->getTooltip().startsWith ("Resets the audio interface"));

    advanced->setToggleState (false, juce::dontSendNotification);
    advanced->onClick();
    EXPECT_EQ (advanced->getButtonText(), "Show advanced settings...");
    expectAdvancedVisible (false);
    // The collapsed height is checked after an explicit resized once the advanced rows are hidden
    // again.
    selector->resized();
    EXPECT_EQ (selector->getHeight(), collapsedHeight);
}

TEST (AudioDeviceSelector, WithoutAdvancedButtonEverythingShows)
{
    FakeDeviceManager manager ({ FakeDeviceOptions{} });
    auto selector = makeSelector (manager, { .hideAdvanced = false });

    EXPECT_EQ (findButton (*selector, "Show advanced settings..."), nullptr);
    auto* rates = labelled<juce::ComboBox> (*selector, "Sample rate");
    ASSERT_NE (rates, nullptr);
    EXPECT_TRUE (rates->isVisible());
    // No control panel on this device, so no device buttons either.
    EXPECT_EQ (findButton (*selector, "CONTROL PANEL"), nullptr);
    EXPECT_EQ (findButton (*selector, "RESET DEVICE"), nullptr);
}

TEST (AudioDeviceSelector, TypeWithoutSeparateInputsShowsOneDeviceRow)
{
    FakeDeviceOptions options;
    options.separateInputsAndOutputs = false;
    FakeDeviceManager manager ({ options });
    auto selector = makeSelector (manager);

    auto* device = labelled<juce::ComboBox> (*selector, "Device");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getText(), "Fake Duplex");
    EXPECT_EQ (findLabel (*selector, "Output"), nullptr);
    EXPECT_EQ (findLabel (*selector, "Input"), nullptr);
    EXPECT_EQ (findComponent<Morvel::SimpleDeviceManagerInputLevelMeter> (*selector), nullptr);

    // Choosing the other device opens it for both directions.
    device->setSelectedId (2, juce::sendNotificationSync);
    const auto setup = manager.getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, "Spare Duplex");
    EXPECT_EQ (setup.inputDeviceName, "Spare Duplex");
}

TEST (AudioDeviceSelector, ChoicesReachTheDeviceManager)
{
    FakeDeviceManager manager ({ FakeDeviceOptions{} });
    auto selector = makeSelector (manager);

    auto* input = labelled<juce::ComboBox> (*selector, "Input");
    ASSERT_NE (input, nullptr);
    // Item 2 of the input menu is "Spare In"; the output keeps its device.
    input->setSelectedId (2, juce::sendNotificationSync);
    // The manager's change broadcasts are asynchronous; dispatching them here lets the panel
    // rebuild before the checks.
    manager.dispatchPendingMessages();
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Spare In");
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Fake Out");

    auto* sizes = labelled<juce::ComboBox> (*selector, "Audio buffer size");
    ASSERT_NE (sizes, nullptr);
    sizes->setSelectedId (1024, juce::sendNotificationSync);
    manager.dispatchPendingMessages();
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 1024);

    // The manager's broadcast rebuilds the panel's choices from the device.
    sizes = labelled<juce::ComboBox> (*selector, "Audio buffer size");
    ASSERT_NE (sizes, nullptr);
    EXPECT_EQ (sizes->getSelectedId(), 1024);

    // Choosing no output device closes the output and disables TEST.
    auto* output = labelled<juce::ComboBox> (*selector, "Output");
    // Id -1 is the none entry.
    output->setSelectedId (-1, juce::sendNotificationSync);
    manager.dispatchPendingMessages();
    EXPECT_TRUE (manager.getAudioDeviceSetup().outputDeviceName.isEmpty());
    auto* test = findButton (*selector, "TEST");
    ASSERT_NE (test, nullptr);
    EXPECT_FALSE (test->isEnabled());

    // With no device at all only the device menus remain, showing no choice.
    input->setSelectedId (-1, juce::sendNotificationSync);
    manager.dispatchPendingMessages();
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (findLabel (*selector, "Sample rate"), nullptr);
    EXPECT_EQ (findLabel (*selector, "Output Channels"), nullptr);
    EXPECT_EQ (input->getSelectedId(), -1);
    EXPECT_EQ (input->getText(), "<< none >>");
}

TEST (AudioDeviceSelector, TwoTypesAddATypeMenuAboveThePanel)
{
    FakeDeviceOptions second;
    second.typeName = "Other";
    second.separateInputsAndOutputs = false;
    FakeDeviceManager manager ({ FakeDeviceOptions{}, second });
    auto selector = makeSelector (manager);

    auto* types = labelled<juce::ComboBox> (*selector, "Audio device type");
    ASSERT_NE (types, nullptr);
    EXPECT_EQ (types->getText(), "Fake");
    // The type menu sits in the column 15 down, one item high, and the panel follows three gaps of
    // 6 below it: 15 + 24 + 18 = 57.
    EXPECT_EQ (types->getBounds(), (juce::Rectangle<int>{ 210, 15, 360, 24 }));
    auto* panel = findComponent<Morvel::AudioDeviceSettingsPanel> (*selector);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getY(), 15 + 24 + 18);

    // Another type gets a panel of its own.
    types->setSelectedId (2, juce::sendNotificationSync);
    manager.dispatchPendingMessages();
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Other");
    EXPECT_NE (labelled<juce::ComboBox> (*selector, "Device"), nullptr);
    EXPECT_EQ (findLabel (*selector, "Input"), nullptr);
}

TEST (AudioDeviceSelector, ChannelRowsFlipWithinTheAllowedCounts)
{
    FakeDeviceOptions options;
    options.outputChannels = { "Out 1", "Out 2", "Out 3", "Out 4" };
    FakeDeviceManager manager ({ options });
    auto selector = makeSelector (manager, { .minOutputs = 1, .maxOutputs = 2 });

    auto* list = labelled<juce::ListBox> (*selector, "Output Channels");
    ASSERT_NE (list, nullptr);
    const auto outputs = [&] { return manager.getAudioDeviceSetup().outputChannels.toInteger(); };
    // The manager starts with the first two of four outputs on, 0b0011.
    ASSERT_EQ (outputs(), 0b0011);

    // The return key flips the row; at the maximum the lowest channel makes way.
    list->getModel()->returnKeyPressed (2);
    EXPECT_EQ (outputs(), 0b0110);
    list->getModel()->returnKeyPressed (1);
    EXPECT_EQ (outputs(), 0b0100);
    // The last active channel stays on at the minimum of one.
    list->getModel()->returnKeyPressed (2);
    EXPECT_EQ (outputs(), 0b0100);
}

TEST (AudioDeviceSelector, StereoPairsAreNamedAndFlippedTogether)
{
    FakeDeviceOptions options;
    options.outputChannels = { "Out 1", "Out 2", "Out 3", "Out 4" };
    FakeDeviceManager manager ({ options });
    auto selector = makeSelector (manager, { .maxOutputs = 4, .stereoPairs = true });

    auto* list = labelled<juce::ListBox> (*selector, "Output Channels");
    ASSERT_NE (list, nullptr);
    // Four channels list as two pair rows; return on row 1 adds Out 3 and 4, giving 0b1111 within
    // the maximum of 4.
    EXPECT_EQ (list->getModel()->getNumRows(), 2);
    list->getModel()->returnKeyPressed (1);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels.toInteger(), 0b1111);

    using Box = Morvel::AudioDeviceSettingsPanel::ChannelSelectorListBox;
    struct Case
    {
        const char *first, *second, *expected;
    };
    // "Out 1" and "Out 2" share their start and become "Out 1 + 2", "Left" and "Right" stay whole,
    // and surrounding spaces are trimmed.
    for (const auto c : { Case{ "Out 1", "Out 2", "Out 1 + 2" }, Case{ "Input 11", "Input 12", "Input 11 + 12" },
                          Case{ "Left", "Right", "Left + Right" }, Case{ "Main L ", " Main R", "Main L + Main R" } })
        EXPECT_EQ (Box::getNameForChannelPair (c.first, c.second), c.expected) << c.first << " / " << c.second;
}

TEST (AudioDeviceSelector, RoundedLookIsOnTheDeviceButtonsOnly)
{
    FakeDeviceOptions options;
    options.hasControlPanel = true;
    FakeDeviceManager manager ({ options });
    auto selector = makeSelector (manager);

    for (const auto* text : { "TEST", "CONTROL PANEL", "RESET DEVICE" })
    {
        auto* button = findButton (*selector, text);
        ASSERT_NE (button, nullptr) << text;
        EXPECT_TRUE (usesRoundedButtonLook (*button)) << text;
        // The rounded look's font is 14 high when asked for a 40-pixel button.
        EXPECT_EQ (button->getLookAndFeel().getTextButtonFont (*button, 40).getHeight(), 14.0f) << text;
    }
    // The advanced button keeps the selector's look.
    EXPECT_FALSE (usesRoundedButtonLook (*findButton (*selector, "Show advanced settings...")));
}

TEST (AudioDeviceSelector, RoundedButtonBackground)
{
    Morvel::AudioDeviceSettingsPanel::TextButtonLookAndFeel look;
    juce::TextButton button ("TEST");
    button.setLookAndFeel (&look);
    button.setSize (60, 24);

    const auto paint = [&] (bool down)
    {
        juce::Image image (juce::Image::ARGB, 60, 24, true);
        juce::Graphics g (image);
        // Draws only the background, never highlighted, with the pressed state taken from the
        // lambda's argument.
        look.drawButtonBackground (g, button, look.findColour (juce::TextButton::buttonColourId), false, down);
        return image;
    };

    const auto up = paint (false);
    // Radius 4: the very corner stays clear, the middle is filled in the
    // button colour (grey at alpha 0.2, less saturated while unfocused).
    EXPECT_EQ (up.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_NEAR (up.getPixelAt (30, 12).getFloatAlpha(), 0.2f, 0.01f);
    EXPECT_EQ (up.getPixelAt (30, 12).getRed(), 0xa5);

    // Pressed contrasts the colour against itself, so the fill changes.
    const auto down = paint (true);
    EXPECT_NE (down.getPixelAt (30, 12).getARGB(), up.getPixelAt (30, 12).getARGB());

    // Joined on the left, the left corners are square.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto joined = paint (false);
    EXPECT_GT (joined.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (joined.getPixelAt (59, 0).getAlpha(), 0);

    // Clears the button's pointer to the local look before the test ends.
    button.setLookAndFeel (nullptr);
}

TEST (AudioDeviceSelector, DestroyingLeavesNoButtonOnTheLookAndFeel)
{
    FakeDeviceOptions options;
    options.hasControlPanel = true;
    FakeDeviceManager manager ({ options });
    auto selector = makeSelector (manager);

    auto* advanced = findButton (*selector, "Show advanced settings...");
    ASSERT_NE (advanced, nullptr);
    // Expanding the advanced settings makes all three device buttons exist, and the snapshot
    // paints each once with its look.
    advanced->setToggleState (true, juce::dontSendNotification);
    advanced->onClick();
    (void)selector->createComponentSnapshot (selector->getLocalBounds());

    // A device button that is being destroyed still resolves its
    // look-and-feel: it must no longer be the panel's rounded look, which is
    // destroyed before the buttons. Under AddressSanitizer a look-and-feel
    // freed while still in use would show up here.
    struct CheckWhenDeleted : juce::ComponentListener
    {
        int checked = 0;
        void componentBeingDeleted (juce::Component& c) override
        {
            auto& look = c.getLookAndFeel();
            EXPECT_EQ (dynamic_cast<Morvel::AudioDeviceSettingsPanel::TextButtonLookAndFeel*> (&look), nullptr);
            EXPECT_NE (look.findColour (juce::TextButton::textColourOffId).getARGB(), 0u);
            ++checked;
        }
    } listener;

    for (const auto* text : { "TEST", "CONTROL PANEL", "RESET DEVICE" })
    {
        auto* button = findButton (*selector, text);
        ASSERT_NE (button, nullptr) << text;
        // Each button reports its deletion to the listener, which must therefore run three times.
        button->addComponentListener (&listener);
    }

    // Destroying the selector destroys the buttons and runs the checks.
    selector.reset();
    EXPECT_EQ (listener.checked, 3);
}

TEST (AudioDeviceSelector, ScreenshotForReview)
{
    Morvel::LookAndFeel look;
    FakeDeviceOptions options;
    options.hasControlPanel = true;
    options.outputChannels = { "Out 1", "Out 2", "Out 3", "Out 4" };
    FakeDeviceOptions other;
    other.typeName = "Other";
    FakeDeviceManager manager ({ options, other });

    auto selector = makeSelector (manager);
    // The application's look-and-feel, removed again before look goes out of scope.
    selector->setLookAndFeel (&look);
    if (auto* advanced = findButton (*selector, "Show advanced settings..."))
    {
        advanced->setToggleState (true, juce::dontSendNotification);
        advanced->onClick();
    }
    selector->resized();

    juce::Image image (juce::Image::ARGB, selector->getWidth(), selector->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId));
        g.drawImageAt (selector->createComponentSnapshot (selector->getLocalBounds()), 0, 0);
    }
    selector->setLookAndFeel (nullptr);

    // The PNG goes into a screenshots folder beside the test executable.
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("screenshots")
                          .getChildFile ("audio-device-selector.png");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // FileOutputStream appends to an existing file, so the old image is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
