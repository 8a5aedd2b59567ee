/*
 * Writes and reads the plug-in's XML: the whole state with every program slot and its snapshots, a
 * single current program, and single presets, plus a bounded expat-based parser for text from
 * outside. Writers build a root with a version and device name, then a Properties element, then
 * Value and Text items named from the Vocabulary. Readers walk elements in order and take
 * attributes by position, so the positions the writers set must stay fixed. Values go into
 * ChannelValues and PresetSlot as relaxed atomics. Static parameters marked locked are skipped by
 * readPreset and differsFromPatch.
 */
#include "plugin/PatchXml.h"

#include "plugin/SharedConstants.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

namespace PatchXml
{
namespace
{
// Element names that the writers and readers share. Renaming one on one side alone would make the
// readers skip everything the other side wrote.
const juce::String propertiesName{ "Properties" };
const juce::String staticPropertiesName{ "StaticParameterProperties" };
const juce::String valueItemName{ "Value" };
const juce::String textItemName{ "Text" };

/** The element children of an element, text between them left out. */
template <typename Visit> void forEachElement (const juce::XmlElement* first, Visit&& visit)
{
    // visit returns false to end the walk early; the readers use this to ignore programs and
    // snapshots past the slot count.
    for (auto* e = first; e != nullptr; e = e->getNextElement())
        if (!e->isTextElement())
            if (!visit (*e))
                return;
}

/** Programs and snapshots are counted from 0 or 1; anything else reads as
    the first. */
int readSnapshotIndex (const juce::String& text)
{
    // getIntValue reads a leading integer, so "1" gives 1, while "2", "-1" or plain text fall back
    // to 0.
    const int v = text.getIntValue();
    return (v == 0 || v == 1) ? v : 0;
}

float storable (float v) noexcept
{
    // NaN and infinities are written as 0 instead of as text that a reader could not parse back.
    if (!std::isfinite (v))
        return 0.0f;
    // + 0.0f turns a negative zero into "0.00000" rather than "-0.00000".
    return juce::jlimit (0.0f, 1.0f, v) + 0.0f;
}

juce::XmlElement createRoot()
{
    // Every written document starts with this root and its DeviceName child. The readers check
    // only the root's tag.
    juce::XmlElement root (rootName);
    root.setAttribute ("version", formatVersion);
    root.createNewChildElement ("DeviceName")->addTextElement (deviceName);
    return root;
}

juce::XmlElement* createProperties (juce::XmlElement& root)
{
    // Attribute order matters: readers take deviceProductID, presetVersion and the fourth
    // attribute by positions 0, 2 and 3, so callers add their own attribute right after these
    // three.
    auto* properties = root.createNewChildElement (propertiesName);
    properties->setAttribute ("deviceProductID", productId);
    properties->setAttribute ("deviceVersion", deviceVersion);
    properties->setAttribute ("presetVersion", presetVersion);
    return properties;
}

void writeSnapshots (juce::XmlElement& parent, const Vocabulary& vocabulary, const PresetSlot& slot)
{
    for (int snapshot = 0; snapshot < numSnapshots; ++snapshot)
    {
        // Each Channel gets channel and then presetPath. readSnapshots takes the path as attribute
        // 1 and ignores the channel number, relying on element order instead.
        auto* channel = parent.createNewChildElement ("Channel");
        channel->setAttribute ("channel", snapshot);
        channel->setAttribute ("presetPath", slot.presetPath[snapshot]);
        writeChannelItems (*channel, vocabulary, slot.channels[snapshot]);
    }
}

void readSnapshots (const juce::XmlElement& parent, const Vocabulary& vocabulary, PresetSlot& slot, int wantedSnapshot,
                    bool& wantedSeen)
{
    int snapshot = 0;
    forEachElement (parent.getFirstChildElement(),
                    [&] (const juce::XmlElement& channel)
                    {
                        // Channels beyond numSnapshots stop the walk. A file with fewer channels
                        // leaves the remaining snapshots as they were.
                        if (snapshot >= numSnapshots)
                            return false;
                        slot.presetPath[snapshot] = channel.getAttributeValue (1);
                        // Items are read straight into the slot's snapshot, so an incomplete file
                        // still changes every snapshot it reached.
                        readChannelValues (channel.getFirstChildElement(), vocabulary, slot.channels[snapshot]);
                        // wantedSeen tells readWholeState that the active snapshot was actually
                        // present in the file, not just named.
                        if (snapshot == wantedSnapshot)
                            wantedSeen = true;
                        ++snapshot;
                        return true;
                    });
}
} // namespace

int Vocabulary::findParameter (const juce::String& name) const
{
    // Linear search by name. It returns -1 when the name is not a parameter, and callers then try
    // findText.
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->name == name)
            return i;
    return -1;
}

