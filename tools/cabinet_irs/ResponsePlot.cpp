/*
 * Draws the magnitude responses of stored impulse responses onto a fixed 1200 x 600 RGB canvas and
 * saves it as a PNG, using zlib for the deflate data and the chunk checksums. writePlot first
 * paints a grey log-frequency and dB grid. For each curve it then takes
 * CabinetChecks::powerSpectrum, averages the power over a sixth-octave band around each column's
 * frequency, and shifts the result so the curve's loudest column sits at 0 dB. Neighbouring
 * columns are joined with two-pixel lines, and writePng wraps the pixel rows into IHDR, IDAT and
 * IEND chunks. Curve colours come from a nine-entry palette that colourName also reads, so the
 * printed legend matches the picture.
 */
#include "ResponsePlot.h"

#include "CabinetChecks.h"
#include "CabinetSynthesis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <zlib.h>

namespace ResponsePlot
{
namespace
{
constexpr int width = 1200;
constexpr int height = 600;
// Margins around the plot area, which leaves a drawable area of 1140 x 550 pixels.
constexpr int left = 40, right = 20, top = 20, bottom = 30;
constexpr double lowHz = 20.0, highHz = 24000.0;
// Values outside this range are clamped by yOf, so very deep notches are drawn along the bottom
// edge.
constexpr double topDb = 5.0, bottomDb = -55.0;

struct Rgb
{
    unsigned char r, g, b;
};

// Indexed by curve number modulo 9 both here and in colourName, so a tenth curve would reuse red.
constexpr std::array<std::pair<const char*, Rgb>, 9> palette{ {
    { "red", { 220, 30, 30 } },
    { "blue", { 30, 70, 220 } },
    { "green", { 20, 150, 40 } },
    { "orange", { 240, 140, 0 } },
    { "purple", { 140, 40, 180 } },
    { "cyan", { 0, 170, 190 } },
    { "brown", { 130, 80, 30 } },
    { "magenta", { 230, 40, 170 } },
    { "black", { 0, 0, 0 } },
} };

struct Canvas
{
    // Interleaved RGB, row-major, starting all white (255).
    std::vector<unsigned char> rgb = std::vector<unsigned char> (static_cast<std::size_t> (width) * height * 3, 255);

    void set (int x, int y, Rgb c)
    {
        // Pixels outside the picture are dropped silently, so line and the grid helpers may
        // overshoot the edges without harm.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        // For example, pixel (2, 1) starts at byte (1 * 1200 + 2) * 3 = 3606.
        auto* p = &rgb[(static_cast<std::size_t> (y) * width + static_cast<std::size_t> (x)) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

    void hline (int y, Rgb c)
    {
        // Grid lines cover only the plot area, not the margins.
        for (int x = left; x < width - right; ++x)
            set (x, y, c);
    }

    void vline (int x, Rgb c)
    {
        for (int y = top; y < height - bottom; ++y)
            set (x, y, c);
    }

    /** Two pixels thick, so overlapping curves stay readable. */
    void line (double x0, double y0, double x1, double y1, Rgb c)
    {
        // One step per pixel along the longer axis, plus one, so consecutive points are at most a
        // pixel apart: from (0, 0) to (1, 10) gives 11 steps.
        const int steps = static_cast<int> (std::ceil (std::max (std::abs (x1 - x0), std::abs (y1 - y0)))) + 1;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = static_cast<double> (i) / steps;
            const int x = static_cast<int> (std::lround (x0 + t * (x1 - x0)));
            const int y = static_cast<int> (std::lround (y0 + t * (y1 - y0)));
            set (x, y, c);
            // The second pixel directly below gives the two-pixel thickness.
            set (x, y + 1, c);
        }
    }
};

double xOf (double hz)
{
    // Log mapping: 20 Hz lands on x = 40 and 24 kHz on x = 1180; 1 kHz lands near x = 669.
    return left + (width - left - right) * std::log (hz / lowHz) / std::log (highHz / lowHz);
}

double yOf (double db)
{
    db = std::clamp (db, bottomDb, topDb);
    // 5 dB maps to y = 20 and -55 dB to y = 570, so 0 dB, where every curve peaks, sits at about y
    // = 66.
    return top + (height - top - bottom) * (topDb - db) / (topDb - bottomDb);
}

void put32 (std::vector<unsigned char>& out, std::uint32_t v)
{
    // Most significant byte first, as PNG requires.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<unsigned char> (v >> shift));
}

void chunk (std::vector<unsigned char>& file, const char* type, const std::vector<unsigned char>& data)
{
    // The length counts only the data. The CRC starts after the length field, so it covers the
    // type and the data.
    put32 (file, static_cast<std::uint32_t> (data.size()));
    const std::size_t start = file.size();
    file.insert (file.end(), type, type + 4);
    file.insert (file.end(), data.begin(), data.end());
    const auto crc = crc32 (0L, file.data() + start, static_cast<uInt> (file.size() - start));
    put32 (file, static_cast<std::uint32_t> (crc));
}
} // namespace

const char* colourName (int curve)
{
    return palette[static_cast<std::size_t> (curve) % palette.size()].first;
}

bool writePng (const std::string& path, int w, int h, const std::vector<unsigned char>& rgb, std::string& error)
{
    // Rejects a pixel buffer that does not hold exactly w * h RGB triples.
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<std::size_t> (w) * static_cast<std::size_t> (h) * 3)
    {
        error = "picture size does not match its pixels";
        return false;
    }
    // Each row starts with filter type 0 (none).
    std::vector<unsigned char> raw;
    // Each row takes one filter byte plus w * 3 pixel bytes.
    raw.reserve (static_cast<std::size_t> (h) * (static_cast<std::size_t> (w) * 3 + 1));
    for (int y = 0; y < h; ++y)
    {
        raw.push_back (0);
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t> (y) * w * 3;
        raw.insert (raw.end(), row, row + w * 3);
    }
    // compressBound gives the worst-case size; compress2 overwrites packedSize with the real size
    // at level 9, and the buffer is then trimmed to it.
    uLongf packedSize = compressBound (static_cast<uLong> (raw.size()));
    std::vector<unsigned char> packed (packedSize);
    if (compress2 (packed.data(), &packedSize, raw.data(), static_cast<uLong> (raw.size()), 9) != Z_OK)
    {
        error = "zlib could not compress the picture";
        return false;
    }
    packed.resize (packedSize);

