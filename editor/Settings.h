#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/*  The editor's settings file and the folders it works with.

    The settings file, Documents/Morvel/Settings/BrasmoriaZorbex.setting, is
    a small XML document:

        <morvelPluginProperty>
          <PluginProperties defaultWidth="650" defaultHeight="650"/>
          <PresetProperties v100Copied="false"/>
        </morvelPluginProperty>

    It comes from outside (a user may edit it, a folder or a device may sit
    at its path), so it is read only when it is a regular file of at most
    maxFileBytes, and parsed like preset text (no document type declaration,
    bounded nesting). It is written to a temporary file first and then
    moved over the old one, so a failed write never leaves half a file.

    Message thread only. */

namespace EditorSettings
{
inline const juce::String fileName{ "BrasmoriaZorbex.setting" };
inline const juce::String rootName{ "morvelPluginProperty" };
inline const juce::String pluginPropertiesName{ "PluginProperties" };
inline const juce::String presetPropertiesName{ "PresetProperties" };
inline const juce::String defaultWidthName{ "defaultWidth" };
inline const juce::String defaultHeightName{ "defaultHeight" };
inline const juce::String v100CopiedName{ "v100Copied" };

/** The file is a few hundred bytes; anything much larger is not ours. */
constexpr juce::int64 maxFileBytes = 64 * 1024;

constexpr int defaultSize = 650;

struct Values
{
    int defaultWidth = defaultSize;
    int defaultHeight = defaultSize;
    bool v100Copied = false;
};

/** Where the editor keeps and finds its files. */
struct Locations
{
    juce::File settingsFile;       ///< Documents/Morvel/Settings/BrasmoriaZorbex.setting
    juce::File userPresetFolder;   ///< Documents/Morvel/Presets/BrasmoriaZorbex
    juce::File factoryPresetRoot;  ///< <common data>/Morvel/Default Presets/BrasmoriaZorbex

    /** The folders of the user's documents and the system's common
        application data folder (on Linux /opt, where `cmake --install`
        puts the factory presets). */
    static Locations standard();

    /** The same layout under other roots: <documents>/Morvel/... and
        <commonData>/Morvel/... */
    static Locations under (const juce::File& documents, const juce::File& commonData);
};

/** The locations editors use: standard() unless overridden. */
Locations current();

/** Points every later editor at other folders (tests run in scratch
    folders); an empty optional returns to the standard ones. */
void overrideLocations (std::optional<Locations> locations);

/** The values of a settings document: any root name; a missing element or
    attribute keeps its default. */
Values fromXml (const juce::XmlElement* root);

/** The settings document of the values. */
juce::XmlElement toXml (const Values& values);

/** Reads the file; defaults when it is missing, not a regular file, larger
    than maxFileBytes, unreadable or not XML. */
Values read (const juce::File& file);

/** Writes the values through a temporary file that then replaces the old
    one; creates the missing parent folders. False when nothing was
    written (the old file is then unchanged). */
bool write (const juce::File& file, const Values& values);
} // namespace EditorSettings
