#include "plugin/PluginProcessor.h"

#include "plugin/ProductGlobals.h"
#include "plugin/StoreNewestValue.h"
#include "plugin/Utilities.h"

// Programs and snapshots. The processor keeps twelve programs of two
// snapshots each; every parameter change is written into the active
// snapshot as it happens. Saving and restoring the host state and preset
// files build on these records.

void BrasmoriaZorbexAudioProcessor::initialisePresetSlots()
{
    activePreset.store (0, std::memory_order_relaxed);
    for (auto& slot : presetSlots)
    {
        slot.activeChannel.store (0, std::memory_order_relaxed);
        for (int snapshot = 0; snapshot < 2; ++snapshot)
        {
            slot.presetPath[snapshot] = initialPresetPath;
            auto& channel = slot.channels[snapshot];
            for (int i = 0; i < numHostParameters; ++i)
            {
                const float v = getDefaultNormalisedValue (i);
                channel.values[static_cast<size_t> (i)].store (v, std::memory_order_relaxed);
                // Without notification: the listener is not called.
                hostParameters[static_cast<size_t> (i)]->setValue (v);
            }
            channel.texts.clearQuick();
            for (auto* info : textParameterInfos)
                channel.texts.add (info->defaultText);
        }
    }
    for (int k = 0; k < textParameterInfos.size(); ++k)
        currentTexts.set (k, textParameterInfos[k]->defaultText);
}

ChannelValues& BrasmoriaZorbexAudioProcessor::getActiveSnapshot()
{
    auto& slot = presetSlots[juce::jlimit (0, numPrograms - 1, activePreset.load (std::memory_order_relaxed))];
    return slot.channels[juce::jlimit (0, 1, slot.activeChannel.load (std::memory_order_relaxed))];
}

const ChannelValues& BrasmoriaZorbexAudioProcessor::getActiveSnapshot() const
{
    auto& slot = presetSlots[juce::jlimit (0, numPrograms - 1, activePreset.load (std::memory_order_relaxed))];
    return slot.channels[juce::jlimit (0, 1, slot.activeChannel.load (std::memory_order_relaxed))];
}

void BrasmoriaZorbexAudioProcessor::setCurrentProgram (int index)
{
    selectProgram (index, Rewrite::change);
}

void BrasmoriaZorbexAudioProcessor::selectProgram (int index, Rewrite kind)
{
    if (index < 0 || index >= numPrograms)
        return;

    const RewriteScope rewrite (*this);
    activePreset.store (index, std::memory_order_relaxed);
    parametersApplied.store (false, std::memory_order_release);
    auto& snapshot = getActiveSnapshot();
    for (int i = 0; i < numHostParameters; ++i)
        hostParameters[static_cast<size_t> (i)]->setValueNotifyingHost (
            snapshot.values[static_cast<size_t> (i)].load (std::memory_order_relaxed));
    for (int k = 0; k < textParameterInfos.size(); ++k)
        setText (k, getText (k));
    if (isPrepared())
    {
        cabinetAChanged.store (true, std::memory_order_relaxed);
        cabinetBChanged.store (true, std::memory_order_relaxed);
        microphoneAChanged.store (true, std::memory_order_relaxed);
        microphoneBChanged.store (true, std::memory_order_relaxed);
        impulseResponseChanged.store (true, std::memory_order_relaxed);
        guiNeedsRefresh.store (true, std::memory_order_relaxed);
        applyAllParameters (kind);
    }

    guiNeedsRefresh.store (true, std::memory_order_relaxed);
    presetNameChanged.store (true, std::memory_order_relaxed);
    presetStateChanged.store (true, std::memory_order_relaxed);
}

