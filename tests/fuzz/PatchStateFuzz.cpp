// Fuzzing entry for the host state and preset readers, which take text from
// host projects and preset files.
//
// Built by its own CMake project with clang's libFuzzer (the normal build
// and CI do not see this folder). From the repository root:
//
//   cmake -S tests/fuzz -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//   cmake --build build-fuzz -j6 --target patch_state_fuzz
//   build-fuzz/patch_state_fuzz -max_total_time=300 -max_len=65536 tests/plugin/fixtures
//
// The fixtures folder makes a good seed corpus (a whole state and a preset).
// Every input goes in three ways: as a host state block as it stands, as the
// XML text of a state block, and as a preset. After each the processor must
// still hold twelve usable programs.

#include "plugin/PatchXml.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
BrasmoriaZorbexAudioProcessor* processor = nullptr;

void checkUsable()
{
    const int program = processor->getCurrentProgram();
    const float scale = processor->uiScale.load();
    if (program < 0 || program > 11 || !(scale >= 1.0f && scale <= 2.0f))
        std::abort();
    for (int p = 0; p < 12; ++p)
    {
        auto& slot = processor->getPresetSlot (p);
        const int active = slot.activeChannel.load();
        if (active != 0 && active != 1)
            std::abort();
        for (auto& snapshot : slot.channels)
            for (auto& value : snapshot.values)
                if (!(value.load() >= 0.0f && value.load() <= 1.0f))
                    std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    processor = new BrasmoriaZorbexAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (PatchXml::maxPresetFileBytes))
        return 0;
    const int n = static_cast<int> (size);

    processor->setStateInformation (data, n);
    checkUsable();

    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt (n);
    block.write (data, size);
    processor->setStateInformation (block.getData(), static_cast<int> (block.getDataSize()));
    checkUsable();
    processor->setCurrentProgramStateInformation (block.getData(), static_cast<int> (block.getDataSize()));
    checkUsable();

    // As readPresetFile hands it over: a terminating zero after the bytes.
    juce::MemoryBlock text (data, size);
    text.append ("\0", 1);
    const auto preset = PatchXml::parseText (juce::String::createStringFromData (text.getData(), n));
    processor->differsFromPatch (preset.get());
    processor->loadPatchXml (preset.get(), true);
    checkUsable();
    return 0;
}
