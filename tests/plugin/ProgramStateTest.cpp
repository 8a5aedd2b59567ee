// Programs, the host state and presets through the processor: the golden
// whole state, a round trip into a fresh instance, presets applied to the
// host parameters, the modified mark, and hostile input from hosts and
// preset files.

#include "ProcessorTesting.h"

#include "plugin/PatchXml.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (__FILE__).getSiblingFile ("fixtures").getChildFile (name);
}

juce::MemoryBlock utf8 (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Compares text with a fixture byte for byte; on a difference the text is
    left in a temporary file for inspection. */
void expectMatchesFixture (const juce::String& text, const char* name)
{
    juce::MemoryBlock expected;
    ASSERT_TRUE (fixture (name).loadFileAsData (expected)) << fixture (name).getFullPathName();
    if (utf8 (text) != expected)
    {
        const auto actual = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        actual.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ADD_FAILURE() << name << " differs; this build writes " << actual.getFullPathName();
    }
}

/** A state block holding any text, as copyXmlToBinary packs XML. */
juce::MemoryBlock packed (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** Everything the processor keeps of its programs, as one text. */
juce::String fingerprint (BrasmoriaZorbexAudioProcessor& processor)
{
    return processor.createPatchXml (false).toString();
}

void expectProgramsUsable (BrasmoriaZorbexAudioProcessor& processor)
{
    EXPECT_GE (processor.getCurrentProgram(), 0);
    EXPECT_LT (processor.getCurrentProgram(), 12);
    const float scale = processor.uiScale.load();
    EXPECT_TRUE (scale >= 1.0f && scale <= 2.0f) << scale;
    for (int program = 0; program < 12; ++program)
    {
        auto& slot = processor.getPresetSlot (program);
        const int active = slot.activeChannel.load();
        EXPECT_TRUE (active == 0 || active == 1) << program;
        for (auto& snapshot : slot.channels)
            for (auto& value : snapshot.values)
            {
                const float v = value.load();
                EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << "program " << program << ": " << v;
            }
    }
    for (int i = 0; i < numHostParameters; ++i)
    {
        const float v = processor.getHostParameter (i)->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << i;
    }
}

const juce::String presetStart = "<morvelPatch version=\"1.0\"><DeviceName>Brasmoria Zorbex</DeviceName>"
                                 "<Properties deviceProductID=\"" +
                                 PatchXml::productId + "\" deviceVersion=\"1.0.3\" presetVersion=\"1.0\">";
const juce::String presetEnd = "</Properties></morvelPatch>";

juce::String presetWith (const juce::String& items)
{
    return presetStart + items + presetEnd;
}
} // namespace

TEST (ProgramState, FreshStateMatchesTheGoldenFiles)
{
    BrasmoriaZorbexAudioProcessor processor;
    const auto whole = processor.createPatchXml (false);
    expectMatchesFixture (whole.toString(), "fresh-whole-state.xml");
    expectMatchesFixture (processor.createPatchXml (true).toString(), "fresh-preset.mzrp");

    // The host gets the same document, packed on one line.
    const auto golden = juce::parseXML (fixture ("fresh-whole-state.xml"));
    ASSERT_NE (golden, nullptr);
    juce::MemoryBlock expected;
    juce::AudioProcessor::copyXmlToBinary (*golden, expected);
    EXPECT_EQ (stateOf (processor), expected);

    // The current-program form: the frame, the active snapshot, both
    // snapshots' items, then the locks.
    const auto current = processor.createCurrentProgramXml();
    ASSERT_EQ (current.getNumChildElements(), 3);
    const auto* properties = current.getChildElement (1);
    EXPECT_EQ (properties->getTagName(), "Properties");
    EXPECT_EQ (properties->getNumAttributes(), 4);
    EXPECT_EQ (properties->getAttributeName (3), "activeChannel");
    ASSERT_EQ (properties->getNumChildElements(), 2);
    EXPECT_EQ (properties->getChildElement (1)->getAttributeValue (1), "Type A\\Brown Hair.mzrp");
    EXPECT_EQ (properties->getChildElement (1)->getNumChildElements(), numHostParameters + 1);
    EXPECT_TRUE (current.getChildElement (2)->hasTagName ("StaticParameterProperties"));
    EXPECT_TRUE (current.getChildElement (2)->getChildElement (0)->getAllSubText() == "true");
}

TEST (ProgramState, RoundTripIntoAFreshProcessorIsByteIdentical)
{
    BrasmoriaZorbexAudioProcessor source;
    source.setStaticParameterLocked ("inputChannel", false);
    source.cabinetViewVisible = false;
    source.uiScale = 1.5f;
    for (int program = 0; program < 12; ++program)
    {
        source.setCurrentProgram (program);
        source.setText (0, "/impulses/room " + juce::String (program) + ".wav");
        setHostValue (source, ParameterIndex::ampGain, 0.01f * static_cast<float> (program));
    }
    source.getPresetSlot (5).activeChannel = 1;
    source.setCurrentProgram (5);
    source.setText (0, "/impulses/hall B.wav");
    setHostValue (source, ParameterIndex::inputChannel, 2.0f);
    setHostValue (source, ParameterIndex::micTypeB, 7.0f);
    setHostValue (source, ParameterIndex::micAxisA, 0.123456f);
    setHostValue (source, ParameterIndex::limiterOn, 1.0f);
    {
        const juce::ScopedLock lock (source.presetTextLock);
        source.getPresetSlot (5).presetPath[1] = "Mine\\Crunch & Co.mzrp";
    }
    source.setCurrentProgram (5);

    const auto saved = stateOf (source);
    BrasmoriaZorbexAudioProcessor restored;
    restore (restored, saved);
    EXPECT_EQ (stateOf (restored), saved);

    EXPECT_EQ (restored.getCurrentProgram(), 5);
    EXPECT_EQ (restored.getPresetSlot (5).activeChannel.load(), 1);
    EXPECT_FALSE (restored.isStaticParameterLocked ("inputChannel"));
    EXPECT_FALSE (restored.cabinetViewVisible.load());
    EXPECT_EQ (restored.uiScale.load(), 1.5f);
    EXPECT_EQ (restored.getText (0), "/impulses/hall B.wav");
    EXPECT_EQ (restored.getProgramName (5), "Crunch & Co");
    EXPECT_EQ (restored.inputChannelParameter->getIndex(), 2);
    EXPECT_EQ (restored.micTypeBParameter->getIndex(), 7);
    EXPECT_NEAR (restored.micAxisAParameter->get(), 0.12346f, 0.000001f);
    EXPECT_TRUE (restored.limiterOnParameter->get());
    for (int program = 0; program < 12; ++program)
    {
        if (program == 5)
            continue;
        EXPECT_EQ (restored.getPresetSlot (program).channels[0].texts[0],
                   "/impulses/room " + juce::String (program) + ".wav");
    }

    // The current-program form carries the same program into another slot.
    juce::MemoryBlock current;
    source.getCurrentProgramStateInformation (current);
    BrasmoriaZorbexAudioProcessor other;
    other.setCurrentProgram (2);
    other.setCurrentProgramStateInformation (current.getData(), static_cast<int> (current.getSize()));
    EXPECT_EQ (other.getCurrentProgram(), 2);
    EXPECT_EQ (other.getPresetSlot (2).activeChannel.load(), 1);
    EXPECT_EQ (other.getText (0), "/impulses/hall B.wav");
    EXPECT_EQ (other.micTypeBParameter->getIndex(), 7);
    EXPECT_FALSE (other.isStaticParameterLocked ("inputChannel"));
}

TEST (ProgramState, PresetsApplyToTheHostParameters)
{
    struct Case
    {
        const char* name;
        juce::String text;
        int result;
        int parameter;
        float stored;                  ///< the active snapshot's value afterwards: what the parameter holds
        const char* written = nullptr; ///< the item as saved again
    } cases[] = {
        { "capitalised root",
          "<MORVELPATCH><PROPERTIES deviceProductID=\"" + PatchXml::productId +
              "\"><VALUE property=\"ampGain\">0.25</VALUE></PROPERTIES></MORVELPATCH>",
          PatchXml::presetApplied, ParameterIndex::ampGain, 0.25f, "0.25000" },
        { "blanks around true", presetWith ("<Value property=\"limiterOn\" type=\"boolean\"> true </Value>"),
          PatchXml::presetApplied, ParameterIndex::limiterOn, 1.0f, "true" },
        { "True is not true", presetWith ("<Value property=\"gateOn\" type=\"boolean\">True</Value>"),
          PatchXml::presetApplied, ParameterIndex::gateOn, 0.0f, "false" },
        { "choice 2 of four", presetWith ("<Value property=\"oversampling\" type=\"number\">2</Value>"),
          PatchXml::presetApplied, ParameterIndex::oversampling, 2.0f / 3.0f, "2" },
        { "newer preset",
          presetWith ("<Value property=\"ampGain\">0.25</Value>")
              .replace ("presetVersion=\"1.0\"", "presetVersion=\"1.1\""),
          PatchXml::newerPresetApplied, ParameterIndex::ampGain, 0.25f, "0.25000" },
        { "locked input channel", presetWith ("<Value property=\"inputChannel\" type=\"number\">3</Value>"),
          PatchXml::presetApplied, ParameterIndex::inputChannel, 0.0f, "0" },
        { "other product",
          presetWith ("<Value property=\"ampGain\">0.25</Value>").replace (PatchXml::productId, "com.example.other"),
          PatchXml::otherProduct, ParameterIndex::ampGain, 0.62f, "0.62000" },
        { "value above range", presetWith ("<Value property=\"ampGain\">1.5</Value>"), PatchXml::presetApplied,
          ParameterIndex::ampGain, 1.0f, "1.00000" },
        { "nan", presetWith ("<Value property=\"ampGain\">nan</Value>"), PatchXml::presetApplied,
          ParameterIndex::ampGain, 0.62f, "0.62000" },
    };
    for (const auto& c : cases)
    {
        BrasmoriaZorbexAudioProcessor processor;
        const auto xml = PatchXml::parseText (c.text);
        ASSERT_NE (xml, nullptr) << c.name;
        EXPECT_EQ (processor.loadPatchXml (xml.get(), true), c.result) << c.name;
        EXPECT_EQ (processor.getStoredParameterValue (c.parameter), c.stored) << c.name;
        EXPECT_NEAR (processor.getHostParameter (c.parameter)->getValue(), c.stored, 0.000002f) << c.name;
        const auto saved = processor.createPatchXml (true);
        EXPECT_EQ (saved.getChildElement (1)->getChildElement (c.parameter)->getAllSubText(), c.written) << c.name;
        EXPECT_FALSE (processor.differsFromPatch (&saved)) << c.name;
    }

    BrasmoriaZorbexAudioProcessor processor;
    const auto irPreset = PatchXml::parseText (presetWith ("<Text property=\"irPathText\">/irs/a.wav</Text>"));
    EXPECT_EQ (processor.loadPatchXml (irPreset.get(), true), PatchXml::presetApplied);
    EXPECT_EQ (processor.getText (0), "/irs/a.wav");
    EXPECT_EQ (processor.loadPatchXml (nullptr, true), PatchXml::notAPatch);
    EXPECT_EQ (processor.loadPatchXml (nullptr, false), PatchXml::notAPatch);
}

TEST (ProgramState, ModifiedMarkFollowsTheCurrentSnapshot)
{
    BrasmoriaZorbexAudioProcessor processor;
    const auto preset = processor.createPatchXml (true);
    EXPECT_FALSE (processor.differsFromPatch (&preset));
    EXPECT_FALSE (processor.differsFromPatch (nullptr));

    setHostValue (processor, ParameterIndex::ampGain, 0.62f + 0.00002f);
    EXPECT_TRUE (processor.differsFromPatch (&preset));
    setHostValue (processor, ParameterIndex::ampGain, 0.62f + 0.000005f);
    EXPECT_FALSE (processor.differsFromPatch (&preset));

    setHostValue (processor, ParameterIndex::inputChannel, 3.0f);
    EXPECT_FALSE (processor.differsFromPatch (&preset)); // locked
    processor.setStaticParameterLocked ("inputChannel", false);
    EXPECT_TRUE (processor.differsFromPatch (&preset));
    setHostValue (processor, ParameterIndex::inputChannel, 0.0f);

    processor.setText (0, "/irs/b.wav");
    EXPECT_TRUE (processor.differsFromPatch (&preset));
}

TEST (ProgramState, ProgramSelection)
{
    BrasmoriaZorbexAudioProcessor processor;
    processor.setCurrentProgram (3);
    setHostValue (processor, ParameterIndex::inputChannel, 1.0f);
    setHostValue (processor, ParameterIndex::ampGain, 0.9f);
    processor.setCurrentProgram (0);
    EXPECT_NEAR (processor.ampGainParameter->get(), 0.62f, 0.000001f);
    EXPECT_EQ (processor.inputChannelParameter->getIndex(), 0);

    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_NEAR (processor.ampGainParameter->get(), 0.9f, 0.000001f);
    EXPECT_EQ (processor.inputChannelParameter->getIndex(), 1); // locks do not hold back programs

    const auto before = fingerprint (processor);
    for (int index : { 12, -1, 1000 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 3);
    }
    processor.changeProgramName (3, "Renamed");
    EXPECT_EQ (processor.getProgramName (3), "Brown Hair");
    EXPECT_EQ (processor.getProgramName (12), "");
    EXPECT_EQ (fingerprint (processor), before);
}

/** Makes a folder of its own the working folder, and restores the one
    before (and removes the folder) at the end. */
struct WorkingFolder
{
    WorkingFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zorbex-working-folder-" + juce::Uuid().toString());
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();
    }
    ~WorkingFolder()
    {
        before.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }
    const juce::File before = juce::File::getCurrentWorkingDirectory();
    juce::File folder;
};

