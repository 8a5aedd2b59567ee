#pragma once

// The processor's eight modules. Each slot names the module class the
// processor owns; a module whose sources are not in the tree yet is stood in
// for by PassThroughModule, which keeps its parameter values and passes the
// audio untouched, so the chain, its tests and the plug-in build and run
// while the module is missing.
//
// WIRING POINT: once amps/Mark1Amp.h, amps/Mark2Amp.h, amps/Mark3Amp.h,
// cabinet/NewAmpCabinet.h and cabinet/NewAmpIRLoader.h are all in the tree,
// this header reduces to the includes and the stand-in goes.

#include "cabinet/NewAmpLimiter.h"
#include "cabinet/NoiseGate.h"
#include "cabinet/OutputFilter.h"
#include "dsp/DspBase.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** Stand-in for a module that is not built yet: stores its parameter
    values, processes nothing (the signal passes untouched). */
class PassThroughModule : public ModuleModel
{
public:
    explicit PassThroughModule (int count = 32) { allocateParameters (count); }

    void setParameter (int index, float value) override { storeParameter (index, value); }
    void parameterChanged (int) override {}
    float getDefaultParameter (int) override { return 0.0f; }
    const char* getParameterName (int) override { return ""; }
    void allocateBuffers (int, bool) override {}
    void applyParametersImmediately() override {}

    // The loader's text side and its response channel count.
    void setText (int index, const juce::String& text)
    {
        if (index == 0)
            path = text;
    }
    void textChanged (int) {}
    juce::String getText (int index) { return index == 0 ? path : juce::String(); }
    std::int16_t getNumIrChannels() const { return 1; }

private:
    juce::String path;
};

#if __has_include("amps/Mark1Amp.h") && __has_include("amps/Mark2Amp.h") && __has_include("amps/Mark3Amp.h")
#include "amps/Mark1Amp.h"
#include "amps/Mark2Amp.h"
#include "amps/Mark3Amp.h"
#define ZORBEX_AMPLIFIERS_BUILT 1
using Mark1AmpSlot = Mark1Amp;
using Mark2AmpSlot = Mark2Amp;
using Mark3AmpSlot = Mark3Amp;
#else
#define ZORBEX_AMPLIFIERS_BUILT 0
using Mark1AmpSlot = PassThroughModule;
using Mark2AmpSlot = PassThroughModule;
using Mark3AmpSlot = PassThroughModule;
#endif

#if __has_include("cabinet/NewAmpCabinet.h")
#include "cabinet/NewAmpCabinet.h"
#define ZORBEX_CABINET_BUILT 1
using CabinetSlot = NewAmpCabinet;
#else
#define ZORBEX_CABINET_BUILT 0
using CabinetSlot = PassThroughModule;
#endif

#if __has_include("cabinet/NewAmpIRLoader.h")
#include "cabinet/NewAmpIRLoader.h"
#define ZORBEX_IR_LOADER_BUILT 1
using IRLoaderSlot = NewAmpIRLoader;
#else
#define ZORBEX_IR_LOADER_BUILT 0
using IRLoaderSlot = PassThroughModule;
#endif
