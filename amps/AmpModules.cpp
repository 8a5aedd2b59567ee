/*
 * Compiles the shared AmpModule code once per amplifier, matching the header's extern template
 * declarations.
 */
#include "amps/AmpModules.h"

template class AmpModule<Mark1AmpTraits>;
template class AmpModule<Mark2AmpTraits>;
template class AmpModule<Mark3AmpTraits>;
