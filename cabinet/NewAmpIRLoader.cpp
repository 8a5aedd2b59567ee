#include "cabinet/NewAmpIRLoader.h"

#include "cabinet/FullPath.h"
#include "cabinet/IRResampler.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace
{
/** Level of the loader against the plain convolution, -14 dB, as the
    cabinet section: user responses are not normalised. */
constexpr float outputGain = 0.2f;

/** Hamming-shaped taper centred on the peak e of m kept samples: 1 at the
    peak, 0.08 at the last sample, mirrored before the peak. With the peak
    on the last sample the curve has no width, and the response is kept as
    it is. */
void taper (float* left, float* right, int m)
{
    if (m <= 0)
        return;
    int e = 0;
    float peak = 0.0f;
    for (int j = 0; j < m; ++j)
    {
        const float magnitude =
            right != nullptr ? std::max (std::fabs (left[j]), std::fabs (right[j])) : std::fabs (left[j]);
        if (magnitude > peak)
        {
            peak = magnitude;
            e = j;
        }
    }
    if (m - 1 - e == 0)
        return;

    constexpr double twoPi = 6.283185307179586;
    const double span = static_cast<double> (2 * (m - e) - 2);
    for (int j = 0; j < m; ++j)
    {
        const auto w =
            static_cast<float> (0.54 - 0.46 * std::cos (twoPi * static_cast<double> (j + m - 2 * e - 1) / span));
        left[j] = left[j] * w;
        if (right != nullptr)
            right[j] = right[j] * w;
    }
}

/** Opens nothing but a regular file no larger than maxFileBytes: a path from
    a preset or host state may name a FIFO, a device or a huge file. The
    path is taken literally. found tells whether the path names anything.
    Only a full path names anything: any other ("Room.wav", "~/Room.wav",
    from a preset made elsewhere) would be read under whatever folder the
    host was started from, so the sound would depend on that folder. */
juce::String checkFile (const juce::String& path, bool& found)
{
    found = isFullPath (path);
    if (!found)
        return "The impulse-response file was not found: it was moved, renamed or deleted.";
    const std::filesystem::path file (std::u8string (reinterpret_cast<const char8_t*> (path.toRawUTF8())));
    std::error_code error;
    found = std::filesystem::exists (file, error) && !error;
    if (!found)
        return "The impulse-response file was not found: it was moved, renamed or deleted.";
    if (!std::filesystem::is_regular_file (file, error) || error)
        return "The impulse-response path does not name a regular file.";
    const auto bytes = std::filesystem::file_size (file, error);
    if (error)
        return "The impulse-response file cannot be read.";
    if (bytes > NewAmpIRLoader::maxFileBytes)
        return "The impulse-response file is larger than 64 MB.";
    return {};
}
} // namespace

NewAmpIRLoader::NewAmpIRLoader() : handOver ("Impulse-response loader")
{
    name = "IRLoader 3";
    allocateParameters (1);
    irLeft = std::make_unique<float[]> (static_cast<size_t> (responseLength));
    irRight = std::make_unique<float[]> (static_cast<size_t> (responseLength));
    lowRate.store (sampleRate < 68000.0f, std::memory_order_relaxed);
    NewAmpIRLoader::init();
    handOver.start ([this] (std::uint32_t work) { runWork (work); });
}

NewAmpIRLoader::~NewAmpIRLoader()
{
    handOver.stop();
}

void NewAmpIRLoader::setSampleRate (float rate)
{
    const auto lock = handOver.lockBuilder();
    sampleRate = rate;
    lowRate.store (rate < 68000.0f, std::memory_order_relaxed);
}

void NewAmpIRLoader::init()
{
    // Histories, response and all four convolvers cleared: silent while on
    // until the next load is committed.
    const auto lock = handOver.lockBuilder();
    clearBuilderState();
    handOver.discard ([this] { convolution.clear(); });
}

void NewAmpIRLoader::finishPendingWork()
{
    // A load of the largest accepted file takes well under a second; the bound only keeps a render from
    // hanging on a worker that cannot run.
    constexpr int timeoutMs = 10000;
    handOver.waitForPendingWork (timeoutMs);
}

void NewAmpIRLoader::reset()
{
    convolution.reset();
}