int Vocabulary::findText (const juce::String& name) const
{
    for (int k = 0; k < texts.size(); ++k)
        if (texts[k]->name == name)
            return k;
    return -1;
}

// A name that is not among the statics counts as unlocked.
bool isStaticParameterLocked (const juce::OwnedArray<StaticParameter>& statics, const juce::String& name)
{
    for (auto* parameter : statics)
        if (parameter->name == name)
            return parameter->locked.load (std::memory_order_relaxed);
    return false;
}

// Writing ---------------------------------------------------------------

void writeValueItem (juce::XmlElement& parent, const juce::String& name, int numSteps, bool isChoice, float value)
{
    // A negative step count means the parameter gets no item at all; readItemValue ignores such
    // items too.
    if (numSteps < 0)
        return;
    const float v = storable (value);
    auto* item = parent.createNewChildElement (valueItemName);
    item->setAttribute ("property", name);
    // Zero steps means a boolean, written as true or false with 0.5 as the threshold; for example,
    // 0.49 is written as false.
    if (numSteps == 0)
    {
        item->setAttribute ("type", "boolean");
        item->addTextElement (v >= 0.5f ? "true" : "false");
        return;
    }
    item->setAttribute ("type", "number");
    if (isChoice)
    {
        // The product in single precision, halves to even (the default
        // rounding mode), as preset files have always been written.
        const float index = std::nearbyint (static_cast<float> (numSteps) * v);
        // Worked example with numSteps 2: v 0.25 gives the product 0.5, which rounds to 0, and v
        // 0.75 gives 1.5, which rounds to 2.
        item->addTextElement (juce::String (static_cast<int> (index)));
    }
    else
    {
        // Other numbers are written as the clamped value with five decimals; for example, 0.621
        // becomes 0.62100.
        item->addTextElement (juce::String (v, 5));
    }
}

void writeChannelItems (juce::XmlElement& parent, const Vocabulary& vocabulary, const ChannelValues& snapshot)
{
    for (int i = 0; i < vocabulary.parameters.size(); ++i)
    {
        const auto& info = *vocabulary.parameters[i];
        // Vocabulary entries past the host parameters have no stored value and are written as 0,
        // so every vocabulary name still appears in the file.
        const float value =
            i < numHostParameters ? snapshot.values[static_cast<size_t> (i)].load (std::memory_order_relaxed) : 0.0f;
        writeValueItem (parent, info.name, info.numSteps, info.isChoice, value);
    }
    for (int k = 0; k < vocabulary.texts.size(); ++k)
    {
        auto* item = parent.createNewChildElement (textItemName);
        item->setAttribute ("property", vocabulary.texts[k]->name);
        item->setAttribute ("type", "text");
        // An empty text gives an item with no content, which reads back as an empty string.
        const auto& text = snapshot.texts[k];
        if (text.isNotEmpty())
            item->addTextElement (text);
    }
}

// Locks are saved with the state and the current program only; createPreset writes none.
void writeStaticParameterProperties (juce::XmlElement& root, const juce::OwnedArray<StaticParameter>& statics)
{
    auto* properties = root.createNewChildElement (staticPropertiesName);
    for (auto* parameter : statics)
    {
        auto* item = properties->createNewChildElement (valueItemName);
        item->setAttribute ("property", parameter->name);
        item->setAttribute ("type", "boolean");
        item->addTextElement (parameter->locked.load (std::memory_order_relaxed) ? "true" : "false");
    }
}

