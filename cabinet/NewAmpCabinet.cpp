#include "cabinet/NewAmpCabinet.h"

#include "cabinet/CabinetIRData.h"
#include "cabinet/RateBandFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** Level of the section against the plain convolution, -14 dB: the
    responses are not normalised to unit gain, and summed over their first
    milliseconds they would push a full-scale amplifier far past 0 dBFS. */
constexpr float outputGain = 0.2f;

/** Host values are normalised; anything else (or NaN from a damaged state)
    is pulled back into 0..1. */
float unitRange (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/** A choice index from a normalised value: top x v rounded, halves up. */
int choiceIndex (float v, int top) noexcept
{
    const float x = static_cast<float> (top) * unitRange (v);
    const float k = std::floor (x);
    return static_cast<int> (x - k >= 0.5f ? k + 1.0f : k);
}

/** Four-point Lagrange interpolation of x at position p on the nodes
    floor(p) .. floor(p) + 3; nodes past the response read as silence. */
float lagrange4 (const float* x, float p) noexcept
{
    constexpr int n = NewAmpCabinet::responseLength;
    if (!(p < static_cast<float> (n)))
        return 0.0f;
    const float whole = std::floor (p);
    const int e = static_cast<int> (whole);
    const float f = p - whole;
    const auto node = [x] (int k) { return k < n ? x[k] : 0.0f; };
    constexpr float sixth = 0.16666667f;
    return -(f - 1.0f) * (f - 2.0f) * (f - 3.0f) * sixth * node (e) +
           f * (f - 2.0f) * (f - 3.0f) * 0.5f * node (e + 1) - f * (f - 1.0f) * (f - 3.0f) * 0.5f * node (e + 2) +
           f * (f - 1.0f) * (f - 2.0f) * sixth * node (e + 3);
}

void lowpassInPlace (float* x, float fs) noexcept
{
    RateBandFilterBank<float> bank;
    bank.setSampleRate (fs);
    bank.setCutoff (1.0f);
    bank.updateCoefficients();
    for (int i = 0; i < NewAmpCabinet::responseLength; ++i)
        bank.tickMono (x + i);
}

std::unique_ptr<float[]> zeroedResponse (int length)
{
    return std::make_unique<float[]> (static_cast<size_t> (length)); // value-initialised: zeros
}

} // namespace

NewAmpCabinet::NewAmpCabinet (VariantSource source)
    : variantSource (std::move (source)), handOver ("Cabinet response builder")
{
    name = "New Amp Cabinet";
    if (!variantSource)
        variantSource = [] (int pair, int variant) { return CabinetIRData::getVariant (pair, variant); };

    allocateParameters (numCabinetParameters);
    for (int i = 0; i < numCabinetParameters; ++i)
        setParameter (i, getDefaultParameter (i));

    const auto slotSamples = static_cast<size_t> (numVariants) * variantLength;
    variantsA.samples = std::make_unique<float[]> (slotSamples);
    variantsB.samples = std::make_unique<float[]> (slotSamples);
    blendA = zeroedResponse (responseLength);
    blendB = zeroedResponse (responseLength);
    mixed = zeroedResponse (responseLength);
    irLeft = zeroedResponse (responseLength);
    irRight = zeroedResponse (responseLength);

    lowRate.store (sampleRate < 68000.0f, std::memory_order_relaxed);
    NewAmpCabinet::init();

    handOver.start ([this] (std::uint32_t work) { runWork (work); });
}

NewAmpCabinet::~NewAmpCabinet()
{
    handOver.stop();
}

void NewAmpCabinet::setSampleRate (float rate)
{
    const auto lock = handOver.lockBuilder();
    sampleRate = rate;
    lowRate.store (rate < 68000.0f, std::memory_order_relaxed);
}

void NewAmpCabinet::init()
{
    // Histories, responses and all four convolvers cleared: silent until
    // the next rebuild is committed.
    const auto lock = handOver.lockBuilder();
    clearBuilderState();
    handOver.discard ([this] { convolution.clear(); });
}

