#pragma once

#include "cabinet/FullPath.h"
#include "plugin/Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

/*  The processor's records: what a host parameter is, the lock of static
    parameters, the text parameter, and the twelve programs of two snapshots
    each that the host state and the preset files carry (plugin/PatchXml.h).

    Threads: snapshot values and the flags are atomics, because the parameter
    listener stores into the active snapshot and may run on the audio thread
    (VST3 automation). Preset paths and texts are strings: only non-audio
    threads touch them, under the processor's presetTextLock. */

/** What a host parameter is: its name, its steps and its own default. */
struct ParameterInfo
{
    juce::String name;
    int32_t numSteps = 0; ///< 0 on/off, choices - 1 for a choice, 1 continuous
    bool isChoice = false;
    float defaultValue = 0.0f; ///< on/off 1 or 0, a choice's index, a continuous value
};

/** The 0..1 value a snapshot stores as a parameter's default. A choice's
    lies just below its exact fraction (2 of 3 choices: 2 / 2.000001), the
    form preset files have always carried. */
float normalisedDefault (const ParameterInfo& info) noexcept;

/** A parameter that loading a preset or switching snapshots may leave alone.
    While locked it plays on through both, and the active snapshot holds the
    value that plays, so whatever is saved from it is what was heard. */
struct StaticParameter
{
    juce::String name;
    std::atomic<bool> locked{ false };
};

struct TextParameterInfo
{
    juce::String name;
    juce::String defaultText;
};

constexpr int numPresetSlots = 12;
constexpr int numSnapshots = 2; ///< A and B

/** One snapshot: every host parameter's 0..1 value and the texts. Values
    are written by the parameter listener, which may run on the audio
    thread, so they are atomics; the texts are strings and belong to
    non-audio threads under presetTextLock. */
struct ChannelValues
{
    std::array<std::atomic<float>, numHostParameters> values{};
    juce::StringArray texts;
};

/** One program: two snapshots (A and B) and the preset file each came from. */
struct PresetSlot
{
    std::atomic<int32_t> activeChannel{ 0 }; ///< 0 = A, 1 = B
    juce::String presetPath[numSnapshots];
    ChannelValues channels[numSnapshots];
};

/** The preset path every snapshot starts with. It is written with a
    backslash, as files made on Windows carry it; it is a folder separator
    on every system. */
inline const juce::String initialPresetPath{ "Type A\\Brown Hair.mzrp" };

/** A program's name: the file name of its preset path without extension
    ("Type A\Brown Hair.mzrp" gives "Brown Hair"); an empty path names the
    preset folder itself. Both '/' and '\' separate folders. */
juce::String presetProgramName (const juce::String& presetPath, const juce::File& presetFolder);

/** Where a stored preset path points, inside presetFolder only. Paths come
    from host projects and preset files, so an absolute path, a drive letter
    or a ".." component resolves to nothing (an invalid juce::File); the
    stored string itself is kept as written. Both '/' and '\' separate
    folders; an empty path gives the folder itself. Every other component is
    a name as written: "~" or "~user" is a folder of that name, never a home
    folder. */
juce::File resolvePresetPath (const juce::File& presetFolder, const juce::String& presetPath);

/** The entry called name in folder, the name taken literally (juce::File's
    getChildFile reads a name starting with "~" as a home folder). A name
    that is empty, ".", "..", or holds a folder separator names no entry:
    an invalid juce::File; so does a folder that is not a full path. */
juce::File childFileNamed (const juce::File& folder, const juce::String& name);
