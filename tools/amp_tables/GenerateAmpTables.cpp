// Writes the amplifier lookup-table blob: every tube and diode stage of the
// three amplifier models solved from its circuit at every table point, the
// stages with cathode memory at all eight sample rates and compressed to the
// two-component form the table readers expect. The blob is verified before it
// is written; any failed check makes the program (and the build) fail.
//
// Usage: zorbex_amp_tables_gen <output blob>

#include "amps/AmpTableData.h"
#include "tools/amp_tables/AmpTableChecks.h"
#include "tools/amp_tables/TubeCircuits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace AmpTableLayout;
using AmpTableChecks::gridIndex;
using AmpTableChecks::pcaValue;

constexpr std::array<double, numRates> rates{
    44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0
};

double inputAt (const AmpTableInfo& t, int ix)
{
    return double (t.xMin) + ix * (double (t.xMax) - double (t.xMin)) / (t.xPoints - 1);
}

double stateAt (const AmpTableInfo& t, int iy)
{
    return double (t.yMin) + iy * (double (t.yMax) - double (t.yMin)) / (t.yPoints - 1);
}

TriodeStage triodeStage (const AmpTableInfo& t, const CircuitValues& v)
{
    TriodeStage s{ t.supply, v.ra, v.rk, v.ck, v.rg, {}, {} };
    s.grid.conductance = 1.0 / v.gridResistance;
    if (v.extra > 0.0)
        s.tube.mu = v.extra;
    return s;
}

struct SolveStats
{
    std::atomic<long> fallbacks{ 0 };
    std::atomic<long> failures{ 0 };
};

/** One sample step of the stage at every grid point, at one rate: the plate
    voltage and the new cathode voltage. Each point starts Newton from its
    neighbour on the state axis (or on the input axis at the first state). */
void solveGrid (const AmpTableInfo& t, const TriodeStage& stage, double rate, std::vector<double>& plate,
                std::vector<double>& cathode, SolveStats& stats)
{
    const double dt = 1.0 / rate;
    const double c = stage.ck / dt, g = c + 1.0 / stage.rk;
    TriodePoint rowStart{ inputAt (t, 0), stage.supply, c * stateAt (t, 0) / g }; // cut off: no current
    long fallbacks = 0, failures = 0;
    for (int ix = 0; ix < t.xPoints; ++ix)
    {
        const double x = inputAt (t, ix);
        TriodePoint p = rowStart, before = rowStart;
        for (int iy = 0; iy < t.yPoints; ++iy)
        {
            const TriodePoint last = p;
            if (iy >= 2) // the operating point moves smoothly with the state: extrapolate
                p = { 2.0 * p.vg - before.vg, std::min (2.0 * p.va - before.va, stage.supply), 2.0 * p.vk - before.vk };
            before = last;
            bool fallback = false;
            if (!solveTriodeStage (stage, x, stateAt (t, iy), dt, p, &fallback))
                ++failures;
            fallbacks += fallback ? 1 : 0;
            if (iy == 0)
                rowStart = p;
            plate[gridIndex (ix, iy)] = plateVoltage (stage, p);
            cathode[gridIndex (ix, iy)] = p.vk;
        }
    }
    stats.fallbacks += fallbacks;
    stats.failures += failures;
}

/** Eigenvectors of a symmetric 8x8 matrix by cyclic Jacobi rotations, sorted
    by falling eigenvalue (columns of the result). */
