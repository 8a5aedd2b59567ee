#pragma once

#include <string>
#include <vector>

/** Magnitude-response plots of impulse responses at 96 kHz, written as PNG
    for a person to look at: log frequency 20 Hz .. 24 kHz, each curve in dB
    re its own maximum, smoothed over a sixth of an octave. */
namespace ResponsePlot
{
struct Curve
{
    const float* samples; // one stored variant, 8192 samples
    std::string label;
};

/** Curve colours in order, by name, for the printed legend. */
const char* colourName (int curve);

/** Writes the plot; returns false (with a message in `error`) if the file
    cannot be written. */
bool writePlot (const std::string& path, const std::vector<Curve>& curves, std::string& error);

/** Encodes 8-bit RGB rows (width * 3 bytes each) as a PNG file. */
bool writePng (const std::string& path, int width, int height, const std::vector<unsigned char>& rgb,
               std::string& error);
} // namespace ResponsePlot
