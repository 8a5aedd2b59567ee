#pragma once

#include <array>
#include <cstdint>

/** The plug-in's 46 host parameters: identifiers, names, kinds, choices and
    defaults in host order, and where each value goes inside the processor.

    The host index of a parameter is its position in `parameterTable`; every
    other part of the plug-in (programs, patch files, the editor) refers to a
    parameter by that index or by its name. The identifiers are what hosts
    store in their projects, so they never change: "Bzrx_" and six digits,
    ten times the index up to "ampMaster", ten times the index plus ten from
    "ampBias" on (there is no "Bzrx_000180"). */
namespace ParameterIndex
{
enum : int
{
    onBypass = 0,
    inputChannel,
    inputVolume,
    gateOn,
    gateThr,
    gateAtt,
    gateDec,
    oversampling,
    ampOn,
    ampType,
    ampChannel,
    ampGain,
    ampLow,
    ampMid,
    ampHigh,
    ampPresence,
    ampResonance,
    ampMaster,
    ampBias,
    ampSag,
    stereoCabIrOn,
    cabOnA,
    cabTypeA,
    micTypeA,
    micPhaseOnA,
    micAngledOnA,
    micAxisA,
    micDistanceA,
    micPanningA,
    micVolumeA,
    cabOnB,
    cabTypeB,
    micTypeB,
    micPhaseOnB,
    micAngledOnB,
    micAxisB,
    micDistanceB,
    micPanningB,
    micVolumeB,
    micMixAB,
    autoIrResampleOn,
    outputFilterOn,
    outputHighpass,
    outputLowpass,
    outputVolume,
    limiterOn,
    count
};
} // namespace ParameterIndex

constexpr int numHostParameters = ParameterIndex::count;

enum class ParameterKind : uint8_t
{
    boolean,
    choice,
    continuous
};

/** Who consumes a parameter's value. */
enum class ParameterReceiver : uint8_t
{
    processor, ///< read by the audio callback itself (bypass, input mode, volumes, amplifier type)
    noiseGate,
    amplifiers, ///< stored in all three amplifiers; only the selected one recomputes
    cabinet,
    irLoader,
    outputFilter,
    limiter
};

/** The editor flag a change raises after the module has recomputed. */
enum class ParameterFlag : uint8_t
{
    none,
    cabinetA,
    cabinetB,
    microphoneA,
    microphoneB
};

struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    const char* const* choices; ///< null unless kind is choice
    int numChoices;
    float defaultValue; ///< on/off: 1 or 0; choice: the index; continuous: the value
    ParameterReceiver receiver;
    int moduleIndex;    ///< the receiver's own parameter index; -1 for the processor
    bool axisTransform; ///< the microphone axis is sent as |2v - 1|: 0 on the cone's centre at both ends of the knob
    ParameterFlag flag;
};

/** The step size of every continuous parameter (range 0..1). */
constexpr float continuousStep = 0.00001f;

/** Choice lists shared by several parameters. */
namespace ParameterChoices
{
extern const char* const inputChannel[4];
extern const char* const oversampling[4];
extern const char* const ampType[3];
extern const char* const ampChannel[3];
extern const char* const cabinetType[5];
extern const char* const microphoneType[9];
} // namespace ParameterChoices

extern const std::array<ParameterSpec, numHostParameters> parameterTable;

/** The value a continuous parameter sends to the cabinet's microphone axis. */
inline float axisTransform (float value) noexcept
{
    const float v = 2.0f * value - 1.0f;
    return v < 0.0f ? -v : v;
}
