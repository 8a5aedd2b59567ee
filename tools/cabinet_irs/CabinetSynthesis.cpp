#include "CabinetSynthesis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace CabinetSynthesis
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = sampleRate;
constexpr double speedOfSound = 343.0; // m/s, room temperature
constexpr double pistonRadius = 0.12;  // effective radiating radius of a 12-inch cone, m
constexpr double nearDistance = 0.025; // grille to capsule when close-miked, m
constexpr double farDistance = 1.0;    // room mic; nearer, the drivers' combing swamps the proximity change
constexpr double rearDetour = 0.15;    // extra path of the rear wave around the box edge, m
constexpr double shelfQ = 0.7071;
constexpr double butterworthQ = 0.707;
constexpr double highestShelf = 40000.0; // shelves above this do nothing audible at 96 kHz

// Axis points as fractions of the cone radius, moving from the dust cap to
// the edge, away from the box's other drivers.
constexpr std::array<double, 3> axisFractions{ 0.0, 0.45, 0.9 };

//==============================================================================
// Filters

/** Digital biquad y = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) x. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** s-domain (n0 s^2 + n1 s + n2) / (d0 s^2 + d1 s + d2). */
struct Analog
{
    double n0, n1, n2, d0, d1, d2;
};

double prewarpK (double hz)
{
    const double w = 2.0 * pi * hz;
    return w / std::tan (w / (2.0 * fs));
}

/** Bilinear transform s = K (1 - z^-1) / (1 + z^-1). */
Biquad bilinear (const Analog& h, double K)
{
    const double K2 = K * K;
    const double b0 = h.n0 * K2 + h.n1 * K + h.n2;
    const double b1 = 2.0 * (h.n2 - h.n0 * K2);
    const double b2 = h.n0 * K2 - h.n1 * K + h.n2;
    const double a0 = h.d0 * K2 + h.d1 * K + h.d2;
    const double a1 = 2.0 * (h.d2 - h.d0 * K2);
    const double a2 = h.d0 * K2 - h.d1 * K + h.d2;
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

/** First-order s-domain (n1 s + n2) / (d1 s + d2), kept first-order so no
    pole sits on z = -1. */
Biquad bilinearFirstOrder (double n1, double n2, double d1, double d2, double K)
{
    const double a0 = d1 * K + d2;
    return { (n1 * K + n2) / a0, (n2 - n1 * K) / a0, 0.0, (d2 - d1 * K) / a0, 0.0 };
}

double omega (double hz)
{
    return 2.0 * pi * hz;
}

/** Resonance or dip of gainDb at hz, bandwidth set by q. */
Biquad peak (double hz, double gainDb, double q)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = omega (hz);
    return bilinear ({ 1.0, A * w / q, w * w, 1.0, w / (A * q), w * w }, prewarpK (hz));
}

Biquad highShelf (double hz, double gainDb)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = omega (hz);
    const double m = std::sqrt (A) / shelfQ * w;
    return bilinear ({ A * A, A * m, A * w * w, 1.0, m, A * w * w }, prewarpK (hz));
}

Biquad lowShelf (double hz, double gainDb)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = omega (hz);
    const double m = std::sqrt (A) / shelfQ * w;
    return bilinear ({ A, A * m, A * A * w * w, A, m, w * w }, prewarpK (hz));
}

Biquad lowpass2 (double hz, double q)
{
    const double w = omega (hz);
    return bilinear ({ 0.0, 0.0, w * w, 1.0, w / q, w * w }, prewarpK (hz));
}

Biquad highpass2 (double hz, double q)
{
    const double w = omega (hz);
    return bilinear ({ 1.0, 0.0, 0.0, 1.0, w / q, w * w }, prewarpK (hz));
}

Biquad lowpass1 (double hz)
{
    const double w = omega (hz);
    return bilinearFirstOrder (0.0, w, 1.0, w, prewarpK (hz));
}

using Cascade = std::vector<Biquad>;

/** Filters x[from..n) in place through every section, starting from rest at
    `from`. Sample by sample through the whole cascade, so the sections'
    recursions overlap in the processor; each section computes exactly what it
    would alone. */
