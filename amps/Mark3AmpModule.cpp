#include "amps/AmpModules.h"

// One amplifier per source file, so the three compile side by side.
template class AmpModule<Mark3AmpTraits>;

Mark3Amp::Mark3Amp() = default;
Mark3Amp::~Mark3Amp() = default;
