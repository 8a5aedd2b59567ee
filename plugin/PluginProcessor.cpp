#include "plugin/PluginProcessor.h"

#include "dsp/SampleGuard.h"
#include "plugin/ProductGlobals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

float normalisedDefault (const ParameterInfo& info) noexcept
{
    if (info.numSteps == 0)
        return info.defaultValue;
    if (info.numSteps < 0)
        return 0.0f;
    if (info.isChoice)
        return info.defaultValue / (static_cast<float> (info.numSteps) + 0.000001f);
    return info.defaultValue / static_cast<float> (info.numSteps);
}

namespace
{
juce::StringArray choiceList (const ParameterSpec& spec)
{
    juce::StringArray list;
    for (int i = 0; i < spec.numChoices; ++i)
        list.add (spec.choices[i]);
    return list;
}

std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterSpec& spec)
{
    switch (spec.kind)
    {
    case ParameterKind::boolean:
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID (spec.id), spec.name,
                                                           spec.defaultValue >= 0.5f);
    case ParameterKind::choice:
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID (spec.id), spec.name, choiceList (spec),
                                                             static_cast<int> (spec.defaultValue));
    case ParameterKind::continuous:
        break;
    }
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (spec.id), spec.name,
                                                        juce::NormalisableRange<float> (0.0f, 1.0f, continuousStep),
                                                        spec.defaultValue);
}

/** The record the programs keep of a parameter, read from the parameter
    object itself so it always matches what the host sees. */
ParameterInfo describe (juce::RangedAudioParameter& parameter)
{
    ParameterInfo info;
    info.name = parameter.getName (1024);
    if (auto* onOff = dynamic_cast<juce::AudioParameterBool*> (&parameter))
    {
        info.numSteps = 0;
        info.defaultValue = onOff->get() ? 1.0f : 0.0f;
    }
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        info.numSteps = choice->choices.size() - 1;
        info.isChoice = true;
        info.defaultValue = static_cast<float> (choice->getIndex());
    }
    else if (auto* knob = dynamic_cast<juce::AudioParameterFloat*> (&parameter))
    {
        info.numSteps = static_cast<int32_t> (std::max (knob->range.end, knob->range.start));
        info.defaultValue = knob->get();
    }
    return info;
}

void copySamples (float* destination, const float* source, int n) noexcept
{
    std::memcpy (destination, source, sizeof (float) * static_cast<size_t> (n));
}

/** One sample's step of the bypass crossfade's gain (1 processed, 0 the
    untouched input): linear over the ramp, held inside [0, 1], and cut to 0
    below the floor so a finished fade to bypass is exactly the input. */
void stepBypassGain (int32_t& counter, float& gain, float step, int32_t length, float floor) noexcept
{
    if (counter < length)
    {
        ++counter;
        gain += step;
        if (gain > 1.0f)
            gain = 1.0f;
        else if (gain < floor)
            gain = 0.0f;
    }
}
} // namespace

