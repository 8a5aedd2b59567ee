#include "plugin/PresetSlots.h"

namespace
{
juce::StringArray pathComponents (const juce::String& presetPath)
{
    juce::StringArray parts;
    parts.addTokens (presetPath.replaceCharacter ('\\', '/'), "/", {});
    return parts;
}

bool isAbsoluteOrDrive (const juce::String& presetPath)
{
    if (presetPath.startsWithChar ('/') || presetPath.startsWithChar ('\\'))
        return true;
    // "C:..." on Windows names a drive, also without a separator after it.
    return presetPath.length() >= 2 && presetPath[1] == ':';
}
} // namespace

juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    const auto folderPath = folder.getFullPathName();
    if (!isFullPath (folderPath) || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/')
        || (juce::File::getSeparatorChar() == '\\' && name.containsChar ('\\')))
        return {};
    // Built from the folder's full path, which starts with a separator (or a
    // drive), so nothing in the name is read as a home folder.
    return juce::File (juce::File::addTrailingSeparator (folderPath) + name);
}

juce::File resolvePresetPath (const juce::File& presetFolder, const juce::String& presetPath)
{
    if (presetPath.isEmpty())
        return presetFolder;
    if (isAbsoluteOrDrive (presetPath))
        return {};

    auto file = presetFolder;
    for (const auto& part : pathComponents (presetPath))
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return {};
        file = childFileNamed (file, part);
        if (file == juce::File())
            return {};
    }
    return file;
}

juce::String presetProgramName (const juce::String& presetPath, const juce::File& presetFolder)
{
    if (presetPath.isEmpty())
        return presetFolder.getFileName();
    // Named by the last component as written, also when the path is refused
    // for use: the name is only shown.
    const auto parts = pathComponents (presetPath);
    for (int i = parts.size(); --i >= 0;)
        if (parts[i].isNotEmpty() && parts[i] != ".")
            return parts[i].upToLastOccurrenceOf (".", false, false);
    return {};
}