void run (const Cascade& sections, double* x, int from, int n)
{
    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    std::array<State, 32> states{};
    if (sections.size() > states.size())
        throw std::length_error ("filter cascade too long");
    const std::size_t count = sections.size();
    for (int i = from; i < n; ++i)
    {
        double v = x[i];
        for (std::size_t k = 0; k < count; ++k)
        {
            const Biquad& f = sections[k];
            State& s = states[k];
            const double y = f.b0 * v + f.b1 * s.x1 + f.b2 * s.x2 - f.a1 * s.y1 - f.a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = v;
            s.y2 = s.y1;
            s.y1 = y;
            v = y;
        }
        x[i] = v;
    }
}

/** The band limit: a sixth-order inverse-Chebyshev low-pass, 40 dB down from
    21 kHz on, so nothing above the 192 kHz host's passband aliases when the
    cabinet section resamples, and the rise of the direct sound stays fast. */
std::array<Biquad, 3> bandLimit()
{
    constexpr int order = 6;
    const double stopband = 2.0 * fs * std::tan (pi * 21000.0 / fs); // prewarped, rad/s
    const double mu = std::asinh (std::sqrt (1.0e4 - 1.0)) / order;
    const double K = 2.0 * fs;
    std::array<Biquad, 3> sections;
    for (int k = 1; k <= 3; ++k)
    {
        const double theta = (2 * k - 1) * pi / (2.0 * order);
        const double pr = -std::sinh (mu) * std::sin (theta);
        const double pim = std::cosh (mu) * std::cos (theta);
        const double mag2 = pr * pr + pim * pim;
        // Pole at stopband / p_k and its conjugate; zeros at +-j stopband / cos(theta).
        const double sigma = -stopband * pr / mag2;
        const double poleMag2 = stopband * stopband / mag2;
        const double zero2 = std::pow (stopband / std::cos (theta), 2.0);
        const double dcGain = poleMag2 / zero2;
        sections[static_cast<std::size_t> (k - 1)] =
            bilinear ({ dcGain, 0.0, dcGain * zero2, 1.0, 2.0 * sigma, poleMag2 }, K);
    }
    return sections;
}

//==============================================================================
// Voicings

struct PeakShape
{
    double hz, gainDb, q;
};

struct ShelfShape
{
    bool high;
    double hz, gainDb;
};

struct LowpassShape
{
    int order;
    double hz;
};

struct CabinetVoicing
{
    const char* name;
    bool openBack;
    int drivers;
    double spacingX, spacingY;      // driver centre spacing, m
    double width, height, depth;    // inner box, m
    double resonanceHz, resonanceQ; // cone in the box (or free air for an open back)
    std::array<PeakShape, 4> breakup;
    int breakupCount;
    double lowpassHz; // cone roll-off
    double notchHz;   // first cone-edge cancellation
    PeakShape panel;  // closed boxes: panel resonance (gain 0: none)
};

// Open backs: low free-air resonance, bass thinned by the rear wave at a
// distance. Closed boxes: higher, tighter resonance and box modes. The
// break-up peaks give each cabinet its upper-mid bite.
const std::array<CabinetVoicing, numCabinets> cabinets{ {
    { "Sheffield (1 x 12)",
      true,
      1,
      0.0,
      0.0,
      0.46,
      0.40,
      0.22,
      85.0,
      1.0,
      { { { 350.0, 3.0, 1.0 }, { 1200.0, -4.0, 1.5 }, { 2200.0, 6.0, 3.0 }, { 4000.0, 4.0, 3.5 } } },
      4,
      6500.0,
      8500.0,
      { 0.0, 0.0, 1.0 } },
    { "Combo Fifty (2 x 12)",
      true,
      2,
      0.33,
      0.0,
      0.66,
      0.45,
      0.25,
      80.0,
      1.0,
      { { { 1000.0, 3.0, 1.5 }, { 3000.0, 4.0, 3.0 }, { 5500.0, 5.0, 3.0 }, {} } },
      3,
      8000.0,
      9500.0,
      { 0.0, 0.0, 1.0 } },
    { "Oversized Fifty (2 x 12)",
      false,
      2,
      0.34,
      0.0,
      0.74,
      0.52,
      0.32,
      100.0,
      1.8,
      { { { 500.0, -2.5, 1.2 }, { 2000.0, -5.0, 2.5 }, { 3400.0, 5.0, 3.0 }, {} } },
      3,
      6500.0,
      7500.0,
      { 180.0, 2.0, 4.0 } },
    { "Heavy Fifty (4 x 12)",
      false,
      4,
      0.34,
      0.33,
      0.75,
      0.75,
      0.35,
      110.0,
      1.3,
      { { { 1600.0, 5.0, 3.0 }, { 2800.0, 6.0, 4.0 }, { 4500.0, 3.0, 4.0 }, {} } },
      3,
      6000.0,
      8000.0,
      { 200.0, 1.5, 4.0 } },
    { "Heavy Ultra (4 x 12)",
      false,
      4,
      0.34,
      0.33,
      0.76,
      0.76,
      0.36,
      125.0,
      1.2,
      { { { 700.0, -2.0, 2.0 }, { 1300.0, -3.0, 2.0 }, { 3800.0, 6.0, 3.0 }, { 6000.0, 3.0, 3.0 } } },
      4,
      7000.0,
      9500.0,
      { 220.0, 1.5, 4.0 } },
} };

