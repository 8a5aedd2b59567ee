/*
 * Measures each impulse-response variant of a cabinet table and runs pass/fail checks on the
 * results. measureTable spreads measureVariant over threads. Each variant goes through a
 * zero-padded real FFT built on one shared twiddle table, which yields band levels, a mean-free
 * third-octave signature, and peak and decay figures. The check groups read those measures (blend
 * coherence reads the raw samples instead) and feed values into Tally objects. A Tally counts
 * failures against a limit and keeps the worst case with a lazily built description. checkTable
 * measures first, runs checkFormat, and appends the other groups only when the table size matches.
 */
#include "CabinetChecks.h"

#include "CabinetSynthesis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>

namespace CabinetChecks
{
namespace
{
using namespace CabinetSynthesis;

// Four times the 8192-sample variant length, so each variant is zero-padded fourfold before the
// transform.
constexpr int fftSize = 32768;
// At 96 kHz this is about 2.93 Hz per bin; band edges in Hz are turned into bin indices by
// dividing by it.
constexpr double binHz = sampleRate / fftSize;
constexpr double pi = 3.14159265358979323846;
// One job per variant of every pair; a job index equals indexOf(pair, variant), so variantText can
// split it back into pair and variant.
constexpr int numJobs = numPairs * numVariants;

/** Runs body(job) for job = 0..count-1 over a few threads; jobs are independent. */
void parallelFor (int count, unsigned threads, const std::function<void (int)>& body)
{
    // hardware_concurrency may report 0, hence the floor of one thread.
    if (threads == 0)
        threads = std::max (1u, std::thread::hardware_concurrency());
    // Never more threads than jobs; a count of 0 leaves one thread whose loop runs no job.
    threads = std::max (1u, std::min<unsigned> (threads, static_cast<unsigned> (count)));
    auto work = [&] (unsigned first)
    {
        // Jobs are striped: with 10 jobs and 4 threads, thread 0 takes 0, 4, 8 and thread 3 takes
        // 3, 7.
        for (int job = static_cast<int> (first); job < count; job += static_cast<int> (threads))
            body (job);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back (work, t);
    // The calling thread does share 0 itself, so only threads - 1 are spawned; all are joined
    // before returning, which keeps the captured references valid.
    work (0);
    for (auto& t : pool)
        t.join();
}

const std::vector<std::complex<double>>& twiddles()
{
    // A function-local static is initialised once even when worker threads reach it together, so
    // parallel spectra share one table of e^(-2 pi i k / fftSize) for k below fftSize/2.
    static const std::vector<std::complex<double>> table = []
    {
        std::vector<std::complex<double>> w (fftSize / 2);
        for (int k = 0; k < fftSize / 2; ++k)
            w[static_cast<std::size_t> (k)] = std::polar (1.0, -2.0 * pi * k / fftSize);
        return w;
    }();
    return table;
}

/** In-place radix-2 forward FFT of a power of two up to fftSize points. */
void fft (std::vector<std::complex<double>>& x)
{
    const auto& w = twiddles();
    const std::size_t n = x.size();
    // Bit-reversal permutation: j follows the bit-reversed i by adding one from the top bit with
    // the carry running downwards.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once instead of swapping it back.
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        // Stride into the fftSize table so that w[k * step] = e^(-2 pi i k / len) for any
        // power-of-two n up to fftSize; for len 4, step is 8192 and k = 1 gives e^(-i pi/2).
        const std::size_t step = fftSize / len;
        for (std::size_t start = 0; start < n; start += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto t = w[k * step] * x[start + k + len / 2];
                x[start + k + len / 2] = x[start + k] - t;
                x[start + k] += t;
            }
    }
}

double toDb (double power)
{
    // Power is floored at 1e-300, so silence reads -3000 dB instead of minus infinity.
    return 10.0 * std::log10 (std::max (power, 1e-300));
}

/** Power mean over the bins between lo and hi Hz, in dB. */
double bandDb (const std::vector<double>& power, double lo, double hi)
{
    // Bins inside [lo, hi]: for 80-200 Hz, ceil(27.3) = 28 to floor(68.3) = 68, i.e. 41 bins.
    const int first = static_cast<int> (std::ceil (lo / binHz));
    const int last = std::min (static_cast<int> (std::floor (hi / binHz)), fftSize / 2);
    double sum = 0.0;
    for (int k = first; k <= last; ++k)
        sum += power[static_cast<std::size_t> (k)];
    // The divisor is at least 1, so a band with no bins gives toDb(0) rather than a division by
    // zero.
    return toDb (sum / std::max (1, last - first + 1));
}

int pairOf (int cabinet, int microphone)
{
    // Pairs are cabinet-major: each cabinet holds numMicrophones consecutive pairs.
    return cabinet * numMicrophones + microphone;
}
int indexOf (int pair, int variant)
{
    return pair * numVariants + variant;
}
bool isCardioid (int mic)
{
    // Exact comparisons against the omni share, so only microphones with exactly 0.5 or 0.0
    // qualify.
    return microphoneOmniShare (mic) == 0.5;
}
bool isFigureEight (int mic)
{
    return microphoneOmniShare (mic) == 0.0;
}

/** Collects a check over many cases; `higherIsBetter` picks the worst. */
struct Tally
{
    CheckResult r;
    bool higherIsBetter;

