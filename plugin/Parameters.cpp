/*
 * Fills in the choice labels and the table of every host parameter, one entry per ParameterIndex
 * value and in the same order, because a parameter's host index is its position here. Three
 * constexpr helpers lay each row out in ParameterSpec's field order: onOff for booleans, choice
 * for menus and knob for continuous values. A row therefore states only its id, name, default,
 * receiver, the receiver's own index and, where used, an editor flag.
 */
#include "plugin/Parameters.h"

namespace ParameterChoices
{
// Labels as the host shows them. A choice parameter's value is the position of one of these
// labels.
const char* const inputChannel[4] = { "Left", "Right", "Sum L+R", "Stereo" };
// Four entries, so the oversampling parameter has numChoices 4, and its default index 0 is the
// first label.
const char* const oversampling[4] = { "OFF", "2x", "4x", "8x" };
const char* const ampType[3] = { "A", "B", "C" };
const char* const ampChannel[3] = { "1", "2", "3" };
const char* const cabinetType[5] = { "Sheffield (1 x 12)", "Combo Fifty (2 x 12)", "Oversized Fifty (2 x 12)",
                                     "Heavy Fifty (4 x 12)", "Heavy Ultra (4 x 12)" };
const char* const microphoneType[9] = { "Dynamic 57",    "Dynamic 201",   "Dynamic 421", "Dynamic 441", "Dynamic 609",
                                        "Condenser 103", "Condenser 414", "Ribbon 121",  "Ribbon 353" };
} // namespace ParameterChoices

namespace
{
using K = ParameterKind;
using R = ParameterReceiver;
using F = ParameterFlag;
namespace C = ParameterChoices;

constexpr ParameterSpec onOff (const char* id, const char* name, bool on, R receiver, int moduleIndex, F flag = F::none)
{
    // Booleans have no label list and store their default as 1 or 0.
    return { id, name, K::boolean, nullptr, 0, on ? 1.0f : 0.0f, receiver, moduleIndex, false, flag };
}

template <int N>
constexpr ParameterSpec choice (const char* id, const char* name, const char* const (&choices)[N], int index,
                                R receiver, int moduleIndex, F flag = F::none)
{
    // N comes from the array's own size, so numChoices cannot drift from the label list. The
    // default is the label's position as a float; for example, index 2 of ampChannel is the label
    // "3".
    return { id, name, K::choice, choices, N, static_cast<float> (index), receiver, moduleIndex, false, flag };
}

constexpr ParameterSpec knob (const char* id, const char* name, float value, R receiver, int moduleIndex,
                              bool axis = false)
{
    // Continuous values carry no flag. axis marks the two microphone-axis knobs, whose value goes
    // through axisTransform: micAxisA's default 0.58043 is sent as |1.16086 - 1| = 0.16086, and
    // micAxisB's 0.55 as 0.1.
    return { id, name, K::continuous, nullptr, 0, value, receiver, moduleIndex, axis, F::none };
}
} // namespace

