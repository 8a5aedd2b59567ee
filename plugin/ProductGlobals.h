#pragma once

#include <juce_core/juce_core.h>

/*  The product's identity, file names and folders.

    Inline variables: one object per process, built during static
    initialisation in the order written here, read-only afterwards and safe
    to read from any thread. The folders are asked of the system once, when
    the plug-in is loaded, so moving the Documents folder while the plug-in
    runs does not move where presets are looked for.

    On Linux the documents folder follows XDG (XDG_DOCUMENTS_DIR in
    ~/.config/user-dirs.dirs, else ~/Documents), the common application data
    folder is /opt and the user application data folder ~/.config. */

inline const juce::String productFileName{ "BrasmoriaZorbex" };
inline const juce::String makerName{ "Morvel" };
inline const juce::String productVersion{ "1.0.3" };
inline const juce::String versionLabel{ "Version :" };

/** Without the dot. */
inline const juce::String presetFileExtension{ "mzrp" };
inline const juce::String irFileExtension{ "wav" };
inline const juce::String irFileWildcard{ "*." + irFileExtension };

/** With the dot, unlike the extensions above. */
inline const juce::String settingsExtension{ ".settings" };

inline const juce::String websiteAddress{ "https://www.example.com" };

inline const juce::File makerDocumentsFolder{
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (makerName)
};
inline const juce::File presetsFolder{ makerDocumentsFolder.getChildFile ("Presets") };
inline const juce::File makerCommonFolder{
    juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile (makerName)
};
inline const juce::File userManualsFolder{ makerCommonFolder.getChildFile ("User Manuals") };
inline const juce::File productAppDataFolder{
    juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (productFileName)
};

/** Plug-in format notices for the About dialog, a fixed table of seven
    entries that the dialog reads by index (1, 3 and 6). It is not indexed by
    juce::AudioProcessor::WrapperType: that enumeration has no RTAS entry in
    JUCE 7, so its values no longer line up with these rows. */
inline const juce::StringArray formatNotices{
    "",
    "VST by Steinberg Media Technologies, GmbH.",
    "VST3 by Steinberg Media Technologies, GmbH.",
    "AU by Apple Computer, Inc.",
    "AUv3 by Apple Computer, Inc.",
    "RTAS by Avid Technology, Inc.",
    "AAX by Avid Technology, Inc.",
};

/** Credit for the FFT library behind the partitioned convolver. */
inline const juce::String fftCredit{ "FFTW by Matteo Frigo and Steven G. Johnson." };
