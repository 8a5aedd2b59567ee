#pragma once

#include "plugin/PresetSlots.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

/*  The patch XML: one vocabulary for the host's project state, the state of
    the current program and the preset files.

    Root "morvelPatch" (version "1.0"), then "DeviceName", then "Properties"
    whose first three attributes are the product identifier, the device
    version and the preset version. Attribute order is part of the format:
    readers take attributes by position, match an item by the value of its
    first attribute whatever it is called, and compare element names without
    regard to letter case. Files made by earlier versions, by hand or by
    other tools rely on that leniency, so it stays.

    What comes from outside is held to what the processor can use: values are
    clamped to 0..1 and non-finite ones skipped, surplus programs and
    snapshots are ignored, an active snapshot outside 0..1 reads as A, the
    editor scale stays within 1..2. Text from outside is read by a streaming
    parser that holds no recursion (expat), with document types and entities
    refused and the size, nesting and node count capped while it reads; the
    framework's own parser, which recurses per level and can be made to loop,
    never sees it.

    These functions work on the records they are given and take no lock:
    the processor holds its presetTextLock around them, on non-audio
    threads only. Snapshot values are atomics and may be written by the
    parameter listener meanwhile. */
namespace PatchXml
{
inline const juce::String rootName{ "morvelPatch" };
inline const juce::String formatVersion{ "1.0" };
inline const juce::String deviceName{ "Brasmoria Zorbex" };
/** Written into every patch and compared when a preset is loaded. */
inline const juce::String productId{ "com.morvel.brasmoriazorbex" };
inline const juce::String deviceVersion{ "1.0.3" };
inline const juce::String presetVersion{ "1.0" };

/** A preset is a few kilobytes and a whole state about a hundred. */
constexpr int64_t maxPresetFileBytes = 1 << 20;
constexpr int maxStateBytes = 16 << 20;
/** Patch XML nests five deep (root, Properties, Preset, Channel, Value);
    text nesting deeper than this is refused while it is read, so the trees
    built (whose copies and destructors recurse per level) stay shallow. */
constexpr int maxNestingDepth = 64;
/** Elements, text elements and attributes of one document: a whole state
    has about 6,500. Bounds the memory a small hostile text can cost. */
constexpr int maxNodes = 1 << 17;
/** Different element and attribute names in one document: patches use
    about twenty. The framework pools these names in one sorted list shared
    by the whole program, and an element's attributes are looked up one by
    one, so unbounded variety would cost time quadratically. */
constexpr int maxNames = 256;

/** loadPatchXml results. */
enum LoadResult : int
{
    notAPatch = 0,
    presetApplied = 1,
    otherProduct = 2,
    newerPresetApplied = 4,
    wholeStateRead = 5
};

/** Item kinds of findCurrentValue besides a parameter's numSteps. */
constexpr int kindNone = -1;
constexpr int kindText = -9;

/** The names and kinds of the items a snapshot carries. */
struct Vocabulary
{
    const juce::OwnedArray<ParameterInfo>& parameters;
    const juce::OwnedArray<TextParameterInfo>& texts;