void BrasmoriaZorbexAudioProcessor::switchSnapshot (int channel)
{
    // The choice of snapshot is part of the rewrite: a program change or a
    // state restore on another thread sees it before or after, never half.
    const RewriteScope rewrite (*this);
    presetSlots[juce::jlimit (0, numPrograms - 1, activePreset.load (std::memory_order_relaxed))].activeChannel.store (
        channel == 1 ? 1 : 0, std::memory_order_relaxed);
    // The modules only store the values from here on (no rebuild or
    // amplifier request per value, no read of the response file); the
    // refresh below applies them all at once.
    parametersApplied.store (false, std::memory_order_release);
    // A locked parameter plays on as it is, and the snapshot now active
    // takes what plays: a snapshot always holds what is heard while it is
    // active, so the host's project, the program's state, a preset saved now
    // and the modified mark carry the input that plays, not the one this
    // snapshot stored before (which the lock keeps out, as it keeps out a
    // preset's).
    auto& snapshot = getActiveSnapshot();
    for (int i = 0; i < numHostParameters; ++i)
    {
        const auto index = static_cast<size_t> (i);
        if (isStaticParameterLocked (getParameterInfoName (i)))
        {
            // The host may change it meanwhile (VST3 automation arrives on
            // the audio thread) and its listener stores the newer value
            // into this snapshot: an older value is never left over it.
            auto& stored = snapshot.values[index];
            storeNewestValue ([this, i] { return playedValue (i); },
                              [&stored] (float v) { stored.store (v, std::memory_order_relaxed); });
        }
        else
            setParameterNotifyingHost (i, getStoredParameterValue (i));
    }
    for (int k = 0; k < textParameterInfos.size(); ++k)
        setText (k, getText (k));
    refreshAll();
}

const juce::String BrasmoriaZorbexAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numPrograms)
        return {};
    const juce::ScopedLock lock (presetTextLock);
    const auto& slot = presetSlots[index];
    const auto& path = slot.presetPath[juce::jlimit (0, 1, slot.activeChannel.load (std::memory_order_relaxed))];
    return presetProgramName (path, getPresetFolder (false));
}

void BrasmoriaZorbexAudioProcessor::changeProgramName (int, const juce::String&)
{
    // A program is named after its preset file.
}

void BrasmoriaZorbexAudioProcessor::setText (int index, const juce::String& text)
{
    if (index < 0 || index >= textParameterInfos.size())
        return;
    {
        const juce::ScopedLock lock (presetTextLock);
        getActiveSnapshot().texts.set (index, text);
        currentTexts.set (index, text);
    }
    requestGuiRefresh (getParameterInfoName (index));
    // Published only: the loader plays and loads the path it has until the
    // new one is taken (textChanged, or with a rewrite's set).
    if (index == 0)
        irLoader.publishPath (text);
    textChanged (index);
}

void BrasmoriaZorbexAudioProcessor::textChanged (int index)
{
    // While a program is being written the loader only keeps the path; the
    // file is read once, when the parameters are applied.
    if (index != 0 || !parametersApplied.load (std::memory_order_acquire))
        return;
    // A path changed while a rewrite holds the values waits for the audio
    // thread to take the set; otherwise it is taken here, as a host change
    // is made on its caller's thread.
    if (!pathHeldForRewrite())
    {
        irLoader.takePath (irLoader.getPublishedPath());
        irLoader.textChanged (0);
    }
    guiNeedsRefresh.store (true, std::memory_order_relaxed);
    impulseResponseChanged.store (true, std::memory_order_relaxed);
}

juce::String BrasmoriaZorbexAudioProcessor::getText (int index)
{
    if (index < 0 || index >= textParameterInfos.size())
        return {};
    const juce::ScopedLock lock (presetTextLock);
    return getActiveSnapshot().texts[index];
}

juce::String BrasmoriaZorbexAudioProcessor::getTextName (int index)
{
    if (index < 0 || index >= textParameterInfos.size())
        return {};
    return textParameterInfos[index]->name;
}

juce::String BrasmoriaZorbexAudioProcessor::getDefaultText (int index)
{
    if (index < 0 || index >= textParameterInfos.size())
        return {};
    return textParameterInfos[index]->defaultText;
}

bool BrasmoriaZorbexAudioProcessor::isStaticParameterLocked (const juce::String& name) const
{
    for (auto* parameter : staticParameters)
        if (parameter->name == name)
            return parameter->locked.load (std::memory_order_relaxed);
    return false;
}

void BrasmoriaZorbexAudioProcessor::setStaticParameterLocked (const juce::String& name, bool locked)
{
    for (auto* parameter : staticParameters)
        if (parameter->name == name)
            parameter->locked.store (locked, std::memory_order_relaxed);
}

