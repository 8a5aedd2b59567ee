#pragma once

// The processor's eight modules, in the order it owns them.

#include "amps/AmpModules.h"
#include "cabinet/NewAmpCabinet.h"
#include "cabinet/NewAmpIRLoader.h"
#include "cabinet/NewAmpLimiter.h"
#include "cabinet/NoiseGate.h"
#include "cabinet/OutputFilter.h"