    Tally (std::string name, double limit, bool higher) : higherIsBetter (higher)
    {
        r.name = std::move (name);
        r.limit = limit;
        // The worst value starts at the best possible end, so the first case always replaces it.
        r.worst = higher ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }

    /** One case: value against the limit (>= or <=), described lazily. */
    void add (double value, const std::function<std::string()>& where)
    {
        ++r.cases;
        // NaN fails both comparisons, so it counts as a failure; an infinite value can meet the
        // limit but is still counted by the isfinite test.
        const bool ok = higherIsBetter ? value >= r.limit : value <= r.limit;
        if (!ok || !std::isfinite (value))
            ++r.failures;
        const bool worse = higherIsBetter ? value < r.worst : value > r.worst;
        // NaN always takes over the worst slot, so it appears in the report.
        if (worse || std::isnan (value))
        {
            r.worst = value;
            // The description is built only when a new worst case appears, which spares string
            // work for the many passing cases.
            r.worstCase = where();
        }
    }

    CheckResult done()
    {
        // A check that saw no case does not pass.
        r.passed = r.failures == 0 && r.cases > 0;
        return r;
    }
};

std::string variantText (int index)
{
    return describeVariant (index / numVariants, index % numVariants);
}

} // namespace

//==============================================================================

std::string describeVariant (int pair, int variant)
{
    if (pair < 0 || pair >= numPairs || variant < 0 || variant >= numVariants)
        return "out of range";
    // Inverse of pairOf: the quotient is the cabinet and the remainder the microphone.
    return std::string (cabinetName (pair / numMicrophones)) + " / " + microphoneName (pair % numMicrophones) + " / v" +
           std::to_string (variant);
}

std::vector<double> powerSpectrum (const float* samples)
{
    // A real transform through a half-size complex one: even samples in the
    // real part, odd in the imaginary part, then untangled.
    constexpr int half = fftSize / 2;
    // Elements past variantLength/2 stay zero, which is the zero padding up to fftSize real
    // samples.
    std::vector<std::complex<double>> z (half);
    for (int n = 0; n < variantLength / 2; ++n)
        z[static_cast<std::size_t> (n)] = { samples[2 * n], samples[2 * n + 1] };
    fft (z);
    const auto& w = twiddles();
    std::vector<double> power (half + 1);
    for (int k = 0; k <= half; ++k)
    {
        // The modulo makes k = 0 and k = half both read z[0], and their mirror index (half - k) %
        // half both read z[0] too.
        const auto zk = z[static_cast<std::size_t> (k % half)];
        const auto zc = std::conj (z[static_cast<std::size_t> ((half - k) % half)]);
        // Conjugate symmetry separates the packed transform: even is the spectrum of the even
        // samples and odd that of the odd samples.
        const auto even = 0.5 * (zk + zc);
        const auto odd = std::complex<double> (0.0, -0.5) * (zk - zc);
        // At k = half the twiddle e^(-i pi) is -1, which lies outside the half-length table.
        const auto twiddle = k < half ? w[static_cast<std::size_t> (k)] : std::complex<double> (-1.0, 0.0);
        // X[k] = E[k] + W^k O[k], the full-length spectrum bin; only its power is kept.
        power[static_cast<std::size_t> (k)] = std::norm (even + twiddle * odd);
    }
    return power;
}

VariantMeasures measureVariant (const float* samples)
{
    VariantMeasures m;
    double total = 0.0, late = 0.0;
    for (int i = 0; i < variantLength; ++i)
    {
        const double v = samples[i];
        // Scanning continues so the peak is still found, but every later measure is skipped for a
        // non-finite variant.
        if (!std::isfinite (v))
            m.finite = false;
        if (std::abs (v) > m.peak)
        {
            m.peak = std::abs (v);
            m.peakIndex = i;
        }
        total += v * v;
        if (i >= 4096)
            late += v * v;
    }
    if (!m.finite)
        return m;

    double preRing = 0.0, lastBlock = 0.0;
    for (int i = 0; i < earliestOnset; ++i)
        preRing = std::max (preRing, std::abs (static_cast<double> (samples[i])));
    for (int i = variantLength - 512; i < variantLength; ++i)
        lastBlock = std::max (lastBlock, std::abs (static_cast<double> (samples[i])));
    // Amplitude ratios, hence 20 log10; the floor keeps an all-zero region finite.
    m.preRingDb = 20.0 * std::log10 (std::max (preRing, 1e-300) / m.peak);
    m.lastBlockDb = 20.0 * std::log10 (std::max (lastBlock, 1e-300) / m.peak);
    m.lateEnergyDb = toDb (late / total);

    const auto power = powerSpectrum (samples);
    double loudest = 0.0, loudestAbove = 0.0;
    for (int k = 0; k <= fftSize / 2; ++k)
    {
        const double p = power[static_cast<std::size_t> (k)];
        loudest = std::max (loudest, p);
        // Strictly above: 21000 Hz is exactly bin 7168, so the scan starts at bin 7169.
        if (k * binHz > 21000.0)
            loudestAbove = std::max (loudestAbove, p);
    }
    m.above21kHzDb = toDb (loudestAbove / loudest);
    m.lf = bandDb (power, 80.0, 200.0);
    m.mf = bandDb (power, 300.0, 1000.0);
    m.hf = bandDb (power, 3000.0, 8000.0);
    m.vhf = bandDb (power, 6000.0, 12000.0);

    double mean = 0.0;
    for (int n = 0; n < numThirdOctaves; ++n)
    {
        // Centres run from 1000 * 2^(-10/3), about 99 Hz, to 1000 * 2^(10/3), about 10.1 kHz.
        const double centre = 1000.0 * std::pow (2.0, (n - 10) / 3.0);
        // Edges at plus and minus a sixth of an octave, so neighbouring bands meet without
        // overlap.
        m.signature[static_cast<std::size_t> (n)] =
            bandDb (power, centre * std::pow (2.0, -1.0 / 6.0), centre * std::pow (2.0, 1.0 / 6.0));
        mean += m.signature[static_cast<std::size_t> (n)] / numThirdOctaves;
    }
    // With the mean removed, a gain change leaves the signature unchanged and distances compare
    // spectral shape only.
    for (auto& s : m.signature)
        s -= mean;
    return m;
}

std::vector<VariantMeasures> measureTable (const float* table, unsigned threads)
{
    // Sized up front so each job writes only its own slot and the threads need no lock.
    std::vector<VariantMeasures> measures (numJobs);
    parallelFor (numJobs, threads,
                 [&] (int job)
                 { measures[static_cast<std::size_t> (job)] = measureVariant (table + variantOffset (0, job)); });
    return measures;
}

double signatureDistance (const VariantMeasures& a, const VariantMeasures& b)
{
    double sum = 0.0;
    for (int n = 0; n < numThirdOctaves; ++n)
    {
        const double d = a.signature[static_cast<std::size_t> (n)] - b.signature[static_cast<std::size_t> (n)];
        sum += d * d;
    }
    // RMS over the bands: a constant 1 dB offset in every band gives 1.
    return std::sqrt (sum / numThirdOctaves);
}

Coherence coherence (const float* a, const float* b)
{
    constexpr int maxLag = 64;
    double ea = 0.0, eb = 0.0, eBlend = 0.0;
    for (int i = 0; i < variantLength; ++i)
    {
        const double x = a[i], y = b[i];
        ea += x * x;
        eb += y * y;
        // Energy of the 50/50 blend (x + y)/2, summed sample by sample.
        eBlend += 0.25 * (x + y) * (x + y);
    }
    Coherence c;
    const double norm = std::sqrt (ea * eb);
    double best = -std::numeric_limits<double>::infinity();
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        // Four partial sums: independent additions run in parallel.
        std::array<double, 4> partial{};
        // Limits keep n + lag inside the variant: lag -3 runs n from 3, lag +3 stops three samples
        // short of the end.
        const int from = std::max (0, -lag);
        const int to = std::min (variantLength, variantLength - lag);
        int n = from;
        for (; n + 4 <= to; n += 4)
            for (int k = 0; k < 4; ++k)
                partial[static_cast<std::size_t> (k)] += static_cast<double> (a[n + k]) * b[n + k + lag];
        for (; n < to; ++n)
            partial[0] += static_cast<double> (a[n]) * b[n + lag];
        const double sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        if (lag == 0)
            c.zeroLag = norm > 0.0 ? sum / norm : 0.0;
        // Ties go to the smaller lag, so equal responses report lag 0.
        if (sum > best || (sum == best && std::abs (lag) < std::abs (c.bestLag)))
        {
            best = sum;
            c.bestLag = lag;
        }
    }
    // Identical responses give 0 dB; uncorrelated equal-energy ones give 10 log10(2), about 3.01
    // dB; exact opposites give infinity.
    c.blendLossDb =
        eBlend > 0.0 ? 10.0 * std::log10 (0.5 * (ea + eb) / eBlend) : std::numeric_limits<double>::infinity();
    return c;
}