BrasmoriaZorbexAudioProcessor::BrasmoriaZorbexAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    presetExtension = presetFileExtension;

    for (int index = 0; index < numHostParameters; ++index)
    {
        auto parameter = createParameter (parameterTable[static_cast<size_t> (index)]);
        auto* raw = parameter.get();
        addParameter (parameter.release());
        hostParameters[static_cast<size_t> (index)] = raw;
        parameterInfos.add (new ParameterInfo (describe (*raw)));
        raw->addListener (this);
    }

    bind (onBypassParameter, ParameterIndex::onBypass);
    bind (inputChannelParameter, ParameterIndex::inputChannel);
    bind (inputVolumeParameter, ParameterIndex::inputVolume);
    bind (gateOnParameter, ParameterIndex::gateOn);
    bind (gateThrParameter, ParameterIndex::gateThr);
    bind (gateAttParameter, ParameterIndex::gateAtt);
    bind (gateDecParameter, ParameterIndex::gateDec);
    bind (oversamplingParameter, ParameterIndex::oversampling);
    bind (ampOnParameter, ParameterIndex::ampOn);
    bind (ampTypeParameter, ParameterIndex::ampType);
    bind (ampChannelParameter, ParameterIndex::ampChannel);
    bind (ampGainParameter, ParameterIndex::ampGain);
    bind (ampLowParameter, ParameterIndex::ampLow);
    bind (ampMidParameter, ParameterIndex::ampMid);
    bind (ampHighParameter, ParameterIndex::ampHigh);
    bind (ampPresenceParameter, ParameterIndex::ampPresence);
    bind (ampResonanceParameter, ParameterIndex::ampResonance);
    bind (ampMasterParameter, ParameterIndex::ampMaster);
    bind (ampBiasParameter, ParameterIndex::ampBias);
    bind (ampSagParameter, ParameterIndex::ampSag);
    bind (stereoCabIrOnParameter, ParameterIndex::stereoCabIrOn);
    bind (cabOnAParameter, ParameterIndex::cabOnA);
    bind (cabTypeAParameter, ParameterIndex::cabTypeA);
    bind (micTypeAParameter, ParameterIndex::micTypeA);
    bind (micPhaseOnAParameter, ParameterIndex::micPhaseOnA);
    bind (micAngledOnAParameter, ParameterIndex::micAngledOnA);
    bind (micAxisAParameter, ParameterIndex::micAxisA);
    bind (micDistanceAParameter, ParameterIndex::micDistanceA);
    bind (micPanningAParameter, ParameterIndex::micPanningA);
    bind (micVolumeAParameter, ParameterIndex::micVolumeA);
    bind (cabOnBParameter, ParameterIndex::cabOnB);
    bind (cabTypeBParameter, ParameterIndex::cabTypeB);
    bind (micTypeBParameter, ParameterIndex::micTypeB);
    bind (micPhaseOnBParameter, ParameterIndex::micPhaseOnB);
    bind (micAngledOnBParameter, ParameterIndex::micAngledOnB);
    bind (micAxisBParameter, ParameterIndex::micAxisB);
    bind (micDistanceBParameter, ParameterIndex::micDistanceB);
    bind (micPanningBParameter, ParameterIndex::micPanningB);
    bind (micVolumeBParameter, ParameterIndex::micVolumeB);
    bind (micMixABParameter, ParameterIndex::micMixAB);
    bind (autoIrResampleOnParameter, ParameterIndex::autoIrResampleOn);
    bind (outputFilterOnParameter, ParameterIndex::outputFilterOn);
    bind (outputHighpassParameter, ParameterIndex::outputHighpass);
    bind (outputLowpassParameter, ParameterIndex::outputLowpass);
    bind (outputVolumeParameter, ParameterIndex::outputVolume);
    bind (limiterOnParameter, ParameterIndex::limiterOn);

    auto* inputChannelLock = staticParameters.add (new StaticParameter());
    inputChannelLock->name = parameterInfos[ParameterIndex::inputChannel]->name;
    inputChannelLock->locked.store (true);

    textParameterInfos.add (new TextParameterInfo{ "irPathText", {} });
    for (int i = 0; i < textParameterInfos.size(); ++i)
        currentTexts.add ({});

    initialisePresetSlots();

    ampWorker.start ([this] (uint32_t work) { runAmpWork (work); });
}

BrasmoriaZorbexAudioProcessor::~BrasmoriaZorbexAudioProcessor()
{
    ampWorker.stop();
    for (auto* parameter : hostParameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
}

template <typename Param> void BrasmoriaZorbexAudioProcessor::bind (Param*& pointer, int index)
{
    pointer = dynamic_cast<Param*> (hostParameters[static_cast<size_t> (index)]);
    jassert (pointer != nullptr);
}

juce::RangedAudioParameter* BrasmoriaZorbexAudioProcessor::getHostParameter (int index) const
{
    if (index < 0 || index >= numHostParameters)
        return nullptr;
    return hostParameters[static_cast<size_t> (index)];
}

juce::AudioProcessorEditor* BrasmoriaZorbexAudioProcessor::createEditor()
{
    // The processor on its own (offline renders, tests) shows the host
    // parameters; the plug-in targets create BrasmoriaZorbexPlugin
    // (editor/EditorFactory.h), which opens the product's window.
    return new juce::GenericAudioProcessorEditor (*this);
}

bool BrasmoriaZorbexAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    if (output == juce::AudioChannelSet::mono())
        return input == juce::AudioChannelSet::mono();
    if (output == juce::AudioChannelSet::stereo())
        return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
    return false;
}