struct MicrophoneVoicing
{
    const char* name;
    MicrophoneFamily family;
    double omniShare;             // A of A + (1 - A) cos(theta)
    double highpassHz, highpassQ; // capsule and body low-frequency limit
    std::array<PeakShape, 3> peaks;
    int peakCount;
    std::array<ShelfShape, 1> shelves;
    int shelfCount;
    std::array<LowpassShape, 2> lowpasses;
    int lowpassCount;
};

// Dynamics: presence peaks and an early roll-off; condensers: extended top;
// ribbons: figure-8, the darkest top and the fullest low end.
const std::array<MicrophoneVoicing, numMicrophones> microphones{ {
    { "Dynamic 57",
      MicrophoneFamily::dynamic,
      0.5,
      140.0,
      0.8,
      { { { 350.0, -2.0, 1.0 }, { 2200.0, 2.0, 1.2 }, { 5500.0, 5.0, 1.4 } } },
      3,
      {},
      0,
      { { { 2, 13000.0 }, {} } },
      1 },
    { "Dynamic 201",
      MicrophoneFamily::dynamic,
      0.25,
      70.0,
      0.707,
      { { { 300.0, 3.0, 1.0 }, { 4000.0, 4.5, 0.7 }, {} } },
      2,
      {},
      0,
      { { { 1, 10000.0 }, {} } },
      1 },
    { "Dynamic 421",
      MicrophoneFamily::dynamic,
      0.5,
      45.0,
      0.707,
      { { { 110.0, 4.0, 1.0 }, { 1200.0, -4.0, 1.0 }, { 4000.0, 5.0, 1.2 } } },
      3,
      {},
      0,
      { { { 2, 14000.0 }, {} } },
      1 },
    { "Dynamic 441",
      MicrophoneFamily::dynamic,
      0.37,
      125.0,
      0.707,
      { { { 1100.0, -5.0, 1.0 }, {}, {} } },
      1,
      { { { true, 5000.0, 4.0 } } },
      1,
      { { { 2, 18000.0 }, {} } },
      1 },
    { "Dynamic 609",
      MicrophoneFamily::dynamic,
      0.37,
      120.0,
      0.8,
      { { { 1800.0, 4.5, 0.8 }, {}, {} } },
      1,
      {},
      0,
      { { { 1, 11000.0 }, {} } },
      1 },
    { "Condenser 103",
      MicrophoneFamily::condenser,
      0.5,
      35.0,
      0.707,
      { { { 200.0, 3.0, 0.9 }, { 2500.0, -2.0, 1.0 }, {} } },
      2,
      { { { true, 7000.0, 5.0 } } },
      1,
      { { { 2, 20000.0 }, {} } },
      1 },
    { "Condenser 414",
      MicrophoneFamily::condenser,
      0.5,
      80.0,
      0.707,
      { { { 1000.0, 3.0, 1.0 }, { 4000.0, -3.0, 1.2 }, { 12000.0, 4.0, 1.2 } } },
      3,
      {},
      0,
      { { { 2, 20000.0 }, {} } },
      1 },
    { "Ribbon 121",
      MicrophoneFamily::ribbon,
      0.0,
      25.0,
      0.707,
      { { { 120.0, 2.0, 1.0 }, { 500.0, 2.5, 0.7 }, {} } },
      2,
      {},
      0,
      { { { 1, 7000.0 }, { 2, 15000.0 } } },
      2 },
    { "Ribbon 353",
      MicrophoneFamily::ribbon,
      0.0,
      40.0,
      0.707,
      { { { 1200.0, 3.5, 0.9 }, {}, {} } },
      1,
      { { { false, 250.0, -3.0 } } },
      1,
      { { { 1, 5000.0 }, {} } },
      1 },
} };