std::array<std::array<double, 8>, 8> eigenvectors (std::array<std::array<double, 8>, 8> a)
{
    std::array<std::array<double, 8>, 8> v{};
    for (int i = 0; i < 8; ++i)
        v[i][i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep)
    {
        double off = 0;
        for (int p = 0; p < 8; ++p)
            for (int q = p + 1; q < 8; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-30)
            break;
        for (int p = 0; p < 8; ++p)
            for (int q = p + 1; q < 8; ++q)
            {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double tn = (theta >= 0 ? 1.0 : -1.0) / (std::abs (theta) + std::sqrt (theta * theta + 1.0));
                const double cs = 1.0 / std::sqrt (tn * tn + 1.0), sn = tn * cs;
                for (int k = 0; k < 8; ++k)
                {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = cs * akp - sn * akq;
                    a[k][q] = sn * akp + cs * akq;
                }
                for (int k = 0; k < 8; ++k)
                {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = cs * apk - sn * aqk;
                    a[q][k] = sn * apk + cs * aqk;
                }
                for (int k = 0; k < 8; ++k)
                {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = cs * vkp - sn * vkq;
                    v[k][q] = sn * vkp + cs * vkq;
                }
            }
    }
    std::array<int, 8> order{};
    for (int i = 0; i < 8; ++i)
        order[i] = i;
    std::sort (order.begin(), order.end(), [&] (int x, int y) { return a[x][x] > a[y][y]; });
    std::array<std::array<double, 8>, 8> sorted{};
    for (int col = 0; col < 8; ++col)
        for (int k = 0; k < 8; ++k)
            sorted[k][col] = v[k][order[col]];
    return sorted;
}

/** Principal components across the eight rates: the grid points are the
    observations. Component 1 is the level common to all rates, component 2
    the part that scales with the sample period. `commonSign` fixes the sign
    of component 1's weights (negative for the plate, positive for the cathode). */
void compress (const std::array<std::vector<double>, numRates>& exact, float* block, double commonSign)
{
    const std::size_t n = gridSize;
    std::array<double, 8> mean{};
    for (int r = 0; r < numRates; ++r)
    {
        double sum = 0;
        for (double v : exact[r])
            sum += v;
        mean[r] = sum / double (n);
    }
    std::array<std::array<double, 8>, 8> cov{};
    for (std::size_t i = 0; i < n; ++i)
    {
        std::array<double, 8> d;
        for (int r = 0; r < numRates; ++r)
            d[r] = exact[r][i] - mean[r];
        for (int p = 0; p < 8; ++p)
            for (int q = p; q < 8; ++q)
                cov[p][q] += d[p] * d[q];
    }
    for (int p = 0; p < 8; ++p)
        for (int q = 0; q < p; ++q)
            cov[p][q] = cov[q][p];
    const auto vec = eigenvectors (cov);

    std::array<double, 8> w1, w2;
    double sum1 = 0;
    for (int r = 0; r < 8; ++r)
    {
        w1[r] = vec[r][0];
        w2[r] = vec[r][1];
        sum1 += w1[r];
    }
    if ((sum1 < 0) != (commonSign < 0))
        for (auto& w : w1)
            w = -w;
    if (w2[0] < 0)
        for (auto& w : w2)
            w = -w;

    float* g1 = block;
    float* g2 = block + gridSize;
    for (std::size_t i = 0; i < n; ++i)
    {
        double a = 0, b = 0;
        for (int r = 0; r < numRates; ++r)
        {
            const double d = exact[r][i] - mean[r];
            a += d * w1[r];
            b += d * w2[r];
        }
        g1[i] = float (a);
        g2[i] = float (b);
    }
    for (int r = 0; r < numRates; ++r)
    {
        block[weightsOffset + r] = float (w1[r]);
        block[weightsOffset + 8 + r] = float (w2[r]);
        block[meansOffset + r] = float (mean[r]);
    }
}

/** A step of component 1 that moves the plate value by about a quarter of its
    float resolution, in the direction that lowers it (component-1 weights of
    the plate are negative). */
float lowerPlate (float g1, float plate)
{
    const float plateUlp = std::nextafter (std::abs (plate), std::numeric_limits<float>::infinity()) - std::abs (plate);
    const float ownUlp = std::nextafter (g1, std::numeric_limits<float>::infinity()) - g1;
    return g1 + std::max (ownUlp, 0.25f * plateUlp / 0.3536f);
}

