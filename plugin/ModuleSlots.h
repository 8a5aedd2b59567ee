#pragma once

// The processor's eight modules, in the order it owns them.

#include "amps/AmpModules.h"
#include "cabinet/NewAmpCabinet.h"
#include "cabinet/NewAmpIRLoader.h"
#include "effects/NewAmpLimiter.h"
#include "effects/NoiseGate.h"
#include "effects/OutputFilter.h"
