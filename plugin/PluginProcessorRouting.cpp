#include "plugin/PluginProcessor.h"

namespace
{
constexpr uint32_t ampBit (int type) noexcept
{
    return 1u << static_cast<uint32_t> (type);
}
} // namespace

void BrasmoriaZorbexAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    if (parameterIndex < 0 || parameterIndex >= parameterInfos.size())
        return;
    handleParameterChange (parameterIndex, newValue);
    presetStateChanged.store (true, std::memory_order_relaxed);
}

void BrasmoriaZorbexAudioProcessor::handleParameterChange (int index, float value)
{
    if (index < 0 || index >= parameterInfos.size())
        return;
    getActiveSnapshot().values[static_cast<size_t> (index)].store (value, std::memory_order_relaxed);
    requestGuiRefresh (getParameterInfoName (index));
    sendToModules (index);
    updateModuleParameter (index);
}

void BrasmoriaZorbexAudioProcessor::sendToModules (int index)
{
    const auto& spec = parameterTable[static_cast<size_t> (index)];
    if (spec.receiver == ParameterReceiver::processor)
        return;

    float sent = hostParameters[static_cast<size_t> (index)]->getValue();
    if (spec.axisTransform)
        sent = axisTransform (sent);

    switch (spec.receiver)
    {
    case ParameterReceiver::noiseGate:
        noiseGate.setParameter (spec.moduleIndex, sent);
        break;
    case ParameterReceiver::amplifiers:
        mark1Amp.setParameter (spec.moduleIndex, sent);
        mark2Amp.setParameter (spec.moduleIndex, sent);
        mark3Amp.setParameter (spec.moduleIndex, sent);
        break;
    case ParameterReceiver::cabinet:
        cabinet.setParameter (spec.moduleIndex, sent);
        break;
    case ParameterReceiver::irLoader:
        irLoader.setParameter (spec.moduleIndex, sent);
        break;
    case ParameterReceiver::outputFilter:
        outputFilter.setParameter (spec.moduleIndex, sent);
        break;
    case ParameterReceiver::limiter:
        limiter.setParameter (spec.moduleIndex, sent);
        break;
    case ParameterReceiver::processor:
        break;
    }
}

void BrasmoriaZorbexAudioProcessor::updateModuleParameter (int index)
{
    if (index < 0 || index >= numHostParameters || !parametersApplied.load (std::memory_order_acquire))
        return;

    const auto& spec = parameterTable[static_cast<size_t> (index)];
    FxBase* module = nullptr;
    switch (spec.receiver)
    {
    case ParameterReceiver::noiseGate:
        module = &noiseGate;
        break;
    case ParameterReceiver::cabinet:
        module = &cabinet;
        break;
    case ParameterReceiver::irLoader:
        module = &irLoader;
        break;
    case ParameterReceiver::outputFilter:
        module = &outputFilter;
        break;
    case ParameterReceiver::limiter:
        module = &limiter;
        break;
    case ParameterReceiver::amplifiers:
        notifyAmpParameterChanged (spec.moduleIndex);
        return;
    case ParameterReceiver::processor:
        if (index == ParameterIndex::ampType)
            startAmpTypeCrossfade();
        return;
    }

    module->parameterChanged (spec.moduleIndex);
    switch (spec.flag)
    {
    case ParameterFlag::cabinetA:
        cabinetAChanged.store (true, std::memory_order_relaxed);
        break;
    case ParameterFlag::cabinetB:
        cabinetBChanged.store (true, std::memory_order_relaxed);
        break;
    case ParameterFlag::microphoneA:
        microphoneAChanged.store (true, std::memory_order_relaxed);
        break;
    case ParameterFlag::microphoneB:
        microphoneBChanged.store (true, std::memory_order_relaxed);
        break;
    case ParameterFlag::none:
        break;
    }
}

void BrasmoriaZorbexAudioProcessor::requestGuiRefresh (const juce::String& name)
{
    for (auto* parameter : staticParameters)
    {
        if (parameter->name == name)
        {
            // A locked parameter (kept across presets) changes nothing the
            // editor has to re-read.
            guiNeedsRefresh.store (!parameter->locked.load (std::memory_order_relaxed), std::memory_order_relaxed);
            return;
        }
    }
    guiNeedsRefresh.store (true, std::memory_order_relaxed);
}

ModuleModel* BrasmoriaZorbexAudioProcessor::amplifier (int type)
{
    switch (type)
    {
    case 0:
        return &mark1Amp;
    case 1:
        return &mark2Amp;
    case 2:
        return &mark3Amp;
    default:
        return nullptr;
    }
}