/** Float rounding of the compressed plate values may leave them a few units
    off the rail at cut-off, or rising by a rounding step along x. Nudge
    component 1 until the rail holds and the curve never rises. */
int repairPlate (const AmpTableInfo& t, float* out1)
{
    int nudges = 0;
    const float top = t.supply;
    for (int iy = 0; iy < t.yPoints; ++iy)
    {
        const std::size_t i0 = gridIndex (0, iy);
        float best = out1[i0];
        double bestErr = 1e9;
        for (int tries = 0; tries < 64; ++tries)
        {
            double worst = 0, mean = 0;
            for (int r = 0; r < numRates; ++r)
            {
                const double e = double (pcaValue (out1, r, i0)) - top;
                worst = std::max (worst, std::abs (e));
                mean += e / numRates;
            }
            if (!(worst < bestErr))
                break; // the rates disagree on the direction: keep the best so far
            bestErr = worst;
            best = out1[i0];
            if (worst <= 1.6e-5)
                break;
            const float g = out1[i0];
            out1[i0] = mean > 0 ? lowerPlate (g, top) : g - (lowerPlate (g, top) - g);
            ++nudges;
        }
        out1[i0] = best;

        for (int ix = 0; ix + 1 < t.xPoints; ++ix)
        {
            const std::size_t a = gridIndex (ix, iy), b = gridIndex (ix + 1, iy);
            for (int tries = 0; tries < 256; ++tries)
            {
                bool rises = false;
                for (int r = 0; r < numRates && !rises; ++r)
                    rises = pcaValue (out1, r, b) > pcaValue (out1, r, a);
                if (!rises)
                    break;
                out1[b] = lowerPlate (out1[b], pcaValue (out1, 0, b));
                ++nudges;
            }
        }
    }
    return nudges;
}

struct Fidelity
{
    double plate = 0, cathode = 0;
};

double worstError (const std::array<std::vector<double>, numRates>& exact, const float* block)
{
    double worst = 0;
    for (int r = 0; r < numRates; ++r)
        for (std::size_t i = 0; i < gridSize; ++i)
            worst = std::max (worst, std::abs (double (pcaValue (block, r, i)) - exact[r][i]));
    return worst;
}

