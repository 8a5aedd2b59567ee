#pragma once

#include "effects/EffectFrame.h"
#include "dsp/DspBase.h"

#include <array>
#include <cstdint>

/** Look-ahead peak limiter, the last module of the chain: holds the output
    below full scale. A peak envelope (with overshoot compensation) is held
    over a window of N samples (about 0.5 ms), smoothed with a fast attack
    and a 100 ms release and averaged over the same window; its inverse
    scales the input delayed by N - 1 samples, so the gain is already down
    when a peak arrives. A fixed -0.1 dB ceiling applies on top. In stereo
    one envelope drives both channels, so the image never shifts.

    Parameter: 0 "onBypass" (on when > 0); the value is not kept.

    Threads: setParameter, parameterChanged, updateCoefficients,
    updateOnState and setOn may run on the parameter thread (they only
    reach the on/off frame, see EffectFrame). setSampleRate, reset, prepare
    and applyParametersImmediately belong to preparation; the cores to the
    audio thread. */
class NewAmpLimiter : public ModuleModel
{
public:
    NewAmpLimiter();

    void setSampleRate (float rate) override;
    void reset() override;
    void initCoefficients() override {}
    void updateCoefficients() override;

    void processStereo (float* left, float* right, int numSamples) override;
    void processMono (float* samples, int numSamples) override;

    void setParameter (int index, float value) override;
    void parameterChanged (int index) override;
    float getDefaultParameter (int index) override { return 0.0f; }
    const char* getParameterName (int index) override;
    void allocateBuffers (int size, bool reallocate) override;
    void applyParametersImmediately() override;

    /** The limiter cores, in place, without the on/off frame. */
    void limitMono (float* samples, int numSamples);
    void limitStereo (float* left, float* right, int numSamples);

    void setOn (bool shouldBeOn) { frame.setTarget (shouldBeOn); }
    void updateOnState() { frame.startFade(); }

    /** Window length in samples for a host rate; the output is delayed by
        one less. */
    static int windowLengthForRate (float rate);

    int getWindowLength() const { return windowLength; }
    double getAttackCoefficient() const { return attackCoef; }
    double getReleaseCoefficient() const { return releaseCoef; }
    double getOvershootCoefficient() const { return overshootCoef; }
    double getCeilingGain() const { return ceilingGain; }
    const EffectFrame& getFrame() const { return frame; }

private:
    static constexpr int ringSize = 128; // N never exceeds 96
    static constexpr int ringMask = ringSize - 1;
    static constexpr int expiredHold = 255;

    /** One sample of the shared envelope for a rectified level; returns the
        gain for the sample N - 1 back. p is the current ring position. */
    double envelopeGain (double level, int p);

    std::array<double, ringSize> inputLeft{};
    std::array<double, ringSize> inputRight{};
    std::array<double, ringSize> smoothed{};
    std::array<double, ringSize> peak{};
    int32_t ringPos = 0;
    int32_t holdAge = expiredHold;
    int32_t windowLength = 22;

    double ceilingGain = 1.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    double average = 0.0;
    double overshootCoef = 0.0;

    EffectFrame frame;
};