float BrasmoriaZorbexAudioProcessor::getDefaultNormalisedValue (int index) const
{
    if (index < 0 || index >= parameterInfos.size())
        return 0.0f;
    return normalisedDefault (*parameterInfos[index]);
}

int BrasmoriaZorbexAudioProcessor::rampLengthForSampleRate (double sampleRate) noexcept
{
    if (sampleRate < 34050.0)
        return 1024;
    if (sampleRate < 68000.0)
        return 2048;
    if (sampleRate < 136000.0)
        return 4096;
    return 8192;
}

//==============================================================================
void BrasmoriaZorbexAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Audio is stopped: no suspension needed, but no other rewrite may run.
    const std::lock_guard<std::recursive_mutex> rewrite (rewriteLock);
    prepareWithRewriteLock (sampleRate, maximumExpectedSamplesPerBlock);
}

void BrasmoriaZorbexAudioProcessor::releaseResources()
{
    // Deactivated, the plug-in plays nothing until the host prepares it again
    // (or, at the latest, sends the next block): it counts as stopped, so a
    // program, snapshot, preset or state chosen meanwhile is written into the
    // modules as before playback, not held for a block that may never come.
    // A host may send that block without preparing again (it restarts
    // processing, or exports): the block must then play as after
    // prepareToPlay, at once. So once blocks have played since the last
    // preparation, the processor is prepared afresh here, at its rate and
    // block size: nothing of the amplifier counts as heard, and a change
    // made meanwhile is settled and plays from the first sample instead of
    // being crossfaded in from what played before the deactivation. An
    // export's first block then never has a fresh start to make while a
    // rewrite before playback waits for the host's callback lock. It costs
    // what a prepareToPlay does (a settle of the amplifier in use: 6 ms at
    // 48 kHz, 60 ms at 8x), once per deactivation after playing.
    const std::lock_guard<std::recursive_mutex> rewrite (rewriteLock);
    const bool played = playState.load (std::memory_order_acquire) == started || ampStagePlayed;
    if (prepared.load (std::memory_order_acquire) && played)
    {
        prepareWithRewriteLock (currentSampleRate, blockSize);
        return;
    }
    {
        const auto workerLock = ampWorker.lockBuilder();
        playState.store (notStarted, std::memory_order_release);
    }
    // A set published while the blocks ran and not yet taken by one is
    // written now, as a change before playback.
    if (prepared.load (std::memory_order_acquire) && takeHeldSetHere())
    {
        const RewriteScope scope (*this);
        applyAllParameters (Rewrite::change);
    }
}

bool BrasmoriaZorbexAudioProcessor::takeHeldSetHere() noexcept
{
    // Called with the rewrite lock held and no block running: no rewrite is
    // writing, and the writer that takes the set is the caller. Recorded as
    // taken first, so from here on host changes and the amplifier writers
    // store into the modules again, and the caller's full write reads every
    // value (and the path) after that.
    const uint32_t sequence = rewriteSequence.load (std::memory_order_seq_cst);
    const bool held = sequence != rewriteTaken.load (std::memory_order_seq_cst);
    rewriteTaken.store (sequence, std::memory_order_seq_cst);
    pathChangedDuringRewrite.store (false, std::memory_order_seq_cst);
    return held;
}