//==============================================================================

std::vector<CheckResult> checkFormat (const float* table, std::size_t samples,
                                      const std::vector<VariantMeasures>& measures)
{
    std::vector<CheckResult> out;
    {
        Tally t ("table size (floats)", static_cast<double> (tableSamples), true);
        t.add (static_cast<double> (samples), [] { return std::string ("table"); });
        // Size must match exactly, while a higher-is-better tally would also accept larger tables,
        // so its failure count is overridden.
        t.r.failures = samples == tableSamples ? 0 : 1;
        out.push_back (t.done());
    }
    // Per-variant tallies need a measure for every job, so a size mismatch stops after the size
    // result.
    if (samples != tableSamples || measures.size() != static_cast<std::size_t> (numJobs))
        return out;

    Tally finite ("non-finite variants", 0.0, false);
    Tally peak ("peak error re 0.966", 1e-6, false);
    Tally late ("latest peak index", 103.0, false);
    Tally early ("earliest peak index", 79.0, true);
    Tally preRing ("samples 0..69 re peak (dB)", -50.0, false);
    Tally tail ("last 512 samples re peak (dB)", -70.0, false);
    Tally energy ("energy after 4096 (dB)", -35.0, false);
    Tally above ("spectrum above 21 kHz (dB)", -60.0, false);
    int onEighty = 0;
    for (int job = 0; job < numJobs; ++job)
    {
        const auto& m = measures[static_cast<std::size_t> (job)];
        const auto where = [job] { return variantText (job); };
        finite.add (m.finite ? 0.0 : 1.0, where);
        // A non-finite variant has no other valid measures, so it enters only the finite tally.
        if (!m.finite)
            continue;
        peak.add (std::abs (m.peak - storedPeak), where);
        late.add (m.peakIndex, where);
        early.add (m.peakIndex, where);
        onEighty += m.peakIndex == alignIndex ? 1 : 0;
        preRing.add (m.preRingDb, where);
        tail.add (m.lastBlockDb, where);
        energy.add (m.lateEnergyDb, where);
        above.add (m.above21kHzDb, where);
    }
    for (auto* t : { &finite, &peak, &late, &early, &preRing, &tail, &energy, &above })
        out.push_back (t->done());

    Tally share ("peaks on sample 80 (%)", 80.0, true);
    // The share of variants whose peak lands on alignIndex, as a percentage of all jobs.
    share.add (100.0 * onEighty / numJobs, [] { return std::string ("whole table"); });
    out.push_back (share.done());
    (void)table;
    return out;
}