juce::XmlElement createWholeState (const Vocabulary& vocabulary, const PresetSlot (&slots)[numPresetSlots],
                                   int activePreset, const juce::OwnedArray<StaticParameter>& statics,
                                   bool cabinetViewVisible, float uiScale)
{
    // Layout: Properties holds one Preset per slot, each with its Channel snapshots; the static
    // locks follow, then the two view elements.
    auto root = createRoot();
    auto* properties = createProperties (root);
    // activePreset becomes the fourth attribute, after the three that createProperties set, which
    // is where readWholeState looks for it.
    properties->setAttribute ("activePreset", activePreset);
    for (int program = 0; program < numPresetSlots; ++program)
    {
        const auto& slot = slots[program];
        auto* preset = properties->createNewChildElement ("Preset");
        preset->setAttribute ("preset", program);
        // activeChannel is the Preset element's second attribute and is read back by position 1.
        preset->setAttribute ("activeChannel", slot.activeChannel.load (std::memory_order_relaxed));
        writeSnapshots (*preset, vocabulary, slot);
    }
    writeStaticParameterProperties (root, statics);

    // View settings are stored as MISCELLANEOUS elements told apart by their id attribute, and
    // readWholeState finds them by that id among the root's children.
    auto* view = root.createNewChildElement (Strings::MISCELLANEOUS);
    view->setAttribute (IDs::id, Strings::VIEW);
    view->setAttribute (IDs::value, cabinetViewVisible ? 1 : 0);
    auto* scale = root.createNewChildElement (Strings::MISCELLANEOUS);
    scale->setAttribute (IDs::id, Strings::SCALE);
    // Stored as a double; reading clamps it to 1..2.
    scale->setAttribute (IDs::value, static_cast<double> (uiScale));
    return root;
}

juce::XmlElement createCurrentProgram (const Vocabulary& vocabulary, const PresetSlot& slot,
                                       const juce::OwnedArray<StaticParameter>& statics)
{
    auto root = createRoot();
    auto* properties = createProperties (root);
    // Here activeChannel is the fourth attribute of Properties, and the Channel elements sit
    // directly under Properties with no Preset in between.
    properties->setAttribute ("activeChannel", slot.activeChannel.load (std::memory_order_relaxed));
    writeSnapshots (*properties, vocabulary, slot);
    writeStaticParameterProperties (root, statics);
    return root;
}

juce::XmlElement createPreset (const Vocabulary& vocabulary, const ChannelValues& snapshot)
{
    auto root = createRoot();
    // A preset is one snapshot's items placed directly under Properties, with no Channel elements
    // and no locks.
    writeChannelItems (*createProperties (root), vocabulary, snapshot);
    return root;
}

// Reading ---------------------------------------------------------------

std::optional<float> readItemValue (const ParameterInfo& info, const juce::String& content)
{
    // A boolean item is on only when its trimmed content is exactly "true". Any other content,
    // malformed or not, turns the parameter off instead of being skipped.
    if (info.numSteps == 0)
        return content.trim() == "true" ? 1.0f : 0.0f;
    // Parameters with negative steps are never applied.
    if (info.numSteps < 0)
        return std::nullopt;
    const float number = content.getFloatValue();
    // Choices are divided by slightly more than numSteps, so the value lands just below the exact
    // fraction. For example, 2 of 3 steps gives about 0.6666664 instead of 0.6666667;
    // differsFromPatch allows for this.
    const float v = info.isChoice ? number / (static_cast<float> (info.numSteps) + 0.000001f)
                                  : number / static_cast<float> (info.numSteps);
    // A quotient that is not finite is skipped instead of being clamped.
    if (!std::isfinite (v))
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, v);
}