void NewAmpIRLoader::initCoefficients()
{
    const auto lock = handOver.lockBuilder();
    clearBuilderState();
}

void NewAmpIRLoader::clearBuilderState()
{
    handedOverChannels.store (1, std::memory_order_relaxed);
    channelsInUse.store (1, std::memory_order_relaxed);
    loadedChannels = 1;
    fadeInOwed = false;
    std::fill (irLeft.get(), irLeft.get() + responseLength, 0.0f);
    std::fill (irRight.get(), irRight.get() + responseLength, 0.0f);
    handOver.discard ([this] { convolution.clearPending(); });
}

void NewAmpIRLoader::updateCoefficients()
{
    updateOnState();
}

void NewAmpIRLoader::updateOnState()
{
    const bool active = frame.getTarget();
    const bool wasActive = irActiveNow.exchange (active, std::memory_order_relaxed);
    if (active == wasActive)
    {
        if (active)
            loadImpulseResponse();
        return;
    }
    if (active)
    {
        fadeIn.store (fadeInLoading, std::memory_order_release);
        askForLoad (loadWork | fadeInAfterLoad);
    }
    else
    {
        fadeIn.store (noFadeIn, std::memory_order_release);
        frame.startFade();
    }
}

void NewAmpIRLoader::loadImpulseResponse() noexcept
{
    askForLoad (loadWork);
}

void NewAmpIRLoader::askForLoad (std::uint32_t work) noexcept
{
    // What is asked for is the path playing now, converted or not as now:
    // a newer path published meanwhile is not heard until it is taken, so
    // it is not what this load reads either.
    const PathTicket asked = pathInForce.load (std::memory_order_seq_cst) |
                             (autoResampleOn.load (std::memory_order_relaxed) ? resampleBit : 0);
    loadAsked.store (asked, std::memory_order_seq_cst);
    handOver.request (work);
}

NewAmpIRLoader::PathTicket NewAmpIRLoader::publishPath (const juce::String& path)
{
    const std::lock_guard<std::mutex> lock (pathLock);
    // A slot nobody can still name: not the one published last (it may be
    // taken at any moment), nor the one in force or asked for (the worker
    // may read it).
    const PathTicket keep[] = { publishedPath.load (std::memory_order_seq_cst),
                                pathInForce.load (std::memory_order_seq_cst),
                                loadAsked.load (std::memory_order_seq_cst) };
    int slot = 0;
    for (; slot < numPathSlots; ++slot)
        if (std::none_of (std::begin (keep), std::end (keep), [slot] (PathTicket t) { return slotOf (t) == slot; }))
            break;
    jassert (slot < numPathSlots);
    // Serial 0 is the empty path the module starts with.
    if (++lastPathSerial == 0)
        lastPathSerial = 1;
    pathSlots[static_cast<size_t> (slot)].text = path;
    pathSlots[static_cast<size_t> (slot)].serial = lastPathSerial;
    const PathTicket ticket = PathTicket{ lastPathSerial } | (static_cast<PathTicket> (slot) << slotShift) |
                              (path.isNotEmpty() ? presentBit : 0);
    publishedPath.store (ticket, std::memory_order_seq_cst);
    return ticket;
}

bool NewAmpIRLoader::takePath (PathTicket ticket) noexcept
{
    ticket &= ~resampleBit;
    PathTicket current = pathInForce.load (std::memory_order_seq_cst);
    for (;;)
    {
        // Serials wrap; the signed difference orders them. A path taken
        // already, or an older one than in force, changes nothing.
        if (static_cast<std::int32_t> (serialOf (ticket) - serialOf (current)) <= 0)
            return false;
        if (pathInForce.compare_exchange_weak (current, ticket, std::memory_order_seq_cst))
            break;
    }
    // Two takers at once: each sets the switch again until what it set is
    // what is in force, so the last one leaves it right.
    for (PathTicket inForce = ticket;;)
    {
        frame.setTarget (namesAPath (inForce));
        const PathTicket now = pathInForce.load (std::memory_order_seq_cst);
        if (now == inForce)
            return true;
        inForce = now;
    }
}

