#pragma once

// The processor's eight modules. Each slot names the module class the
// processor owns; a module whose sources are not in the tree yet is stood in
// for by PassThroughModule, which keeps its parameter values and passes the
// audio untouched, so the chain, its tests and the plug-in build and run
// while the module is missing.
//
// WIRING POINT: once amps/Mark1Amp.h, amps/Mark2Amp.h and amps/Mark3Amp.h
// are in the tree, this header reduces to the includes and the stand-in goes.

#include "cabinet/NewAmpCabinet.h"
#include "cabinet/NewAmpIRLoader.h"
#include "cabinet/NewAmpLimiter.h"
#include "cabinet/NoiseGate.h"
#include "cabinet/OutputFilter.h"
#include "dsp/DspBase.h"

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
