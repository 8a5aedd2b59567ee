#include "plugin/PatchXml.h"

#include "plugin/SharedConstants.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace PatchXml
{
namespace
{
const juce::String propertiesName{ "Properties" };
const juce::String staticPropertiesName{ "StaticParameterProperties" };
const juce::String valueItemName{ "Value" };
const juce::String textItemName{ "Text" };

/** The element children of an element, text between them left out. */
template <typename Visit> void forEachElement (const juce::XmlElement* first, Visit&& visit)
{
    for (auto* e = first; e != nullptr; e = e->getNextElement())
        if (!e->isTextElement())
            if (!visit (*e))
                return;
}

/** Programs and snapshots are counted from 0 or 1; anything else reads as
    the first. */
int readSnapshotIndex (const juce::String& text)
{
    const int v = text.getIntValue();
    return (v == 0 || v == 1) ? v : 0;
}

float storable (float v) noexcept
{
    if (!std::isfinite (v))
        return 0.0f;
    // + 0.0f turns a negative zero into "0.00000" rather than "-0.00000".
    return juce::jlimit (0.0f, 1.0f, v) + 0.0f;
}

juce::XmlElement createRoot()
{
    juce::XmlElement root (rootName);
    root.setAttribute ("version", formatVersion);
    root.createNewChildElement ("DeviceName")->addTextElement (deviceName);
    return root;
}

juce::XmlElement* createProperties (juce::XmlElement& root)
{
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
                        if (snapshot >= numSnapshots)
                            return false;
                        slot.presetPath[snapshot] = channel.getAttributeValue (1);
                        readChannelValues (channel.getFirstChildElement(), vocabulary, slot.channels[snapshot]);
                        if (snapshot == wantedSnapshot)
                            wantedSeen = true;
                        ++snapshot;
                        return true;
                    });
}
} // namespace

int Vocabulary::findParameter (const juce::String& name) const
{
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
    if (numSteps < 0)
        return;
    const float v = storable (value);
    auto* item = parent.createNewChildElement (valueItemName);
    item->setAttribute ("property", name);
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
        item->addTextElement (juce::String (static_cast<int> (index)));
    }
    else
    {
        item->addTextElement (juce::String (v, 5));
    }
}

void writeChannelItems (juce::XmlElement& parent, const Vocabulary& vocabulary, const ChannelValues& snapshot)
{
    for (int i = 0; i < vocabulary.parameters.size(); ++i)
    {
        const auto& info = *vocabulary.parameters[i];
        const float value =
            i < numHostParameters ? snapshot.values[static_cast<size_t> (i)].load (std::memory_order_relaxed) : 0.0f;
        writeValueItem (parent, info.name, info.numSteps, info.isChoice, value);
    }
    for (int k = 0; k < vocabulary.texts.size(); ++k)
    {
        auto* item = parent.createNewChildElement (textItemName);
        item->setAttribute ("property", vocabulary.texts[k]->name);
        item->setAttribute ("type", "text");
        const auto& text = snapshot.texts[k];
        if (text.isNotEmpty())
            item->addTextElement (text);
    }
}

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
    auto root = createRoot();
    auto* properties = createProperties (root);
    properties->setAttribute ("activePreset", activePreset);
    for (int program = 0; program < numPresetSlots; ++program)
    {
        const auto& slot = slots[program];
        auto* preset = properties->createNewChildElement ("Preset");
        preset->setAttribute ("preset", program);
        preset->setAttribute ("activeChannel", slot.activeChannel.load (std::memory_order_relaxed));
        writeSnapshots (*preset, vocabulary, slot);
    }
    writeStaticParameterProperties (root, statics);

    auto* view = root.createNewChildElement (Strings::MISCELLANEOUS);
    view->setAttribute (IDs::id, Strings::VIEW);
    view->setAttribute (IDs::value, cabinetViewVisible ? 1 : 0);
    auto* scale = root.createNewChildElement (Strings::MISCELLANEOUS);
    scale->setAttribute (IDs::id, Strings::SCALE);
    scale->setAttribute (IDs::value, static_cast<double> (uiScale));
    return root;
}

