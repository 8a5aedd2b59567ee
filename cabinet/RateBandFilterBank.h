#pragma once

/** Sixth-order Butterworth low-pass that keeps impulse-response rate
    conversions free of aliasing and imaging.

    Coefficients are not designed per call: the sample rate picks one of nine
    bands, each with a nominal rate R, and the cutoff setting picks 10, 15 or
    20 kHz (the two lowest bands, 22.05 and 24 kHz, only have 10 kHz). The
    set used is the one designed for R, not for the actual rate, so at 32 kHz
    the 10 kHz design cuts off at 13.3 kHz.

    Sample is float (the cabinet responses) or double (user responses); the
    float form holds the double designs rounded to float. Direct form I with a
    symmetric numerator; one or two channels. A plain value with no threads of
    its own. */
template <typename Sample> class RateBandFilterBank
{
public:
    RateBandFilterBank() noexcept;

    /** Both channels' histories to zero. */
    void reset() noexcept;

    /** Stored only; takes effect at updateCoefficients. */
    void setSampleRate (float fs) noexcept { sampleRate = fs; }

    /** 0 .. 0.25 -> 10 kHz, 0.25 .. 0.75 -> 15 kHz, above -> 20 kHz
        (mode = 2x + 1 rounded half up). Takes effect at updateCoefficients. */
    void setCutoff (float x) noexcept;

    int getCutoffMode() const noexcept { return cutoffMode; }

    /** Loads the stored set for the current rate and cutoff; histories are
        kept. */
    void updateCoefficients() noexcept;

    void tickMono (Sample* sample) noexcept { *sample = run (*sample, channels[0]); }

    void tickStereo (Sample* left, Sample* right) noexcept
    {
        *left = run (*left, channels[0]);
        *right = run (*right, channels[1]);
    }

    Sample process (Sample x) noexcept { return run (x, channels[0]); }
    Sample processLeft (Sample x) noexcept { return run (x, channels[0]); }
    Sample processRight (Sample x) noexcept { return run (x, channels[1]); }

    /** b0 .. b6 and a1 .. a6 (feedback sign: y += a_k y[n-k]) in use. */
    Sample getB (int k) const noexcept { return b[k]; }
    Sample getA (int k) const noexcept { return a[k]; }

    /** The double design for a nominal rate and cutoff in Hz:
        b[0..6], a[0..6] with a[0] unused. */
    static void design (double nominalRate, double cutoffHz, double* b, double* a) noexcept;

private:
    struct History
    {
        Sample x[7]{};
        Sample y[7]{};
    };

    Sample run (Sample x, History& h) noexcept
    {
        Sample y = b[0] * (x + h.x[6]) + b[1] * (h.x[1] + h.x[5]) + b[2] * (h.x[2] + h.x[4]) + b[3] * h.x[3] +
                   a[1] * h.y[1] + a[2] * h.y[2] + a[3] * h.y[3] + a[4] * h.y[4] + a[5] * h.y[5] + a[6] * h.y[6];
        // Decayed tails round to exactly zero instead of crawling through
        // the denormal range.
        y = y + tinyValue;
        y = y - tinyValue;
        for (int k = 6; k > 1; --k)
        {
            h.x[k] = h.x[k - 1];
            h.y[k] = h.y[k - 1];
        }
        h.x[1] = x;
        h.y[1] = y;
        return y;
    }

    static constexpr Sample tinyValue = static_cast<Sample> (1.0e-20);

    float sampleRate = 44100.0f;
    int cutoffMode = 3;
    Sample b[7]{};
    Sample a[7]{};
    History channels[2];
};

extern template class RateBandFilterBank<float>;
extern template class RateBandFilterBank<double>;
