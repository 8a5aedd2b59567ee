/*
 * Compiles amplifier A's chains in one place: these explicit instantiations match the extern ones
 * in Mark1Chains.h, and ChainPair.h is included so that processThen, and with it
 * processPreampThenPowerAmp, can be instantiated here.
 */
#include "amps/Mark1Chains.h"
#include "amps/ChainPair.h"

template class ChainFrame<PreampChain<Mark1Ch1PreampLayout>, Mark1Ch1PreampLayout>;
template class ChainFrame<PreampChain<Mark1Ch2PreampLayout>, Mark1Ch2PreampLayout>;
template class ChainFrame<PreampChain<Mark1Ch3PreampLayout>, Mark1Ch3PreampLayout>;
template class ChainFrame<PowerAmpChain<Mark1PowerAmpLayout>, Mark1PowerAmpLayout>;
template class PreampChain<Mark1Ch1PreampLayout>;
template class PreampChain<Mark1Ch2PreampLayout>;
template class PreampChain<Mark1Ch3PreampLayout>;
template class PowerAmpChain<Mark1PowerAmpLayout>;
// One per channel; all three preamps hand over to the same power-amp layout, Mark1PowerAmpLayout.
template void processPreampThenPowerAmp (PreampChain<Mark1Ch1PreampLayout>&, PowerAmpChain<Mark1PowerAmpLayout>&,
                                         float*, float*, int);
template void processPreampThenPowerAmp (PreampChain<Mark1Ch2PreampLayout>&, PowerAmpChain<Mark1PowerAmpLayout>&,
                                         float*, float*, int);
template void processPreampThenPowerAmp (PreampChain<Mark1Ch3PreampLayout>&, PowerAmpChain<Mark1PowerAmpLayout>&,
                                         float*, float*, int);