void NewAmpIRLoader::beginBlock() noexcept
{
    // A response cleared and another one loaded before the first has faded
    // out: the first fades out to the end, then the new one is committed
    // and fades in from silence, so what is heard never changes under a
    // fade.
    if (fadeIn.load (std::memory_order_acquire) != fadeInLoaded || frame.getFadeState() == EffectFrame::fadingOut)
        return;
    // From silence: what the convolution held of the signal before it went
    // off is long gone from what is heard.
    if (frame.getFadeState() == EffectFrame::off)
        convolution.clearHistories();
    commitImpulseResponse();
    int expected = fadeInLoaded;
    fadeIn.compare_exchange_strong (expected, noFadeIn, std::memory_order_acq_rel);
    frame.startFade();
}

void NewAmpIRLoader::commitUnlessHeldBack() noexcept
{
    // What fades out is what was playing: a response loaded meanwhile (a
    // path or the resample switch changed just before the path was
    // cleared) waits until the module fades in again, on the response
    // newest by then (beginBlock): a switch-on loads its own.
    if (frame.getFadeState() == EffectFrame::fadingOut)
        return;
    commitImpulseResponse();
}

void NewAmpIRLoader::processStereo (float* left, float* right, int numSamples)
{
    ensureBlockSize (numSamples);
    beginBlock();
    frame.processStereo (left, right, numSamples, [this] (float* l, float* r, int n) { convolveStereo (l, r, n); });
}

void NewAmpIRLoader::processMono (float* samples, int numSamples)
{
    ensureBlockSize (numSamples);
    beginBlock();
    frame.processMono (samples, numSamples, [this] (float* x, int n) { convolveMono (x, n); });
}

void NewAmpIRLoader::commitImpulseResponse() noexcept
{
    handOver.tryCommit (
        [this]
        {
            convolution.commit();
            channelsInUse.store (handedOverChannels.load (std::memory_order_relaxed), std::memory_order_relaxed);
        });
}

std::int16_t NewAmpIRLoader::getNumIrChannels() const noexcept
{
    // The processor picks mono or stereo for the block from this: a
    // response held back while the module fades out must keep the channels
    // of the one heard, or a stereo response would lose its right channel
    // under the fade. A loaded switch-on's response is committed by
    // beginBlock before the frame takes up any switch-off.
    const bool commitsFirst =
        fadeIn.load (std::memory_order_acquire) == fadeInLoaded && frame.getFadeState() != EffectFrame::fadingOut;
    const bool heldBack = !commitsFirst && frame.getNextFadeState() == EffectFrame::fadingOut;
    const bool commits = handOver.isPending() && !heldBack;
    return static_cast<std::int16_t> ((commits ? handedOverChannels : channelsInUse).load (std::memory_order_relaxed));
}

void NewAmpIRLoader::convolveMono (float* samples, int numSamples) noexcept
{
    commitUnlessHeldBack();
    convolution.processMono (samples, numSamples, lowRate.load (std::memory_order_relaxed), outputGain);
}

void NewAmpIRLoader::convolveStereo (float* left, float* right, int numSamples) noexcept
{
    commitUnlessHeldBack();
    convolution.processStereo (left, right, numSamples, lowRate.load (std::memory_order_relaxed), outputGain);
}

void NewAmpIRLoader::setParameter (int index, float value)
{
    if (index != 0)
        return;
    storeParameter (index, value);
    autoResampleOn.store (value > 0.0f, std::memory_order_relaxed);
}

void NewAmpIRLoader::parameterChanged (int index)
{
    if (index == 0)
        loadImpulseResponse();
}

float NewAmpIRLoader::getDefaultParameter (int)
{
    return 0.0f;
}

const char* NewAmpIRLoader::getParameterName (int index)
{
    return index == 0 ? "autoResampleOn" : "";
}

void NewAmpIRLoader::allocateBuffers (int size, bool reallocate)
{
    frame.prepare (size, reallocate);
}

void NewAmpIRLoader::applyParametersImmediately()
{
    const bool active = namesAPath (pathInForce.load (std::memory_order_seq_cst));
    frame.setTarget (active);
    irActiveNow.store (active, std::memory_order_relaxed);
    fadeIn.store (noFadeIn, std::memory_order_release);
    frame.applyImmediately (sampleRate);
    updateCoefficients();
}

