#pragma once

#include "editor/XErrorShield.h"
#include "plugin/PluginProcessor.h"

#include <optional>

/*  The plug-in as the formats create it: the processor with its window.

    The processor library knows nothing of the editor (its own createEditor
    gives the framework's generic editor, enough for offline renders and
    tests); this subclass, which the plug-in targets link, opens the
    product's window. createPluginFilter, the formats' entry, is defined
    next to it.

    From its first window on, the plug-in keeps the X errors of its own
    display connection from the host's handler (XErrorShield), to the end
    of the instance: events for a window the host has just destroyed can
    still arrive after the editor has gone. */
class BrasmoriaZorbexPlugin final : public BrasmoriaZorbexAudioProcessor
{
public:
    /** A host may render faster than real time without saying so: the
        plug-in watches the pace of its blocks (see the processor). */
    BrasmoriaZorbexPlugin() { setHostPaceWatched (true); }

    juce::AudioProcessorEditor* createEditor() override;

private:
    // Made on the message thread, with the first window.
    std::optional<XErrorShield::Scope> xErrorShield;
};