juce::XmlElement createCurrentProgram (const Vocabulary& vocabulary, const PresetSlot& slot,
                                       const juce::OwnedArray<StaticParameter>& statics)
{
    auto root = createRoot();
    auto* properties = createProperties (root);
    properties->setAttribute ("activeChannel", slot.activeChannel.load (std::memory_order_relaxed));
    writeSnapshots (*properties, vocabulary, slot);
    writeStaticParameterProperties (root, statics);
    return root;
}

juce::XmlElement createPreset (const Vocabulary& vocabulary, const ChannelValues& snapshot)
{
    auto root = createRoot();
    writeChannelItems (*createProperties (root), vocabulary, snapshot);
    return root;
}

// Reading ---------------------------------------------------------------

std::optional<float> readItemValue (const ParameterInfo& info, const juce::String& content)
{
    if (info.numSteps == 0)
        return content.trim() == "true" ? 1.0f : 0.0f;
    if (info.numSteps < 0)
        return std::nullopt;
    const float number = content.getFloatValue();
    const float v = info.isChoice ? number / (static_cast<float> (info.numSteps) + 0.000001f)
                                  : number / static_cast<float> (info.numSteps);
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
            const auto& name = item.getAttributeValue (0);
            const int parameter = vocabulary.findParameter (name);
            if (parameter >= 0)
            {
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
    if (!root.hasTagName (rootName))
        return -1;

    int rememberedProgram = -1;
    int rememberedSnapshot = 0;
    forEachElement (root.getFirstChildElement(),
                    [&] (const juce::XmlElement& child)
                    {
                        if (child.hasTagName (propertiesName))
                        {
                            const int wantedProgram = child.getAttributeValue (3).getIntValue();
                            int program = 0;
                            forEachElement (child.getFirstChildElement(),
                                            [&] (const juce::XmlElement& preset)
                                            {
                                                if (program >= numPresetSlots)
                                                    return false;
                                                auto& slot = slots[program];
                                                const int active = readSnapshotIndex (preset.getAttributeValue (1));
                                                slot.activeChannel.store (active, std::memory_order_relaxed);
                                                bool activeSeen = false;
                                                readSnapshots (preset, vocabulary, slot, active, activeSeen);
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

    if (auto* e = root.getChildByAttribute (IDs::id, Strings::VIEW))
        view.cabinetViewVisible = e->getBoolAttribute (IDs::value);
    if (auto* e = root.getChildByAttribute (IDs::id, Strings::SCALE))
    {
        // The editor is 650 units square at scale 1; its window goes from
        // 650 to 1300 pixels.
        const double scale = e->getDoubleAttribute (IDs::value);
        if (std::isfinite (scale))
            view.uiScale = static_cast<float> (juce::jlimit (1.0, 2.0, scale));
    }

    if (rememberedProgram < 0)
    {
        rememberedProgram = 0;
        rememberedSnapshot = 0;
    }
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
                            slot.activeChannel.store (readSnapshotIndex (child.getAttributeValue (3)),
                                                      std::memory_order_relaxed);
                            bool unused = false;
                            readSnapshots (child, vocabulary, slot, -1, unused);
                        }
                        else if (child.hasTagName (staticPropertiesName))
                        {
                            readStaticParameterProperties (child.getFirstChildElement(), statics);
                        }
                        return true;
                    });
    return true;
}

int readPreset (const juce::XmlElement* root, const Vocabulary& vocabulary,
                const juce::OwnedArray<StaticParameter>& statics, std::vector<PresetItem>& items)
{
    items.clear();
    if (root == nullptr || !root->hasTagName (rootName))
        return notAPatch;
    const auto* properties = root->getChildByName (propertiesName);
    if (properties == nullptr)
        return notAPatch;
    if (properties->getAttributeValue (0) != productId)
        return otherProduct;

    forEachElement (properties->getFirstChildElement(),
                    [&] (const juce::XmlElement& item)
                    {
                        const auto& name = item.getAttributeValue (0);
                        if (const int parameter = vocabulary.findParameter (name); parameter >= 0)
                        {
                            if (parameter < numHostParameters && !isStaticParameterLocked (statics, name))
                                if (const auto value =
                                        readItemValue (*vocabulary.parameters[parameter], item.getAllSubText()))
                                    items.push_back ({ parameter, -1, *value, {} });
                        }
                        else if (const int text = vocabulary.findText (name); text >= 0)
                        {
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
    if (const int parameter = vocabulary.findParameter (name); parameter >= 0 && parameter < numHostParameters)
    {
        kind = vocabulary.parameters[parameter]->numSteps;
        value = current.values[static_cast<size_t> (parameter)].load (std::memory_order_relaxed);
    }
    else if (const int text = vocabulary.findText (name); text >= 0)
    {
        kind = kindText;
        value = current.texts[text] != item.getAllSubText() ? 1.0f : 0.0f;
    }
}

bool differsFromPatch (const juce::XmlElement* root, const Vocabulary& vocabulary, const ChannelValues& current,
                       const juce::OwnedArray<StaticParameter>& statics)
{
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
                                if (isStaticParameterLocked (statics, item.getAttributeValue (0)))
                                    return true;
                                int kind = kindNone;
                                float value = -1.0f;
                                findCurrentValue (item, vocabulary, current, kind, value);
                                const auto content = item.getAllSubText();
                                if (kind == 0)
                                    differs = (value >= 0.5f) != (content.trim() == "true");
                                else if (kind > 0)
                                {
                                    // Divided by numSteps alone: a choice stored just below its
                                    // exact fraction still compares equal. What loading could
                                    // not set (non-finite) is no difference; what it would clamp
                                    // is compared clamped.
                                    const float wanted = content.getFloatValue() / static_cast<float> (kind);
                                    if (std::isfinite (wanted))
                                        differs = std::abs (value - juce::jlimit (0.0f, 1.0f, wanted)) >= 0.00001f;
                                }
                                else if (kind == kindText)
                                    differs = value != 0.0f;
                                return !differs;
                            });
                        return !differs;
                    });
    return differs;
}

// Parsing text from outside ---------------------------------------------

bool hasDocumentTypeDeclaration (const juce::String& text)
{
    return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY");
}

bool nestsTooDeep (const char* utf8, size_t numBytes)
{
    // Counts open tags against closing ones, quotes inside tags respected as
    // the parser reads them. Comments and processing instructions are
    // scanned as if they were markup, which can only count deeper.
    int depth = 0;
    for (size_t i = 0; i < numBytes; ++i)
    {
        if (utf8[i] != '<')
            continue;
        if (i + 1 < numBytes && utf8[i + 1] == '/')
        {
            depth = juce::jmax (0, depth - 1);
            continue;
        }
        if (i + 1 < numBytes && (utf8[i + 1] == '!' || utf8[i + 1] == '?'))
            continue;
        size_t end = i + 1;
        char quote = 0;
        for (; end < numBytes; ++end)
        {
            const char c = utf8[end];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (end >= numBytes)
            break;
        if (utf8[end - 1] != '/' && ++depth > maxNestingDepth)
            return true;
        i = end;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    if (hasDocumentTypeDeclaration (text))
        return nullptr;
    const auto* utf8 = text.toRawUTF8();
    if (nestsTooDeep (utf8, std::strlen (utf8)))
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    constexpr uint32_t magicXmlNumber = 0x21324356; // juce::AudioProcessor::copyXmlToBinary's
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxStateBytes + 9)
        return nullptr;
    if (juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;
    const auto declared = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declared == 0 || declared > static_cast<uint32_t> (maxStateBytes))
        return nullptr;
    const auto length = static_cast<size_t> (juce::jmin (static_cast<uint32_t> (sizeInBytes - 8), declared));

    // Copied with a terminating zero: the UTF-8 decoder looks one byte past
    // a sequence cut off at the end.
    juce::MemoryBlock copy (length + 1, true);
    copy.copyFrom (juce::addBytesToPointer (data, 8), 0, length);
    return parseText (juce::String::fromUTF8 (static_cast<const char*> (copy.getData()), static_cast<int> (length)));
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    // A FIFO or device would block the reader, and a huge file would sit in
    // memory: only regular files of a preset's size are read.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (!std::filesystem::is_regular_file (path, error) || error)
        return nullptr;
    const auto size = std::filesystem::file_size (path, error);
    if (error || size == 0 || size > static_cast<uintmax_t> (maxPresetFileBytes))
        return nullptr;

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return nullptr;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, maxPresetFileBytes + 1);
    const auto length = bytes.getSize();
    if (length == 0 || length > static_cast<size_t> (maxPresetFileBytes))
        return nullptr;
    bytes.append ("\0", 1); // as in parseStateBlock
    return parseText (juce::String::createStringFromData (bytes.getData(), static_cast<int> (length)));
}
} // namespace PatchXml
