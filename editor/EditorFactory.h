#pragma once

#include "plugin/PluginProcessor.h"

/*  The plug-in as the formats create it: the processor with its window.

    The processor library knows nothing of the editor (its own createEditor
    gives the framework's generic editor, enough for offline renders and
    tests); this subclass, which the plug-in targets link, opens the
    product's window. createPluginFilter, the formats' entry, is defined
    next to it. */
class BrasmoriaZorbexPlugin final : public BrasmoriaZorbexAudioProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override;
};
