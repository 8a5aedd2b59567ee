/*
 * Makes the plug-in for the formats and its editor, starting the X error shield with the first
 * window.
 */
#include "editor/EditorFactory.h"

#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* BrasmoriaZorbexPlugin::createEditor()
{
    if (!xErrorShield)
        xErrorShield.emplace();
    return new BrasmoriaZorbexAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrasmoriaZorbexPlugin();
}