void BrasmoriaZorbexAudioProcessor::notifyAmpParameterChanged (int moduleIndex)
{
    if (auto* amp = amplifier (requestedAmpType.load (std::memory_order_relaxed)))
        amp->parameterChanged (moduleIndex);
}

void BrasmoriaZorbexAudioProcessor::prepareAmplifier (int type)
{
    if (auto* amp = amplifier (type))
    {
        amp->init();
        amp->applyParametersImmediately();
    }
}

void BrasmoriaZorbexAudioProcessor::startAmpTypeCrossfade()
{
    if (!prepared.load (std::memory_order_acquire))
        return;
    selectAmplifier (ampTypeParameter->getIndex());
}

void BrasmoriaZorbexAudioProcessor::selectAmplifier (int type)
{
    if (type < 0 || type > 2 || type == requestedAmpType.load (std::memory_order_relaxed))
        return;

    // Prepare the new amplifier here only when the audio thread cannot be
    // running it: mark it first, then look at what the audio thread runs (it
    // publishes that before it looks at the mark, so one of the two sides
    // always sees the other). An amplifier that may be running is left
    // alone: re-choosing the one that plays keeps it playing as it is.
    ampBeingPrepared.store (ampBit (type), std::memory_order_seq_cst);
    if ((ampsRunning.load (std::memory_order_seq_cst) & ampBit (type)) == 0)
        prepareAmplifier (type);
    requestedAmpType.store (type, std::memory_order_relaxed);
    ampRequest.store (type, std::memory_order_release);
    ampBeingPrepared.store (0, std::memory_order_seq_cst);
}

void BrasmoriaZorbexAudioProcessor::publishRunningAmplifiers() noexcept
{
    uint32_t running = ampBit (activeAmpType);
    if (ampCrossfadeActive)
        running |= ampBit (targetAmpType);
    ampsRunning.store (running, std::memory_order_seq_cst);
}

void BrasmoriaZorbexAudioProcessor::pickUpAmplifierRequest()
{
    const int type = ampRequest.load (std::memory_order_acquire);
    if (type == targetAmpType || type < 0 || type > 2)
        return;

    if (type == activeAmpType)
    {
        // Back to the amplifier that is still playing: it stays as it is and
        // the fade towards the other one ends here.
        ampCrossfadeActive = false;
        ampCrossfadeGain = 1.0f;
        targetAmpType = activeAmpType;
        publishRunningAmplifiers();
        return;
    }

    ampsRunning.store (ampBit (activeAmpType) | ampBit (type), std::memory_order_seq_cst);
    if ((ampBeingPrepared.load (std::memory_order_seq_cst) & ampBit (type)) != 0)
    {
        // Still being prepared on the parameter thread: start next block.
        publishRunningAmplifiers();
        return;
    }
    // An amplifier the parameter thread left unprepared (it was running
    // when chosen) keeps the state it last ran with: preparing takes the
    // amplifier's preparation lock, which the audio thread never does.

    // A new choice during a fade restarts it, the playing amplifier at full weight.
    targetAmpType = type;
    ampCrossfadeGain = 1.0f;
    ampCrossfadeStep = -rampStep;
    ampCrossfadeActive = true;
    publishRunningAmplifiers();
}