void readChannelValues (const juce::XmlElement* firstItem, const Vocabulary& vocabulary, ChannelValues& snapshot)
{
    forEachElement (
        firstItem,
        [&] (const juce::XmlElement& item)
        {
            // An item is identified by its first attribute, the property name, whatever that
            // attribute is called.
            const auto& name = item.getAttributeValue (0);
            const int parameter = vocabulary.findParameter (name);
            if (parameter >= 0)
            {
                // Names found in the vocabulary but past the host parameters are dropped.
                if (parameter < numHostParameters)
                    if (const auto value = readItemValue (*vocabulary.parameters[parameter], item.getAllSubText()))
                        snapshot.values[static_cast<size_t> (parameter)].store (*value, std::memory_order_relaxed);
            }
            else if (const int text = vocabulary.findText (name); text >= 0)
            {
                snapshot.texts.set (text, item.getAllSubText());
            }
            return true;
        });
}

void readStaticParameterProperties (const juce::XmlElement* firstItem, const juce::OwnedArray<StaticParameter>& statics)
{
    forEachElement (firstItem,
                    [&] (const juce::XmlElement& item)
                    {
                        const auto& name = item.getAttributeValue (0);
                        // Any content other than "true" after trimming unlocks. If a name appears
                        // more than once, its last item decides.
                        const bool locked = item.getAllSubText().trim() == "true";
                        for (auto* parameter : statics)
                            if (parameter->name == name)
                                parameter->locked.store (locked, std::memory_order_relaxed);
                        return true;
                    });
}

int readWholeState (const juce::XmlElement& root, const Vocabulary& vocabulary, PresetSlot (&slots)[numPresetSlots],
                    const juce::OwnedArray<StaticParameter>& statics, ViewSettings& view)
{
    // Returns -1 only when the root is not a patch; every other path returns a program index.
    if (!root.hasTagName (rootName))
        return -1;

    // Stays -1 until a Preset matches the activePreset attribute and also contains its active
    // snapshot.
    int rememberedProgram = -1;
    int rememberedSnapshot = 0;
    forEachElement (root.getFirstChildElement(),
                    [&] (const juce::XmlElement& child)
                    {
                        if (child.hasTagName (propertiesName))
                        {
                            // Attribute 3 of Properties is activePreset as createWholeState writes
                            // it. An absent or non-numeric attribute reads as 0.
                            const int wantedProgram = child.getAttributeValue (3).getIntValue();
                            int program = 0;
                            forEachElement (child.getFirstChildElement(),
                                            [&] (const juce::XmlElement& preset)
                                            {
                                                if (program >= numPresetSlots)
                                                    return false;
                                                auto& slot = slots[program];
                                                // Attribute 1 of each Preset is its activeChannel;
                                                // out-of-range values become 0.
                                                const int active = readSnapshotIndex (preset.getAttributeValue (1));
                                                slot.activeChannel.store (active, std::memory_order_relaxed);
                                                bool activeSeen = false;
                                                readSnapshots (preset, vocabulary, slot, active, activeSeen);
                                                // A program that is named but lacks its active
                                                // snapshot is not remembered, so the fallback to
                                                // program 0 applies.
                                                if (program == wantedProgram && activeSeen)
                                                {
                                                    rememberedProgram = program;
                                                    rememberedSnapshot = active;
                                                }
                                                ++program;
                                                return true;
                                            });
                        }
                        else if (child.hasTagName (staticPropertiesName))
                        {
                            readStaticParameterProperties (child.getFirstChildElement(), statics);
                        }
                        return true;
                    });

    // Both view settings are optional; an absent element leaves the caller's value untouched.
    if (auto* e = root.getChildByAttribute (IDs::id, Strings::VIEW))
        view.cabinetViewVisible = e->getBoolAttribute (IDs::value);
    if (auto* e = root.getChildByAttribute (IDs::id, Strings::SCALE))
    {
        // The editor is 650 units square at scale 1; its window goes from
        // 650 to 1300 pixels.
        const double scale = e->getDoubleAttribute (IDs::value);
        // For example, 2.5 is loaded as 2 and 0.5 as 1. A NaN or infinite scale is ignored.
        if (std::isfinite (scale))
            view.uiScale = static_cast<float> (juce::jlimit (1.0, 2.0, scale));
    }

    // Falls back to program 0 and snapshot 0 when no program qualified.
    if (rememberedProgram < 0)
    {
        rememberedProgram = 0;
        rememberedSnapshot = 0;
    }
    // The remembered snapshot is written back to its slot, so after the fallback, program 0 plays
    // snapshot 0 even if its file said otherwise.
    slots[rememberedProgram].activeChannel.store (rememberedSnapshot, std::memory_order_relaxed);
    return rememberedProgram;
}