void BrasmoriaZorbexAudioProcessor::prepareWithRewriteLock (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostRendered = isNonRealtime();
    {
        // A settle the amplifier worker is running ends first.
        const auto workerLock = ampWorker.lockBuilder();
        playState.store (notStarted, std::memory_order_release);
    }
    ampStagePlayed = false;
    // Every value is written below: a set a rewrite published while the
    // blocks ran, and no block took (the host stopped, or re-prepares right
    // after a program change), is taken with it. Taken before the write, so
    // the amplifiers' stores are not held back for it.
    takeHeldSetHere();

    blockSize = std::max (1, maximumExpectedSamplesPerBlock);
    const bool grew = allocatedBlockSize < blockSize;
    if (grew)
        allocatedBlockSize = blockSize;
    ampFadeLeft.prepare (blockSize, grew);
    ampFadeRight.prepare (blockSize, grew);
    dryLeft.prepare (blockSize, grew);
    dryRight.prepare (blockSize, grew);

    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    rampLength = rampLengthForSampleRate (currentSampleRate);
    bypassCounter = rampLength;
    rampStep = 1.0f / static_cast<float> (rampLength);
    inputLevelNow = 0.0f;

    // Meter and glow fall with a 200 ms time constant.
    const float fs = static_cast<float> (currentSampleRate);
    meterDecay = std::exp (-1000.0f / (fs * 200.0f));
    tubeGlowDecay = meterDecay;
    tubeGlowNow = ampOnParameter->get() ? glowFloor : 0.0f;
    clipHoldSamples = std::max<int64_t> (1, static_cast<int64_t> (std::llround (currentSampleRate)));

    for (auto* module : allModules())
        module->setSampleRate (fs);
    for (auto* module : allModules())
        module->prepare (blockSize, grew);
    renderPace.reset();
    lastBlockOffline = false;

    applyAllParameters (Rewrite::preparation);
    readBlockValues (blockValues);
    setPrepared();

    inputLevel.store (0.0f, std::memory_order_relaxed);
    tubeGlow.store (tubeGlowNow, std::memory_order_relaxed);
}

void BrasmoriaZorbexAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    const int ins = std::min (getTotalNumInputChannels(), channels);
    const int outs = std::min (getTotalNumOutputChannels(), channels);

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, n);

    if (!prepared.load (std::memory_order_acquire) || channels == 0 || ins == 0 || n <= 0)
        return;

    // Faster than real time no worker can be counted on to finish within a
    // block: what the modules owe is done here first, and the block plays
    // it as if every worker were infinitely fast.
    startAfreshWhenTheHostStartsRendering();
    lastBlockOffline = rendersOffline (n);
    if (lastBlockOffline)
        finishOwedWork();

    // The host's audio runs, also while a rewrite before playback keeps
    // processing suspended; while the amplifier worker settles the
    // amplifier this block would run (before playback), the block is silent.
    if (!startPlaying() || isSuspended())
    {
        for (int channel = 0; channel < outs; ++channel)
            buffer.clear (channel, 0, n);
        return;
    }

    // The values this block plays with: a rewrite's whole set, or those it
    // played with before while one is being written. Offline, what a taken
    // set asks of the workers is done before the block too.
    if (takeParameterSet() && lastBlockOffline)
        finishOwedWork();

    // A NaN, infinite or absurdly loud input sample is played as silence, so
    // no ramp, meter or module state ever holds one (dsp/SampleGuard.h).
    for (int channel = 0; channel < ins; ++channel)
        SampleGuard::guardSamples (buffer.getWritePointer (channel), n);

    // A host block longer than announced is run in sections of the prepared
    // size, so neither the processor nor a module allocates here.
    for (int start = 0; start < n; start += blockSize)
        processSection (buffer, start, std::min (blockSize, n - start), ins, outs);

    inputLevel.store (inputLevelNow, std::memory_order_relaxed);
    tubeGlow.store (tubeGlowNow, std::memory_order_relaxed);
}

std::array<ModuleModel*, 8> BrasmoriaZorbexAudioProcessor::allModules() noexcept
{
    return { &noiseGate, &mark1Amp, &mark2Amp, &mark3Amp, &cabinet, &irLoader, &outputFilter, &limiter };
}

bool BrasmoriaZorbexAudioProcessor::rendersOffline (int numSamples) noexcept
{
    offlineWaitBounded = false;
    if (isNonRealtime())
    {
        // What the host renders when it says so is no lead for the real-time
        // blocks that follow it.
        renderPace.reset();
        return true;
    }
    if (!hostPaceWatched)
        return false;
    const std::int64_t now = clockNow();
    const bool ahead = renderPace.blockArrives (numSamples, currentSampleRate, now);
    // On the message thread nothing that runs there can run until the block
    // returns.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return true;
    if (!ahead)
        return false;
    // Judged by its pace alone the host may still be one that plays live:
    // its waits end while the audio it has provably handed in ahead of the
    // device lasts, less a block of processing (RenderPace).
    const double waitSeconds = renderPace.getWaitLimitSeconds();
    offlineWaitBounded = true;
    offlineDeadline = now + static_cast<std::int64_t> (waitSeconds * 1.0e9);
    return true;
}