/** A short usable response at a full path. */
void writeResponse (const juce::String& fullPath)
{
    std::filesystem::create_directories (std::filesystem::path (fullPath.toStdString()).parent_path());
    juce::AudioBuffer<float> response (1, 400);
    for (int i = 0; i < response.getNumSamples(); ++i)
        response.setSample (0, i, 0.8f * std::exp (-static_cast<float> (i) / 60.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (juce::File (fullPath)), 48000.0, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr) << fullPath;
    writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
}

/** The user response a restored state names, as the loader left it. */
NewAmpIRLoader::LoadResult restoreWithResponse (const juce::String& path, std::vector<float>& built)
{
    BrasmoriaZorbexAudioProcessor source;
    source.setText (0, path);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    auto restored = makeProcessor (2, 2);
    prepareSettled (*restored, 48000.0, 256);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (restored->getIRLoader().waitForPendingWork (10000));
    built = restored->getIRLoader().getBuiltResponse (0);
    return restored->getIRLoader().getLoadResult();
}

// A preset or project made elsewhere may name its user response by a path
// that is not a full one ("Room.wav", "~/Room.wav"). Taken as it stands it
// would be read under whatever folder the host was started from, so the
// sound would depend on that folder while the window lists nothing. Such a
// path names nothing: restored with a usable file of that name right there
// in the working folder, nothing is loaded and the loader reports the path
// not found, as for a missing file, which the window marks "(not found)".
TEST (ProgramState, ARestoredResponsePathThatIsNotFullLoadsNothingFromTheWorkingFolder)
{
    const WorkingFolder working;
    std::vector<float> built;
    const auto missing = restoreWithResponse (working.folder.getFullPathName() + "/missing/Room.wav", built).error;
    ASSERT_NE (missing, "");

    for (const juce::String path : { "Room.wav", "./Room.wav", "~/Room.wav", "sub/Room.wav" })
    {
        writeResponse (working.folder.getFullPathName() + "/" + path);
        const auto result = restoreWithResponse (path, built);
        EXPECT_EQ (result.path, path);
        EXPECT_FALSE (result.found) << path;
        EXPECT_EQ (result.error, missing) << path;
        EXPECT_TRUE (std::all_of (built.begin(), built.end(), [] (float x) { return x == 0.0f; })) << path;
    }

    // The same file by its full path loads.
    const auto full = restoreWithResponse (working.folder.getFullPathName() + "/Room.wav", built);
    EXPECT_TRUE (full.found);
    EXPECT_EQ (full.error, "");
    EXPECT_FALSE (std::all_of (built.begin(), built.end(), [] (float x) { return x == 0.0f; }));
}

TEST (ProgramState, HostileInputChangesNothingOrStaysInRange)
{
    BrasmoriaZorbexAudioProcessor fresh;
    const auto freshText = fresh.createPatchXml (false).toString (juce::XmlElement::TextFormat().singleLine());

    std::mt19937 random (15);
    juce::MemoryBlock garbage (4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char> (random());
    juce::MemoryOutputStream withMagic;
    withMagic.writeInt (0x21324356);
    withMagic.writeInt (static_cast<int> (garbage.getSize()));
    withMagic << garbage;
    const auto garbageWithMagic = withMagic.getMemoryBlock();
    const auto deep = juce::String::repeatedString ("<a>", 200000);

    // Refused outright: the programs stay exactly as they were.
    const juce::MemoryBlock refused[] = {
        garbage,
        garbageWithMagic,
        packed ("<!DOCTYPE r [<!ENTITY a \"&xa;\">]><r>&a;</r>"),
        packed ("<!DOCTYPE morvelPatch SYSTEM \"/etc/passwd\">" + freshText),
        packed (deep),
        packed ("<morvelPatch>" + juce::String::repeatedString ("<a><!--</a>-->", 40000)),
        packed (freshText.dropLastCharacters (3)),
        packed ("<otherPatch/>"),
        {},
    };
    for (const auto& block : refused)
    {
        BrasmoriaZorbexAudioProcessor processor;
        processor.setCurrentProgram (4);
        setHostValue (processor, ParameterIndex::ampGain, 0.3f);
        const auto before = fingerprint (processor);
        restore (processor, block);
        EXPECT_EQ (fingerprint (processor), before);
        EXPECT_EQ (processor.getCurrentProgram(), 4);
        processor.setCurrentProgramStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (fingerprint (processor), before);

        const auto preset = PatchXml::parseStateBlock (block.getData(), static_cast<int> (block.getSize()));
        processor.loadPatchXml (preset.get(), true);
        EXPECT_EQ (fingerprint (processor), before);
    }

    // Read leniently: whatever is read stays usable.
    auto thirteen = freshText.replace (
        "</Properties>",
        freshText.fromFirstOccurrenceOf ("<Preset ", true, false).upToFirstOccurrenceOf ("</Preset>", true, false) +
            "</Properties>");
    const juce::String lenient[] = {
        freshText.replace (">0.50000<", ">nan<").replace (">0.62000<", ">inf<"),
        freshText.replace (">0.50000<", ">1.5<").replace (">0.62000<", ">-2<").replace (">2<", ">9<"),
        freshText.replace ("<Channel channel=\"1\"", "<Channel channel=\"2\" presetPath=\"x\"/><Channel channel=\"1\""),
        thirteen,
        freshText.replace ("activeChannel=\"0\"", "activeChannel=\"7\"")
            .replace ("activePreset=\"0\"", "activePreset=\"-3\""),
        freshText.replace ("value=\"1.0\"", "value=\"1e9\""),
        freshText.replace ("value=\"1.0\"", "value=\"nan\""),
        freshText.replace ("value=\"1.0\"", "value=\"-4\""),
        freshText.replace ("presetPath=\"Type A\\Brown Hair.mzrp\"", "presetPath=\"../../../../etc/passwd\""),
        "<morvelPatch><?x?>a</morvelPatch>",
        "<morvelPatch><Properties><Preset/><Preset a=\"b\" c=\"1\"><Channel/><Channel/><Channel/></Preset>"
        "</Properties><StaticParameterProperties><Value property=\"inputChannel\">maybe</Value>"
        "</StaticParameterProperties></morvelPatch>",
    };
    for (const auto& text : lenient)
    {
        BrasmoriaZorbexAudioProcessor processor;
        restore (processor, packed (text));
        expectProgramsUsable (processor);
        const auto preset = PatchXml::parseText (text);
        processor.loadPatchXml (preset.get(), true);
        processor.loadCurrentProgramXml (preset.get());
        expectProgramsUsable (processor);
    }
    BrasmoriaZorbexAudioProcessor processor;
    restore (processor, packed (thirteen));
    EXPECT_EQ (processor.getProgramName (11), "Brown Hair");
    restore (processor, packed (lenient[8]));
    EXPECT_EQ (processor.getProgramName (0), "passwd"); // shown, never opened outside the folder
    EXPECT_EQ (processor.uiScale.load(), 1.0f);
}

TEST (ProgramState, PresetOnAPreparedProcessorReachesTheModules)
{
    auto processor = makeProcessor (2, 2);
    prepareSettled (*processor, 48000.0, 256);
    ASSERT_TRUE (processor->areParametersApplied());

    const auto preset = PatchXml::parseText (presetWith ("<Value property=\"gateThr\">0.3</Value>"
                                                         "<Value property=\"ampType\">1</Value>"));
    EXPECT_EQ (processor->loadPatchXml (preset.get(), true), PatchXml::presetApplied);
    EXPECT_TRUE (processor->areParametersApplied());
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_NEAR (processor->getNoiseGate().getParameter (2), 0.3f, 0.000001f);
    // Before playback the amplifier worker settles the chosen amplifier; the
    // first block after it plays that one, at rest.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    fillSignal (buffer, 0);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->getActiveAmpType(), 1);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());

    const auto saved = stateOf (*processor);
    auto restored = makeProcessor (2, 2);
    prepareSettled (*restored, 48000.0, 256);
    restore (*restored, saved);
    EXPECT_TRUE (restored->areParametersApplied());
    EXPECT_NEAR (restored->getNoiseGate().getParameter (2), 0.3f, 0.000001f);
    EXPECT_EQ (restored->getActiveAmpType(), 1);

    fillSignal (buffer, 0);
    restored->processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
}

// A host that hands over a state cut short (a project file truncated on
// disk, a block copied with the wrong length) must not get half of it
// applied: whatever the cut, no parameter and no program changes.
TEST (ProgramState, AStateCutShortChangesNothing)
{
    auto source = makeProcessor (2, 2);
    prepareSettled (*source, 48000.0, 256);
    for (int program = 0; program < 12; ++program)
    {
        source->setCurrentProgram (program);
        setHostValue (*source, ParameterIndex::ampGain, 0.05f + 0.07f * static_cast<float> (program));
        setHostValue (*source, ParameterIndex::gateThr, 0.9f - 0.05f * static_cast<float> (program));
        setHostValue (*source, ParameterIndex::limiterOn, static_cast<float> (program % 2));
        source->setText (0, "/irs/cut " + juce::String (program) + ".wav");
    }
    source->setStaticParameterLocked ("inputChannel", false);
    source->cabinetViewVisible = false;
    source->uiScale = 1.75f;
    source->setCurrentProgram (7);
    const auto whole = stateOf (*source);
    juce::MemoryBlock current;
    source->getCurrentProgramStateInformation (current);

    auto target = makeProcessor (2, 2);
    prepareSettled (*target, 48000.0, 256);
    target->setCurrentProgram (2);
    const auto before = fingerprint (*target);
    std::vector<float> hostBefore;
    for (int i = 0; i < numHostParameters; ++i)
        hostBefore.push_back (target->getHostParameter (i)->getValue());
    auto unchanged = [&]
    {
        if (target->getCurrentProgram() != 2)
            return false;
        for (int i = 0; i < numHostParameters; ++i)
            if (target->getHostParameter (i)->getValue() != hostBefore[static_cast<size_t> (i)])
                return false;
        return true;
    };
    auto offer = [&] (const void* data, size_t size)
    {
        target->setStateInformation (data, static_cast<int> (size));
        target->setCurrentProgramStateInformation (data, static_cast<int> (size));
    };

    // Cut at every byte as a host would hand it over: the text is complete
    // only with the block's last byte, the terminating zero, left off.
    const juce::MemoryBlock* blocks[] = { &whole, &current };
    for (const auto* block : blocks)
    {
        const size_t complete = block->getSize() - 1;
        for (size_t size = 0; size < complete; ++size)
        {
            offer (block->getData(), size);
            ASSERT_TRUE (unchanged()) << "cut at " << size << " of " << block->getSize();
        }
    }

    // Cut and framed again with the length it now has: the text itself
    // shows the loss, as its root is not closed. The current program at
    // every position; the whole state at every position of its last 512
    // bytes (the closing tags of the last program and what follows it)
    // and at a spread of positions before them.
    auto reframed = [] (const juce::MemoryBlock& block, size_t textBytes)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (textBytes));
        out.write (juce::addBytesToPointer (block.getData(), 8), textBytes);
        return out.getMemoryBlock();
    };
    const size_t currentText = current.getSize() - 9;
    for (size_t size = 1; size < currentText; ++size)
    {
        const auto block = reframed (current, size);
        target->setCurrentProgramStateInformation (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_TRUE (unchanged()) << "text cut at " << size << " of " << currentText;
    }
    const size_t wholeText = whole.getSize() - 9;
    for (size_t size = 1; size < wholeText; size += (size + 512 < wholeText ? 997 : 1))
    {
        const auto block = reframed (whole, size);
        target->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_TRUE (unchanged()) << "text cut at " << size << " of " << wholeText;
    }
    EXPECT_EQ (fingerprint (*target), before);

    // The uncut blocks, without their terminating zero, are read whole.
    target->setStateInformation (whole.getData(), static_cast<int> (whole.getSize()) - 1);
    EXPECT_EQ (stateOf (*target), whole);
    EXPECT_EQ (target->getCurrentProgram(), 7);
}

// The input channel is locked by default: a snapshot switch or a preset
// leaves it as it plays. Whatever is kept and written from then on must be
// that input, or a project saved after a switch reopens on an input it
// never played (a guitar on the second input falls silent). Each path
// below ends in what a host, another instance or the preset list gets, and
// gives the input that holds there.
namespace
{
using Processor = BrasmoriaZorbexAudioProcessor;

int inputOf (Processor& processor)
{
    return processor.inputChannelParameter->getIndex();
}

juce::String inputItem (int input)
{
    return "<Value property=\"inputChannel\" type=\"number\">" + juce::String (input) + "</Value>";
}

/** Sets Left and a gain: the lock keeps the input out. */
void loadOtherPreset (Processor& processor)
{
    const auto preset =
        PatchXml::parseText (presetWith (inputItem (0) + "<Value property=\"ampGain\">0.30000</Value>"));
    ASSERT_EQ (processor.loadPatchXml (preset.get(), true), PatchXml::presetApplied);
}

/** The input a fresh instance plays once the project state is restored. */
int reopened (Processor& processor)
{
    Processor restored;
    restore (restored, stateOf (processor));
    return inputOf (restored);
}

/** The input of the only preset, of all four, that the modified mark finds
    equal to the current settings (unlocked, so the mark compares it). */
int inputTheMarkSees (Processor& processor)
{
    processor.setStaticParameterLocked ("inputChannel", false);
    int seen = -1;
    for (int input = 0; input < 4; ++input)
    {
        const auto preset = PatchXml::parseText (presetWith (inputItem (input)));
        if (!processor.differsFromPatch (preset.get()))
        {
            EXPECT_EQ (seen, -1) << "two inputs unmarked";
            seen = input;
        }
    }
    return seen;
}

struct LockedInputPath
{
    const char* name;
    int (*run) (Processor&);
};

const LockedInputPath lockedInputPaths[] = {
    { "switch to B, save the project, reopen",
      [] (Processor& p)
      {
          p.switchSnapshot (1);
          return reopened (p);
      } },
    { "load a preset, save the project, reopen",
      [] (Processor& p)
      {
          loadOtherPreset (p);
          return reopened (p);
      } },
    { "switch to B, load a preset, save the project, reopen",
      [] (Processor& p)
      {
          p.switchSnapshot (1);
          loadOtherPreset (p);
          return reopened (p);
      } },
    { "switch to B, hand the program's state to another instance",
      [] (Processor& p)
      {
          p.switchSnapshot (1);
          juce::MemoryBlock current;
          p.getCurrentProgramStateInformation (current);
          Processor other;
          other.setCurrentProgram (4);
          other.setCurrentProgramStateInformation (current.getData(), static_cast<int> (current.getSize()));
          return inputOf (other);
      } },
    { "switch to B, save a preset, load it unlocked elsewhere",
      [] (Processor& p)
      {
          p.switchSnapshot (1);
          const auto preset = p.createPatchXml (true);
          Processor other;
          other.setStaticParameterLocked ("inputChannel", false);
          EXPECT_EQ (other.loadPatchXml (&preset, true), PatchXml::presetApplied);
          return inputOf (other);
      } },
    { "switch to B, the modified mark",
      [] (Processor& p)
      {
          p.switchSnapshot (1);
          return inputTheMarkSees (p);
      } },
    { "switch to B, another program, back again",
      [] (Processor& p)
      {
          p.switchSnapshot (1);
          p.setCurrentProgram (3);
          EXPECT_EQ (inputOf (p), 0); // a program brings its own input
          p.setCurrentProgram (0);
          return inputOf (p);
      } },
};
} // namespace

TEST (ProgramState, TheLockedInputThatPlaysIsTheOneKept)
{
    const std::pair<int, const char*> inputs[] = { { 1, "Right" }, { 2, "Sum L+R" }, { 3, "Stereo" } };
    for (const auto& [input, inputName] : inputs)
        for (const auto& path : lockedInputPaths)
        {
            Processor processor;
            ASSERT_TRUE (processor.isStaticParameterLocked ("inputChannel"));
            setHostValue (processor, ParameterIndex::inputChannel, static_cast<float> (input));
            EXPECT_EQ (path.run (processor), input) << inputName << ": " << path.name;
        }
}

// A project saved by earlier versions after a switch carries the input the
// new snapshot had stored, not the one that played; nothing in it tells the
// two apart, so it reopens as it always did: on the stored input, with the
// other snapshot's input kept, and saved again unchanged. This is the
// document those versions wrote after "Right" in A and a switch to B.
TEST (ProgramState, AProjectSavedAfterASwitchByEarlierVersionsReopensAsBefore)
{
    auto old = juce::parseXML (fixture ("fresh-whole-state.xml"));
    ASSERT_NE (old, nullptr);
    auto* program0 = old->getChildByName ("Properties")->getChildElement (0);
    program0->setAttribute ("activeChannel", 1);
    auto* inputA = program0->getChildElement (0)->getChildElement (ParameterIndex::inputChannel);
    ASSERT_EQ (inputA->getAttributeValue (0), "inputChannel");
    inputA->getFirstChildElement()->setText ("1");
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (*old, saved);

    Processor restored;
    restore (restored, saved);
    EXPECT_EQ (restored.getCurrentProgram(), 0);
    EXPECT_EQ (restored.getPresetSlot (0).activeChannel.load(), 1);
    EXPECT_EQ (inputOf (restored), 0);
    EXPECT_EQ (restored.getPresetSlot (0).channels[0].values[ParameterIndex::inputChannel].load(), 1.0f / 3.000001f);
    EXPECT_TRUE (restored.isStaticParameterLocked ("inputChannel"));
    EXPECT_EQ (stateOf (restored), saved);
}