bool readCurrentProgram (const juce::XmlElement& root, const Vocabulary& vocabulary, PresetSlot& slot,
                         const juce::OwnedArray<StaticParameter>& statics)
{
    if (!root.hasTagName (rootName))
        return false;
    forEachElement (root.getFirstChildElement(),
                    [&] (const juce::XmlElement& child)
                    {
                        if (child.hasTagName (propertiesName))
                        {
                            // activeChannel is the fourth attribute here, matching
                            // createCurrentProgram. A Properties element with no Channel children
                            // changes only this value.
                            slot.activeChannel.store (readSnapshotIndex (child.getAttributeValue (3)),
                                                      std::memory_order_relaxed);
                            bool unused = false;
                            // -1 matches no snapshot, because the seen flag is not needed here.
                            readSnapshots (child, vocabulary, slot, -1, unused);
                        }
                        else if (child.hasTagName (staticPropertiesName))
                        {
                            readStaticParameterProperties (child.getFirstChildElement(), statics);
                        }
                        return true;
                    });
    // true means only that the root tag matched; any part the file lacks leaves the slot as it
    // was.
    return true;
}

int readPreset (const juce::XmlElement* root, const Vocabulary& vocabulary,
                const juce::OwnedArray<StaticParameter>& statics, std::vector<PresetItem>& items)
{
    // items is emptied first, so a refused file leaves an empty list.
    items.clear();
    if (root == nullptr || !root->hasTagName (rootName))
        return notAPatch;
    const auto* properties = root->getChildByName (propertiesName);
    if (properties == nullptr)
        return notAPatch;
    // Attribute 0 is deviceProductID. A patch from another product is reported and nothing is
    // applied.
    if (properties->getAttributeValue (0) != productId)
        return otherProduct;

    forEachElement (properties->getFirstChildElement(),
                    [&] (const juce::XmlElement& item)
                    {
                        const auto& name = item.getAttributeValue (0);
                        if (const int parameter = vocabulary.findParameter (name); parameter >= 0)
                        {
                            // Locked static parameters keep their current values when a preset
                            // loads.
                            if (parameter < numHostParameters && !isStaticParameterLocked (statics, name))
                                if (const auto value =
                                        readItemValue (*vocabulary.parameters[parameter], item.getAllSubText()))
                                    items.push_back ({ parameter, -1, *value, {} });
                        }
                        else if (const int text = vocabulary.findText (name); text >= 0)
                        {
                            // Text items keep their raw content; nothing is trimmed.
                            items.push_back ({ -1, text, 0.0f, item.getAllSubText() });
                        }
                        return true;
                    });

    // Newer presets are applied too; the editor warns that some settings
    // may not have come across.
    return properties->getAttributeValue (2).getDoubleValue() > 1.0 ? newerPresetApplied : presetApplied;
}

void findCurrentValue (const juce::XmlElement& item, const Vocabulary& vocabulary, const ChannelValues& current,
                       int& kind, float& value)
{
    const auto& name = item.getAttributeValue (0);
    // kind takes the parameter's numSteps, or kindText for a text. An unknown name leaves kind and
    // value as the caller set them.
    if (const int parameter = vocabulary.findParameter (name); parameter >= 0 && parameter < numHostParameters)
    {
        kind = vocabulary.parameters[parameter]->numSteps;
        value = current.values[static_cast<size_t> (parameter)].load (std::memory_order_relaxed);
    }
    else if (const int text = vocabulary.findText (name); text >= 0)
    {
        kind = kindText;
        // For a text the value is a flag: 1 when the stored text differs from the item, 0 when the
        // two are equal.
        value = current.texts[text] != item.getAllSubText() ? 1.0f : 0.0f;
    }
}