    // The fixed eight-byte PNG signature.
    std::vector<unsigned char> file{ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<unsigned char> header;
    put32 (header, static_cast<std::uint32_t> (w));
    put32 (header, static_cast<std::uint32_t> (h));
    header.insert (header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB, deflate, no filter set, no interlace
    chunk (file, "IHDR", header);
    chunk (file, "IDAT", packed);
    chunk (file, "IEND", {});

    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
    {
        error = "cannot open " + path + " for writing";
        return false;
    }
    const bool written = std::fwrite (file.data(), 1, file.size(), f) == file.size();
    const bool closed = std::fclose (f) == 0;
    if (!written || !closed)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool writePlot (const std::string& path, const std::vector<Curve>& curves, std::string& error)
{
    Canvas canvas;
    const Rgb minor{ 225, 225, 225 }, major{ 150, 150, 150 };
    // Decades 10 to 10000 with multiples 1 to 9, limited to the plotted range. The decade lines at
    // 100, 1000 and 10000 Hz are dark; 10 Hz falls outside the range.
    for (double decade = 10.0; decade <= highHz; decade *= 10.0)
        for (int m = 1; m <= 9; ++m)
        {
            const double hz = decade * m;
            if (hz >= lowHz && hz <= highHz)
                canvas.vline (static_cast<int> (std::lround (xOf (hz))), m == 1 ? major : minor);
        }
    // Lines at 0, -10, ... -50 dB; only 0 dB is dark.
    for (double db = topDb - 5.0; db >= bottomDb; db -= 10.0)
        canvas.hline (static_cast<int> (std::lround (yOf (db))), db == 0.0 ? major : minor);

    // The bins are treated as coming from a 32768-point spectrum. At 96 kHz that is about 2.93 Hz
    // per bin.
    constexpr double binHz = CabinetSynthesis::sampleRate / 32768.0;
    for (std::size_t c = 0; c < curves.size(); ++c)
    {
        const auto power = CabinetChecks::powerSpectrum (curves[c].samples);
        // Sixth-octave power average at every column.
        std::vector<double> db (static_cast<std::size_t> (width), 0.0);
        double loudest = -1e300;
        for (int x = left; x < width - right; ++x)
        {
            // Inverse of xOf: the frequency that lies under column x.
            const double hz =
                lowHz * std::pow (highHz / lowHz, static_cast<double> (x - left) / (width - left - right));
            // The band runs from a twelfth of an octave below to a twelfth above. Bin 0 is never
            // used. At 1 kHz this averages bins 322 to 361.
            const int k0 = std::max (1, static_cast<int> (hz * std::pow (2.0, -1.0 / 12.0) / binHz));
            const int k1 = std::max (k0, static_cast<int> (hz * std::pow (2.0, 1.0 / 12.0) / binHz));
            double mean = 0.0;
            // At 20 Hz, k0 = 6 and k1 = 7, so the band is too narrow to average. The power is
            // instead interpolated between bins 6 and 7 at the exact position 6.83.
            if (k1 - k0 < 2)
            {
                // Narrower than the bins at low frequencies: interpolate.
                const double exact = hz / binHz;
                const auto k = static_cast<std::size_t> (exact);
                const double t = exact - static_cast<double> (k);
                mean = (1.0 - t) * power[k] + t * power[k + 1];
            }
            else
            {
                for (int k = k0; k <= k1; ++k)
                    mean += power[static_cast<std::size_t> (k)] / (k1 - k0 + 1);
            }
            // Power is floored at 1e-30 (-300 dB) so a zero bin cannot produce log10 (0).
            db[static_cast<std::size_t> (x)] = 10.0 * std::log10 (std::max (mean, 1e-30));
            // Each curve is later drawn relative to its own loudest column, so the curves are
            // compared by shape rather than by level.
            loudest = std::max (loudest, db[static_cast<std::size_t> (x)]);
        }
        const Rgb colour = palette[c % palette.size()].second;
        for (int x = left + 1; x < width - right; ++x)
            canvas.line (x - 1, yOf (db[static_cast<std::size_t> (x - 1)] - loudest), x,
                         yOf (db[static_cast<std::size_t> (x)] - loudest), colour);
    }
    return writePng (path, width, height, canvas.rgb, error);
}
} // namespace ResponsePlot
