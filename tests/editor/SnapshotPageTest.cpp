#include "tests/editor/TopPanelTesting.h"
#include "tests/plugin/ProcessorTesting.h"

namespace
{
class SnapshotPageTest : public ::testing::Test
{
protected:
    PresetFolder presets;
    std::unique_ptr<BrasmoriaZorbexAudioProcessor> processor = makeProcessor (2, 2);
    FakeEditor editor;
    std::unique_ptr<TopPanel> top;

    void makeTop()
    {
        top = std::make_unique<TopPanel> (*processor, editor);
        editor.top = top.get();
        editor.setSize (650, 650);
        editor.addAndMakeVisible (*top);
        top->setBounds (0, 0, 650, 30);
    }

    void TearDown() override
    {
        dismissAllModals();
        editor.top = nullptr;
        top = nullptr;
    }

    PresetSlot& slot() { return processor->getPresetSlot (processor->getCurrentProgram()); }

    float stored (int channel, int index)
    {
        return slot().channels[channel].values[static_cast<size_t> (index)].load();
    }

    juce::String storedText (int channel)
    {
        const juce::ScopedLock lock (processor->presetTextLock);
        return slot().channels[channel].texts[0];
    }

    void setStoredPath (int channel, const juce::String& path)
    {
        const juce::ScopedLock lock (processor->presetTextLock);
        slot().presetPath[channel] = path;
    }
};

float hostValue (BrasmoriaZorbexAudioProcessor& processor, int index)
{
    return processor.getHostParameter (index)->getValue();
}
} // namespace

TEST_F (SnapshotPageTest, CopyAToBThenSwitchGivesASettingsWithBsOwnName)
{
    prepareSettled (*processor, 48000.0, 256);
    presets.addPreset (*processor, "Snapshot B.mzrp");
    setStoredPath (1, "Snapshot B.mzrp");
    makeTop();

    // Snapshot A: a few settings, a user response, the input locked on "Sum".
    setHostValue (*processor, ParameterIndex::ampGain, 0.71f);
    setHostValue (*processor, ParameterIndex::ampType, 2.0f);
    setHostValue (*processor, ParameterIndex::micDistanceB, 0.13f);
    setHostValue (*processor, ParameterIndex::inputChannel, 2.0f);
    processor->setText (0, "/no/such/response.wav");
    processor->setStaticParameterLocked ("inputChannel", true);

    auto& page = top->getPage();
    page.getCopyButton().triggerClick();
    GuiTesting::pumpMessages (50);
    for (int i = 0; i < numHostParameters; ++i)
        EXPECT_EQ (stored (1, i), stored (0, i)) << processor->getParameterInfoName (i);
    EXPECT_EQ (storedText (1), "/no/such/response.wav");
    // Nothing is applied and the preset paths stay.
    EXPECT_EQ (slot().activeChannel.load(), 0);
    EXPECT_EQ (Morvel::List::presetPathOf (*processor, 1), "Snapshot B.mzrp");

    // B's stored channel differs: the lock keeps the one in use.
    slot().channels[1].values[ParameterIndex::inputChannel].store (0.0f);

    page.getSnapshotButton (1).triggerClick();
    GuiTesting::pumpMessages (100);
    EXPECT_EQ (slot().activeChannel.load(), 1);
    EXPECT_NEAR (processor->ampGainParameter->get(), 0.71f, 1.0e-5f);
    EXPECT_EQ (processor->ampTypeParameter->getIndex(), 2);
    EXPECT_NEAR (processor->micDistanceBParameter->get(), 0.13f, 1.0e-5f);
    EXPECT_EQ (processor->getText (0), "/no/such/response.wav");
    EXPECT_EQ (processor->inputChannelParameter->getIndex(), 2);
    EXPECT_TRUE (processor->areParametersApplied());
    EXPECT_GT (editor.cabinetRefreshes, 0);

    // The name and the copy direction are B's.
    EXPECT_EQ (top->getPresetList().getComboBox().getText(), "Snapshot B");
    EXPECT_TRUE (page.getCopyButton().getToggleState());
    EXPECT_TRUE (page.getSnapshotButton (1).getToggleState());
}

