#include "amps/AmpModules.h"

// One amplifier per source file, so the three compile side by side.
template class AmpModule<Mark1AmpTraits>;

Mark1Amp::Mark1Amp() = default;
Mark1Amp::~Mark1Amp() = default;