// A row out of place would take another parameter's host index. Receiver indices follow each
// module's own numbering and need not be consecutive: the noise gate takes 0, 2, 3 and 4, and the
// amplifiers' oversampling is 11 although it comes before ampOn. ampType goes to the processor,
// not the amplifiers. The cabinet on and type rows raise cabinet flags, the microphone type and
// angle rows raise microphone flags, and the phase rows raise none.
const std::array<ParameterSpec, numHostParameters> parameterTable = { {
    onOff ("Bzrx_000000", "onBypass", true, R::processor, -1),
    choice ("Bzrx_000010", "inputChannel", C::inputChannel, 0, R::processor, -1),
    knob ("Bzrx_000020", "inputVolume", 0.5f, R::processor, -1),
    onOff ("Bzrx_000030", "gateOn", true, R::noiseGate, 0),
    knob ("Bzrx_000040", "gateThr", 0.1152f, R::noiseGate, 2),
    knob ("Bzrx_000050", "gateAtt", 0.052f, R::noiseGate, 3),
    knob ("Bzrx_000060", "gateDec", 0.244f, R::noiseGate, 4),
    choice ("Bzrx_000070", "oversampling", C::oversampling, 0, R::amplifiers, 11),
    onOff ("Bzrx_000080", "ampOn", true, R::amplifiers, 0),
    choice ("Bzrx_000090", "ampType", C::ampType, 0, R::processor, -1),
    choice ("Bzrx_000100", "ampChannel", C::ampChannel, 2, R::amplifiers, 1),
    knob ("Bzrx_000110", "ampGain", 0.62f, R::amplifiers, 2),
    knob ("Bzrx_000120", "ampLow", 0.772f, R::amplifiers, 3),
    knob ("Bzrx_000130", "ampMid", 0.328f, R::amplifiers, 4),
    knob ("Bzrx_000140", "ampHigh", 0.72f, R::amplifiers, 5),
    knob ("Bzrx_000150", "ampPresence", 0.371f, R::amplifiers, 6),
    knob ("Bzrx_000160", "ampResonance", 0.7f, R::amplifiers, 7),
    knob ("Bzrx_000170", "ampMaster", 0.532f, R::amplifiers, 8),
    knob ("Bzrx_000190", "ampBias", 0.083f, R::amplifiers, 9),
    knob ("Bzrx_000200", "ampSag", 0.0f, R::amplifiers, 10),
    onOff ("Bzrx_000210", "stereoCabIrOn", false, R::cabinet, 1),
    onOff ("Bzrx_000220", "cabOnA", true, R::cabinet, 2, F::cabinetA),
    choice ("Bzrx_000230", "cabTypeA", C::cabinetType, 3, R::cabinet, 3, F::cabinetA),
    choice ("Bzrx_000240", "micTypeA", C::microphoneType, 1, R::cabinet, 4, F::microphoneA),
    onOff ("Bzrx_000250", "micPhaseOnA", false, R::cabinet, 5),
    onOff ("Bzrx_000260", "micAngledOnA", false, R::cabinet, 6, F::microphoneA),
    knob ("Bzrx_000270", "micAxisA", 0.58043f, R::cabinet, 7, true),
    knob ("Bzrx_000280", "micDistanceA", 0.27001f, R::cabinet, 8),
    knob ("Bzrx_000290", "micPanningA", 0.5f, R::cabinet, 9),
    knob ("Bzrx_000300", "micVolumeA", 0.5f, R::cabinet, 10),
    onOff ("Bzrx_000310", "cabOnB", true, R::cabinet, 11, F::cabinetB),
    choice ("Bzrx_000320", "cabTypeB", C::cabinetType, 3, R::cabinet, 12, F::cabinetB),
    choice ("Bzrx_000330", "micTypeB", C::microphoneType, 1, R::cabinet, 13, F::microphoneB),
    onOff ("Bzrx_000340", "micPhaseOnB", false, R::cabinet, 14),
    onOff ("Bzrx_000350", "micAngledOnB", true, R::cabinet, 15, F::microphoneB),
    knob ("Bzrx_000360", "micAxisB", 0.55f, R::cabinet, 16, true),
    knob ("Bzrx_000370", "micDistanceB", 0.0f, R::cabinet, 17),
    knob ("Bzrx_000380", "micPanningB", 0.5f, R::cabinet, 18),
    knob ("Bzrx_000390", "micVolumeB", 0.5f, R::cabinet, 19),
    knob ("Bzrx_000400", "micMixAB", 0.22219f, R::cabinet, 20),
    onOff ("Bzrx_000410", "autoIrResampleOn", false, R::irLoader, 0),
    onOff ("Bzrx_000420", "outputFilterOn", true, R::outputFilter, 0),
    knob ("Bzrx_000430", "outputHighpass", 0.389f, R::outputFilter, 1),
    knob ("Bzrx_000440", "outputLowpass", 1.0f, R::outputFilter, 2),
    knob ("Bzrx_000450", "outputVolume", 0.621f, R::processor, -1),
    onOff ("Bzrx_000460", "limiterOn", false, R::limiter, 0),
} };