//==============================================================================
// Geometry

struct Vec3
{
    double x, y, z;
};

Vec3 operator- (Vec3 a, Vec3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
double dot (Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double length (Vec3 a)
{
    return std::sqrt (dot (a, a));
}

/** Driver centres on the baffle plane z = 0; the microphone is at z > 0. */
std::vector<Vec3> driverCentres (const CabinetVoicing& c)
{
    std::vector<Vec3> d{ { 0.0, 0.0, 0.0 } };
    if (c.drivers >= 2)
        d.push_back ({ c.spacingX, 0.0, 0.0 });
    if (c.drivers == 4)
    {
        d.push_back ({ 0.0, -c.spacingY, 0.0 });
        d.push_back ({ c.spacingX, -c.spacingY, 0.0 });
    }
    return d;
}

/** One arrival at the microphone. */
struct Path
{
    int delay = 0;                  // samples after the first arrival
    double gain = 1.0;              // pressure relative to the driver under a close mic
    double cosTheta = 1.0;          // angle between the mic's axis and the arrival
    double proximityDistance = 1.0; // m: sets the bass lift of the gradient part
    double beamingSin = 0.0;        // sine of the angle off the cone's axis (0: none)
    double positionShare = 0.0;     // close mic: 0 over the dust cap .. 1 towards the edge
    bool rearWave = false;
};

double sinOf (double cosine)
{
    return std::sqrt (std::max (0.0, 1.0 - cosine * cosine));
}

/** Microphone pattern A + B cos(theta) with the gradient part's proximity
    lift B cos(theta) c / (s r) and the capsule's second-order high-pass in one
    section, which stays finite at DC:
        M(s) = s (s (A + B cos) + B cos c / r) / (s^2 + wc s / Qc + wc^2). */
Biquad patternFilter (const MicrophoneVoicing& m, double cosTheta, double proximityDistance)
{
    const double A = m.omniShare;
    const double gradient = (1.0 - A) * cosTheta;
    const double wc = omega (m.highpassHz);
    return bilinear ({ A + gradient, gradient * speedOfSound / proximityDistance, 0.0, 1.0, wc / m.highpassQ, wc * wc },
                     prewarpK (m.highpassHz));
}

/** Renders one path's arrival, through its own filters, added into `sum`. */
void addPath (const Path& p, const MicrophoneVoicing& m, std::vector<double>& scratch, std::vector<double>& sum)
{
    if (p.delay >= variantLength)
        return;
    std::fill (scratch.begin(), scratch.end(), 0.0);
    scratch[static_cast<std::size_t> (p.delay)] = p.gain;
    double* x = scratch.data();
    Cascade filters{ patternFilter (m, p.cosTheta, p.proximityDistance) };

    // Capsule diaphragm (about 15 mm) loses treble off axis.
    const double offAxisHz = 4367.0 / std::max (sinOf (p.cosTheta), 1e-9);
    if (offAxisHz <= highestShelf)
        filters.push_back (highShelf (offAxisHz, -5.0));

    // The cone beams: off its axis the treble falls to a floor 10 dB down.
    if (p.beamingSin > 0.0)
    {
        const double beamingHz = 2093.0 / p.beamingSin;
        if (beamingHz <= highestShelf)
            filters.push_back (highShelf (beamingHz, -10.0));
    }

    // Close to the cone, moving from cap to edge: less cap treble, more of
    // the cone body and the surround's resonance.
    if (p.positionShare > 0.0)
    {
        const double u = p.positionShare;
        filters.push_back (highShelf (3000.0, -7.0 * u));
        filters.push_back (peak (250.0, 4.0 * u, 0.8));
        filters.push_back (peak (1200.0, 2.5 * u, 3.0));
    }

    // The rear wave reaches the front only around the box: treble is lost.
    if (p.rearWave)
        filters.push_back (lowpass1 (1000.0));
    run (filters, x, p.delay, variantLength);

    for (int i = p.delay; i < variantLength; ++i)
        sum[static_cast<std::size_t> (i)] += x[i];
}

/** splitmix64: a fixed generator, so the room tail is the same with every
    standard library. */
struct SplitMix64
{
    std::uint64_t state;

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /** Uniform in [-1, 1) from 53 bits. */
    double nextBipolar() { return static_cast<double> (next() >> 11) * 0x1.0p-52 - 1.0; }
};

/** Diffuse room sound: decaying noise from 3 ms on, seeded per cabinet so the
    variants of one cabinet share it and blend without smearing. Its level
    follows the direct sound's distance law; a pattern hears A^2 + B^2/3 of a
    diffuse field. */
void addRoomTail (int cabinet, const MicrophoneVoicing& m, double amplitudeDistance, std::vector<double>& scratch,
                  std::vector<double>& sum)
{
    constexpr int start = 288;
    constexpr int fadeIn = 192;
    constexpr double rt60 = 0.15; // s, a small treated room
    std::fill (scratch.begin(), scratch.end(), 0.0);
    SplitMix64 rng{ 0xC0FFEEull + 7919ull * static_cast<std::uint64_t> (cabinet) };
    const double decay = std::pow (10.0, -3.0 / (fs * rt60)); // -60 dB over rt60
    double energy = 0.0;
    double level = 1.0;
    for (int i = start; i < variantLength; ++i, level *= decay)
    {
        double env = level;
        if (i - start < fadeIn)
            env *= 0.5 - 0.5 * std::cos (pi * (i - start) / fadeIn);
        const double v = rng.nextBipolar() * env;
        scratch[static_cast<std::size_t> (i)] = v;
        energy += v * v;
    }
    const double A = m.omniShare;
    const double B = 1.0 - A;
    const double ratio = amplitudeDistance / 0.0738;
    const double target = std::pow (10.0, -4.5) * ratio * ratio * (A * A + B * B / 3.0);
    const double scale = std::sqrt (target / energy);
    for (auto& v : scratch)
        v *= scale;

    double* x = scratch.data();
    // Air and absorption take the treble.
    run ({ highpass2 (m.highpassHz, m.highpassQ), lowpass2 (4000.0, butterworthQ) }, x, start, variantLength);
    for (int i = start; i < variantLength; ++i)
        sum[static_cast<std::size_t> (i)] += x[i];
}

/** Speaker, box and microphone voicing, applied to the sum of the paths. */
Cascade voicing (const CabinetVoicing& c, const MicrophoneVoicing& m, bool angled)
{
    Cascade chain;
    chain.push_back (highpass2 (c.resonanceHz, c.resonanceQ));
    // Angled, the capsule sees the cone's break-up modes less squarely.
    const double breakupScale = angled ? 0.85 : 1.0;
    for (int i = 0; i < c.breakupCount; ++i)
    {
        const auto& b = c.breakup[static_cast<std::size_t> (i)];
        chain.push_back (peak (b.hz, b.gainDb * breakupScale, b.q));
    }
    // Bessel-like fourth-order roll-off: the cone's mass without ringing.
    chain.push_back (lowpass2 (1.4192 * c.lowpassHz, 0.5219));
    chain.push_back (lowpass2 (1.5912 * c.lowpassHz, 0.8055));
    chain.push_back (peak (c.notchHz, -10.0, 5.0));
    for (const auto& s : bandLimit())
        chain.push_back (s);
    if (!c.openBack)
    {
        if (c.panel.gainDb != 0.0)
            chain.push_back (peak (c.panel.hz, c.panel.gainDb, c.panel.q));
        // Axial standing waves of the sealed box.
        for (const double dim : { c.width, c.height, c.depth })
            chain.push_back (peak (speedOfSound / (2.0 * dim), 1.5, 12.0));
    }
    for (int i = 0; i < m.peakCount; ++i)
    {
        const auto& p = m.peaks[static_cast<std::size_t> (i)];
        chain.push_back (peak (p.hz, p.gainDb, p.q));
    }
    for (int i = 0; i < m.shelfCount; ++i)
    {
        const auto& s = m.shelves[static_cast<std::size_t> (i)];
        chain.push_back (s.high ? highShelf (s.hz, s.gainDb) : lowShelf (s.hz, s.gainDb));
    }
    for (int i = 0; i < m.lowpassCount; ++i)
    {
        const auto& l = m.lowpasses[static_cast<std::size_t> (i)];
        chain.push_back (l.order == 1 ? lowpass1 (l.hz) : lowpass2 (l.hz, butterworthQ));
    }
    return chain;
}

int delaySamples (double metres)
{
    return static_cast<int> (std::lround (metres / speedOfSound * fs));
}

} // namespace

//==============================================================================

const char* cabinetName (int cabinet)
{
    return cabinets.at (static_cast<std::size_t> (cabinet)).name;
}
const char* microphoneName (int microphone)
{
    return microphones.at (static_cast<std::size_t> (microphone)).name;
}
double microphoneOmniShare (int microphone)
{
    return microphones.at (static_cast<std::size_t> (microphone)).omniShare;
}
bool isOpenBack (int cabinet)
{
    return cabinets.at (static_cast<std::size_t> (cabinet)).openBack;
}
int driverCount (int cabinet)
{
    return cabinets.at (static_cast<std::size_t> (cabinet)).drivers;
}
MicrophoneFamily microphoneFamily (int microphone)
{
    return microphones.at (static_cast<std::size_t> (microphone)).family;
}

void synthesiseVariant (int cabinet, int microphone, int variant, float* out)
{
    if (cabinet < 0 || cabinet >= numCabinets || microphone < 0 || microphone >= numMicrophones || variant < 0 ||
        variant >= numVariants)
        throw std::out_of_range ("cabinet, microphone or variant out of range");

    const auto& cab = cabinets[static_cast<std::size_t> (cabinet)];
    const auto& mic = microphones[static_cast<std::size_t> (microphone)];
    const bool angled = isAngled (variant);
    const bool far = isFar (variant);
    const double axisX = -axisFractions[static_cast<std::size_t> (axisPoint (variant))] * pistonRadius;

    const auto drivers = driverCentres (cab);
    Vec3 centroid{ 0.0, 0.0, 0.0 };
    for (const auto& d : drivers)
    {
        centroid.x += d.x / static_cast<double> (drivers.size());
        centroid.y += d.y / static_cast<double> (drivers.size());
    }

    // Close: over driver 1, moved towards its edge. Far: centred on the box,
    // moved the same way, so every driver is heard.
    const double distance = far ? farDistance : nearDistance;
    const Vec3 micPos = far ? Vec3{ centroid.x + axisX, centroid.y, distance } : Vec3{ axisX, 0.0, distance };
    const double r = std::sqrt (0.5);
    const Vec3 micAxis = angled ? Vec3{ r, 0.0, -r } : Vec3{ 0.0, 0.0, -1.0 };

    // Near field of a piston on its axis: the pressure falls as if from a
    // point a^2 / (2 (R - z)) away, and the gradient sees the curvature of R.
    const double R = std::sqrt (distance * distance + pistonRadius * pistonRadius);
    const double amplitudeDistance = pistonRadius * pistonRadius / (2.0 * (R - distance));

    std::vector<Path> direct;
    std::vector<Path> other;
    double firstArrival = distance;
    if (!far)
    {
        Path p;
        p.cosTheta = angled ? r : 1.0;
        p.proximityDistance = R;
        p.positionShare = axisFractions[static_cast<std::size_t> (axisPoint (variant))] / 0.9;
        direct.push_back (p);
    }
    else
    {
        firstArrival = 1.0e9;
        for (const auto& d : drivers)
            firstArrival = std::min (firstArrival, length (micPos - d));
    }

    for (std::size_t j = 0; j < drivers.size(); ++j)
    {
        if (!far && j == 0)
            continue;
        const Vec3 toSource = drivers[j] - micPos;
        const double rj = length (toSource);
        const double lateral = std::hypot (micPos.x - drivers[j].x, micPos.y - drivers[j].y);
        Path p;
        p.delay = delaySamples (rj - firstArrival);
        p.gain = amplitudeDistance / rj;
        p.cosTheta = dot (micAxis, toSource) / rj;
        p.proximityDistance = std::sqrt (rj * rj + pistonRadius * pistonRadius);
        p.beamingSin = lateral / rj;
        (far ? direct : other).push_back (p);
    }

    if (cab.openBack)
    {
        for (const auto& d : drivers)
        {
            const Vec3 source{ d.x, d.y, -cab.depth };
            const Vec3 toSource = source - micPos;
            const double straight = length (toSource);
            const double L = straight + rearDetour;
            Path p;
            p.delay = delaySamples (L - firstArrival);
            p.gain = -amplitudeDistance / L; // the back of the cone pushes when the front pulls
            p.cosTheta = dot (micAxis, toSource) / straight;
            p.proximityDistance = std::sqrt (L * L + pistonRadius * pistonRadius);
            p.rearWave = true;
            other.push_back (p);
        }
    }

    std::vector<double> scratch (variantLength);
    std::vector<double> directSum (variantLength, 0.0);
    for (const auto& p : direct)
        addPath (p, mic, scratch, directSum);
    std::vector<double> full = directSum;
    for (const auto& p : other)
        addPath (p, mic, scratch, full);
    addRoomTail (cabinet, mic, amplitudeDistance, scratch, full);

    const Cascade chain = voicing (cab, mic, angled);
    // The direct sound peaks within a few milliseconds; its alignment needs
    // only the start of it.
    constexpr int directWindow = 2048;
    run (chain, directSum.data(), 0, directWindow);
    run (chain, full.data(), 0, variantLength);

    // Align on the direct sound, so blends of variants add in phase and the
    // distance crossfade adds no delay. A slow rise keeps its onset at 70.
    double directMax = 0.0;
    int peakIndex = 0;
    for (int i = 0; i < directWindow; ++i)
    {
        const double a = std::abs (directSum[static_cast<std::size_t> (i)]);
        if (a > directMax)
        {
            directMax = a;
            peakIndex = i;
        }
    }
    int onset = 0;
    while (onset < directWindow && std::abs (directSum[static_cast<std::size_t> (onset)]) <= 0.0025 * directMax)
        ++onset;
    int shift = alignIndex - peakIndex;
    if (onset + shift < earliestOnset)
        shift = earliestOnset - onset;

    std::vector<double> h (variantLength, 0.0);
    for (int i = 0; i < variantLength; ++i)
    {
        const int src = i - shift;
        if (src >= 0 && src < variantLength)
            h[static_cast<std::size_t> (i)] = full[static_cast<std::size_t> (src)];
    }

    // Fade the last quarter: the table ends at 85 ms, the room does not.
    constexpr int fadeStart = variantLength - 2048;
    for (int i = fadeStart; i < variantLength; ++i)
        h[static_cast<std::size_t> (i)] *= 0.5 + 0.5 * std::cos (pi * (i - fadeStart) / 2048.0);

    double hMax = 0.0;
    for (const double v : h)
        hMax = std::max (hMax, std::abs (v));
    const double scale = storedPeak / hMax;
    for (int i = 0; i < variantLength; ++i)
        out[i] = static_cast<float> (h[static_cast<std::size_t> (i)] * scale);
}

std::vector<float> synthesiseTable (unsigned threads)
{
    std::vector<float> table (tableSamples);
    constexpr int jobs = numPairs * numVariants;
    if (threads == 0)
        threads = std::max (1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned> (threads, jobs);

    auto work = [&table, threads] (unsigned first)
    {
        for (int job = static_cast<int> (first); job < jobs; job += static_cast<int> (threads))
        {
            const int pair = job / numVariants;
            const int variant = job % numVariants;
            synthesiseVariant (pair / numMicrophones, pair % numMicrophones, variant,
                               table.data() + variantOffset (pair, variant));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back (work, t);
    work (0);
    for (auto& t : pool)
        t.join();
    return table;
}

} // namespace CabinetSynthesis
