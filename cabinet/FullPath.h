#pragma once

#include <juce_core/juce_core.h>

/** True for a path written out in full on this system ("/..." here,
    "X:..." or "\\server\..." on Windows). Unlike juce::File::isAbsolutePath
    a leading "~" does not count: stored paths come from other systems and
    from files, where "~" is an ordinary name, and juce::File would turn it
    into a home folder. Only such paths may be given to juce::File's
    constructor; anything else would be looked up under whatever folder the
    host was started from. Any thread. */
bool isFullPath (const juce::String& path);
