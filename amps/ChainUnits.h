#pragma once

#include "amps/ChainFrame.h"

/* Where the chains' block loops are compiled.

   A chain's loops at each oversampling factor, and a preamp's wavefront with
   its power amp, are large: every member inlined into a wavefront of up to
   thirty stages, for mono and stereo. Compiled together, one amplifier's
   chains made one source file that took minutes and gigabytes, with nothing
   to build beside it. So each amplifier's chains header declares these
   pieces extern (ZORBEX_DECLARE_CHAIN, ZORBEX_DECLARE_PAIR), its chains
   source compiles the rest of the chains (set-up, knobs, the dispatch on the
   factor), and the build generates one small source per channel and factor
   that defines that channel's pieces (ZORBEX_DEFINE_CHAIN_AT,
   ZORBEX_DEFINE_PAIR_AT; amps/CMakeLists.txt, zorbex_add_chain_units).
   The code is the same as in one file, to the bit: only where it is
   compiled changes, and the dispatch costs one call per block. */

#define ZORBEX_CHAIN_AT(prefix, Chain, Layout, K)                                                                   \
    prefix template void ChainFrame<Chain, Layout>::processMonoAt<K> (float*, int) noexcept;                          \
    prefix template void ChainFrame<Chain, Layout>::processStereoAt<K> (float*, float*, int) noexcept;                \
    prefix template void ChainFrame<Chain, Layout>::processSampleStereoAt<K> (double*, double*) noexcept;

#define ZORBEX_PAIR_AT(prefix, PreLayout, PowerLayout, K)                                                           \
    prefix template void ChainFrame<PreampChain<PreLayout>, PreLayout>::runStagedThen<K, true,                       \
                                                                                      PowerAmpChain<PowerLayout>,    \
                                                                                      PowerLayout> (                 \
        ChainFrame<PowerAmpChain<PowerLayout>, PowerLayout>&, float*, float*, int) noexcept;                         \
    prefix template void ChainFrame<PreampChain<PreLayout>, PreLayout>::runStagedThen<K, false,                      \
                                                                                      PowerAmpChain<PowerLayout>,    \
                                                                                      PowerLayout> (                 \
        ChainFrame<PowerAmpChain<PowerLayout>, PowerLayout>&, float*, float*, int) noexcept;

/** In a chains header: the chain's loops at every factor are compiled elsewhere. */
#define ZORBEX_DECLARE_CHAIN(Chain, Layout)                                                                          \
    ZORBEX_CHAIN_AT (extern, Chain, Layout, 0)                                                                       \
    ZORBEX_CHAIN_AT (extern, Chain, Layout, 1)                                                                       \
    ZORBEX_CHAIN_AT (extern, Chain, Layout, 2)                                                                       \
    ZORBEX_CHAIN_AT (extern, Chain, Layout, 3)

/** In a chains header: a preamp's wavefronts with its power amp are compiled elsewhere. */
#define ZORBEX_DECLARE_PAIR(PreLayout, PowerLayout)                                                                  \
    ZORBEX_PAIR_AT (extern, PreLayout, PowerLayout, 0)                                                               \
    ZORBEX_PAIR_AT (extern, PreLayout, PowerLayout, 1)                                                               \
    ZORBEX_PAIR_AT (extern, PreLayout, PowerLayout, 2)                                                               \
    ZORBEX_PAIR_AT (extern, PreLayout, PowerLayout, 3)

/** In a generated unit: the loops of one chain at 2^K. */
#define ZORBEX_DEFINE_CHAIN_AT(Chain, Layout, K) ZORBEX_CHAIN_AT (, Chain, Layout, K)

/** In a generated unit (with amps/ChainPair.h): a preamp's wavefronts with its power amp at 2^K. */
#define ZORBEX_DEFINE_PAIR_AT(PreLayout, PowerLayout, K) ZORBEX_PAIR_AT (, PreLayout, PowerLayout, K)
