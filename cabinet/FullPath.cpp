/*
 * Decides whether a path is written out in full, using each platform's own rule.
 */
#include "cabinet/FullPath.h"

bool isFullPath (const juce::String& path)
{
#if JUCE_WINDOWS
    return juce::File::isAbsolutePath (path);
#else
    return path.startsWithChar ('/');
#endif
}
