/*
 * Explicitly instantiates amplifier C's chain frames, its three preamp chains, its power-amp chain
 * and the preamp-then-power-amp function for each channel. These match the extern template
 * declarations in Mark3Chains.h, so this code is compiled only in this unit.
 */
#include "amps/Mark3Chains.h"
#include "amps/ChainPair.h"

template class ChainFrame<PreampChain<Mark3Ch1PreampLayout>, Mark3Ch1PreampLayout>;
template class ChainFrame<PreampChain<Mark3Ch2PreampLayout>, Mark3Ch2PreampLayout>;
template class ChainFrame<PreampChain<Mark3Ch3PreampLayout>, Mark3Ch3PreampLayout>;
template class ChainFrame<PowerAmpChain<Mark3PowerAmpLayout>, Mark3PowerAmpLayout>;
template class PreampChain<Mark3Ch1PreampLayout>;
template class PreampChain<Mark3Ch2PreampLayout>;
template class PreampChain<Mark3Ch3PreampLayout>;
template class PowerAmpChain<Mark3PowerAmpLayout>;
// All three channels pair with the same power-amp layout; only the preamp layout differs between
// these instantiations.
template void processPreampThenPowerAmp (PreampChain<Mark3Ch1PreampLayout>&, PowerAmpChain<Mark3PowerAmpLayout>&,
                                         float*, float*, int);
template void processPreampThenPowerAmp (PreampChain<Mark3Ch2PreampLayout>&, PowerAmpChain<Mark3PowerAmpLayout>&,
                                         float*, float*, int);
template void processPreampThenPowerAmp (PreampChain<Mark3Ch3PreampLayout>&, PowerAmpChain<Mark3PowerAmpLayout>&,
                                         float*, float*, int);
