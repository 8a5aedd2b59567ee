#include "plugin/PluginProcessor.h"
#include "plugin/StoreNewestValue.h"

#include <bit>

namespace
{
constexpr uint32_t ampBit (int type) noexcept
{
    return 1u << static_cast<uint32_t> (type);
}

// Amplifier worker requests: prepare the requested type, switch the
// channel of amplifier 0..2, settle the chosen amplifier before playback.
constexpr uint32_t prepareTypeWork = 1u;
constexpr uint32_t switchChannelWork (int type) noexcept
{
    return 2u << static_cast<uint32_t> (type);
}
constexpr uint32_t settleBeforePlaybackWork = 16u;
// Store again values a writer left changing (storeNewestValue).
constexpr uint32_t storeAgainWork = 32u;
constexpr int channelModuleIndex = 1;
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
    // The program keeps what the parameter now holds and plays, not the
    // host's raw value: a knob on its step (written to five decimals, it
    // reads back to the same step), a switch or a choice as it is shown.
    getActiveSnapshot().values[static_cast<size_t> (index)].store (playedValueOf (index, value),
                                                                   std::memory_order_relaxed);
    // The window follows the parameters whether or not the modules take
    // them yet (before prepareToPlay, or while a program is written): the
    // flag goes up with the value, before the refresh is asked for.
    raiseDisplayFlag (parameterTable[static_cast<size_t> (index)].flag);
    requestGuiRefresh (getParameterInfoName (index));
    sendToModules (index);
    updateModuleParameter (index);
}