bool differsFromPatch (const juce::XmlElement* root, const Vocabulary& vocabulary, const ChannelValues& current,
                       const juce::OwnedArray<StaticParameter>& statics)
{
    // A null or foreign root counts as no difference.
    if (root == nullptr || !root->hasTagName (rootName))
        return false;

    bool differs = false;
    forEachElement (root->getFirstChildElement(),
                    [&] (const juce::XmlElement& properties)
                    {
                        if (!properties.hasTagName (propertiesName))
                            return true;
                        forEachElement (
                            properties.getFirstChildElement(),
                            [&] (const juce::XmlElement& item)
                            {
                                // Locked statics are skipped, because readPreset would not change
                                // them either.
                                if (isStaticParameterLocked (statics, item.getAttributeValue (0)))
                                    return true;
                                // Starts as kindNone for names the vocabulary does not know.
                                int kind = kindNone;
                                float value = -1.0f;
                                findCurrentValue (item, vocabulary, current, kind, value);
                                const auto content = item.getAllSubText();
                                // A boolean differs when its on state disagrees with the item; for
                                // example, a stored 0.7 against "false" differs.
                                if (kind == 0)
                                    differs = (value >= 0.5f) != (content.trim() == "true");
                                else if (kind > 0)
                                {
                                    // Divided by numSteps alone: a choice stored just below its
                                    // exact fraction still compares equal. What loading could
                                    // not set (non-finite) is no difference; what it would clamp
                                    // is compared clamped.
                                    const float wanted = content.getFloatValue() / static_cast<float> (kind);
                                    // Example: a 3-step choice stored as 0.6666664 against item
                                    // "2" gives wanted 0.6666667, a gap of about 0.0000003, which
                                    // is below 0.00001, so the two compare equal.
                                    if (std::isfinite (wanted))
                                        differs = std::abs (value - juce::jlimit (0.0f, 1.0f, wanted)) >= 0.00001f;
                                }
                                else if (kind == kindText)
                                    differs = value != 0.0f;
                                // Returning false stops at the first difference, both here and in
                                // the outer walk.
                                return !differs;
                            });
                        return !differs;
                    });
    return differs;
}

// Parsing text from outside ---------------------------------------------

namespace
{
/** Builds elements from expat's events with an explicit stack: nothing
    here recurses, whatever the text. Any refusal stops the parser; expat
    may still deliver an event or two after that, which are ignored. */
class TreeBuilder
{
public:
    // The builder registers itself as expat's user data, so every handler finds it through of; the
    // builder must outlive the parsing.
    explicit TreeBuilder (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
        XML_SetCharacterDataHandler (parser, &TreeBuilder::onText);
        XML_SetCdataSectionHandler (parser, &TreeBuilder::onCdataStart, &TreeBuilder::onCdataEnd);
        XML_SetProcessingInstructionHandler (parser, &TreeBuilder::onProcessingInstruction);
        // Patch XML has no document type and no entities beyond the five
        // predefined ones: the first sign of either ends the read, before
        // anything could be declared, expanded or fetched.
        XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::onDoctype);
        XML_SetEntityDeclHandler (parser, &TreeBuilder::onEntityDeclaration);
        XML_SetSkippedEntityHandler (parser, &TreeBuilder::onSkippedEntity);
        XML_SetExternalEntityRefHandler (parser, &TreeBuilder::onExternalEntity);
        // Parameter entities are never parsed, so no external DTD subset is read.
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    bool isRefused() const noexcept { return refused; }

    /** The root once the whole text was read without refusal. */
    std::unique_ptr<juce::XmlElement> takeRoot() { return refused || !open.empty() ? nullptr : std::move (root); }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    XML_Parser parser;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text; ///< the text run so far, joined as the framework joins it
    bool refused = false;
    // Elements, attributes and kept text runs are counted together against maxNodes.
    int nodes = 0;
    std::unordered_set<std::string> names; ///< of elements and attributes

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    void refuse()
    {
        if (!refused)
        {
            // Only the first refusal stops the parser; later calls do nothing.
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }
    }