void NewAmpCabinet::finishPendingWork()
{
    // A rebuild takes a few milliseconds; the bound only keeps a render from
    // hanging on a worker that cannot run.
    constexpr int timeoutMs = 10000;
    handOver.waitForPendingWork (timeoutMs);
}

void NewAmpCabinet::reset()
{
    convolution.reset();
}

void NewAmpCabinet::initCoefficients()
{
    const auto lock = handOver.lockBuilder();
    clearBuilderState();
}

void NewAmpCabinet::clearBuilderState()
{
    for (auto* r : { blendA.get(), blendB.get(), mixed.get(), irLeft.get(), irRight.get() })
        std::fill (r, r + responseLength, 0.0f);
    variantsA.reload = true;
    variantsB.reload = true;
    handOver.discard ([this] { convolution.clearPending(); });
}

void NewAmpCabinet::updateCoefficients()
{
    updateOnState();
    rebuildImpulseResponses();
}

void NewAmpCabinet::updateOnState() noexcept
{
    const bool on = frame.getTarget();
    const bool wasOn = sectionOnNow.exchange (on, std::memory_order_acq_rel);
    if (!on)
    {
        switchOnWaits.store (false, std::memory_order_release);
        frame.startFade();
        return;
    }
    if (wasOn)
    {
        if (!switchOnWaits.load (std::memory_order_acquire))
            frame.startFade();
        return;
    }
    // The fade-in waits for the response of the settings as they are now
    // (beginBlock).
    switchOnAsked.store (rebuildsAsked.load (std::memory_order_acquire), std::memory_order_relaxed);
    switchOnWaits.store (true, std::memory_order_release);
}

void NewAmpCabinet::beginBlock() noexcept
{
    if (!switchOnWaits.load (std::memory_order_acquire))
        return;
    // Counts wrap; the signed difference orders them.
    const auto built = rebuildsBuilt.load (std::memory_order_acquire);
    if (static_cast<std::int32_t> (built - switchOnAsked.load (std::memory_order_relaxed)) < 0)
        return;
    if (handOver.isPending())
    {
        // A response held back while the section faded out, or the
        // switch-on's own: heard only once what fades out has faded, and
        // then from the fade-in's first sample.
        if (frame.getFadeState() == EffectFrame::fadingOut)
            return;
        if (!handOver.tryCommit ([this] { convolution.commit(); }))
            return;
    }
    bool waits = true;
    if (switchOnWaits.compare_exchange_strong (waits, false, std::memory_order_acq_rel))
        frame.startFade();
}

void NewAmpCabinet::processStereo (float* left, float* right, int numSamples)
{
    ensureBlockSize (numSamples);
    beginBlock();
    frame.processStereo (left, right, numSamples, [this] (float* l, float* r, int n) { convolveStereo (l, r, n); });
}

void NewAmpCabinet::processMono (float* samples, int numSamples)
{
    ensureBlockSize (numSamples);
    beginBlock();
    frame.processMono (samples, numSamples, [this] (float* x, int n) { convolveMono (x, n); });
}

void NewAmpCabinet::commitImpulseResponses() noexcept
{
    handOver.tryCommit ([this] { convolution.commit(); });
}

void NewAmpCabinet::commitUnlessHeldBack() noexcept
{
    // While the section fades out it fades on the response it was playing:
    // one built meanwhile (a slot went off while the worker built for the
    // other, a microphone changed just before both went off) waits until a
    // slot comes on again and the section fades back in (beginBlock).
    if (frame.getFadeState() == EffectFrame::fadingOut || switchOnWaits.load (std::memory_order_acquire))
        return;
    commitImpulseResponses();
}

void NewAmpCabinet::convolveMono (float* samples, int numSamples) noexcept
{
    commitUnlessHeldBack();
    convolution.processMono (samples, numSamples, lowRate.load (std::memory_order_relaxed), outputGain);
}

void NewAmpCabinet::convolveStereo (float* left, float* right, int numSamples) noexcept
{
    commitUnlessHeldBack();
    convolution.processStereo (left, right, numSamples, lowRate.load (std::memory_order_relaxed), outputGain);
}