void BrasmoriaZorbexAudioProcessor::raiseDisplayFlag (ParameterFlag flag)
{
    switch (flag)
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

void BrasmoriaZorbexAudioProcessor::sendToModules (int index)
{
    const auto& spec = parameterTable[static_cast<size_t> (index)];
    if (spec.receiver == ParameterReceiver::processor)
        return;

    if (spec.receiver == ParameterReceiver::amplifiers)
        storeAmpValue (spec.moduleIndex);
    else
        storeModuleValue (index);
}

// A module's value is stored by the host's thread and, at the end of a
// rewrite, by the rewriting thread (catchUpParameters), each what it read of
// the parameter. As for the amplifiers (storeAmpValue below), each looks at
// the parameter again after storing and stores again what changed
// meanwhile, so the newest value is the last one stored.
void BrasmoriaZorbexAudioProcessor::storeModuleValue (int index)
{
    const auto& spec = parameterTable[static_cast<size_t> (index)];
    FxBase* module = moduleFor (spec.receiver);
    if (module == nullptr || heldForRewrite (index))
        return;
    const auto read = [this, index] { return playedValue (index); };
    // A rewrite that begins meanwhile holds the values from then on: what
    // this writer reads again may be the rewrite's, which its whole set
    // brings.
    const auto store = [this, module, &spec] (float v)
    {
        if (!isRewriteHeld())
            module->setParameter (spec.moduleIndex, spec.axisTransform ? axisTransform (v) : v);
    };
    if (!storeNewestValue (read, store))
        storeAgainLater (index);
}

FxBase* BrasmoriaZorbexAudioProcessor::moduleFor (ParameterReceiver receiver) noexcept
{
    switch (receiver)
    {
    case ParameterReceiver::noiseGate:
        return &noiseGate;
    case ParameterReceiver::cabinet:
        return &cabinet;
    case ParameterReceiver::irLoader:
        return &irLoader;
    case ParameterReceiver::outputFilter:
        return &outputFilter;
    case ParameterReceiver::limiter:
        return &limiter;
    case ParameterReceiver::amplifiers:
    case ParameterReceiver::processor:
        break;
    }
    return nullptr;
}

void BrasmoriaZorbexAudioProcessor::storeAgainLater (int index) noexcept
{
    // The worker stores the newest value again and makes its change: a
    // writer that did not get a steady value in a few rounds (possibly the
    // audio thread) does a bounded amount of work, and the newest value is
    // still the last one stored.
    valuesToStoreAgain.fetch_or (uint64_t{ 1 } << index, std::memory_order_seq_cst);
    ampWorker.request (storeAgainWork);
}

void BrasmoriaZorbexAudioProcessor::storeValuesAgain()
{
    const uint64_t indices = valuesToStoreAgain.exchange (0, std::memory_order_seq_cst);
    for (int index = 0; index < numHostParameters; ++index)
        if (((indices >> index) & 1u) != 0)
        {
            sendToModules (index);
            updateModuleParameter (index);
        }
}

void BrasmoriaZorbexAudioProcessor::updateModuleParameter (int index)
{
    if (index < 0 || index >= numHostParameters)
        return;
    if (!parametersApplied.load (std::memory_order_seq_cst) || isRewriteHeld())
    {
        // A rewrite is under way: it reads the value, or, when the value came
        // after its read, makes the change when it ends (while audio runs:
        // once the audio thread has taken its set). Marked first, then looked
        // at again: a rewrite that ended meanwhile may have looked for marks
        // already, so the change is made here (made twice at worst: the work
        // it asks for coalesces).
        changesDuringRewrite.fetch_or (uint64_t{ 1 } << index, std::memory_order_seq_cst);
        if (!parametersApplied.load (std::memory_order_seq_cst) || isRewriteHeld())
            return;
    }

    const auto& spec = parameterTable[static_cast<size_t> (index)];
    if (spec.receiver == ParameterReceiver::amplifiers)
    {
        notifyAmpParameterChanged (spec.moduleIndex);
    }
    else if (spec.receiver == ParameterReceiver::processor)
    {
        if (index == ParameterIndex::ampType)
            startAmpTypeCrossfade();
    }
    else if (auto* module = moduleFor (spec.receiver))
    {
        module->parameterChanged (spec.moduleIndex);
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
    const int type = requestedAmpType.load (std::memory_order_relaxed);
    auto* amp = amplifier (type);
    if (amp == nullptr)
        return;
    // A channel switch settles the new channel for 0.35 s of audio: the
    // worker does it, never the caller (possibly the audio thread).
    if (moduleIndex == channelModuleIndex)
        ampWorker.request (switchChannelWork (type));
    else
        amp->parameterChanged (moduleIndex);
}

void BrasmoriaZorbexAudioProcessor::prepareAmplifier (int type)
{
    if (auto* amp = amplifier (type))
    {
        amp->init();
        setNewestAmpValues (*amp);
        amp->applyParametersImmediately();
        // Its re-send of the values it holds may have put back one read
        // before a newer one arrived.
        setNewestAmpValues (*amp);
    }
}

void BrasmoriaZorbexAudioProcessor::startAmpTypeCrossfade()
{
    if (!prepared.load (std::memory_order_seq_cst))
    {
        // No type is chosen before the first preparation has ended; one
        // chosen while it ends (after its rewrite has caught up, before it
        // counts as prepared) is marked, and the preparation makes it once
        // it counts as prepared (setPrepared). Marked first, then looked at
        // again: a preparation that ended meanwhile may have looked for the
        // mark already, so the choice is made here (twice at worst: the
        // worker's requests coalesce).
        changesDuringRewrite.fetch_or (uint64_t{ 1 } << ParameterIndex::ampType, std::memory_order_seq_cst);
        if (!prepared.load (std::memory_order_seq_cst))
            return;
    }
    selectAmplifier (ampTypeParameter->getIndex());
}

void BrasmoriaZorbexAudioProcessor::setPrepared()
{
    prepared.store (true, std::memory_order_seq_cst);
    const uint64_t typeBit = uint64_t{ 1 } << ParameterIndex::ampType;
    if ((changesDuringRewrite.fetch_and (~typeBit, std::memory_order_seq_cst) & typeBit) != 0)
        selectAmplifier (ampTypeParameter->getIndex());
}

void BrasmoriaZorbexAudioProcessor::selectAmplifier (int type)
{
    if (type < 0 || type > 2 || requestedAmpType.exchange (type, std::memory_order_relaxed) == type)
        return;
    ampWorker.request (prepareTypeWork);
}

bool BrasmoriaZorbexAudioProcessor::waitForPendingAmpWork (int timeoutMs)
{
    return ampWorker.waitForPendingWork (timeoutMs);
}

void BrasmoriaZorbexAudioProcessor::runAmpWork (uint32_t work)
{
    // Values a writer left to the worker first, then the settle and the
    // type: a channel chosen meanwhile is already stored, so the fresh
    // amplifier is prepared on it and its own switch finds nothing to do.
    if ((work & storeAgainWork) != 0)
        storeValuesAgain();
    if ((work & settleBeforePlaybackWork) != 0)
        settleAmplifierBeforePlayback();
    if ((work & prepareTypeWork) != 0)
        prepareRequestedAmplifier();
    for (int type = 0; type < 3; ++type)
        if ((work & switchChannelWork (type)) != 0)
            amplifier (type)->parameterChanged (channelModuleIndex);
}

void BrasmoriaZorbexAudioProcessor::prepareRequestedAmplifier()
{
    // Read after the work bits were taken: the newest choice wins.
    const int type = requestedAmpType.load (std::memory_order_relaxed);
    if (type < 0 || type > 2)
        return;
    if (type == ampRequest.load (std::memory_order_relaxed))
    {
        // Chosen again before another type was handed over.
        takeAmpChangesMadeMeanwhile (type);
        return;
    }

    // Prepare the new amplifier only when the audio thread cannot be
    // running it: mark it first, then look at what the audio thread runs (it
    // publishes that before it looks at the mark, so one of the two sides
    // always sees the other). An amplifier that may be running is left
    // alone: re-choosing the one that plays keeps it playing, and it takes
    // the changes made while another type was chosen.
    ampBeingPrepared.store (ampBit (type), std::memory_order_seq_cst);
    const bool mayBeRunning = (ampsRunning.load (std::memory_order_seq_cst) & ampBit (type)) != 0;
    if (!mayBeRunning)
        prepareAmplifier (type);
    ampRequest.store (type, std::memory_order_release);
    ampBeingPrepared.store (0, std::memory_order_seq_cst);

    if (mayBeRunning)
        takeAmpChangesMadeMeanwhile (type);
}

void BrasmoriaZorbexAudioProcessor::takeAmpChangesMadeMeanwhile (int type)
{
    // An amplifier chosen again and left as it is (it may be playing) holds
    // the values stored while another type was chosen, but their changes
    // went to that one: it takes them now, as changes while it plays
    // (coefficients, fades and oversampling at its next block, the channel
    // switched here). Every value is passed on, nothing is recorded of what
    // it took before: the amplifier compares each with what it runs, and a
    // request for what it runs does nothing (the exponent its chains run,
    // the channel it plays, the on state it is in; a knob's coefficients
    // get the targets they already head for), so one chosen again with
    // nothing changed keeps playing as it is.
    auto* amp = amplifier (type);
    if (amp == nullptr)
        return;
    for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
        amp->parameterChanged (moduleIndex);
}

void BrasmoriaZorbexAudioProcessor::settleAmplifierBeforePlayback()
{
    // Lowered by a settle on the caller's thread since the request: done.
    if (!ampSettleDue.exchange (false, std::memory_order_acq_rel))
        return;
    const int type = requestedAmpType.load (std::memory_order_relaxed);
    auto* amp = amplifier (type);
    if (amp == nullptr)
        return;

    // An amplifier the blocks do not run is prepared as when it is chosen
    // while audio runs (prepareRequestedAmplifier). The one they would run
    // is settled in place only while no block has been processed, with the
    // amplifier stage held: blocks that come meanwhile are silent. Once
    // audio has started it keeps playing and takes the values as live
    // changes, as a rewrite while audio runs does.
    ampBeingPrepared.store (ampBit (type), std::memory_order_seq_cst);
    const bool inUse = (ampsRunning.load (std::memory_order_seq_cst) & ampBit (type)) != 0;
    if (inUse)
    {
        int32_t expected = notStarted;
        if (!playState.compare_exchange_strong (expected, settling, std::memory_order_acq_rel))
        {
            ampBeingPrepared.store (0, std::memory_order_seq_cst);
            prepareRequestedAmplifier();
            passOnAmplifierChanges (true);
            return;
        }
    }

    // The settle takes the newest values, and none stored meanwhile (the
    // host's automation, or the next rewrite of a burst that ends on
    // another amplifier, already stored in all three) is put back to an
    // older one: the amplifier's re-send of what it holds in
    // applyParametersImmediately may do so, so the newest are set again
    // after it. A value that changes during the settle is taken by the
    // amplifier as a host change (notifyAmpParameterChanged).
    amp->init();
    setNewestAmpValues (*amp);
    amp->applyParametersImmediately();
    setNewestAmpValues (*amp);

    // The request first: a block that takes the rest post finds it there.
    ampRequest.store (type, std::memory_order_release);
    ampRestType.store (type, std::memory_order_release);
    if (inUse)
        playState.store (notStarted, std::memory_order_release);
    ampBeingPrepared.store (0, std::memory_order_seq_cst);
}

bool BrasmoriaZorbexAudioProcessor::startPlaying() noexcept
{
    if (playState.load (std::memory_order_acquire) == started)
        return true;
    // Fails only while the worker holds the amplifier stage (settling).
    int32_t expected = notStarted;
    return playState.compare_exchange_strong (expected, started, std::memory_order_acq_rel);
}

void BrasmoriaZorbexAudioProcessor::publishRunningAmplifiers() noexcept
{
    ampsRunning.store (ampBit (ampTypeFade.outgoingType()) | ampBit (ampTypeFade.incomingType()),
                       std::memory_order_seq_cst);
}

void BrasmoriaZorbexAudioProcessor::pickUpAmplifierRequest()
{
    // Nothing of the amplifier heard since preparation: the one the worker
    // settled before playback plays from the start, at rest, as after
    // prepareToPlay. Once heard, a settled one is crossfaded in below.
    if (!ampStagePlayed)
    {
        const int rest = ampRestType.load (std::memory_order_acquire);
        if (rest >= 0 && rest <= 2)
        {
            // Marked first, then checked, as for a crossfade below: one the
            // worker is preparing again waits for the next block. A newer
            // post meanwhile stays for the next block too.
            ampsRunning.store (ampBit (ampTypeFade.outgoingType()) | ampBit (rest), std::memory_order_seq_cst);
            int32_t expected = rest;
            if ((ampBeingPrepared.load (std::memory_order_seq_cst) & ampBit (rest)) == 0 &&
                ampRestType.compare_exchange_strong (expected, -1, std::memory_order_acq_rel))
                ampTypeFade.restAt (rest);
            publishRunningAmplifiers();
        }
    }

    // Back to the type fading out turns the crossfade round; a third one
    // stays in ampRequest until the running crossfade has ended, and is
    // then faded in from the type it left playing. Both types of a running
    // crossfade stay published as running until its end, so the worker
    // prepares neither while it may be heard.
    const int type = ampRequest.load (std::memory_order_acquire);
    const auto answer = ampTypeFade.take (type);
    if (answer == AmpTypeCrossfade::Answer::turnedRound)
        publishRunningAmplifiers();
    if (answer != AmpTypeCrossfade::Answer::fadeIn)
        return;

    ampsRunning.store (ampBit (ampTypeFade.outgoingType()) | ampBit (type), std::memory_order_seq_cst);
    if ((ampBeingPrepared.load (std::memory_order_seq_cst) & ampBit (type)) != 0)
    {
        // Still being prepared by the worker: start next block.
        publishRunningAmplifiers();
        return;
    }
    // An amplifier the worker left unprepared (it was running
    // when chosen) keeps the state it last ran with: preparing takes the
    // amplifier's preparation lock, which the audio thread never does.
    ampTypeFade.startTowards (type, rampStep);
    publishRunningAmplifiers();
}

BrasmoriaZorbexAudioProcessor::RewriteScope::RewriteScope (BrasmoriaZorbexAudioProcessor& owner) : processor (owner)
{
    processor.rewriteLock.lock();
    if (processor.rewriteDepth.load (std::memory_order_relaxed) == 0)
    {
        // While audio runs the blocks play on with the values they have
        // until the whole set is published (the sequence odd meanwhile).
        // Before playback processing is suspended; processing already
        // suspended by someone else stays so afterwards.
        processor.rewriteLive =
            processor.playState.load (std::memory_order_acquire) == started && !processor.isSuspended();
        if (processor.rewriteLive)
        {
            processor.rewriteSequence.fetch_add (1, std::memory_order_seq_cst);
        }
        else
        {
            processor.rewriteSuspended = !processor.isSuspended();
            if (processor.rewriteSuspended)
                processor.suspendProcessing (true);
        }
    }
    // Counted once held or suspended, and uncounted before publishing or
    // resuming.
    processor.rewriteDepth.fetch_add (1, std::memory_order_acq_rel);
}

BrasmoriaZorbexAudioProcessor::RewriteScope::~RewriteScope()
{
    if (processor.rewriteDepth.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        if (processor.rewriteLive)
        {
            // The set is whole: published. The audio thread reads every value
            // after this, so host changes marked so far are in what it reads;
            // only those marked from here on are made after it (see
            // takeParameterSet).
            processor.rewriteLive = false;
            processor.changesDuringRewrite.store (0, std::memory_order_seq_cst);
            processor.rewriteSequence.fetch_add (1, std::memory_order_seq_cst);
        }
        else if (processor.rewriteSuspended)
        {
            processor.rewriteSuspended = false;
            processor.suspendProcessing (false);
        }
    }
    processor.rewriteLock.unlock();
}

bool BrasmoriaZorbexAudioProcessor::isRewriteHeld() const noexcept
{
    const uint32_t sequence = rewriteSequence.load (std::memory_order_seq_cst);
    return (sequence & 1u) != 0 || sequence != rewriteTaken.load (std::memory_order_seq_cst);
}

bool BrasmoriaZorbexAudioProcessor::heldForRewrite (int index) noexcept
{
    if (!isRewriteHeld())
        return false;
    // Marked first, then looked at again: the audio thread records the set
    // as taken before it looks for marks, so either it finds this mark or
    // this looks after the record and the caller makes the change itself
    // (made twice at worst: the work it asks for coalesces).
    changesDuringRewrite.fetch_or (uint64_t{ 1 } << index, std::memory_order_seq_cst);
    return isRewriteHeld();
}

bool BrasmoriaZorbexAudioProcessor::pathHeldForRewrite() noexcept
{
    if (!isRewriteHeld())
        return false;
    // As heldForRewrite: marked, then looked at again.
    pathChangedDuringRewrite.store (true, std::memory_order_seq_cst);
    return isRewriteHeld();
}

void BrasmoriaZorbexAudioProcessor::readBlockValues (BlockValues& values) const noexcept
{
    values.on = onBypassParameter->get();
    values.inputChannel = inputChannelParameter->getIndex();
    values.inputVolume = inputVolumeParameter->get();
    values.ampOn = ampOnParameter->get();
    values.stereoCabinet = stereoCabIrOnParameter->get();
    values.cabinetOnA = cabOnAParameter->get();
    values.cabinetOnB = cabOnBParameter->get();
    values.outputVolume = outputVolumeParameter->get();
    values.limiterOn = limiterOnParameter->get();
}

bool BrasmoriaZorbexAudioProcessor::takeParameterSet() noexcept
{
    // A sequence lock read: the values count only if no rewrite began
    // while they were read. Odd: a rewrite is writing its set, and this
    // block plays on with the values the last one played with.
    const uint32_t sequence = rewriteSequence.load (std::memory_order_seq_cst);
    if ((sequence & 1u) != 0)
        return false;
    const bool published = sequence != rewriteTaken.load (std::memory_order_seq_cst);
    std::array<float, numHostParameters> values;
    if (published)
        for (size_t index = 0; index < values.size(); ++index)
            values[index] = playedValue (static_cast<int> (index));
    BlockValues fresh;
    readBlockValues (fresh);
    // The user response's path is part of the set: published by the
    // rewrite with the values, read here with them.
    const auto path = irLoader.getPublishedPath();
    if (rewriteSequence.load (std::memory_order_seq_cst) != sequence)
        return false;
    blockValues = fresh;
    if (!published)
        return false;

    applyParameterSet (values, path);
    rewriteTaken.store (sequence, std::memory_order_seq_cst);
    catchUpHeldChanges (sequence);
    return true;
}

void BrasmoriaZorbexAudioProcessor::applyParameterSet (const std::array<float, numHostParameters>& values,
                                                       NewAmpIRLoader::PathTicket path) noexcept
{
    const auto value = [&values] (int index) { return values[static_cast<size_t> (index)]; };

    // The meters and the clip indicator start again, as after any rewrite.
    inputLevelNow = 0.0f;
    inputLevel.store (0.0f, std::memory_order_relaxed);
    samplesSinceClip = clipHoldSamples;
    clipIndicator.store (0.0f, std::memory_order_relaxed);

    // Every value of the set is stored before any change is made, so no
    // module takes part of it. An amplifier value is stored in all three
    // amplifiers, unchanged ones not again.
    for (int index = 0; index < numHostParameters; ++index)
    {
        const auto& spec = parameterTable[static_cast<size_t> (index)];
        const float v = value (index);
        if (spec.receiver == ParameterReceiver::amplifiers)
        {
            for (int type = 0; type < 3; ++type)
                if (!sameValue (amplifier (type)->getParameter (spec.moduleIndex), v))
                    amplifier (type)->setParameter (spec.moduleIndex, v);
        }
        else if (auto* module = moduleFor (spec.receiver))
        {
            module->setParameter (spec.moduleIndex, spec.axisTransform ? axisTransform (v) : v);
        }
    }
    noiseGate.setParameter (1, 1.0f);
    // The section's own switch follows the two slots' (see processSection).
    cabinet.setParameter (0, value (ParameterIndex::cabOnA) >= 0.5f || value (ParameterIndex::cabOnB) >= 0.5f ? 1.0f
                                                                                                              : 0.0f);
    cabinet.setParameter (21, 0.5f);

    // Then every change, as the host's path makes each (see applyAllParameters
    // while audio runs): the amplifier in use keeps playing and a different
    // type is prepared by the worker and crossfaded in, the responses are
    // rebuilt by their workers, the switches fade.
    for (int index = 0; index < NoiseGate::numGateParameters; ++index)
        noiseGate.parameterChanged (index);
    selectAmplifier (juce::roundToInt (ampTypeParameter->convertFrom0to1 (value (ParameterIndex::ampType))));
    for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
        notifyAmpParameterChanged (moduleIndex);
    cabinet.parameterChanged (0);
    cabinet.parameterChanged (1);
    // The path the rewrite published with the set: loaded (with the set's
    // resample switch) from here on; until the load is handed over the
    // response in use plays on, as for any new path.
    irLoader.takePath (path);
    irLoader.textChanged (0);
    for (int index = 0; index < OutputFilter::numFilterParameters; ++index)
        outputFilter.parameterChanged (index);
    limiter.parameterChanged (0);
}

void BrasmoriaZorbexAudioProcessor::catchUpHeldChanges (uint32_t sequence) noexcept
{
    // Host changes marked while the set was held: each is stored again with
    // the newest value and made. A rewrite that began meanwhile holds the
    // values again and reads every one after it publishes: the marks are
    // in what it reads.
    if (pathChangedDuringRewrite.exchange (false, std::memory_order_seq_cst))
    {
        // Read before the sequence is looked at: a rewrite begun since
        // publishes its own path, taken with its set.
        const auto path = irLoader.getPublishedPath();
        if (rewriteSequence.load (std::memory_order_seq_cst) == sequence)
        {
            irLoader.takePath (path);
            irLoader.textChanged (0);
        }
    }
    const uint64_t marked = changesDuringRewrite.exchange (0, std::memory_order_seq_cst);
    if (marked == 0 || rewriteSequence.load (std::memory_order_seq_cst) != sequence)
        return;
    for (int index = 0; index < numHostParameters; ++index)
    {
        if (((marked >> index) & 1u) == 0)
            continue;
        sendToModules (index);
        updateModuleParameter (index);
    }
}

void BrasmoriaZorbexAudioProcessor::applyAllParameters (Rewrite kind)
{
    if (rewriteLive && kind != Rewrite::preparation)
    {
        // While audio runs the audio thread gives the modules the set when
        // the rewrite publishes it (takeParameterSet). Only the path, a
        // string, is published to the loader here; the audio thread takes
        // it with the set, and until then the loader plays and loads the
        // path it had.
        {
            const juce::ScopedLock lock (presetTextLock);
            irLoader.publishPath (currentTexts[0]);
        }
        if (rewriteObserver)
            rewriteObserver();
        parametersApplied.store (true, std::memory_order_seq_cst);
        return;
    }

    // What each module is given is recorded as it is read. A host change
    // that arrives after the read is stored in the module, but while
    // parametersApplied is false the rest of it (a recomputation, a fade,
    // an amplifier's channel switch) waits: it is made at the end
    // (catchUpParameters), as are values that changed after their read
    // otherwise. Marks made before this point are covered by the reads.
    changesDuringRewrite.store (0, std::memory_order_seq_cst);
    std::array<float, numHostParameters> applied{};
    for (int index = 0; index < numHostParameters; ++index)
        applied[static_cast<size_t> (index)] = playedValue (index);
    auto value = [this, &applied] (int index)
    {
        const float v = playedValue (index);
        applied[static_cast<size_t> (index)] = v;
        return v;
    };

    // While audio runs, every module that plays keeps its running state and
    // takes the values as live changes; before playback each starts afresh.
    // Before playback, preparation and a restore also settle the amplifier
    // and wait for the responses here; any other rewrite leaves both to
    // the workers (no block has run, so nothing the responses hold has
    // been heard: the rebuilt ones replace them before they are).
    const bool audioRunning = kind != Rewrite::preparation && playState.load (std::memory_order_acquire) == started;
    const bool settleHere = !audioRunning && kind != Rewrite::change;

    // While audio runs the bypass and the volumes keep their ramps: the
    // next block heads for the new values from where they stand, as for a
    // host change.
    if (!audioRunning)
    {
        bypassCounter = rampLength;
        bypassOn = onBypassParameter->get();
        bypassStep = 0.0f;
        bypassTarget = bypassGain = bypassOn ? 1.0f : 0.0f;

        inputVolumeCounter = rampLength;
        inputVolumeStep = 0.0f;
        inputVolumeTarget = inputVolumeGain = volumeScale * inputVolumeParameter->get();
    }
    inputLevelNow = 0.0f;
    inputLevel.store (0.0f, std::memory_order_relaxed);

    if (!audioRunning)
        noiseGate.init();
    noiseGate.setParameter (1, 1.0f);
    noiseGate.setParameter (0, value (ParameterIndex::gateOn));
    noiseGate.setParameter (2, value (ParameterIndex::gateThr));
    noiseGate.setParameter (3, value (ParameterIndex::gateAtt));
    noiseGate.setParameter (4, value (ParameterIndex::gateDec));
    takeModuleValues (noiseGate, NoiseGate::numGateParameters, audioRunning);

    const int ampType = juce::roundToInt (ampTypeParameter->convertFrom0to1 (value (ParameterIndex::ampType)));
    applyAmplifierParameters (audioRunning ? AmpRewrite::live
                              : settleHere ? AmpRewrite::settleHere
                                           : AmpRewrite::settleOnWorker,
                              ampType);

    // The responses in use keep playing until the rebuilt ones are committed;
    // clearing them here would leave a gap as long as the rebuild.
    if (settleHere)
        cabinet.init();
    // The section's own switch follows the two slots' (see processSection).
    cabinet.setParameter (0, cabOnAParameter->get() || cabOnBParameter->get() ? 1.0f : 0.0f);
    for (int index = ParameterIndex::stereoCabIrOn; index <= ParameterIndex::micMixAB; ++index)
    {
        const auto& spec = parameterTable[static_cast<size_t> (index)];
        const float v = value (index);
        cabinet.setParameter (spec.moduleIndex, spec.axisTransform ? axisTransform (v) : v);
    }
    cabinet.setParameter (21, 0.5f);
    // Index 0 fades the section; every other one asks for the same rebuild.
    takeModuleValues (cabinet, 2, audioRunning);

    if (settleHere)
        irLoader.init();
    irLoader.setParameter (0, value (ParameterIndex::autoIrResampleOn));
    {
        const juce::ScopedLock lock (presetTextLock);
        irLoader.setText (0, currentTexts[0]);
    }
    // While audio runs the path's change is made as a new path is: the
    // response in use plays on until the new one is loaded, a path set or
    // cleared fades the loader in or out.
    if (audioRunning)
        irLoader.textChanged (0);
    else
        irLoader.applyParametersImmediately();

    if (!audioRunning)
    {
        outputVolumeCounter = rampLength;
        outputVolumeStep = 0.0f;
        outputVolumeTarget = outputVolumeGain = volumeScale * outputVolumeParameter->get();
    }
    samplesSinceClip = clipHoldSamples;
    clipIndicator.store (0.0f, std::memory_order_relaxed);

    if (!audioRunning)
        outputFilter.init();
    outputFilter.setParameter (0, value (ParameterIndex::outputFilterOn));
    outputFilter.setParameter (1, value (ParameterIndex::outputHighpass));
    outputFilter.setParameter (2, value (ParameterIndex::outputLowpass));
    takeModuleValues (outputFilter, OutputFilter::numFilterParameters, audioRunning);

    if (!audioRunning)
        limiter.init();
    limiter.setParameter (0, value (ParameterIndex::limiterOn));
    takeModuleValues (limiter, 1, audioRunning);

    if (rewriteObserver)
        rewriteObserver();
    parametersApplied.store (true, std::memory_order_seq_cst);
    catchUpParameters (applied);

    // After preparation or a restore the first block already plays the new
    // responses.
    if (settleHere)
        waitForResponses();
}

void BrasmoriaZorbexAudioProcessor::takeModuleValues (FxBase& module, int numParameters, bool audioRunning)
{
    // Before playback nothing has been heard: every value applies at once.
    // While audio runs each is taken as a host change is (a switch fades,
    // a corner or time is recomputed at the next block, a response is
    // rebuilt and committed by the audio thread), so a rewrite never ends
    // a fade or jumps where automation would glide.
    if (!audioRunning)
    {
        module.applyParametersImmediately();
        return;
    }
    for (int index = 0; index < numParameters; ++index)
        module.parameterChanged (index);
}

void BrasmoriaZorbexAudioProcessor::catchUpParameters (const std::array<float, numHostParameters>& applied)
{
    // Host changes from here on take their own path in full. One marked
    // before is made here; so is one whose value differs from what the
    // rewrite gave its module (it arrived after the read, and the rewrite
    // may have stored the older value over it). The value is stored again,
    // then the host's path runs: a module recomputes, an amplifier's channel
    // switch goes to the worker, another amplifier type is prepared. One
    // made by the host's thread as well only asks twice for work that
    // coalesces.
    const uint64_t marked = changesDuringRewrite.exchange (0, std::memory_order_seq_cst);
    for (int index = 0; index < numHostParameters; ++index)
    {
        const float v = playedValue (index);
        if (((marked >> index) & 1u) == 0 && sameValue (v, applied[static_cast<size_t> (index)]))
            continue;
        sendToModules (index);
        // Chosen directly: the host's path takes no type before the first
        // preparation has ended, and this rewrite may be that preparation.
        if (index == ParameterIndex::ampType)
            selectAmplifier (ampTypeParameter->getIndex());
        else
            updateModuleParameter (index);
    }
}

int BrasmoriaZorbexAudioProcessor::ampHostIndex (int moduleIndex) noexcept
{
    if (moduleIndex == 0)
        return ParameterIndex::ampOn;
    if (moduleIndex == 1)
        return ParameterIndex::ampChannel;
    if (moduleIndex <= 10)
        return ParameterIndex::ampGain + moduleIndex - 2;
    return ParameterIndex::oversampling;
}

float BrasmoriaZorbexAudioProcessor::ampParameterValue (int moduleIndex) const
{
    return playedValue (ampHostIndex (moduleIndex));
}

// The amplifiers' values are stored by several threads, each what it read of
// the parameters: the host's (automation, possibly on the audio thread), a
// rewrite, the amplifier worker. One that read an older value may store it
// after another thread stored the newer one, so each looks at the
// parameters again after storing and stores again what changed meanwhile
// (storeNewestValue): the newest value is the last one stored in every
// amplifier. A writer that finds it still changing after a few rounds
// leaves it to the amplifier worker.

void BrasmoriaZorbexAudioProcessor::storeAmpValue (int moduleIndex)
{
    if (heldForRewrite (ampHostIndex (moduleIndex)))
        return;
    const auto store = [this, moduleIndex] (float v)
    {
        // An unchanged value is not re-sent: the amplifier playing would
        // re-take it at its next block. A rewrite that begins meanwhile holds
        // the values (see storeModuleValue).
        if (isRewriteHeld())
            return;
        for (int type = 0; type < 3; ++type)
            if (!sameValue (amplifier (type)->getParameter (moduleIndex), v))
                amplifier (type)->setParameter (moduleIndex, v);
    };
    if (!storeNewestValue ([this, moduleIndex] { return ampParameterValue (moduleIndex); }, store))
        storeAgainLater (ampHostIndex (moduleIndex));
}

void BrasmoriaZorbexAudioProcessor::setNewestAmpValues (ModuleModel& amp)
{
    // While a rewrite holds the values, every amplifier keeps the ones it
    // was given before (the stores reach all three): one prepared meanwhile
    // is prepared on them and takes the set with the others.
    if (isRewriteHeld())
        return;
    std::array<float, numAmpParameters> values{};
    for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
        values[static_cast<size_t> (moduleIndex)] = ampParameterValue (moduleIndex);
    uint32_t changing = 0;
    for (int round = 0; round < maxStoreRounds; ++round)
    {
        // Every value set; what the amplifier derives from them (channel,
        // on/bypass, oversampling asked for) it reads from the stored values.
        std::atomic_thread_fence (std::memory_order_seq_cst);
        for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
            amp.setParameter (moduleIndex, values[static_cast<size_t> (moduleIndex)]);
        std::atomic_thread_fence (std::memory_order_seq_cst);
        changing = 0;
        for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
        {
            const float v = ampParameterValue (moduleIndex);
            if (!sameValue (v, values[static_cast<size_t> (moduleIndex)]))
            {
                values[static_cast<size_t> (moduleIndex)] = v;
                changing |= 1u << static_cast<uint32_t> (moduleIndex);
            }
        }
        if (changing == 0)
            return;
    }
    // Still changing after a few rounds: as for any writer, the worker
    // stores those values again (into every amplifier) and makes their
    // changes, so the newest value is the last one stored.
    for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
        if ((changing & (1u << static_cast<uint32_t> (moduleIndex))) != 0)
            storeAgainLater (ampHostIndex (moduleIndex));
}

void BrasmoriaZorbexAudioProcessor::passOnAmplifierChanges (bool onAmpWorker)
{
    // Every value, with no record of what was passed on before (one written
    // by a settle and by host changes on different threads can be left
    // older than what the amplifier runs): a change to what the amplifier
    // already runs does nothing there.
    for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
    {
        storeAmpValue (moduleIndex);
        // The worker switches a channel itself, within the run a wait
        // for its work is waiting for.
        if (onAmpWorker && moduleIndex == channelModuleIndex)
        {
            const int type = requestedAmpType.load (std::memory_order_relaxed);
            if (auto* amp = amplifier (type))
                amp->parameterChanged (channelModuleIndex);
        }
        else
        {
            notifyAmpParameterChanged (moduleIndex);
        }
    }
}

void BrasmoriaZorbexAudioProcessor::applyAmplifierParameters (AmpRewrite how, int type)
{
    if (how == AmpRewrite::live)
    {
        // Nothing is prepared or settled here: the amplifier that plays keeps
        // playing. A different type is prepared by the worker and crossfaded
        // in as when it is chosen by hand; the chosen one takes the values as
        // live changes (knobs at its next block, a channel switch on the
        // worker, an oversampling change through its fade to silence).
        selectAmplifier (type);
        passOnAmplifierChanges (false);
        return;
    }

    if (how == AmpRewrite::settleOnWorker)
    {
        // The values are stored (atomics; nothing is recomputed) and the
        // worker settles the chosen amplifier with the newest of them: a
        // burst of rewrites costs it one settle per run, the last one wins.
        for (int moduleIndex = 0; moduleIndex < numAmpParameters; ++moduleIndex)
            storeAmpValue (moduleIndex);
        requestedAmpType.store (type, std::memory_order_relaxed);
        ampSettleDue.store (true, std::memory_order_release);
        ampWorker.request (settleBeforePlaybackWork);
        return;
    }

    // The worker finishes what it is doing first and then finds nothing left
    // to prepare or settle: the request below is what it last handed over.
    // Only the amplifier in use is prepared; another is prepared by the
    // worker when it is chosen.
    const auto workerLock = ampWorker.lockBuilder();
    ampSettleDue.store (false, std::memory_order_relaxed);
    ampRestType.store (-1, std::memory_order_relaxed);
    ampTypeFade.restAt (type);
    requestedAmpType.store (type, std::memory_order_relaxed);
    ampRequest.store (type, std::memory_order_release);
    publishRunningAmplifiers();

    for (int amp = 0; amp < 3; ++amp)
    {
        auto* module = amplifier (amp);
        if (amp != type)
        {
            // Takes the values now; prepared when chosen.
            setNewestAmpValues (*module);
            continue;
        }
        module->init();
        setNewestAmpValues (*module);
        module->applyParametersImmediately();
        setNewestAmpValues (*module);
    }
}

void BrasmoriaZorbexAudioProcessor::waitForResponses()
{
    // A load of the largest accepted file takes well under a second.
    constexpr int timeoutMs = 10000;
    cabinet.waitForPendingWork (timeoutMs);
    irLoader.waitForPendingWork (timeoutMs);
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
    const RewriteScope rewrite (*this);
    applyAllParameters (Rewrite::change);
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

float BrasmoriaZorbexAudioProcessor::playedValueOf (int index, float value) const noexcept
{
    if (index < 0 || index >= numHostParameters)
        return value;
    // A switch is on from 0.5 for the host, the saved state and every
    // module alike; the modules are given 0 or 1, so none of them can draw
    // the line elsewhere. A choice or a knob is what the parameter makes of
    // the value (its step), which is also what it reports to the host.
    if (parameterTable[static_cast<size_t> (index)].kind == ParameterKind::boolean)
        return value >= 0.5f ? 1.0f : 0.0f;
    const auto* parameter = hostParameters[static_cast<size_t> (index)];
    return parameter->convertTo0to1 (parameter->convertFrom0to1 (value));
}

float BrasmoriaZorbexAudioProcessor::playedValue (int index) const noexcept
{
    const float value = hostParameters[static_cast<size_t> (index)]->getValue();
    // A choice or a knob holds its value on its step already.
    if (parameterTable[static_cast<size_t> (index)].kind == ParameterKind::boolean)
        return playedValueOf (index, value);
    return value;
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