TEST_F (SnapshotPageTest, SwitchingToAnUneditedSnapshotGivesItsDefaults)
{
    makeTop();
    setHostValue (*processor, ParameterIndex::ampMaster, 0.05f);
    top->switchSnapshot (1, true);
    EXPECT_NEAR (hostValue (*processor, ParameterIndex::ampMaster),
                 processor->getDefaultNormalisedValue (ParameterIndex::ampMaster), 1.0e-5f);

    // Back to A: its edit is still there; clicking the active button applies it again.
    top->getPage().getSnapshotButton (0).triggerClick();
    GuiTesting::pumpMessages (50);
    EXPECT_NEAR (processor->ampMasterParameter->get(), 0.05f, 1.0e-5f);
    processor->ampMasterParameter->setValueNotifyingHost (0.5f);
    slot().channels[0].values[ParameterIndex::ampMaster].store (0.05f);
    top->getPage().getSnapshotButton (0).triggerClick();
    GuiTesting::pumpMessages (50);
    EXPECT_TRUE (top->getPage().getSnapshotButton (0).getToggleState());
    EXPECT_NEAR (processor->ampMasterParameter->get(), 0.05f, 1.0e-5f);
}

TEST_F (SnapshotPageTest, AfterAStateRestoreWithBActiveTheCopyGoesFromBToA)
{
    makeTop();
    auto& page = top->getPage();
    ASSERT_TRUE (page.getSnapshotButton (0).getToggleState());

    // Another instance saves a state with snapshot B active and edited.
    {
        auto other = makeProcessor (2, 2);
        auto& otherSlot = other->getPresetSlot (other->getCurrentProgram());
        otherSlot.activeChannel = 1;
        setHostValue (*other, ParameterIndex::ampBias, 0.91f);
        other->setText (0, "/b/response.wav");
        juce::MemoryBlock state;
        other->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }
    ASSERT_EQ (slot().activeChannel.load(), 1);
    const float biasA = stored (0, ParameterIndex::ampBias);
    ASSERT_NE (biasA, stored (1, ParameterIndex::ampBias));

    // The radio buttons still show A: the copy follows the processor, B into A.
    page.getCopyButton().triggerClick();
    GuiTesting::pumpMessages (50);
    EXPECT_NEAR (stored (0, ParameterIndex::ampBias), 0.91f, 1.0e-5f);
    EXPECT_EQ (storedText (0), "/b/response.wav");

    // The next refresh puts the buttons on B.
    top->refresh();
    EXPECT_TRUE (page.getSnapshotButton (1).getToggleState());
    EXPECT_TRUE (page.getCopyButton().getToggleState());
}

/** Records, at each write of a host parameter, how the processor stands. */
struct RewriteWatch : juce::AudioProcessorParameter::Listener
{
    explicit RewriteWatch (BrasmoriaZorbexAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~RewriteWatch() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override
    {
        ++writes;
        if (!processor.isRewriting())
            ++outsideRewrite;
        if (!processor.isSuspended())
            ++whileProcessing;
        if (processor.areParametersApplied())
            ++whileApplied;
    }
    void parameterGestureChanged (int, bool) override {}

    BrasmoriaZorbexAudioProcessor& processor;
    int writes = 0, outsideRewrite = 0, whileProcessing = 0, whileApplied = 0;
};

TEST_F (SnapshotPageTest, TheSwitchIsOneRewriteOfTheProcessor)
{
    prepareSettled (*processor, 48000.0, 256);
    makeTop();
    // B differs from A in every kind of value, the response included.
    auto& b = slot().channels[1];
    b.values[ParameterIndex::ampGain].store (0.2f);
    b.values[ParameterIndex::cabTypeA].store (0.5f);
    b.values[ParameterIndex::micTypeB].store (0.75f);
    b.values[ParameterIndex::ampChannel].store (1.0f);
    {
        const juce::ScopedLock lock (processor->presetTextLock);
        b.texts.set (0, "/no/such/response.wav");
    }

    RewriteWatch watch (*processor);
    top->getPage().getSnapshotButton (1).triggerClick();
    GuiTesting::pumpMessages (50);

    // Checked at every write, while the switch runs: inside the processor's
    // rewrite, with processing suspended and the modules only storing
    // values (no rebuild or amplifier request per write).
    EXPECT_GT (watch.writes, 3);
    EXPECT_EQ (watch.outsideRewrite, 0);
    EXPECT_EQ (watch.whileProcessing, 0);
    EXPECT_EQ (watch.whileApplied, 0);

    // And after it: applied once, processing again.
    EXPECT_EQ (slot().activeChannel.load(), 1);
    EXPECT_NEAR (processor->ampGainParameter->get(), 0.2f, 1.0e-5f);
    EXPECT_EQ (processor->getText (0), "/no/such/response.wav");
    EXPECT_TRUE (processor->areParametersApplied());
    EXPECT_FALSE (processor->isRewriting());
    EXPECT_FALSE (processor->isSuspended());
    processor->waitForPendingAmpWork (5000);
}
