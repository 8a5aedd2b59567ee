#include "editor/FactoryPresets.h"

#include "plugin/PresetSlots.h"

namespace FactoryPresets
{
namespace
{
// The factory tree is a few folders deep; a deeper one is not ours.
constexpr int maxDepth = 16;

bool copyMissing (const juce::File& from, const juce::File& to, int depth)
{
    if (depth > maxDepth || !to.createDirectory())
        return false;

    bool complete = true;
    for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& source = entry.getFile();
        // The name as it stands in the factory folder, never read as a path:
        // getChildFile would take "~" or "~name" for a home folder (or a
        // name in the host's working folder), outside the user's presets.
        const auto target = childFileNamed (to, source.getFileName());
        if (target == juce::File())
        {
            complete = false;
            continue;
        }
        if (entry.isDirectory())
        {
            if (source.isSymbolicLink())
                continue;
            if (!copyMissing (source, target, depth + 1))
                complete = false;
        }
        else if (!target.exists())
        {
            if (!source.copyFileTo (target))
                complete = false;
        }
    }
    return complete;
}
} // namespace

bool copyMissingFiles (const juce::File& from, const juce::File& to)
{
    if (!from.isDirectory())
        return false;
    return copyMissing (from, to, 0);
}

bool install (bool force, bool v100Copied, const EditorSettings::Locations& locations)
{
    if (force)
        v100Copied = false;
    else if (v100Copied)
        return true;

    const auto versionSet = locations.factoryPresetRoot.getChildFile (versionFolderName);
    if (versionSet.isDirectory())
        v100Copied = copyMissingFiles (versionSet, locations.userPresetFolder);

    if (!v100Copied && (force || !locations.userPresetFolder.isDirectory()))
    {
        const auto fallbackSet = locations.factoryPresetRoot.getChildFile (fallbackFolderName);
        if (fallbackSet.isDirectory())
            copyMissingFiles (fallbackSet, locations.userPresetFolder);
    }
    return v100Copied;
}

void createPresetFolder (const EditorSettings::Locations& locations)
{
    if (!locations.userPresetFolder.isDirectory())
        locations.userPresetFolder.createDirectory();
}
} // namespace FactoryPresets
