#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** Root of every processing object: modules, channel chains, circuit
    stages, filters, table readers and the output transformer.

    Holds the rate the object runs at (44.1 kHz until told otherwise) and a
    static name literal. Constructors call no virtual operation; each layer
    stores its own literal in turn, so a finished object carries the last. */
class DspBase
{
public:
    DspBase() noexcept = default;
    virtual ~DspBase() = default;

    DspBase (const DspBase&) = default;
    DspBase& operator= (const DspBase&) = default;

    virtual void setSampleRate (float rate) { sampleRate = rate; }
    virtual float getSampleRate() const { return sampleRate; }

    /** The object's name literal; never null. */
    virtual const char* getName() const { return name != nullptr ? name : ""; }

    /** Brings the object from any state to its initial one: running state
        cleared, then coefficients put to their initial values. */
    virtual void init()
    {
        reset();
        initCoefficients();
    }

    /** Clears running state (histories, envelopes, delay lines), keeps
        coefficients and settings. */
    virtual void reset() {}

    virtual void resetAndSettle() { reset(); }

    /** Puts coefficients and coefficient-like data into their initial state. */
    virtual void initCoefficients() {}

    /** Recomputes coefficients from the current settings and rate. */
    virtual void updateCoefficients() {}

protected:
    float sampleRate = 44100.0f;
    const char* name = "DspBase";
};

/** A per-sample processor in double precision. Each channel has its own
    state; both use the same coefficients. */
class ModuleBase : public DspBase
{
public:
    ModuleBase() noexcept { name = "ModuleBase"; }

    /** One sample of each channel, in place (channel 1 left, channel 2 right). */
    virtual void tickStereo (double* left, double* right) = 0;

    /** One sample in place, with channel 1's state. */
    virtual void tickMono (double* sample) = 0;
};

/** A block processor working in place on float buffers. */
class FxModuleBase : public DspBase
{
public:
    FxModuleBase() noexcept { name = "FxModuleBase"; }

    virtual void processStereo (float* left, float* right, int numSamples) = 0;
    virtual void processMono (float* samples, int numSamples) = 0;
};

/** A block processor with indexed, normalised (0..1) parameters and work
    buffers sized to the host's block.

    Threads: setParameter may run on the host's parameter thread while the
    audio thread processes, so the stored values are atomics (relaxed: each
    value stands on its own). What a value changes in DSP state is applied by
    the audio thread at the start of a block (docs/architecture.md). prepare
    and allocateBuffers belong to the preparation call, or to the audio
    thread's guard when a block is longer than any prepared before. */
class FxBase : public FxModuleBase
{
public:
    FxBase() noexcept = default;
    ~FxBase() override = default;

    FxBase (const FxBase&) = delete;
    FxBase& operator= (const FxBase&) = delete;

    /** Maps a 0..1 value to the module's setting for `index`; an index the
        module has no setting for changes nothing. Modules that keep their
        values store them first with storeParameter. */
    virtual void setParameter (int index, float value) = 0;

    /** Recomputes what depends on parameter `index`. */
    virtual void parameterChanged (int index) = 0;

    virtual float getDefaultParameter (int index) = 0;

    /** The stored value of parameter `index`; 0 when the module keeps no
        array or `index` lies outside it. */
    virtual float getParameter (int index)
    {
        if (parameters == nullptr || index < 0 || index >= parameterCapacity)
            return 0.0f;
        return parameters[index].load (std::memory_order_relaxed);
    }

    /** The parameter array (null until the module's constructor made it). */
    virtual std::atomic<float>* getParameters() { return parameters.get(); }

    virtual const char* getParameterName (int index) = 0;

    virtual int getNumParameters() { return numParameters; }

    /** Stores the block size, then sizes the work buffers for it. */
    virtual void prepare (int newBlockSize, bool reallocate)
    {
        blockSize = newBlockSize;
        allocateBuffers (newBlockSize, reallocate);
    }

    virtual int getBlockSize() { return blockSize; }

    /** Makes every work buffer hold at least `size` floats and zeroes the
        first `size` of each. Keep buffers in WorkBuffer, which grows when it
        must, whatever `reallocate` says. */
    virtual void allocateBuffers (int size, bool reallocate) = 0;

    /** Brings the module at once to the state its stored values describe,
        with no fade or ramp in progress. */
    virtual void applyParametersImmediately() = 0;

protected:
    /** Creates the parameter array, one zeroed value per parameter. Modules
        that keep their values also publish the count (keepsValues). */
    void allocateParameters (int count, bool keepsValues = true)
    {
        parameters = std::make_unique<std::atomic<float>[]> (static_cast<size_t> (count));
        for (int i = 0; i < count; ++i)
            parameters[i].store (0.0f, std::memory_order_relaxed);
        parameterCapacity = count;
        numParameters = keepsValues ? count : 0;
    }

    /** Stores a value when the index is inside the array; reports whether it did. */
    bool storeParameter (int index, float value) noexcept
    {
        if (parameters == nullptr || index < 0 || index >= numParameters)
            return false;
        parameters[index].store (value, std::memory_order_relaxed);
        return true;
    }

    /** Guard every block starts with: a block longer than the prepared size
        regrows the buffers first. The processor never sends such a block
        (it splits host blocks to the prepared size), so this only allocates
        for a caller that breaks that promise. */
    void ensureBlockSize (int numSamples)
    {
        if (numSamples > blockSize)
            prepare (numSamples, true);
    }

    std::unique_ptr<std::atomic<float>[]> parameters;
    int numParameters = 0;
    int blockSize = 0;

private:
    int parameterCapacity = 0;
};

/** Base of the eight top modules the audio processor owns and drives. */
class ModuleModel : public FxBase, public juce::ActionBroadcaster
{
public:
    ModuleModel() { name = "ModuleModel"; }
    ~ModuleModel() override = default;

    void processStereo (float*, float*, int) override {}
    void processMono (float*, int) override {}

    virtual void setNumChannels (int count) { numChannels = count; }
    virtual int getNumChannels() { return numChannels; }

    /** Rendering faster than real time: does (or waits for) every
        preparation, settle and rebuild the module owes on the calling
        thread, so that the next block plays as it would if every worker
        were infinitely fast. It may wait: never call it from a real-time
        audio thread. Modules without background work do nothing. */
    virtual void finishPendingWork() {}

    /** Processes by channel count: mono processes `left` and copies it to
        `right`, stereo processes both, any other count leaves both alone. */
    virtual void process (float* left, float* right, int numSamples)
    {
        const int channels = getNumChannels();
        if (channels == 1)
        {
            processMono (left, numSamples);
            if (numSamples > 0)
                std::copy (left, left + numSamples, right);
        }
        else if (channels == 2)
        {
            processStereo (left, right, numSamples);
        }
    }

protected:
    int numChannels = 1;
};