std::vector<CheckResult> checkOrderings (const std::vector<VariantMeasures>& m)
{
    // Variant layout per pair: 6 * angle plus 0..2 for the near positions and 3..5 for the far
    // ones.
    auto at = [&m] (int cab, int mic, int variant) -> const VariantMeasures&
    { return m[static_cast<std::size_t> (indexOf (pairOf (cab, mic), variant))]; };
    // Returns a closure so the description string is built only if Tally asks for it.
    auto describe = [] (int cab, int mic, int variant)
    { return [=] { return describeVariant (pairOf (cab, mic), variant); }; };

    // Towards the cone's edge a close mic loses the cap's treble.
    Tally axisStep ("near axis step darkens HF-MF (dB)", 1.5, true);
    // Angled, the capsule hears the cap off its own axis.
    Tally angled ("angled darker in 6-12 kHz (dB)", 1.0, true);
    Tally cardioid ("cardioid proximity, near minus far LF-MF (dB)", 2.0, true);
    // A figure-8's gradient is all proximity; on a 4x12 a close cardioid
    // also hears the other drivers' bass, which a figure-8 nulls.
    Tally figure8 ("figure-8 over cardioid proximity, 1x12/2x12 (dB)", 2.0, true);
    Tally figure8Quad ("figure-8 over cardioid proximity, 4x12 (dB)", 0.75, true);
    Tally openBack ("open backs lighter LF-MF at far (dB)", 3.0, true);
    Tally ribbon ("ribbons darker HF-MF than every dynamic (dB)", 0.0, true);

    // Tilt of a band against the 0.3-1 kHz level, independent of the overall scaling.
    auto tilt = [] (const VariantMeasures& v, double band) { return band - v.mf; };
    auto proximity = [&] (int cab, int mic, int angle, int axis)
    {
        const auto& near = at (cab, mic, 6 * angle + axis);
        const auto& far = at (cab, mic, 6 * angle + 3 + axis);
        // LF tilt of a near variant minus that of the far variant at the same angle and axis
        // position.
        return tilt (near, near.lf) - tilt (far, far.lf);
    };

    for (int cab = 0; cab < numCabinets; ++cab)
        for (int mic = 0; mic < numMicrophones; ++mic)
        {
            for (int angle = 0; angle < 2; ++angle)
                for (int axis = 0; axis < 2; ++axis)
                {
                    const int v = 6 * angle + axis;
                    // Compares near positions 0 with 1 and 1 with 2 at each angle: the inner one
                    // must have more HF tilt.
                    axisStep.add (tilt (at (cab, mic, v), at (cab, mic, v).hf) -
                                      tilt (at (cab, mic, v + 1), at (cab, mic, v + 1).hf),
                                  describe (cab, mic, v));
                }
            // Each variant at angle 0 against the same position at angle 1, six entries further
            // on.
            for (int v = 0; v < 6; ++v)
                angled.add (tilt (at (cab, mic, v), at (cab, mic, v).vhf) -
                                tilt (at (cab, mic, v + 6), at (cab, mic, v + 6).vhf),
                            describe (cab, mic, v + 6));
            for (int angle = 0; angle < 2; ++angle)
                for (int axis = 0; axis < 3; ++axis)
                {
                    if (isCardioid (mic))
                        cardioid.add (proximity (cab, mic, angle, axis), describe (cab, mic, 6 * angle + axis));
                    if (isFigureEight (mic))
                    {
                        double strongest = -std::numeric_limits<double>::infinity();
                        // The largest proximity of any cardioid on this cabinet at the same
                        // variant, which the figure-8 must exceed.
                        for (int other = 0; other < numMicrophones; ++other)
                            if (isCardioid (other))
                                strongest = std::max (strongest, proximity (cab, other, angle, axis));
                        // 4x12 cabinets use the separate tally with its lower limit.
                        auto& t = driverCount (cab) == 4 ? figure8Quad : figure8;
                        t.add (proximity (cab, mic, angle, axis) - strongest, describe (cab, mic, 6 * angle + axis));
                    }
                }
        }

    for (int open = 0; open < numCabinets; ++open)
        for (int closed = 0; closed < numCabinets; ++closed)
        {
            // Every open-back cabinet is compared with every closed one, at far variants only.
            if (!isOpenBack (open) || isOpenBack (closed))
                continue;
            for (int mic = 0; mic < numMicrophones; ++mic)
                for (int v = 0; v < numVariants; ++v)
                    if (isFar (v))
                        openBack.add (tilt (at (closed, mic, v), at (closed, mic, v).lf) -
                                          tilt (at (open, mic, v), at (open, mic, v).lf),
                                      describe (open, mic, v));
        }

    // Every ribbon against every dynamic, same cabinet and variant: the dynamic's HF tilt minus
    // the ribbon's.
    for (int cab = 0; cab < numCabinets; ++cab)
        for (int v = 0; v < numVariants; ++v)
            for (int rib = 0; rib < numMicrophones; ++rib)
                for (int dyn = 0; dyn < numMicrophones; ++dyn)
                    if (microphoneFamily (rib) == MicrophoneFamily::ribbon &&
                        microphoneFamily (dyn) == MicrophoneFamily::dynamic)
                        ribbon.add (tilt (at (cab, dyn, v), at (cab, dyn, v).hf) -
                                        tilt (at (cab, rib, v), at (cab, rib, v).hf),
                                    describe (cab, rib, v));

    std::vector<CheckResult> out;
    for (auto* t : { &axisStep, &angled, &cardioid, &figure8, &figure8Quad, &openBack, &ribbon })
        out.push_back (t->done());
    // "Darker" must be strictly darker.
    auto& last = out.back();
    // The ribbon tally is the last one; its limit of 0 would accept a tie, so a worst value at or
    // below 0 is turned into a failure.
    if (last.passed && last.worst <= 0.0)
    {
        last.passed = false;
        last.failures = std::max (last.failures, 1);
    }
    return out;
}

