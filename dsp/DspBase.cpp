#include "dsp/DspBase.h"
#include "dsp/DspMath.h"
#include "dsp/OnePole.h"
#include "dsp/WorkBuffer.h"

// The processing bases are header-only so the per-sample calls inline into
// their owners; this unit keeps the headers compiling on their own.