    /** Counts a name when it is new; false (and refused) past maxNames. */
    bool countName (const char* name)
    {
        // Only distinct names count. For example, a thousand Value items with property and type
        // attributes add three names in all.
        if (names.emplace (name).second && static_cast<int> (names.size()) > maxNames)
            refuse();
        return !refused;
    }

    bool countNode()
    {
        // The count keeps growing past the cap, but refuse acts only the first time.
        if (++nodes > maxNodes)
            refuse();
        return !refused;
    }

    void addChild (std::unique_ptr<juce::XmlElement> child)
    {
        if (open.empty())
        {
            // Only the root: text outside it is whitespace, or expat has
            // already called the text malformed.
            if (root == nullptr && !child->isTextElement())
                root = std::move (child);
            return;
        }
        open.back().children.push_back (std::move (child));
    }

    /** Ends the text run: text that is only whitespace is left out (as the
        framework's parser does), a CDATA section is kept as it is. */
    void flushText (bool keepAnyway)
    {
        // An empty CDATA section still becomes an empty text element, because keepAnyway skips
        // this return.
        if (text.empty() && !keepAnyway)
            return;
        auto content = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
        text.clear();
        // A run of only whitespace is dropped without counting as a node.
        if ((keepAnyway || content.containsNonWhitespaceChars()) && countNode())
            addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (content)));
    }

    static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = of (userData);
        if (self.refused)
            return;
        self.flushText (false);
        // The depth is the number of elements already open, so an element that would open at
        // maxNestingDepth is refused.
        if (static_cast<int> (self.open.size()) >= maxNestingDepth)
            self.refuse();
        // The element counts as one node, and each attribute below counts as another.
        if (!self.countNode() || !self.countName (name))
            return;
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        // In document order: readers take attributes by position. expat has
        // already refused a name given twice, so setAttribute only appends.
        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            // A refusal partway through drops the element being built; it never reaches the open
            // stack.
            if (!self.countNode() || !self.countName (a[0]))
                return;
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));
        }
        self.open.push_back ({ std::move (element), {} });
    }

    static void XMLCALL onEnd (void* userData, const XML_Char*)
    {
        auto& self = of (userData);
        if (self.refused || self.open.empty())
            return;
        // Text just before a closing tag belongs to the element being closed, so it is flushed
        // first.
        self.flushText (false);
        auto closed = std::move (self.open.back());
        self.open.pop_back();
        // Prepending from the last keeps this linear in the number of children.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());
        // The finished element goes to its parent's child list, or becomes the root when no
        // element is open.
        self.addChild (std::move (closed.element));
    }

    static void XMLCALL onText (void* userData, const XML_Char* s, int length)
    {
        auto& self = of (userData);
        // A text run may arrive in several calls. The pieces are joined here until the next tag,
        // CDATA boundary or instruction ends the run.
        if (!self.refused)
            self.text.append (s, static_cast<size_t> (length));
    }

    static void XMLCALL onCdataStart (void* userData)
    {
        auto& self = of (userData);
        if (self.refused)
            return;
        // Text before a CDATA section becomes its own node, separate from the section's text.
        self.flushText (false);
    }

    static void XMLCALL onCdataEnd (void* userData)
    {
        auto& self = of (userData);
        if (self.refused)
            return;
        self.flushText (true);
    }

    /** Instructions are skipped; like the framework's parser, they end a
        text run. */
    static void XMLCALL onProcessingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        auto& self = of (userData);
        if (!self.refused)
            self.flushText (false);
    }

    static void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).refuse();
    }

    static void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                             const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of (userData).refuse();
    }

    static void XMLCALL onSkippedEntity (void* userData, const XML_Char*, int) { of (userData).refuse(); }

    static int XMLCALL onExternalEntity (XML_Parser p, const XML_Char*, const XML_Char*, const XML_Char*,
                                         const XML_Char*)
    {
        of (XML_GetUserData (p)).refuse();
        // The error status makes XML_Parse fail at the reference.
        return XML_STATUS_ERROR;
    }
};