std::vector<CheckResult> checkDistinctness (const std::vector<VariantMeasures>& m)
{
    Tally anyTwo ("any two variants apart (dB RMS)", 0.8, true);
    // At a metre, a few centimetres along the baffle is a few degrees: these
    // only have to differ at all.
    Tally farAxis ("far axis neighbours apart (dB RMS)", 0.1, true);
    Tally cabinets ("cabinets apart, same mic and variant (dB RMS)", 2.0, true);
    Tally mics ("microphones apart, same cabinet and variant (dB RMS)", 1.5, true);

    // Every unordered pair of variants once; for 540 jobs that is 145530 distances.
    for (int i = 0; i < numJobs; ++i)
        for (int j = i + 1; j < numJobs; ++j)
        {
            const double d = signatureDistance (m[static_cast<std::size_t> (i)], m[static_cast<std::size_t> (j)]);
            const auto where = [i, j] { return variantText (i) + " vs " + variantText (j); };
            const int pairI = i / numVariants, pairJ = j / numVariants;
            const int vi = i % numVariants, vj = j % numVariants;
            // Different far variants of the same pair at the same angle go to the lenient tally;
            // every other pair goes to anyTwo.
            const bool farAxisOnly =
                pairI == pairJ && isFar (vi) && isFar (vj) && isAngled (vi) == isAngled (vj) && vi != vj;
            (farAxisOnly ? farAxis : anyTwo).add (d, where);
            // Same microphone and variant means i < j differ only in cabinet.
            if (vi == vj && pairI % numMicrophones == pairJ % numMicrophones)
                cabinets.add (d, where);
            // Same cabinet and variant means they differ only in microphone.
            if (vi == vj && pairI / numMicrophones == pairJ / numMicrophones)
                mics.add (d, where);
        }
    std::vector<CheckResult> out;
    for (auto* t : { &anyTwo, &farAxis, &cabinets, &mics })
        out.push_back (t->done());
    return out;
}

