/*
 * Finds where the editor's settings and preset folders live, converts settings values to and from
 * XML, and reads and writes the settings file. current() returns either the layout set by
 * overrideLocations or the standard one; both functions share one mutex, so a caller never sees a
 * half-assigned override. read passes a size-bounded parse to fromXml, and write serialises
 * through toXml into a temporary file that then replaces the target.
 */
#include "editor/Settings.h"

#include "plugin/PatchXml.h"
#include "plugin/ProductGlobals.h"
#include "plugin/Utilities.h"

#include <mutex>

namespace EditorSettings
{
namespace
{
// Guards overridden; current() returns a copy taken under the lock.
std::mutex overrideMutex;
std::optional<Locations> overridden;

juce::File factoryRootUnder (const juce::File& makerCommon)
{
    return makerCommon.getChildFile ("Default Presets").getChildFile (productFileName);
}
} // namespace

Locations Locations::standard()
{
    return { makerDocumentsFolder.getChildFile ("Settings").getChildFile (fileName), getPresetFolder (false),
             factoryRootUnder (makerCommonFolder) };
}

Locations Locations::under (const juce::File& documents, const juce::File& commonData)
{
    const auto maker = documents.getChildFile (makerName);
    // The user preset folder uses the product file name with its spaces removed, while the factory
    // root keeps the name as it is.
    return { maker.getChildFile ("Settings").getChildFile (fileName),
             maker.getChildFile ("Presets").getChildFile (productFileName.removeCharacters (" ")),
             factoryRootUnder (commonData.getChildFile (makerName)) };
}

Locations current()
{
    const std::lock_guard<std::mutex> lock (overrideMutex);
    return overridden.has_value() ? *overridden : Locations::standard();
}

void overrideLocations (std::optional<Locations> locations)
{
    const std::lock_guard<std::mutex> lock (overrideMutex);
    overridden = std::move (locations);
}

Values fromXml (const juce::XmlElement* root)
{
    Values values;
    if (root == nullptr)
        return values;
    // A missing element keeps the defaults in Values; a missing attribute falls back to
    // defaultSize or false.
    if (const auto* plugin = root->getChildByName (pluginPropertiesName))
    {
        values.defaultWidth = plugin->getIntAttribute (defaultWidthName, defaultSize);
        values.defaultHeight = plugin->getIntAttribute (defaultHeightName, defaultSize);
    }
    if (const auto* presets = root->getChildByName (presetPropertiesName))
        values.v100Copied = presets->getBoolAttribute (v100CopiedName, false);
    return values;
}

juce::XmlElement toXml (const Values& values)
{
    juce::XmlElement root (rootName);
    auto* plugin = root.createNewChildElement (pluginPropertiesName);
    plugin->setAttribute (defaultWidthName, values.defaultWidth);
    plugin->setAttribute (defaultHeightName, values.defaultHeight);
    auto* presets = root.createNewChildElement (presetPropertiesName);
    presets->setAttribute (v100CopiedName, values.v100Copied ? "true" : "false");
    return root;
}

Values read (const juce::File& file)
{
    // Regular files of a settings file's size only (a FIFO or device at the
    // path would block, a huge file would sit in memory), parsed as presets are.
    const auto xml = PatchXml::readXmlFile (file, maxFileBytes);
    return fromXml (xml.get());
}

bool write (const juce::File& file, const Values& values)
{
    // An empty path or a folder at the path is refused before any folder is created.
    if (file == juce::File() || file.isDirectory())
        return false;
    if (!file.getParentDirectory().createDirectory())
        return false;

    // The inner scope closes the stream before the move; an early return leaves the target
    // untouched, and the temporary file is removed when it goes out of scope.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;
        toXml (values).writeTo (out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace EditorSettings
