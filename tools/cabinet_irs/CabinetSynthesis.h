#pragma once

#include <cstddef>
#include <vector>

/** Acoustic model of the stored cabinet/microphone impulse responses.

    Each response is a sum of delayed paths (the driver under the microphone,
    the other drivers of the box, the rear wave of an open back, a short room
    tail), each through its own microphone-pattern and directivity filters,
    then through the speaker, box and microphone voicing. All filters are
    analog prototypes mapped with the bilinear transform, prewarped at their
    own frequency, so the result is causal and rings like the real thing.

    Everything runs in double precision with our own random numbers, so one
    build gives the same bytes every time; across compilers and C libraries
    the values agree to well within 1e-6. Not for the audio thread. */
namespace CabinetSynthesis
{
constexpr int numCabinets = 5;
constexpr int numMicrophones = 9;
constexpr int numPairs = numCabinets * numMicrophones;
constexpr int numVariants = 12;
constexpr int variantLength = 8192;
constexpr double sampleRate = 96000.0;
constexpr std::size_t tableSamples = static_cast<std::size_t> (numPairs) * numVariants * variantLength;

/** Largest magnitude of every stored variant. */
constexpr double storedPeak = 0.966;
/** Index the direct sound's peak is moved to. */
constexpr int alignIndex = 80;
/** The direct sound may start no earlier than this index. */
constexpr int earliestOnset = 70;

// Order of the cabinet and microphone choice lists of the host parameters.
const char* cabinetName (int cabinet);
const char* microphoneName (int microphone);

/** Omnidirectional share A of the pattern A + (1 - A) cos(theta):
    0.5 cardioid, 0 figure-8. */
double microphoneOmniShare (int microphone);
bool isOpenBack (int cabinet);
int driverCount (int cabinet);

enum class MicrophoneFamily
{
    dynamic,
    condenser,
    ribbon
};
MicrophoneFamily microphoneFamily (int microphone);

/** Variant v = 6 angled + 3 far + axis point. */
constexpr bool isAngled (int variant)
{
    return variant >= 6;
}
constexpr bool isFar (int variant)
{
    return (variant / 3) % 2 == 1;
}
constexpr int axisPoint (int variant)
{
    return variant % 3;
}

constexpr std::size_t variantOffset (int pair, int variant)
{
    return (static_cast<std::size_t> (pair) * numVariants + static_cast<std::size_t> (variant)) * variantLength;
}

/** Writes one variant of cabinet/microphone, variantLength floats, aligned,
    faded and scaled to storedPeak. */
void synthesiseVariant (int cabinet, int microphone, int variant, float* out);

/** The whole table, pair-major, on up to `threads` threads (0: all cores).
    The result does not depend on the thread count. */
std::vector<float> synthesiseTable (unsigned threads = 0);
} // namespace CabinetSynthesis