std::vector<CheckResult> checkBlendCoherence (const float* table, unsigned threads)
{
    struct Edge
    {
        int a, b;
        bool nearAxis;
    };
    // Per angle: near axis 0-1, 1-2; far axis 3-4, 4-5; distance 0-3, 1-4, 2-5.
    std::vector<Edge> edges;
    // Seven edges per angle, so fourteen per pair; indices are flat variant indices across the
    // table.
    for (int pair = 0; pair < numPairs; ++pair)
        for (int angle = 0; angle < 2; ++angle)
        {
            const int base = indexOf (pair, 6 * angle);
            for (const auto& [a, b, nearAxis] :
                 { Edge{ 0, 1, true }, Edge{ 1, 2, true }, Edge{ 3, 4, false }, Edge{ 4, 5, false },
                   Edge{ 0, 3, false }, Edge{ 1, 4, false }, Edge{ 2, 5, false } })
                edges.push_back ({ base + a, base + b, nearAxis });
        }

    // One slot per edge, so parallel coherence calls never share an output.
    std::vector<Coherence> results (edges.size());
    parallelFor (static_cast<int> (edges.size()), threads,
                 [&] (int e)
                 {
                     const auto& edge = edges[static_cast<std::size_t> (e)];
                     results[static_cast<std::size_t> (e)] =
                         coherence (table + variantOffset (0, edge.a), table + variantOffset (0, edge.b));
                 });

    Tally correlation ("zero-lag correlation", 0.45, true);
    Tally nearLag ("best lag, near axis edges (samples)", 2.0, false);
    // With several drivers the arrival spacing moves with the microphone.
    Tally farLag ("best lag, far axis and distance edges (samples)", 12.0, false);
    Tally loss ("50/50 blend loss (dB)", 3.0, false);
    for (std::size_t e = 0; e < edges.size(); ++e)
    {
        const auto& edge = edges[e];
        const auto& c = results[e];
        // Names the first variant in full and the second by its variant number only, since both
        // belong to the same pair.
        const auto where = [edge] { return variantText (edge.a) + " - v" + std::to_string (edge.b % numVariants); };
        correlation.add (c.zeroLag, where);
        (edge.nearAxis ? nearLag : farLag).add (std::abs (c.bestLag), where);
        loss.add (c.blendLossDb, where);
    }
    std::vector<CheckResult> out;
    for (auto* t : { &correlation, &nearLag, &farLag, &loss })
        out.push_back (t->done());
    return out;
}

