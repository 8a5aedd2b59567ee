#pragma once

#include "editor/Settings.h"

#include <juce_core/juce_core.h>

/*  Installing the factory presets into the user's preset folder.

    The installer puts them under <common data>/Morvel/Default Presets/
    BrasmoriaZorbex: "Ver.1.0.0" holds this version's set, "All" a fallback
    set. A first-run copy adds what is missing and never replaces a file the
    user already has: a user who edited "Brown Hair" keeps it. Message
    thread only. */

namespace FactoryPresets
{
inline const juce::String versionFolderName{ "Ver.1.0.0" };
inline const juce::String fallbackFolderName{ "All" };

/** Copies every file and folder of `from` that `to` does not have yet into
    `to` (created with its parents), sub-folders recursively. Existing files
    are left as they are; symbolic links to folders are not followed. Names
    are taken literally ("~x" is a file called "~x" in `to`); an entry that
    cannot be named inside `to` is left out. True when every missing file
    was copied. */
bool copyMissingFiles (const juce::File& from, const juce::File& to);

/** The first-run installation. Returns the new "v100Copied":
    - already installed (and not forced): stays true, nothing is copied;
    - this version's folder copied completely: true;
    - otherwise, when forced or when the user has no preset folder yet, the
      fallback set is copied as well, and the result stays false, so the
      next editor tries this version's set again. */
bool install (bool force, bool v100Copied, const EditorSettings::Locations& locations);

/** Creates the user preset folder (with its parents) when it is not a
    folder yet. */
void createPresetFolder (const EditorSettings::Locations& locations);
} // namespace FactoryPresets
