// Build-time generator of the stored cabinet/microphone responses.
//
//   zorbex_cabinet_irs_generator <table.bin> <plot folder>
//
// Synthesises the table twice (on different thread counts) and insists on
// identical bytes, runs every plausibility check, writes two plots and a
// report, and writes the table only if everything passed: a failed check
// fails the build.

#include "CabinetChecks.h"
#include "CabinetSynthesis.h"
#include "ResponsePlot.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// The table is stored as little-endian floats, written here as they lie in memory.
static_assert (std::endian::native == std::endian::little);

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

bool writeFile (const std::string& path, const void* data, std::size_t bytes)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite (data, 1, bytes, f) == bytes;
    const bool closed = std::fclose (f) == 0;
    if (!written || !closed)
        std::remove (path.c_str());
    return written && closed;
}

bool plot (const std::string& path, const std::vector<float>& table, const std::vector<std::pair<int, int>>& pairs,
           int variant, std::string& legend)
{
    using namespace CabinetSynthesis;
    std::vector<ResponsePlot::Curve> curves;
    legend += path + " (variant " + std::to_string (variant) + ", dB re each curve's maximum):\n";
    for (const auto& [cab, mic] : pairs)
    {
        const int pair = cab * numMicrophones + mic;
        curves.push_back (
            { table.data() + variantOffset (pair, variant), CabinetChecks::describeVariant (pair, variant) });
        legend += "  " + std::string (ResponsePlot::colourName (static_cast<int> (curves.size()) - 1)) + ": " +
                  curves.back().label + "\n";
    }
    std::string error;
    if (!ResponsePlot::writePlot (path, curves, error))
    {
        std::fprintf (stderr, "cabinet responses: %s\n", error.c_str());
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace CabinetSynthesis;
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <table.bin> <plot folder>\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::string folder = argv[2];

    const auto start = Clock::now();
    const auto table = synthesiseTable();
    const double generation = secondsSince (start);

    // Determinism: a second run on another thread count must give the same bytes.
    const unsigned cores = std::max (1u, std::thread::hardware_concurrency());
    const auto again = synthesiseTable (cores > 2 ? cores / 2 : 1);
    const bool identical = std::memcmp (table.data(), again.data(), table.size() * sizeof (float)) == 0;

    const auto checkStart = Clock::now();
    auto results = CabinetChecks::checkTable (table.data(), table.size());
    const double checking = secondsSince (checkStart);
    CabinetChecks::CheckResult determinism;
    determinism.name = "two runs give identical bytes";
    determinism.passed = identical;
    determinism.failures = identical ? 0 : 1;
    determinism.cases = 1;
    determinism.worst = identical ? 0.0 : 1.0;
    determinism.worstCase = "whole table";
    results.push_back (determinism);

    std::string report = "Cabinet responses: " + std::to_string (numPairs) + " pairs x " +
                         std::to_string (numVariants) + " variants x " + std::to_string (variantLength) +
                         " samples at 96 kHz, " + std::to_string (table.size() * sizeof (float)) + " bytes\n";
    char line[256];
    std::snprintf (line, sizeof (line), "generation %.3f s on %u threads; checks %.3f s\n", generation, cores,
                   checking);
    report += line;
    report += CabinetChecks::formatResults (results);

    // Plots: the nine microphones on the default cabinet, and the five
    // cabinets with the default microphone, close and straight on the cap.
    std::vector<std::pair<int, int>> mics, cabs;
    for (int m = 0; m < numMicrophones; ++m)
        mics.push_back ({ 3, m });
    for (int c = 0; c < numCabinets; ++c)
        cabs.push_back ({ c, 1 });
    std::string legend;
    const bool plotted = plot (folder + "/cabinet_irs_microphones.png", table, mics, 0, legend) &&
                         plot (folder + "/cabinet_irs_cabinets.png", table, cabs, 0, legend);
    report += legend;

    std::fputs (report.c_str(), stdout);
    writeFile (folder + "/cabinet_irs_report.txt", report.data(), report.size());

    if (!CabinetChecks::allPassed (results) || !plotted)
    {
        std::fprintf (stderr, "cabinet responses: a check failed, table not written\n");
        std::remove (output.c_str());
        return 1;
    }
    if (!writeFile (output, table.data(), table.size() * sizeof (float)))
    {
        std::fprintf (stderr, "cabinet responses: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
