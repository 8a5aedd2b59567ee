#include "amps/AmpModules.h"

// One amplifier per source file, so the three compile side by side.
template class AmpModule<Mark2AmpTraits>;

Mark2Amp::Mark2Amp() = default;
Mark2Amp::~Mark2Amp() = default;