std::int64_t BrasmoriaZorbexAudioProcessor::clockNow() const noexcept
{
    if (clockForTesting != nullptr)
        return clockForTesting();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds> (now).count();
}

void BrasmoriaZorbexAudioProcessor::startAfreshWhenTheHostStartsRendering()
{
    // An export starts from whatever the blocks before it left (the
    // amplifier's chains take long to forget them): from the first block the
    // host renders, everything starts afresh as after prepareToPlay, so two
    // exports of one session are the same to the bit. A rewrite another
    // thread is writing (it plays on, since playback has started) is waited
    // for: the export may wait, and its first block must play the fresh
    // state with the rewrite's whole set. No holder of the lock waits for
    // this thread: a rewrite while playing never suspends processing, and
    // the workers it may wait for never wait for a block. The lock is
    // tried rather than waited on: the host holds its callback lock around
    // this block, and a rewrite before playback takes that lock inside the
    // rewrite lock (to suspend processing); the two never meet (there is no
    // playback to start afresh from then: a rewrite suspends only while no
    // block has played since a preparation, releaseResources included, and
    // the fresh start only follows blocks that played), and trying keeps
    // the locks' order one way. The bound only keeps a render from hanging
    // on a thread that never lets go.
    const bool rendering = isNonRealtime();
    const bool started = rendering && !hostRendered && ampStagePlayed;
    hostRendered = rendering;
    if (!started)
        return;
    std::unique_lock<std::recursive_mutex> rewrite (rewriteLock, std::defer_lock);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (!rewrite.try_lock())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    prepareWithRewriteLock (currentSampleRate, blockSize);
    // This block plays the fresh state: playback has started before the
    // lock is let go, so a rewrite that takes it next is one made while
    // playing and never suspends the render.
    startPlaying();
}

void BrasmoriaZorbexAudioProcessor::finishOwedWork()
{
    // The amplifier worker first: a type it prepares, a channel it switches
    // and values it stores again (which may ask the responses for a rebuild)
    // are then owed by the modules, which finish them in turn. The bound only
    // keeps a render from hanging on a worker that cannot run.
    constexpr int timeoutMs = 10000;
    if (!offlineWaitBounded)
    {
        ampWorker.waitForPendingWork (timeoutMs);
        for (auto* module : allModules())
            module->finishPendingWork();
        return;
    }

    // Taken for a render by its pace alone: every wait ends by the deadline,
    // and no module's work is done here (an amplifier's re-preparation would
    // be): each worker is waited for, and a module is finished only once its
    // worker has run, so that finishing it finds nothing left to do. What is
    // still owed at the deadline is left to the workers, as in a live run.
    const auto msLeft = [this]
    { return static_cast<int> (std::max<std::int64_t> (0, offlineDeadline - clockNow()) / 1000000); };
    if (!ampWorker.waitForPendingWork (msLeft()) || !mark1Amp.waitForPendingWork (msLeft()) ||
        !mark2Amp.waitForPendingWork (msLeft()) || !mark3Amp.waitForPendingWork (msLeft()) ||
        !cabinet.waitForPendingWork (msLeft()) || !irLoader.waitForPendingWork (msLeft()))
        return;
    for (auto* module : allModules())
        module->finishPendingWork();
}