void BrasmoriaZorbexAudioProcessor::applyAllParameters (bool fromPrepare)
{
    auto value = [this] (int index) { return hostParameters[static_cast<size_t> (index)]->getValue(); };

    bypassCounter = rampLength;
    bypassOn = onBypassParameter->get();
    bypassStep = 0.0f;
    bypassTarget = bypassGain = bypassOn ? 1.0f : 0.0f;

    inputVolumeCounter = rampLength;
    inputVolumeStep = 0.0f;
    inputVolumeTarget = inputVolumeGain = volumeScale * inputVolumeParameter->get();
    inputLevelNow = 0.0f;
    inputLevel.store (0.0f, std::memory_order_relaxed);

    noiseGate.init();
    noiseGate.setParameter (1, 1.0f);
    noiseGate.setParameter (0, value (ParameterIndex::gateOn));
    noiseGate.setParameter (2, value (ParameterIndex::gateThr));
    noiseGate.setParameter (3, value (ParameterIndex::gateAtt));
    noiseGate.setParameter (4, value (ParameterIndex::gateDec));
    noiseGate.applyParametersImmediately();

    const int type = ampTypeParameter->getIndex();
    ampCrossfadeActive = false;
    ampCrossfadeGain = 1.0f;
    ampCrossfadeStep = 0.0f;
    targetAmpType = activeAmpType = type;
    requestedAmpType.store (type, std::memory_order_relaxed);
    ampRequest.store (type, std::memory_order_release);
    publishRunningAmplifiers();

    for (int amp = 0; amp < 3; ++amp)
    {
        if (!fromPrepare && amp != type)
            continue;
        auto* module = amplifier (amp);
        module->init();
        module->setParameter (0, value (ParameterIndex::ampOn));
        module->setParameter (1, value (ParameterIndex::ampChannel));
        for (int knob = 2; knob <= 10; ++knob)
            module->setParameter (knob, value (ParameterIndex::ampGain + knob - 2));
        module->setParameter (11, value (ParameterIndex::oversampling));
        module->applyParametersImmediately();
    }

    cabinet.init();
    cabinet.setParameter (0, 1.0f);
    for (int index = ParameterIndex::stereoCabIrOn; index <= ParameterIndex::micMixAB; ++index)
    {
        const auto& spec = parameterTable[static_cast<size_t> (index)];
        const float v = value (index);
        cabinet.setParameter (spec.moduleIndex, spec.axisTransform ? axisTransform (v) : v);
    }
    cabinet.setParameter (21, 0.5f);
    cabinet.applyParametersImmediately();

    irLoader.init();
    irLoader.setParameter (0, value (ParameterIndex::autoIrResampleOn));
    {
        const juce::ScopedLock lock (presetTextLock);
        irLoader.setText (0, currentTexts[0]);
    }
    irLoader.applyParametersImmediately();

    outputVolumeCounter = rampLength;
    outputVolumeStep = 0.0f;
    outputVolumeTarget = outputVolumeGain = volumeScale * outputVolumeParameter->get();
    samplesSinceClip = clipHoldSamples;
    clipIndicator.store (0.0f, std::memory_order_relaxed);

    outputFilter.init();
    outputFilter.setParameter (0, value (ParameterIndex::outputFilterOn));
    outputFilter.setParameter (1, value (ParameterIndex::outputHighpass));
    outputFilter.setParameter (2, value (ParameterIndex::outputLowpass));
    outputFilter.applyParametersImmediately();

    limiter.init();
    limiter.setParameter (0, value (ParameterIndex::limiterOn));
    limiter.applyParametersImmediately();

    parametersApplied.store (true, std::memory_order_release);
}

void BrasmoriaZorbexAudioProcessor::refreshAll()
{
    if (!prepared.load (std::memory_order_acquire))
        return;
    cabinetAChanged.store (true, std::memory_order_relaxed);
    cabinetBChanged.store (true, std::memory_order_relaxed);
    microphoneAChanged.store (true, std::memory_order_relaxed);
    microphoneBChanged.store (true, std::memory_order_relaxed);
    impulseResponseChanged.store (true, std::memory_order_relaxed);
    guiNeedsRefresh.store (true, std::memory_order_relaxed);

    // The re-send rewrites the ramps and crossfades the audio thread runs,
    // so the callback is kept out while it happens.
    const bool suspendHere = !isSuspended();
    if (suspendHere)
        suspendProcessing (true);
    applyAllParameters (false);
    if (suspendHere)
        suspendProcessing (false);
}

void BrasmoriaZorbexAudioProcessor::applyCabinetCoefficients()
{
    cabinet.updateCoefficients();
    parametersApplied.store (true, std::memory_order_release);
}

void BrasmoriaZorbexAudioProcessor::setParameterNotifyingHost (int index, float value)
{
    if (auto* parameter = getHostParameter (index))
        parameter->setValueNotifyingHost (value);
}

float BrasmoriaZorbexAudioProcessor::getStoredParameterValue (int index) const
{
    if (index < 0 || index >= parameterInfos.size())
        return 0.0f;
    return getActiveSnapshot().values[static_cast<size_t> (index)].load (std::memory_order_relaxed);
}

juce::String BrasmoriaZorbexAudioProcessor::getParameterInfoName (int index) const
{
    if (index < 0 || index >= parameterInfos.size())
        return {};
    return parameterInfos[index]->name;
}

float BrasmoriaZorbexAudioProcessor::tubeGlowShown (float glow, bool ampOn) noexcept
{
    if (glow > 1.0f)
        return 1.0f;
    if (ampOn && glow < 0.2f)
        return 0.2f;
    if (glow < 0.0f)
        return 0.0f;
    return glow;
}

float BrasmoriaZorbexAudioProcessor::getTubeGlowLevel() const
{
    return tubeGlowShown (tubeGlow.load (std::memory_order_relaxed), ampOnParameter->get());
}
