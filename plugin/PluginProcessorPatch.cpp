#include "plugin/PluginProcessor.h"

// The host state and the preset files, as patch XML (plugin/PatchXml.h).
// Hosts call the state operations on a thread of their choice, never the
// audio thread while it processes; the strings are read and written under
// presetTextLock, and every rewrite of the host parameters runs inside a
// RewriteScope (one at a time, processing suspended) and ends with a full
// re-send to the modules.

void BrasmoriaZorbexAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (createPatchXml (false), destData);
}

void BrasmoriaZorbexAudioProcessor::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (createCurrentProgramXml(), destData);
}

void BrasmoriaZorbexAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    lastStateXml = PatchXml::parseStateBlock (data, sizeInBytes);
    if (lastStateXml != nullptr)
        loadPatchXml (lastStateXml.get(), false);
}

void BrasmoriaZorbexAudioProcessor::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    lastStateXml = PatchXml::parseStateBlock (data, sizeInBytes);
    if (lastStateXml != nullptr)
        loadCurrentProgramXml (lastStateXml.get());
}

juce::XmlElement BrasmoriaZorbexAudioProcessor::createPatchXml (bool presetForm)
{
    const juce::ScopedLock lock (presetTextLock);
    if (presetForm)
        return PatchXml::createPreset (getPatchVocabulary(), getActiveSnapshot());
    return PatchXml::createWholeState (getPatchVocabulary(), presetSlots, getCurrentProgram(), staticParameters,
                                       cabinetViewVisible.load (std::memory_order_relaxed),
                                       uiScale.load (std::memory_order_relaxed));
}

juce::XmlElement BrasmoriaZorbexAudioProcessor::createCurrentProgramXml()
{
    const juce::ScopedLock lock (presetTextLock);
    return PatchXml::createCurrentProgram (getPatchVocabulary(), getPresetSlot (getCurrentProgram()), staticParameters);
}

int BrasmoriaZorbexAudioProcessor::loadPatchXml (const juce::XmlElement* xml, bool presetFile)
{
    if (xml == nullptr)
        return PatchXml::notAPatch;

    if (presetFile)
    {
        std::vector<PatchXml::PresetItem> items;
        const int result = PatchXml::readPreset (xml, getPatchVocabulary(), staticParameters, items);
        if (result != PatchXml::presetApplied && result != PatchXml::newerPresetApplied)
            return result;

        const RewriteScope rewrite (*this);
        parametersApplied.store (false, std::memory_order_release);
        // Each value comes back through the listener into the active snapshot.
        for (const auto& item : items)
        {
            if (item.parameter >= 0)
                setParameterNotifyingHost (item.parameter, item.value);
            else
                setText (item.text, item.content);
        }
        refreshAll();
        return result;
    }

    PatchXml::ViewSettings view;
    int program = 0;
    const RewriteScope rewrite (*this);
    {
        const juce::ScopedLock lock (presetTextLock);
        program = PatchXml::readWholeState (*xml, getPatchVocabulary(), presetSlots, staticParameters, view);
    }
    // A document that is not a patch changed nothing and is reported so.
    if (program < 0)
        return PatchXml::notAPatch;
    if (view.cabinetViewVisible.has_value())
        cabinetViewVisible.store (*view.cabinetViewVisible, std::memory_order_relaxed);
    if (view.uiScale.has_value())
        uiScale.store (*view.uiScale, std::memory_order_relaxed);
    selectProgram (program, Rewrite::restore);
    return PatchXml::wholeStateRead;
}

bool BrasmoriaZorbexAudioProcessor::loadCurrentProgramXml (const juce::XmlElement* xml)
{
    if (xml == nullptr)
        return false;
    const RewriteScope rewrite (*this);
    {
        const juce::ScopedLock lock (presetTextLock);
        if (!PatchXml::readCurrentProgram (*xml, getPatchVocabulary(), getPresetSlot (getCurrentProgram()),
                                           staticParameters))
            return false;
    }
    selectProgram (getCurrentProgram(), Rewrite::restore);
    return true;
}

bool BrasmoriaZorbexAudioProcessor::differsFromPatch (const juce::XmlElement* xml)
{
    const juce::ScopedLock lock (presetTextLock);
    return PatchXml::differsFromPatch (xml, getPatchVocabulary(), getActiveSnapshot(), staticParameters);
}