void NewAmpCabinet::setParameter (int index, float value)
{
    if (!storeParameter (index, value))
        return;
    Slot& slot = index < 11 ? slotA : slotB;
    const int slotIndex = index < 11 ? index - 2 : index - 11;
    switch (index)
    {
    case 0:
        frame.setTarget (value > 0.0f);
        return;
    case 1:
        setStereo (value > 0.0f);
        return;
    case 20:
        micMixAB.store (unitRange (value), std::memory_order_relaxed);
        return;
    case 21:
        micVolumeAB.store (unitRange (value), std::memory_order_relaxed);
        return;
    default:
        break;
    }
    switch (slotIndex)
    {
    case 0:
        slot.on.store (value > 0.0f, std::memory_order_relaxed);
        break;
    case 1:
        // Clamped: an out-of-range host value must not build a key past
        // the table.
        slot.cabType.store (choiceIndex (value, numCabinetTypes - 1), std::memory_order_relaxed);
        break;
    case 2:
        slot.micType.store (choiceIndex (value, numMicTypes - 1), std::memory_order_relaxed);
        break;
    case 3:
        slot.phaseOn.store (value > 0.0f, std::memory_order_relaxed);
        break;
    case 4:
        slot.angledOn.store (value > 0.0f, std::memory_order_relaxed);
        break;
    case 5:
        slot.axis.store (unitRange (value), std::memory_order_relaxed);
        break;
    case 6:
        slot.distance.store (unitRange (value), std::memory_order_relaxed);
        break;
    case 7:
        slot.panning.store (unitRange (value), std::memory_order_relaxed);
        break;
    case 8:
        slot.volume.store (unitRange (value), std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void NewAmpCabinet::parameterChanged (int index)
{
    if (index == 0)
        updateOnState();
    else if (index > 0 && index < numCabinetParameters)
        rebuildImpulseResponses();
}

float NewAmpCabinet::getDefaultParameter (int index)
{
    switch (index)
    {
    case 0:
    case 2:
    case 11:
        return 1.0f;
    case 9:
    case 10:
    case 18:
    case 19:
    case 20:
    case 21:
        return 0.5f;
    default:
        return 0.0f;
    }
}

const char* NewAmpCabinet::getParameterName (int index)
{
    static constexpr const char* names[numCabinetParameters] = {
        "OnBypass",     "StereoOn",   "CabOnA",       "CabTypeA",     "MicTypeA",   "MicPhaseOnA",
        "MicAngledOnA", "MicAxisA",   "MicDistanceA", "MicPanningA",  "MicVolumeA", "CabOnB",
        "CabTypeB",     "MicTypeB",   "MicPhaseOnB",  "MicAngledOnB", "MicAxisB",   "MicDistanceB",
        "MicPanningB",  "MicVolumeB", "MicMixAB",     "MicVolumeAB"
    };
    return index >= 0 && index < numCabinetParameters ? names[index] : "";
}

void NewAmpCabinet::allocateBuffers (int size, bool reallocate)
{
    frame.prepare (size, reallocate);
}

void NewAmpCabinet::applyParametersImmediately()
{
    frame.applyImmediately (sampleRate);
    sectionOnNow.store (frame.getTarget(), std::memory_order_relaxed);
    switchOnWaits.store (false, std::memory_order_release);
    setStereo (stereoOn.load (std::memory_order_relaxed));
    updateCoefficients();
}

void NewAmpCabinet::setStereo (bool on)
{
    stereoOn.store (on, std::memory_order_relaxed);
    if (getNumChannels() == 1)
    {
        stereoActive.store (on, std::memory_order_relaxed);
        // The broadcast takes a lock and allocates, so the worker sends it.
        if (stereoReported.exchange (on, std::memory_order_relaxed) != on)
        {
            stereoMessagesDue.fetch_add (1, std::memory_order_relaxed);
            handOver.request (stereoReportWork);
        }
    }
    else
    {
        stereoReported.store (!stereoActive.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
}

void NewAmpCabinet::rebuildImpulseResponses() noexcept
{
    rebuildsAsked.fetch_add (1, std::memory_order_acq_rel);
    handOver.request (rebuildWork);
}

void NewAmpCabinet::runWork (std::uint32_t work)
{
    if ((work & stereoReportWork) != 0)
    {
        for (int n = stereoMessagesDue.exchange (0, std::memory_order_relaxed); n > 0; --n)
        {
            sendActionMessage (stereoMessage);
            stereoMessagesSent.fetch_add (1, std::memory_order_relaxed);
        }
    }
    if ((work & rebuildWork) != 0)
    {
        // Every rebuild counted by now is served: the build reads the
        // settings after this.
        const auto serving = rebuildsAsked.load (std::memory_order_acquire);
        build();
        rebuildsBuilt.store (serving, std::memory_order_release);
    }
}

int NewAmpCabinet::pairForKey (int key) noexcept
{
    const int k = key - 11;
    const int cabinet = k / 10;
    const int microphone = k % 10;
    if (k < 0 || cabinet >= numCabinetTypes || microphone >= numMicTypes)
        return fallbackPair;
    return CabinetIRData::pairIndex (cabinet, microphone);
}

void NewAmpCabinet::copyVariants (SlotVariants& slot, int cabType, int micType)
{
    if (!slot.reload && cabType == slot.loadedCabType && micType == slot.loadedMicType)
        return;
    const int pair = pairForKey (micType + 10 * cabType + 11);
    for (int v = 0; v < numVariants; ++v)
    {
        float* dest = slot.samples.get() + static_cast<size_t> (v) * variantLength;
        const float* source = variantSource (pair, v);
        if (source != nullptr)
            std::memcpy (dest, source, sizeof (float) * variantLength);
        else
            std::fill (dest, dest + variantLength, 0.0f);
    }
    slot.loadedCabType = cabType;
    slot.loadedMicType = micType;
    slot.reload = false;
    variantCopies.fetch_add (1, std::memory_order_relaxed);
}

void NewAmpCabinet::blendSlot (float* out, float axis, float distance, bool phase,
                               const float* const variants[6]) noexcept
{
    const float g = phase ? -1.0f : 1.0f;
    const float s = axis;
    const float d = distance;
    // Axis 0, 0.5 and 1 are the three stored points; in between the
    // neighbouring two are crossfaded, near and far alike.
    const bool inner = s < 0.5f;
    const float w = inner ? 2.0f * s : (s - 0.5f) * 2.0f;
    const float* near0 = inner ? variants[0] : variants[1];
    const float* near1 = inner ? variants[1] : variants[2];
    const float* far0 = inner ? variants[3] : variants[4];
    const float* far1 = inner ? variants[4] : variants[5];
    for (int i = 0; i < variantLength; ++i)
    {
        const float near = near0[i] * (1.0f - w) + near1[i] * w;
        const float far = far0[i] * (1.0f - w) + far1[i] * w;
        out[i] = g * (d * far + (1.0f - d) * near);
    }
}

void NewAmpCabinet::convertToHostRate (float* x, float* y, float fs) noexcept
{
    constexpr int n = responseLength;
    const bool downsampling = fs > 0.0f && fs < 92100.0f;
    const bool upsampling = fs > 136200.0f;
    if (!downsampling && !upsampling)
    {
        std::copy (x, x + n, y);
        return;
    }

    const float q = 96000.0f / fs;
    // The bank is set to the host rate, not to the 96 kHz it runs at here:
    // below 92.1 kHz its cutoff lands at 20 kHz x 96000 / fs (43.5 kHz at
    // 44.1 kHz), far above the new Nyquist frequency. The stored responses
    // are band-limited to about 20 kHz, so what folds back is inaudible.
    if (downsampling)
        lowpassInPlace (x, fs);
    for (int j = 0; j < n; ++j)
        y[j] = q * lagrange4 (x, static_cast<float> (j) * q);
    if (upsampling)
        lowpassInPlace (y, fs);
}

void NewAmpCabinet::build()
{
    const float fs = sampleRate;
    const bool low = fs < 68000.0f;

    struct SlotSettings
    {
        bool on, phase, angled;
        int cab, mic;
        float axis, distance, pan, volume;
    };
    const auto read = [] (const Slot& s)
    {
        return SlotSettings{ s.on.load (std::memory_order_relaxed),       s.phaseOn.load (std::memory_order_relaxed),
                             s.angledOn.load (std::memory_order_relaxed), s.cabType.load (std::memory_order_relaxed),
                             s.micType.load (std::memory_order_relaxed),  s.axis.load (std::memory_order_relaxed),
                             s.distance.load (std::memory_order_relaxed), s.panning.load (std::memory_order_relaxed),
                             s.volume.load (std::memory_order_relaxed) };
    };
    const SlotSettings a = read (slotA);
    const SlotSettings b = read (slotB);
    // With both slots off the processor switches the section off: it fades
    // out on the response it was playing, which stays in use until a slot
    // comes on again (the rebuild then makes the new one). A response built
    // now would only be held back (see commitUnlessHeldBack).
    if (!a.on && !b.on)
        return;
    const bool stereo = stereoOn.load (std::memory_order_relaxed);
    const float mix = micMixAB.load (std::memory_order_relaxed);
    const float volAB = micVolumeAB.load (std::memory_order_relaxed);

    copyVariants (variantsA, a.cab, a.mic);
    copyVariants (variantsB, b.cab, b.mic);

    const auto blend = [] (float* out, const SlotSettings& s, const SlotVariants& v)
    {
        const float* base = v.samples.get() + (s.angled ? 6 * static_cast<size_t> (variantLength) : 0);
        const float* six[6];
        for (int k = 0; k < 6; ++k)
            six[k] = base + static_cast<size_t> (k) * variantLength;
        blendSlot (out, s.axis, s.distance, s.phase, six);
    };
    blend (blendA.get(), a, variantsA);
    blend (blendB.get(), b, variantsB);

    const float* A = blendA.get();
    const float* B = blendB.get();
    float* M = mixed.get();
    const bool onlyA = a.on && !b.on;
    const bool onlyB = b.on && !a.on;
    if (stereo)
    {
        // Linear pan law: 0 is fully left, 1 fully right, 0.5 half level on both.
        for (int i = 0; i < responseLength; ++i)
            M[i] = onlyA   ? (1.0f - a.pan) * a.volume * A[i]
                   : onlyB ? (1.0f - b.pan) * b.volume * B[i]
                           : (1.0f - a.pan) * a.volume * A[i] + (1.0f - b.pan) * b.volume * B[i];
        convertToHostRate (M, irLeft.get(), fs);
        for (int i = 0; i < responseLength; ++i)
            M[i] = onlyA   ? a.pan * a.volume * A[i]
                   : onlyB ? b.pan * b.volume * B[i]
                           : a.pan * a.volume * A[i] + b.pan * b.volume * B[i];
        convertToHostRate (M, irRight.get(), fs);
    }
    else
    {
        for (int i = 0; i < responseLength; ++i)
            M[i] = onlyA   ? A[i] * 2.0f * volAB
                   : onlyB ? B[i] * 2.0f * volAB
                           : ((1.0f - mix) * A[i] + mix * B[i]) * 2.0f * volAB;
        convertToHostRate (M, irLeft.get(), fs);
        float* L = irLeft.get();
        for (int i = 0; i < responseLength; ++i)
            L[i] = 0.5f * L[i];
        std::copy (L, L + responseLength, irRight.get());
    }

    handOver.publish ([&] { convolution.load (irLeft.get(), irRight.get(), low); });
}

std::vector<float> NewAmpCabinet::getBuiltResponse (int channel)
{
    const auto lock = handOver.lockBuilder();
    const float* r = channel == 0 ? irLeft.get() : irRight.get();
    return std::vector<float> (r, r + responseLength);
}