void NewAmpIRLoader::setText (int index, const juce::String& text)
{
    if (index != 0)
        return;
    takePath (publishPath (text));
}

void NewAmpIRLoader::textChanged (int index)
{
    if (index == 0)
        updateOnState();
}

juce::String NewAmpIRLoader::getText (int index)
{
    if (index != 0)
        return {};
    const std::lock_guard<std::mutex> lock (pathLock);
    // The path in force; should its slot have been reused, a newer path is
    // about to be taken, and that is the one named.
    const PathTicket inForce = pathInForce.load (std::memory_order_seq_cst);
    const auto& slot = pathSlots[static_cast<size_t> (slotOf (inForce))];
    if (slot.serial == serialOf (inForce))
        return slot.text;
    return pathSlots[static_cast<size_t> (slotOf (publishedPath.load (std::memory_order_seq_cst)))].text;
}

juce::String NewAmpIRLoader::getTextName (int index)
{
    return index == 0 ? "irPathText" : "";
}

juce::String NewAmpIRLoader::getDefaultText (int)
{
    return {};
}

bool NewAmpIRLoader::setIrPath (const char* path)
{
    const auto text = path != nullptr ? juce::String::fromUTF8 (path) : juce::String();
    setText (0, text);
    return text.isNotEmpty();
}

void NewAmpIRLoader::runWork (std::uint32_t work)
{
    if ((work & fadeInAfterLoad) != 0)
        fadeInOwed = true;
    // A load skipped because its path was replaced leaves the fade-in to
    // the load of the path that replaced it, which was asked for when it
    // was taken.
    const bool loaded = (work & loadWork) == 0 || load();
    // The fade-in starts with the new response already handed over: the
    // audio thread commits both at the same block (beginBlock). A switch-off
    // meanwhile has withdrawn it.
    if (fadeInOwed && loaded)
    {
        fadeInOwed = false;
        int expected = fadeInLoading;
        fadeIn.compare_exchange_strong (expected, fadeInLoaded, std::memory_order_acq_rel);
    }
}

bool NewAmpIRLoader::load()
{
    // The path and the switch as they were when the load was asked for (the
    // newest request wins), not as they are now: a path published since
    // plays only once it is taken, and its own load follows then.
    juce::String path;
    PathTicket asked = 0;
    {
        const std::lock_guard<std::mutex> lock (pathLock);
        asked = loadAsked.load (std::memory_order_seq_cst);
        const auto& slot = pathSlots[static_cast<size_t> (slotOf (asked))];
        if (slot.serial != serialOf (asked))
            return false;
        path = slot.text;
    }
    // A path cleared since the request leaves the response in place, so a
    // fade-out in progress still sounds through it.
    if (path.isEmpty())
        return true;
    if (loadObserver)
        loadObserver();

    const float fs = sampleRate;
    const bool low = fs < 68000.0f;
    std::fill (irLeft.get(), irLeft.get() + responseLength, 0.0f);
    std::fill (irRight.get(), irRight.get() + responseLength, 0.0f);
    // A failed read installs silence: the path is set, so the module stays
    // on, and what the user hears says the file did not load.
    readResponse (path, (asked & resampleBit) != 0, fs, ZeroLatencyConvolver::responseLength (low));
    reader.freeSamples();

    handOver.publish (
        [&]
        {
            convolution.load (irLeft.get(), irRight.get(), low);
            handedOverChannels.store (loadedChannels, std::memory_order_relaxed);
        });

    // For the editor, which names a response that plays silence.
    {
        const std::lock_guard<std::mutex> lock (resultLock);
        loadResult.path = path;
        loadResult.error = lastLoadError;
        loadResult.found = lastLoadFound;
        loadResult.serial = loadSerial.load (std::memory_order_relaxed) + 1;
        loadSerial.store (loadResult.serial, std::memory_order_release);
    }
    return true;
}