void BrasmoriaZorbexAudioProcessor::processSection (juce::AudioBuffer<float>& buffer, int start, int n, int ins,
                                                    int outs)
{
    float* left = buffer.getWritePointer (0, start);
    float* right = (ins > 1 || outs > 1) ? buffer.getWritePointer (1, start) : nullptr;

    bypassOn = blockValues.on;
    if (!bypassOn)
    {
        if (bypassGain > fadeFloor)
        {
            for (int i = 0; i < n; ++i)
            {
                inputLevelNow *= meterDecay;
                if (inputLevelNow < meterFloor)
                    inputLevelNow = 0.0f;
            }
        }
        else
        {
            // Fully bypassed: the raw input passes and no module runs.
            inputLevelNow = 0.0f;
            samplesSinceClip = clipHoldSamples;
            clipIndicator.store (0.0f, std::memory_order_relaxed);
            if (ins == 1)
                for (int channel = 1; channel < outs; ++channel)
                    copySamples (buffer.getWritePointer (channel, start), left, n);
            return;
        }
    }

    // The dry signal of the bypass crossfade is the untouched input, before
    // the input channel mode: exactly what a full bypass passes (a single
    // input on every output), so the fade ends where the bypass goes on and
    // starts from where it stood.
    copySamples (dryLeft.data(), left, n);
    if (right != nullptr)
        copySamples (dryRight.data(), ins > 1 ? right : left, n);

    // Input channel mode.
    bool stereo = false;
    const int mode = blockValues.inputChannel;
    if (mode == 3 && ins > 1)
    {
        noiseGate.processStereo (left, right, n);
        stereo = true;
    }
    else
    {
        if (mode == 2 && ins > 1)
        {
            for (int i = 0; i < n; ++i)
                left[i] = (right[i] + left[i]) * 0.5f;
        }
        else if (mode == 1)
        {
            if (ins > 1)
                copySamples (left, right, n);
            else
                std::fill (left, left + n, 0.0f);
        }
        noiseGate.processMono (left, n);
    }

    // Input volume, ramped, and the input meter (peak, 200 ms fall).
    const float inputTarget = volumeScale * blockValues.inputVolume;
    if (inputVolumeTarget != inputTarget)
    {
        inputVolumeStep = (inputTarget - inputVolumeGain) * rampStep;
        inputVolumeCounter = 0;
        inputVolumeTarget = inputTarget;
    }
    for (int i = 0; i < n; ++i)
    {
        if (inputVolumeCounter < rampLength)
        {
            ++inputVolumeCounter;
            inputVolumeGain += inputVolumeStep;
        }
        float peak;
        if (stereo)
        {
            left[i] *= inputVolumeGain;
            right[i] *= inputVolumeGain;
            peak = std::min (meterCeiling, std::max (std::abs (left[i]), std::abs (right[i])));
        }
        else
        {
            left[i] *= inputVolumeGain;
            if (outs > 1)
                right[i] = 0.0f;
            peak = std::min (meterCeiling, std::abs (left[i]));
        }
        if (peak > inputLevelNow)
        {
            inputLevelNow = peak;
        }
        else
        {
            inputLevelNow *= meterDecay;
            if (inputLevelNow < meterFloor)
                inputLevelNow = 0.0f;
        }
    }

    // Amplifier, with the crossfade from the outgoing to the newly chosen one.
    pickUpAmplifierRequest();
    ampStagePlayed = true;
    const bool crossfading = ampTypeFade.isActive();
    if (crossfading)
    {
        copySamples (ampFadeLeft.data(), left, n);
        if (stereo)
            copySamples (ampFadeRight.data(), right, n);
    }
    if (auto* active = amplifier (ampTypeFade.outgoingType()))
    {
        if (stereo)
            active->processStereo (left, right, n);
        else
            active->processMono (left, n);
    }
    if (crossfading)
    {
        if (auto* incoming = amplifier (ampTypeFade.incomingType()))
        {
            if (stereo)
                incoming->processStereo (ampFadeLeft.data(), ampFadeRight.data(), n);
            else
                incoming->processMono (ampFadeLeft.data(), n);
        }
        if (ampTypeFade.mix (left, stereo ? right : nullptr, ampFadeLeft.data(), ampFadeRight.data(), n))
            publishRunningAmplifiers();
    }

    // Tube glow: follows the amplifier's output peaks.
    if (blockValues.ampOn)
    {
        for (int i = 0; i < n; ++i)
        {
            const float magnitude = stereo ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
            const float peak = std::min (glowCeiling, magnitude);
            if (peak > tubeGlowNow)
            {
                tubeGlowNow = peak;
            }
            else
            {
                tubeGlowNow *= tubeGlowDecay;
                if (tubeGlowNow < glowFloor)
                    tubeGlowNow = glowFloor;
            }
        }
    }
    else if (tubeGlowNow > 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            tubeGlowNow *= tubeGlowDecay;
            if (tubeGlowNow < meterFloor)
                tubeGlowNow = 0.0f;
        }
    }

    // Cabinet, user response and output filter; a mono signal turns stereo
    // where a stereo cabinet or a two-channel response asks for it.
    if (!stereo && blockValues.stereoCabinet && outs > 1)
    {
        copySamples (right, left, n);
        stereo = true;
    }
    // With both slots off the section's own switch fades it out, and back
    // in when one comes on: its core does not run while it is off.
    const bool cabinetOn = blockValues.cabinetOnA || blockValues.cabinetOnB;
    if (cabinet.getFrame().getTarget() != cabinetOn)
    {
        cabinet.setOn (cabinetOn);
        cabinet.updateOnState();
    }
    if (stereo)
        cabinet.processStereo (left, right, n);
    else
        cabinet.processMono (left, n);
    if (!stereo && irLoader.getNumIrChannels() >= 2 && outs > 1)
    {
        copySamples (right, left, n);
        stereo = true;
    }
    if (stereo)
    {
        irLoader.processStereo (left, right, n);
        outputFilter.processStereo (left, right, n);
    }
    else
    {
        irLoader.processMono (left, n);
        outputFilter.processMono (left, n);
    }

    // Output volume and the on/bypass crossfade to the dry signal.
    const float target = bypassOn ? 1.0f : 0.0f;
    if (bypassTarget != target)
    {
        bypassStep = (target - bypassGain) * rampStep;
        bypassCounter = 0;
        bypassTarget = target;
    }
    const float outputTarget = volumeScale * blockValues.outputVolume;
    if (outputVolumeTarget != outputTarget)
    {
        outputVolumeStep = (outputTarget - outputVolumeGain) * rampStep;
        outputVolumeCounter = 0;
        outputVolumeTarget = outputTarget;
    }
    // The output volume is applied here and the bypass crossfade after the
    // limiter, towards the dry signal as a full bypass passes it; the clip
    // indicator looks at the crossfaded signal before the limiter.
    const float* dryL = dryLeft.data();
    const float* dryR = dryRight.data();
    const int32_t bypassCounterAtStart = bypassCounter;
    const float bypassGainAtStart = bypassGain;
    const bool bypassFading = bypassCounterAtStart < rampLength || bypassGainAtStart < 1.0f;
    bool clipped = false;
    for (int i = 0; i < n; ++i)
    {
        stepBypassGain (bypassCounter, bypassGain, bypassStep, rampLength, fadeFloor);
        if (outputVolumeCounter < rampLength)
        {
            ++outputVolumeCounter;
            outputVolumeGain += outputVolumeStep;
        }
        const float b = bypassGain;
        const float g = outputVolumeGain;
        left[i] = g * left[i];
        if (std::abs ((1.0f - b) * dryL[i] + left[i] * b) > clipThreshold)
            clipped = true;
        if (stereo)
        {
            right[i] = g * right[i];
            if (std::abs ((1.0f - b) * dryR[i] + right[i] * b) > clipThreshold)
                clipped = true;
        }
    }
    if (clipped)
        samplesSinceClip = 0;

    // Clip indicator: on for one second after the output went past full
    // scale, counted in the samples actually processed; off while the
    // limiter keeps the output below full scale.
    if (blockValues.limiterOn)
    {
        clipIndicator.store (0.0f, std::memory_order_relaxed);
    }
    else if (samplesSinceClip < clipHoldSamples)
    {
        samplesSinceClip += n;
        clipIndicator.store (1.0f, std::memory_order_relaxed);
    }
    else
    {
        clipIndicator.store (0.0f, std::memory_order_relaxed);
    }

    if (stereo)
    {
        limiter.processStereo (left, right, n);
    }
    else
    {
        limiter.processMono (left, n);
        for (int channel = 1; channel < outs; ++channel)
            copySamples (buffer.getWritePointer (channel, start), left, n);
    }

    if (bypassFading)
    {
        // The crossfade's gains again, sample by sample as above, on every
        // output: a mono chain's right output fades to the right input.
        int32_t counter = bypassCounterAtStart;
        float b = bypassGainAtStart;
        float* outRight = outs > 1 ? right : nullptr;
        for (int i = 0; i < n; ++i)
        {
            stepBypassGain (counter, b, bypassStep, rampLength, fadeFloor);
            left[i] = (1.0f - b) * dryL[i] + left[i] * b;
            if (outRight != nullptr)
                outRight[i] = (1.0f - b) * dryR[i] + outRight[i] * b;
        }
    }
}