    /** Parameter index of an item name, -1 when none. */
    int findParameter (const juce::String& name) const;
    /** Text index of an item name, -1 when none. */
    int findText (const juce::String& name) const;
};

bool isStaticParameterLocked (const juce::OwnedArray<StaticParameter>& statics, const juce::String& name);

// Writing ---------------------------------------------------------------

/** One "Value" item: "true"/"false" for an on/off parameter (on from 0.5),
    the choice index for a choice, five decimals for a continuous value;
    nothing for negative numSteps. */
void writeValueItem (juce::XmlElement& parent, const juce::String& name, int numSteps, bool isChoice, float value);

/** The items of one snapshot: a "Value" per parameter, then a "Text" per text. */
void writeChannelItems (juce::XmlElement& parent, const Vocabulary& vocabulary, const ChannelValues& snapshot);

void writeStaticParameterProperties (juce::XmlElement& root, const juce::OwnedArray<StaticParameter>& statics);

/** The host's project state: all programs, the locks and the editor view. */
juce::XmlElement createWholeState (const Vocabulary& vocabulary, const PresetSlot (&slots)[numPresetSlots],
                                   int activePreset, const juce::OwnedArray<StaticParameter>& statics,
                                   bool cabinetViewVisible, float uiScale);

/** The current program alone, with the locks. */
juce::XmlElement createCurrentProgram (const Vocabulary& vocabulary, const PresetSlot& slot,
                                       const juce::OwnedArray<StaticParameter>& statics);

/** A preset file: one snapshot's items, no locks, no view settings. */
juce::XmlElement createPreset (const Vocabulary& vocabulary, const ChannelValues& snapshot);

// Reading ---------------------------------------------------------------

/** The stored 0..1 value of an item's content, or nothing when it cannot be
    stored (non-finite, or a parameter without items). On/off: "true" after
    trimming (letter case counts); a choice: index / (numSteps + 0.000001),
    just below the exact fraction; continuous: the number. */
std::optional<float> readItemValue (const ParameterInfo& info, const juce::String& content);

/** Stores the items from firstItem on into one snapshot; locks are not
    consulted (they guard the host parameters, not stored snapshots). */
void readChannelValues (const juce::XmlElement* firstItem, const Vocabulary& vocabulary, ChannelValues& snapshot);

void readStaticParameterProperties (const juce::XmlElement* firstItem,
                                    const juce::OwnedArray<StaticParameter>& statics);

/** The editor view settings a whole state carried, when it carried them. */
struct ViewSettings
{
    std::optional<bool> cabinetViewVisible;
    std::optional<float> uiScale; ///< within 1..2
};

/** Reads a whole state into the programs and locks. Returns the program to
    make current (its active snapshot is set too), or -1 when the root is
    not a patch and nothing was changed. */
int readWholeState (const juce::XmlElement& root, const Vocabulary& vocabulary, PresetSlot (&slots)[numPresetSlots],
                    const juce::OwnedArray<StaticParameter>& statics, ViewSettings& view);

/** Reads the current-program form into one program and the locks; false
    when the root is not a patch. */
bool readCurrentProgram (const juce::XmlElement& root, const Vocabulary& vocabulary, PresetSlot& slot,
                         const juce::OwnedArray<StaticParameter>& statics);

/** One value of a preset to apply: a parameter (value) or a text (content). */
struct PresetItem
{
    int parameter = -1;
    int text = -1;
    float value = 0.0f;
    juce::String content;
};

/** Vets a preset and collects what it sets, in document order, leaving out
    locked parameters. Returns notAPatch or otherProduct (items empty), or
    presetApplied / newerPresetApplied for a preset to apply. */
int readPreset (const juce::XmlElement* root, const Vocabulary& vocabulary,
                const juce::OwnedArray<StaticParameter>& statics, std::vector<PresetItem>& items);

/** The current value of what an item names: kind = numSteps and the stored
    value for a parameter; kind = kindText and 1 (differs) or 0 for a text;
    kind and value untouched when nothing matches. */
void findCurrentValue (const juce::XmlElement& item, const Vocabulary& vocabulary, const ChannelValues& current,
                       int& kind, float& value);

/** True when a preset would change the current snapshot: an on/off
    parameter on the other side of 0.5, a value 0.00001 or more away, or
    another text. Locked parameters and what the preset cannot set are
    ignored. */
bool differsFromPatch (const juce::XmlElement* root, const Vocabulary& vocabulary, const ChannelValues& current,
                       const juce::OwnedArray<StaticParameter>& statics);

// Parsing text from outside ---------------------------------------------

/** Parses XML text from outside into elements as the framework's parser
    would build them from well-formed text (whitespace-only text left out,
    text runs joined across comments, a CDATA section its own text element).
    Null for text that is not well-formed XML, has a document type, names an
    entity other than the five predefined ones, is longer than maxBytes in
    UTF-8, or exceeds maxNestingDepth, maxNodes or maxNames. */
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int64_t maxBytes = maxStateBytes);

/** The XML of a host state block (juce::AudioProcessor::copyXmlToBinary's
    packing: magic, text length, text, a zero), read as parseText reads.
    Null when the block is shorter than the length it declares (a state cut
    short) or holds nothing that parses. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

/** The XML of a file from outside: regular files of at most maxBytes only,
    read into memory (UTF-8, or UTF-16 with a byte-order mark), then parsed
    as parseText does; null otherwise. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t maxBytes);

/** readXmlFile within maxPresetFileBytes. */
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);
} // namespace PatchXml