bool NewAmpIRLoader::readResponse (const juce::String& path, bool resample, float fs, int irLength)
{
    lastResampledLength = -1;
    lastLoadError = checkFile (path, lastLoadFound);
    if (lastLoadError.isNotEmpty())
        return false;
    // Only the start of the file can be kept (irLength samples, or the
    // input the resampler needs for them), so only that much is read: a
    // long file costs a few hundred kilobytes, not its whole length in
    // doubles.
    if (!reader.readHeader (path.toRawUTF8()))
    {
        lastLoadError = WavFileReader::describe (reader.getStatus());
        return false;
    }
    const auto headerRate = reader.getHeader().sampleRate;
    const int fileRate =
        headerRate <= static_cast<std::uint32_t> (std::numeric_limits<int>::max()) ? static_cast<int> (headerRate) : 0;
    const int hostRate = static_cast<int> (fs);
    // A file without a sample rate cannot be converted; it loads as it is.
    const bool convert = resample && fileRate > 0;
    const std::int64_t framesInFile = reader.getNumFramesInFile();
    const std::int64_t framesToRead =
        convert
            ? IRResampler::inputNeededFor (IRResampler::outputLengthFor (framesInFile, fileRate, hostRate, irLength),
                                           fileRate, hostRate, framesInFile)
            : std::min<std::int64_t> (framesInFile, irLength);
    if (!reader.readFile (path.toRawUTF8(), framesToRead))
    {
        lastLoadError = WavFileReader::describe (reader.getStatus());
        return false;
    }

    // Channels 0 and 1 of a file with more: the first pair is what a
    // stereo response would hold.
    const int channels = std::max (reader.getNumChannels(), 1);
    const bool stereo = channels >= 2;
    const int frames = reader.getNumSamples() / channels;
    const double* data = reader.getData();
    std::vector<double> left (static_cast<size_t> (frames)), right (stereo ? static_cast<size_t> (frames) : 0);
    for (int i = 0; i < frames; ++i)
    {
        left[static_cast<size_t> (i)] = data[static_cast<size_t> (i) * static_cast<size_t> (channels)];
        if (stereo)
            right[static_cast<size_t> (i)] = data[static_cast<size_t> (i) * static_cast<size_t> (channels) + 1];
    }

    const auto keep = [irLength] (const double* samples, int available, float* out)
    {
        const int m = std::min (available, irLength);
        for (int i = 0; i < m; ++i)
            out[i] = static_cast<float> (samples[i]);
        return m;
    };

    int m = 0;
    if (convert)
    {
        // The length the whole file converts to, as reported before the cut.
        lastResampledLength = IRResampler::outputLengthFor (reader.getNumFramesInFile(), fileRate, hostRate);
        IRResampler leftResampler (left.data(), frames, fileRate, hostRate, irLength);
        const double* leftOut = leftResampler.process();
        m = keep (leftOut, leftResampler.getOutputLength(), irLeft.get());
        if (stereo)
        {
            IRResampler rightResampler (right.data(), frames, fileRate, hostRate, irLength);
            const double* rightOut = rightResampler.process();
            keep (rightOut, std::min (m, rightResampler.getOutputLength()), irRight.get());
        }
    }
    else
    {
        m = keep (left.data(), frames, irLeft.get());
        if (stereo)
            keep (right.data(), frames, irRight.get());
    }

    loadedChannels = stereo ? 2 : 1;
    taper (irLeft.get(), stereo ? irRight.get() : nullptr, m);
    if (!stereo)
        std::copy (irLeft.get(), irLeft.get() + responseLength, irRight.get());
    return true;
}

void NewAmpIRLoader::setLoadObserverForTesting (std::function<void()> observer)
{
    const auto lock = handOver.lockBuilder();
    loadObserver = std::move (observer);
}

juce::String NewAmpIRLoader::getLastLoadError()
{
    const auto lock = handOver.lockBuilder();
    return lastLoadError;
}

NewAmpIRLoader::LoadResult NewAmpIRLoader::getLoadResult() const
{
    const std::lock_guard<std::mutex> lock (resultLock);
    return loadResult;
}

int NewAmpIRLoader::getLastResampledLength()
{
    const auto lock = handOver.lockBuilder();
    return lastResampledLength;
}

std::vector<float> NewAmpIRLoader::getBuiltResponse (int channel)
{
    const auto lock = handOver.lockBuilder();
    const float* r = channel == 0 ? irLeft.get() : irRight.get();
    return std::vector<float> (r, r + responseLength);
}
