// zorbex_factory_presets --out <folder>
//
// Writes the factory presets through the plug-in's own patch XML writer:
// each preset starts from the parameters' defaults, takes its settings
// through the host parameters (as a user turning the knobs would), and is
// saved in the preset form of the patch XML. The installer copies the
// folder to <common data>/Morvel/Default Presets/BrasmoriaZorbex.

#include "plugin/PluginProcessor.h"
#include "plugin/ProductGlobals.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace
{
struct Setting
{
    const char* name;
    float value; ///< a choice's index, an on/off's 0 or 1, a knob's 0..1
};

struct Preset
{
    const char* path; ///< relative to the output folder, without extension
    std::initializer_list<Setting> settings;
};

// Cabinet choices: 0 Sheffield 1x12, 1 Combo Fifty 2x12, 2 Oversized Fifty
// 2x12, 3 Heavy Fifty 4x12, 4 Heavy Ultra 4x12. Microphones: 0 Dynamic 57,
// 1 Dynamic 201, 2 Dynamic 421, 3 Dynamic 441, 4 Dynamic 609, 5 Condenser
// 103, 6 Condenser 414, 7 Ribbon 121, 8 Ribbon 353.
const Preset presets[] = {
    // Every knob at noon on the first channel of amplifier A, one cabinet,
    // no gate: a neutral start.
    { "Init",
      { { "gateOn", 0 }, { "ampType", 0 }, { "ampChannel", 0 }, { "ampGain", 0.5f }, { "ampLow", 0.5f },
        { "ampMid", 0.5f }, { "ampHigh", 0.5f }, { "ampPresence", 0.5f }, { "ampResonance", 0.5f },
        { "ampMaster", 0.5f }, { "ampBias", 0.5f }, { "ampSag", 0.0f }, { "cabOnB", 0 }, { "micMixAB", 0.0f },
        { "outputFilterOn", 0 } } },

    // Amplifier A: the plug-in's own defaults are this preset.
    { "Type A/Brown Hair", {} },
    { "Type A/Clean Sparkle",
      { { "gateOn", 0 }, { "ampChannel", 0 }, { "ampGain", 0.42f }, { "ampLow", 0.55f }, { "ampMid", 0.5f },
        { "ampHigh", 0.62f }, { "ampPresence", 0.45f }, { "ampMaster", 0.6f }, { "cabTypeA", 1 },
        { "cabTypeB", 1 }, { "micTypeA", 5 }, { "micTypeB", 7 }, { "micDistanceA", 0.35f } } },
    { "Type A/Crunch Rhythm",
      { { "ampChannel", 1 }, { "ampGain", 0.58f }, { "ampLow", 0.6f }, { "ampMid", 0.55f }, { "ampHigh", 0.6f },
        { "ampPresence", 0.5f }, { "ampMaster", 0.55f }, { "micTypeA", 0 }, { "micTypeB", 2 } } },

    // Amplifier B.
    { "Type B/Edge of Breakup",
      { { "ampType", 1 }, { "ampChannel", 0 }, { "gateOn", 0 }, { "ampGain", 0.55f }, { "ampLow", 0.5f },
        { "ampMid", 0.6f }, { "ampHigh", 0.55f }, { "ampPresence", 0.5f }, { "ampResonance", 0.45f },
        { "ampMaster", 0.55f }, { "ampSag", 0.3f }, { "cabTypeA", 0 }, { "cabTypeB", 1 }, { "micTypeA", 0 },
        { "micTypeB", 8 } } },
    { "Type B/Lead Sustain",
      { { "ampType", 1 }, { "ampChannel", 2 }, { "ampGain", 0.75f }, { "ampLow", 0.6f }, { "ampMid", 0.65f },
        { "ampHigh", 0.55f }, { "ampPresence", 0.45f }, { "ampMaster", 0.5f }, { "micTypeA", 2 },
        { "micTypeB", 7 }, { "micMixAB", 0.35f } } },

    // Amplifier C.
    { "Type C/Glassy Clean",
      { { "ampType", 2 }, { "ampChannel", 0 }, { "gateOn", 0 }, { "ampGain", 0.4f }, { "ampLow", 0.45f },
        { "ampMid", 0.45f }, { "ampHigh", 0.65f }, { "ampPresence", 0.55f }, { "ampMaster", 0.6f },
        { "cabTypeA", 1 }, { "cabTypeB", 2 }, { "micTypeA", 6 }, { "micTypeB", 7 } } },
    { "Type C/Modern Chug",
      { { "ampType", 2 }, { "ampChannel", 2 }, { "ampGain", 0.7f }, { "ampLow", 0.7f }, { "ampMid", 0.35f },
        { "ampHigh", 0.65f }, { "ampPresence", 0.6f }, { "ampResonance", 0.65f }, { "ampMaster", 0.5f },
        { "gateThr", 0.2f }, { "cabTypeA", 4 }, { "cabTypeB", 3 }, { "micTypeA", 0 }, { "micTypeB", 2 } } },
};

int parameterIndex (BrasmoriaZorbexAudioProcessor& processor, const juce::String& name)
{
    const auto& infos = processor.getParameterInfos();
    for (int i = 0; i < infos.size(); ++i)
        if (infos[i]->name == name)
            return i;
    return -1;
}

bool writePreset (BrasmoriaZorbexAudioProcessor& processor, const Preset& preset, const juce::File& folder)
{
    const auto& infos = processor.getParameterInfos();
    for (int i = 0; i < infos.size(); ++i)
        processor.setParameterNotifyingHost (i, processor.getDefaultNormalisedValue (i));
    processor.setText (0, {});

    for (const auto& setting : preset.settings)
    {
        const int index = parameterIndex (processor, setting.name);
        auto* parameter = processor.getHostParameter (index);
        if (parameter == nullptr)
        {
            std::fprintf (stderr, "zorbex_factory_presets: %s: no parameter \"%s\"\n", preset.path, setting.name);
            return false;
        }
        const bool isChoice = infos[index]->isChoice;
        processor.setParameterNotifyingHost (index, isChoice ? parameter->convertTo0to1 (setting.value)
                                                             : juce::jlimit (0.0f, 1.0f, setting.value));
    }

    const auto file = folder.getChildFile (juce::String (preset.path) + "." + presetFileExtension);
    if (!file.getParentDirectory().createDirectory())
        return false;
    return processor.createPatchXml (true).writeTo (file);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::File out;
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--out")
            out = juce::File (juce::String::fromUTF8 (argv[i + 1]));
    if (out == juce::File())
    {
        std::fprintf (stderr, "usage: %s --out <folder>\n", argc > 0 ? argv[0] : "zorbex_factory_presets");
        return 2;
    }

    // The processor's modules carry broadcasters and timers.
    juce::ScopedJuceInitialiser_GUI gui;
    int failures = 0;
    {
        BrasmoriaZorbexAudioProcessor processor;
        out.deleteRecursively();
        for (const auto& preset : presets)
            if (!writePreset (processor, preset, out))
            {
                std::fprintf (stderr, "zorbex_factory_presets: cannot write %s\n", preset.path);
                ++failures;
            }
    }
    return failures == 0 ? 0 : 1;
}