struct ParserDeleter
{
    // Frees the parser when parseText returns, whichever path it takes.
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};
} // namespace

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int64_t maxBytes)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    // An empty text, or one longer than maxBytes in UTF-8, is not parsed at all.
    if (numBytes == 0 || static_cast<int64_t> (numBytes) > maxBytes)
        return nullptr;

    // The text is UTF-8 whatever its declaration says: it was decoded once
    // already, where it came in.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    // If the parser cannot be created, the result is no document.
    if (parser == nullptr)
        return nullptr;
    TreeBuilder builder (parser.get());

    // Fed in pieces, so the caps are checked as it goes.
    constexpr size_t piece = 1 << 16;
    const char* utf8 = text.toRawUTF8();
    // For example, 150000 bytes go in as 65536, 65536 and 18928, and only the last call is marked
    // final, so expat reports an unclosed document there.
    for (size_t done = 0; done < numBytes;)
    {
        const size_t n = std::min (piece, numBytes - done);
        done += n;
        // A parse error or refusal in any piece ends the read with no result, even when earlier
        // pieces built elements.
        if (XML_Parse (parser.get(), utf8 + done - n, static_cast<int> (n), done == numBytes) != XML_STATUS_OK
            || builder.isRefused())
            return nullptr;
    }
    // takeRoot also gives nothing when elements were still open or no root element was seen.
    return builder.takeRoot();
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    constexpr uint32_t magicXmlNumber = 0x21324356; // juce::AudioProcessor::copyXmlToBinary's
    // The block is an 8-byte header (a 4-byte magic number, then a 4-byte length) followed by the
    // text. The upper bound allows maxStateBytes of text plus the header and a terminating zero.
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxStateBytes + 9)
        return nullptr;
    if (juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;
    const auto declared = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // A block shorter than its declared text lost its end on the way: none
    // of it is read, however much of it would parse.
    if (declared == 0 || declared > static_cast<uint32_t> (maxStateBytes)
        || declared > static_cast<uint32_t> (sizeInBytes - 8))
        return nullptr;
    // For example, sizeInBytes 108 leaves room for 100 text bytes: a declared 120 was refused
    // above, and a declared 90 reads only those 90 bytes and ignores the rest.
    const auto length = static_cast<size_t> (declared);

    // Copied with a terminating zero: the UTF-8 decoder looks one byte past
    // a sequence cut off at the end.
    juce::MemoryBlock copy (length + 1, true);
    copy.copyFrom (juce::addBytesToPointer (data, 8), 0, length);
    // fromUTF8 is given the length, so the copied zero only guards the decoder and is not part of
    // the text.
    return parseText (juce::String::fromUTF8 (static_cast<const char*> (copy.getData()), static_cast<int> (length)));
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, int64_t maxBytes)
{
    // A FIFO or device would block the reader, and a huge file would sit in
    // memory: only regular files within the limit are read.
    std::error_code error;
    // Converted to a standard path so the file's type and size can be checked without opening it.
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (!std::filesystem::is_regular_file (path, error) || error)
        return nullptr;
    const auto size = std::filesystem::file_size (path, error);
    if (error || size == 0 || size > static_cast<uintmax_t> (maxBytes))
        return nullptr;

    // The file may still change between the checks and the read, so the read itself is capped
    // again below.
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return nullptr;
    juce::MemoryBlock bytes;
    // Reads at most one byte past the limit, which is enough to tell a file that grew past the
    // limit from one exactly at it.
    in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxBytes + 1));
    const auto length = bytes.getSize();
    if (length == 0 || static_cast<int64_t> (length) > maxBytes)
        return nullptr;
    // createStringFromData then reads the byte order mark, if there is one, to decide between
    // UTF-8 and UTF-16.
    bytes.append ("\0", 1); // as in parseStateBlock
    // UTF-16 text grows by half at most in UTF-8.
    return parseText (juce::String::createStringFromData (bytes.getData(), static_cast<int> (length)), 2 * maxBytes);
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    // Preset files go through readXmlFile's checks with maxPresetFileBytes as the cap.
    return readXmlFile (file, maxPresetFileBytes);
}
} // namespace PatchXml
