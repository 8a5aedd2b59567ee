/*
 * Explicitly instantiates amplifier B's chain templates: frames and chains for the three channel
 * preamps and the shared power amp, plus one preamp-then-power-amp function per channel. The
 * header declares these extern, so other sources link to this single compiled copy.
 */
#include "amps/Mark2Chains.h"
#include "amps/ChainPair.h"

template class ChainFrame<PreampChain<Mark2Ch1PreampLayout>, Mark2Ch1PreampLayout>;
template class ChainFrame<PreampChain<Mark2Ch2PreampLayout>, Mark2Ch2PreampLayout>;
template class ChainFrame<PreampChain<Mark2Ch3PreampLayout>, Mark2Ch3PreampLayout>;
template class ChainFrame<PowerAmpChain<Mark2PowerAmpLayout>, Mark2PowerAmpLayout>;
template class PreampChain<Mark2Ch1PreampLayout>;
template class PreampChain<Mark2Ch2PreampLayout>;
template class PreampChain<Mark2Ch3PreampLayout>;
template class PowerAmpChain<Mark2PowerAmpLayout>;
// Every channel pairs with the same power-amp layout, so only the preamp type differs across these
// three.
template void processPreampThenPowerAmp (PreampChain<Mark2Ch1PreampLayout>&, PowerAmpChain<Mark2PowerAmpLayout>&,
                                         float*, float*, int);
template void processPreampThenPowerAmp (PreampChain<Mark2Ch2PreampLayout>&, PowerAmpChain<Mark2PowerAmpLayout>&,
                                         float*, float*, int);
template void processPreampThenPowerAmp (PreampChain<Mark2Ch3PreampLayout>&, PowerAmpChain<Mark2PowerAmpLayout>&,
                                         float*, float*, int);
