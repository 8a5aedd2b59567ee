// Fuzzing entry for the patch XML readers, which take host state blocks and
// preset files from outside.
//
// Built by its own CMake project with clang's libFuzzer (the normal build
// and CI do not see this folder). From the repository root:
//
//   cmake -S tests/fuzz -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//   cmake --build build-fuzz -j6 --target patch_state_fuzz
//   mkdir -p build-fuzz/corpus
//   build-fuzz/patch_state_fuzz -max_total_time=300 -max_len=16777225 -rss_limit_mb=4096 build-fuzz/corpus tests/plugin/fixtures
//
// libFuzzer writes what it finds into the first folder; the fixtures folder
// makes a good seed corpus (a whole state and a preset).
// -max_len is the largest state block a host can hand over (16 MiB of text
// and its 9 bytes of framing). libFuzzer lengthens its inputs gradually;
// add -len_control=0 to try long ones from the start.
// Every input is read as a host state block as it stands, and as the text
// of a state and of a preset, into programs of the processor's records;
// afterwards every program must still be usable. The processor's own state
// operations only add the host parameters, covered by the test suite.

#include "plugin/PatchXml.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct Records
{
    juce::OwnedArray<ParameterInfo> parameters;
    juce::OwnedArray<TextParameterInfo> texts;
    juce::OwnedArray<StaticParameter> statics;
    PresetSlot slots[numPresetSlots];

    Records()
    {
        for (const auto& spec : parameterTable)
        {
            auto* info = parameters.add (new ParameterInfo);
            info->name = spec.name;
            info->isChoice = spec.kind == ParameterKind::choice;
            info->numSteps = spec.kind == ParameterKind::boolean ? 0 : info->isChoice ? spec.numChoices - 1 : 1;
        }
        texts.add (new TextParameterInfo{ "irPathText", {} });
        auto* lock = statics.add (new StaticParameter);
        lock->name = "inputChannel";
    }

    PatchXml::Vocabulary vocabulary() const { return { parameters, texts }; }

    void check (int program) const
    {
        if (program < -1 || program >= numPresetSlots)
            std::abort();
        for (const auto& slot : slots)
        {
            const int active = slot.activeChannel.load();
            if (active != 0 && active != 1)
                std::abort();
            for (const auto& snapshot : slot.channels)
                for (const auto& value : snapshot.values)
                    if (!(value.load() >= 0.0f && value.load() <= 1.0f))
                        std::abort();
        }
    }
};

void readAll (Records& records, const juce::XmlElement* xml)
{
    if (xml == nullptr)
        return;
    PatchXml::ViewSettings view;
    records.check (PatchXml::readWholeState (*xml, records.vocabulary(), records.slots, records.statics, view));
    if (view.uiScale.has_value() && !(*view.uiScale >= 1.0f && *view.uiScale <= 2.0f))
        std::abort();
    PatchXml::readCurrentProgram (*xml, records.vocabulary(), records.slots[3], records.statics);
    records.check (0);

    std::vector<PatchXml::PresetItem> items;
    PatchXml::readPreset (xml, records.vocabulary(), records.statics, items);
    for (const auto& item : items)
        if (item.parameter >= 0 && !(item.value >= 0.0f && item.value <= 1.0f))
            std::abort();
    PatchXml::differsFromPatch (xml, records.vocabulary(), records.slots[0].channels[0], records.statics);
    (void)PatchXml::createWholeState (records.vocabulary(), records.slots, 0, records.statics, true, 1.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The largest state block the processor reads (maxStateBytes of text
    // and its framing); beyond that both readers refuse before parsing.
    if (size > static_cast<std::size_t> (PatchXml::maxStateBytes) + 9)
        return 0;
    static Records records;

    const auto block = PatchXml::parseStateBlock (data, static_cast<int> (size));
    readAll (records, block.get());

    // As readPresetFile hands it over: a terminating zero after the bytes.
    juce::MemoryBlock text (data, size);
    text.append ("\0", 1);
    const auto xml = PatchXml::parseText (juce::String::createStringFromData (text.getData(), static_cast<int> (size)));
    readAll (records, xml.get());
    return 0;
}
