#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/*  The two padlocks the input menu shows beside its lock item: index 0
    unlocked (translucent grey), 1 locked (orange). Built each time the menu
    is built; the menu moves the drawable it needs out of drawables. Message
    thread only. */

namespace Morvel
{
class LockIcons
{
public:
    LockIcons();

    /** Filled drawables of paths, in the colours below. */
    std::vector<std::unique_ptr<juce::Drawable>> drawables;
    juce::Array<juce::Colour> colours;
    /** The outlines' bounding boxes, in their own coordinates. */
    juce::Array<juce::Rectangle<float>> bounds;
    juce::Array<juce::Path> paths;
};
} // namespace Morvel