std::vector<CheckResult> checkTable (const float* table, std::size_t samples, unsigned threads)
{
    // On a size mismatch no variant is read; only the size result is returned.
    if (samples != tableSamples)
        return checkFormat (table, samples, {});
    const auto measures = measureTable (table, threads);
    auto out = checkFormat (table, samples, measures);
    // Results keep a fixed order: format, orderings, distinctness, blend coherence.
    for (auto&& group :
         { checkOrderings (measures), checkDistinctness (measures), checkBlendCoherence (table, threads) })
        out.insert (out.end(), group.begin(), group.end());
    return out;
}

bool allPassed (const std::vector<CheckResult>& results)
{
    // An empty list does not count as a pass.
    return !results.empty() &&
           std::all_of (results.begin(), results.end(), [] (const CheckResult& r) { return r.passed; });
}

std::string formatResults (const std::vector<CheckResult>& results)
{
    std::string text;
    char line[512];
    for (const auto& r : results)
    {
        // snprintf truncates a line longer than the 512-byte buffer instead of overrunning it.
        std::snprintf (line, sizeof (line), "%s  %-52s worst %10.4g  limit %8.4g  failed %d/%d  (%s)\n",
                       r.passed ? "pass" : "FAIL", r.name.c_str(), r.worst, r.limit, r.failures, r.cases,
                       r.worstCase.c_str());
        text += line;
    }
    return text;
}

} // namespace CabinetChecks