Fidelity generate2D (const AmpTableInfo& t, const CircuitValues& v, float* table, SolveStats& stats, int threads,
                     int& nudges)
{
    const TriodeStage stage = triodeStage (t, v);
    std::array<std::vector<double>, numRates> plate, cathode;
    std::atomic<int> next{ 0 };
    auto worker = [&]
    {
        for (int r = next++; r < numRates; r = next++)
        {
            plate[r].assign (gridSize, 0.0);
            cathode[r].assign (gridSize, 0.0);
            solveGrid (t, stage, rates[r], plate[r], cathode[r], stats);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back (worker);
    worker();
    for (auto& th : pool)
        th.join();

    float* out1 = table;
    float* out2 = table + outputBlockFloats;
    compress (plate, out1, -1.0);
    compress (cathode, out2, 1.0);
    nudges = repairPlate (t, out1);
    return { worstError (plate, out1), worstError (cathode, out2) };
}

void generateCurve (const AmpTableInfo& t, const CircuitValues& v, float* table, SolveStats& stats)
{
    using Model = CircuitValues::Model;
    switch (v.model)
    {
    case Model::triodeCurve:
    {
        const TriodeStage stage = triodeStage (t, v);
        TriodePoint p{ inputAt (t, 0), stage.supply, 0.0 };
        for (int i = 0; i < t.xPoints; ++i)
        {
            bool fallback = false;
            if (!solveTriodeStage (stage, inputAt (t, i), 0.0, 0.0, p, &fallback))
                ++stats.failures;
            stats.fallbacks += fallback ? 1 : 0;
            table[i] = float (plateVoltage (stage, p));
        }
        break;
    }
    case Model::cathodeFollower:
        for (int i = 0; i < t.xPoints; ++i)
            table[i] = float (cathodeFollower (t.supply, v.rk, KorenTriode{}, inputAt (t, i)));
        break;
    case Model::pentodeCurve:
    {
        PentodeStage stage{ t.supply, v.ra, v.rg, {}, {} };
        stage.grid.conductance = 1.0 / v.gridResistance;
        stage.tube.kvb = v.extra;
        for (int i = 0; i < t.xPoints; ++i)
            table[i] = float (pentodePlateVoltage (stage, inputAt (t, i)));
        break;
    }
    case Model::diode:
    {
        // Solved for x >= 0 and mirrored, so the curve is exactly odd.
        const DiodeClipper clipper{ v.ra, v.extra };
        const int mid = (t.xPoints - 1) / 2;
        for (int k = 0; k <= mid; ++k)
        {
            const float y = float (diodeClipper (clipper, inputAt (t, mid + k)));
            table[mid + k] = y;
            table[mid - k] = -y;
        }
        break;
    }
    case Model::triode2D:
        ++stats.failures;
        break;
    }
}

bool writeBlob (const std::vector<float>& blob, const std::filesystem::path& path)
{
    const auto temp = path.string() + ".tmp";
    {
        std::ofstream out (temp, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (blob.data()), std::streamsize (blob.size() * sizeof (float)));
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename (temp, path, ec);
    return !ec;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output blob>\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const int threads = int (std::clamp (std::thread::hardware_concurrency(), 1u, unsigned (numRates)));

    std::vector<float> blob (totalFloats, 0.0f);
    SolveStats stats;
    AmpTableChecks::Report report;
    for (const auto& t : AmpTableData::catalogue)
    {
        const CircuitValues* v = circuitValuesFor (t.label);
        if (v == nullptr)
        {
            report.fail (std::string (t.label) + ": no circuit values");
            continue;
        }
        float* table = blob.data() + t.offset;
        if (t.kind == AmpTableKind::tube2D)
        {
            int nudges = 0;
            const Fidelity f = generate2D (t, *v, table, stats, threads, nudges);
            char line[200];
            std::snprintf (line, sizeof (line), "%-4.*s compression error %.2e V plate, %.2e V cathode; %d nudges",
                           int (t.label.size()), t.label.data(), f.plate, f.cathode, nudges);
            report.note (line);
            // Two components cannot follow a very short cathode time constant
            // exactly; these bounds keep the error far below audibility.
            if (!(f.plate <= 0.15) || !(f.cathode <= 5e-4))
                report.fail (line);
        }
        else
            generateCurve (t, *v, table, stats);
    }
    const double solveSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    AmpTableChecks::Report checks = AmpTableChecks::verifyBlob (blob);
    report.lines.insert (report.lines.end(), checks.lines.begin(), checks.lines.end());
    report.failures.insert (report.failures.end(), checks.failures.begin(), checks.failures.end());
    if (stats.failures != 0)
        report.fail (std::to_string (stats.failures.load()) + " circuit solves failed");

    for (const auto& line : report.lines)
        std::printf ("%s\n", line.c_str());
    std::printf ("amp tables: worst landmark error %.4f %% (%s)\n", 100.0 * checks.worstLandmark,
                 checks.worstLandmarkAt.c_str());
    const double totalSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("amp tables: %zu bytes, %ld fallback solves, %d threads, solved in %.2f s, verified in %.2f s\n",
                 totalBytes, stats.fallbacks.load(), threads, solveSeconds, totalSeconds - solveSeconds);

    if (!report.failures.empty())
    {
        for (const auto& f : report.failures)
            std::fprintf (stderr, "amp tables: FAILED: %s\n", f.c_str());
        return 1;
    }
    if (!writeBlob (blob, argv[1]))
    {
        std::fprintf (stderr, "amp tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
