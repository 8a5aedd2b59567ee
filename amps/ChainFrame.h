#pragma once

#include "dsp/DspBase.h"
#include "dsp/OnePole.h"
#include "dsp/OversamplingBase2.h"
#include "dsp/SZBase.h"
#include "dsp/TableReaders.h"
#include "dsp/TransformerSS.h"
#include "dsp/TubePP1SagBias.h"

#include <concepts>
#include <tuple>
#include <utility>
#include <type_traits>

/* The frame every amplifier channel chain is built on.

   A chain is a block processor (FxModuleBase) with the amplifier's oversampler
   (OversamplingBase2) as its second base. It owns a fixed list of per-sample
   members by value and runs them one oversampled sample at a time in double
   precision, at 2^k times the host rate.

   A chain is written as a *layout*: a plain struct that holds the members in
   processing order and a written-out tick. The frame owns the layout and does
   everything else: rates, exponents, knobs, coefficient updates, ramps, the
   oversampling loop and the output rounding. The per-sample path has no
   virtual call: the frame calls the layout's tick template directly, and the
   layout ticks each member through tickMember, a qualified (non-virtual) call
   on the member's concrete class.

   Writing a chain
   ---------------

   1. The layout struct. Members are public data members in processing order
      (position 1 first). Allowed member kinds and what the frame does with them:

        kind                           type                          rate in updateOversampling
        2-D tube reader                Tube2TableReaderPCA            host rate + exponent k
        1-D tube reader                Tube1TableReader               host rate + exponent k
        diode reader                   Diode1TableReader              host rate + exponent k
        push-pull stage                TubePP1SagBias                 host rate + exponent k
        output transformer             TransformerSS                  host rate + exponent k
        one-pole lowpass               FixedLowpass<corner Hz>        oversampled rate
        one-pole used as highpass      FixedHighpass<corner Hz>       oversampled rate
        circuit stage, immediate       a stage on SZBase1s..3s        oversampled rate
        circuit stage, ramped          a stage on ModSZBase1y..5y     oversampled rate; ramp begun every block

      A fixed gain is no member: the tick multiplies with x.scale (constant).

      The layout lists its members once, in order, for the frame:

          auto members() noexcept { return std::tie (tube1, lowpass2, gain, ...); }

      The position of a member (for the table forwarders) is its 1-based place
      in that list.

   2. The written-out tick, a template over the lane (MonoLane: channel 1;
      StereoLane: channel 1 left, channel 2 right):

          template <typename Lane> void tick (Lane x) noexcept                 // preamp
          template <typename Lane> void tick (Lane x, Lane feedback) noexcept  // power amp

      It runs the members in order with tickMember (member, x). The oversampler
      filters around it belong to the frame. Lane operations for the in-between
      arithmetic: x.scale (c) (fixed gain), x.subtract (feedback),
      feedback.assignScaled (x, 0.5), x.copyInto (storage) (branch copy),
      x.addFrom (y) (x <- y + x), x.assign (y).

      For the fast block loop, a layout whose members follow each other with
      nothing in between declares `membersInSeries`; any other layout cuts
      its tick into stages (`numStages`, `stage<S>`, see
      ChainMembers::declaresStages) and writes the tick as tickStages. A
      layout with neither still works, sample by sample.

   3. Role members the frame forwards knobs to, by name:
        preamp:    `gain` (setGain) and `toneStack` (setLow, setMid, setHigh, setMaster);
        power amp: `presenceResonance` (setPresence, setResonance); Sag and Bias
                   go to every TubePP1SagBias member in member order.
      Power-amp layouts also give their fixed settings as constants:
        static constexpr float pushPullBiasOffset, pushPullBiasRange, pushPullSagCeiling;
        static constexpr double transformerOutputGain;
        static constexpr float outputScale;   // applied to the float block output

   4. The chain class itself:

          class Mark1Ch1Preamp final : public PreampChain<Mark1Ch1PreampLayout> {};
          class Mark1Ch1PowerAmp final : public PowerAmpChain<Mark1PowerAmpLayout> {};

   Driving a chain (the amplifier module's side)
   ---------------------------------------------

   - Construct; hand the tables over with setTableRange / setTable (curve
     readers, diode reader, push-pull stages) or setTableRange / setTables (2-D
     readers), one pair per table-reading position, ascending position. Each
     returns false when that position holds no reader of that kind.
   - setSampleRate (host rate), setOversamplingExponent (k) and the knob setters.
   - activate() when the channel comes into use (initCoefficients, then
     updateOversampling); updateOversampling() alone when only k changed.
   - Settle with processSampleStereo (silence in, preamp output into the power amp).
   - processStereo / processMono once per block, preamp first, then the power
     amp on the same buffer. After a knob change call the matching coefficient
     update (updateGainCoefficients, updateToneStackCoefficients,
     updatePresenceResonanceCoefficients); the ramp starts at the next block.
     Sag and Bias act at the next sample.

   Threads: a chain is a single-threaded object with no locks and no atomics.
   Its owner serialises every call, and applies parameter work to it on the
   audio thread at a block start (docs/architecture.md). Nothing in a chain
   allocates; tables belong to the owner and must outlive the chain. */

// ---------------------------------------------------------------------------
// Lanes: one oversampled sample of one or two channels
// ---------------------------------------------------------------------------

/** Channel 1 only (mono processing). */
struct MonoLane
{
    double* x;

    /** A lane over caller storage (at least one double). */
    static MonoLane over (double* storage) noexcept { return { storage }; }

    /** A fixed gain. */
    void scale (double factor) const noexcept { *x = *x * factor; }

    /** x <- x - other. */
    void subtract (MonoLane other) const noexcept { *x = *x - *other.x; }

    /** x <- other + x: the sum of two parallel branches. */
    void addFrom (MonoLane other) const noexcept { *x = *other.x + *x; }

    /** x <- factor * source. */
    void assignScaled (MonoLane source, double factor) const noexcept { *x = factor * *source.x; }

    /** x <- source. */
    void assign (MonoLane source) const noexcept { *x = *source.x; }

    /** Copies the sample into storage and returns the lane over the copy. */
    MonoLane copyInto (double* storage) const noexcept
    {
        storage[0] = *x;
        return { storage };
    }

    /** Writes zeros to storage (one double) and returns the lane over it. */
    static MonoLane zeros (double* storage) noexcept
    {
        storage[0] = 0.0;
        return { storage };
    }
};

/** Channel 1 on the left sample, channel 2 on the right. */
struct StereoLane
{
    double* left;
    double* right;

    /** A lane over caller storage (at least two doubles). */
    static StereoLane over (double* storage) noexcept { return { storage, storage + 1 }; }

    void scale (double factor) const noexcept
    {
        *left = *left * factor;
        *right = *right * factor;
    }

    void subtract (StereoLane other) const noexcept
    {
        *left = *left - *other.left;
        *right = *right - *other.right;
    }

    void addFrom (StereoLane other) const noexcept
    {
        *left = *other.left + *left;
        *right = *other.right + *right;
    }

    void assignScaled (StereoLane source, double factor) const noexcept
    {
        *left = factor * *source.left;
        *right = factor * *source.right;
    }

    void assign (StereoLane source) const noexcept
    {
        *left = *source.left;
        *right = *source.right;
    }

    StereoLane copyInto (double* storage) const noexcept
    {
        storage[0] = *left;
        storage[1] = *right;
        return { storage, storage + 1 };
    }

    static StereoLane zeros (double* storage) noexcept
    {
        storage[0] = 0.0;
        storage[1] = 0.0;
        return { storage, storage + 1 };
    }
};

// ---------------------------------------------------------------------------
// One-pole members with a fixed corner
// ---------------------------------------------------------------------------

/** A OnePole at a fixed corner, run as lowpass or as highpass (x minus the
    lowpass). The corner is a single-precision constant of the chain; it is
    handed to the filter in every coefficient update, so it holds at whatever
    rate the chain runs. */
template <float CornerHz, bool RunsAsHighpass> class FixedOnePole
{
public:
    static constexpr float cornerHz = CornerHz;
    static constexpr bool isHighpass = RunsAsHighpass;

    void setSampleRate (float rate) { filter.setSampleRate (rate); }
    void reset() { filter.reset(); }
    void initCoefficients() { filter.initCoefficients(); }

    void updateCoefficients()
    {
        filter.setCutoff (CornerHz);
        filter.updateCoefficients();
    }

    void tickMono (double* sample) noexcept
    {
        if constexpr (RunsAsHighpass)
            filter.tickHighpassMono (sample);
        else
            filter.OnePole::tickMono (sample);
    }

    void tickStereo (double* left, double* right) noexcept
    {
        if constexpr (RunsAsHighpass)
            filter.tickHighpassStereo (left, right);
        else
            filter.OnePole::tickStereo (left, right);
    }

    OnePole filter;
};

template <float CornerHz> using FixedLowpass = FixedOnePole<CornerHz, false>;
template <float CornerHz> using FixedHighpass = FixedOnePole<CornerHz, true>;

// ---------------------------------------------------------------------------
// Member kinds
// ---------------------------------------------------------------------------

namespace ChainMembers
{
template <typename> inline constexpr bool isFixedOnePole = false;
template <float Hz, bool Highpass> inline constexpr bool isFixedOnePole<FixedOnePole<Hz, Highpass>> = true;

template <typename M> inline constexpr bool isPushPull = std::is_base_of_v<TubePP1SagBias, M>;

template <typename M> inline constexpr bool isTransformer = std::is_base_of_v<TransformerSS, M>;

/** Readers of a curve (tube curves, the diode curve, push-pull stages):
    setTableRange (xMin, xMax, n) and setTable (values). */
template <typename M>
inline constexpr bool readsCurve = std::is_base_of_v<Tube1TableReader, M> || std::is_base_of_v<Diode1TableReader, M>;

/** Readers of a 2-D tube table: setTableRange (x..., y...) and setTables (six arrays). */
template <typename M> inline constexpr bool reads2DTable = std::is_base_of_v<Tube2TableReaderPCA, M>;

template <typename M> inline constexpr bool isCircuitStage = std::is_base_of_v<SZBase, M>;

template <typename M> inline constexpr bool isRampedStage = isCircuitStage<M>&& requires (M& m)
{
    m.beginCoefficientRamp();
};

/** Members that keep the host rate and follow the chain's exponent. */
template <typename M> inline constexpr bool takesExponent = readsCurve<M> || reads2DTable<M> || isTransformer<M>;

/** Members that run at the oversampled rate. */
template <typename M> inline constexpr bool runsOversampled = isFixedOnePole<M> || isCircuitStage<M>;

template <typename M> inline constexpr bool isKnownKind = takesExponent<M> || runsOversampled<M>;

/** Layouts whose tick is exactly tickMember on every member in members()
    order, with nothing in between, say so with
        static constexpr bool membersInSeries = true;
    The frame then runs each member as a stage of the block loop's
    wavefront (see runStaged). */
template <typename L> constexpr bool declaresInSeries() noexcept
{
    if constexpr (requires { L::membersInSeries; })
        return L::membersInSeries;
    else
        return false;
}
template <typename L> inline constexpr bool inSeries = declaresInSeries<L>();

/** Layouts with something between members (a fixed gain, a feedback loop)
    cut their tick into stages instead:
        static constexpr int numStages;
        template <int S, typename Lane> void stage (Lane x) noexcept;                 // preamp
        template <int S, typename Lane> void stage (Lane x, Lane feedback) noexcept;  // power amp
    where the tick is exactly stage<0> .. stage<numStages - 1> in order, and
    each stage keeps its state to itself: stage S of one sample depends only
    on stage S of the samples before it and stage S - 1 of the same sample.
    A feedback loop therefore lies inside one stage. A layout in series has
    one stage per member. */
template <typename L> constexpr bool declaresStages() noexcept
{
    if constexpr (requires { L::numStages; })
        return true;
    else
        return false;
}
template <typename L> inline constexpr bool staged = inSeries<L> || declaresStages<L>();

template <typename L> constexpr int stageCount() noexcept
{
    if constexpr (declaresStages<L>())
        return L::numStages;
    else
        return static_cast<int> (std::tuple_size_v<decltype (std::declval<L&>().members())>);
}
} // namespace ChainMembers

/** Calls f (std::integral_constant<int, J>) for J = 0 .. N - 1, in order. */
template <int N, typename F> inline void forEachIndex (F&& f) noexcept
{
    [&]<int... J> (std::integer_sequence<int, J...>) { (f (std::integral_constant<int, J>{}), ...); }(
        std::make_integer_sequence<int, N>{});
}

/** A layout's tick written as its stages in order. */
template <int N, typename Layout, typename... Lanes> inline void tickStages (Layout& layout, Lanes... lanes) noexcept
{
    forEachIndex<N> ([&] (auto index) { layout.template stage<decltype (index)::value> (lanes...); });
}

/** One tick of a member on a lane, called on the member's concrete class so
    the compiler binds it statically (no virtual dispatch in the sample loop). */
template <typename Member> ZORBEX_INLINE void tickMember (Member& member, MonoLane lane) noexcept
{
    member.Member::tickMono (lane.x);
}

template <typename Member> ZORBEX_INLINE void tickMember (Member& member, StereoLane lane) noexcept
{
    member.Member::tickStereo (lane.left, lane.right);
}

// ---------------------------------------------------------------------------
// Layout requirements
// ---------------------------------------------------------------------------

template <typename L>
concept ChainLayout = std::is_default_constructible_v<L> && requires (L& layout)
{
    layout.members();
};

template <typename L>
concept PreampLayout = ChainLayout<L> && requires (L& layout, MonoLane mono, StereoLane stereo)
{
    layout.gain.setGain (0.0f);
    layout.toneStack.setLow (0.0f);
    layout.toneStack.setMid (0.0f);
    layout.toneStack.setHigh (0.0f);
    layout.toneStack.setMaster (0.0f);
    layout.tick (mono);
    layout.tick (stereo);
};

template <typename L>
concept PowerAmpLayout = ChainLayout<L> && requires (L& layout, MonoLane mono, StereoLane stereo)
{
    layout.presenceResonance.setPresence (0.0f);
    layout.presenceResonance.setResonance (0.0f);
    layout.tick (mono, mono);
    layout.tick (stereo, stereo);
    {
        L::pushPullBiasOffset
        } -> std::convertible_to<float>;
    {
        L::pushPullBiasRange
        } -> std::convertible_to<float>;
    {
        L::pushPullSagCeiling
        } -> std::convertible_to<float>;
    {
        L::transformerOutputGain
        } -> std::convertible_to<double>;
    {
        L::outputScale
        } -> std::convertible_to<float>;
};

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

/** What every chain shares: member bookkeeping, rates, the oversampling loop,
    the table forwarders. Derived is PreampChain<Layout> or
    PowerAmpChain<Layout>, which add the knobs and the role's tick. */
template <typename Derived, typename Layout> class ChainFrame : public FxModuleBase, public OversamplingBase2
{
public:
    ChainFrame() = default;
    ChainFrame (const ChainFrame&) = delete;
    ChainFrame& operator= (const ChainFrame&) = delete;

    /** The host rate, to every member (readers keep it; one-poles and circuit
        stages only hold it until the next updateOversampling moves them to
        the oversampled rate) and to the oversampler. Recomputes nothing. */
    void setSampleRate (float rate) override
    {
        sampleRate = rate;
        forEachMember ([rate] (auto& member) { member.setSampleRate (rate); });
        setBaseSampleRate (rate);
    }

    /** Clears every running state (feedback, members, oversampler filters);
        coefficients stay. */
    void reset() override
    {
        derived().clearFeedback();
        forEachMember ([] (auto& member) { member.reset(); });
        resetOversampler();
    }

    void initCoefficients() override
    {
        forEachMember ([] (auto& member) { member.initCoefficients(); });
        initOversamplerCoefficients();
    }

    /** Every member recomputes its coefficients at its current rate. */
    void updateCoefficients() override
    {
        forEachMember ([] (auto& member) { member.updateCoefficients(); });
    }

    /** Brings the chain up on its stored knobs: ramped stages take their
        coefficients at once instead of ramping to them. */
    void activate()
    {
        initCoefficients();
        updateOversampling();
    }

    /** Applies the requested exponent (clamped for the host rate) and
        re-prepares the whole chain from silence. */
    void updateOversampling() noexcept override
    {
        updateOversampledRate();
        derived().resendKnobs();

        const float oversampled = oversampledRate;
        forEachMember (
            [oversampled] (auto& member)
            {
                if constexpr (ChainMembers::runsOversampled<std::remove_reference_t<decltype (member)>>)
                    member.setSampleRate (oversampled);
            });

        const int k = requestedExponent;
        forEachMember (
            [k] (auto& member)
            {
                if constexpr (ChainMembers::takesExponent<std::remove_reference_t<decltype (member)>>)
                    member.setOversamplingExponent (k);
            });

        OversamplingBase2::updateOversampling();
        reset();
        updateCoefficients();
    }

    /** Starts the pending coefficient ramp of every ramped stage, in member
        order. Each block does this first, even an empty one. */
    void beginCoefficientRamps() noexcept
    {
        forEachMember (
            [] (auto& member)
            {
                if constexpr (ChainMembers::isRampedStage<std::remove_reference_t<decltype (member)>>)
                    member.beginCoefficientRamp();
            });
    }

    /** One oversampled sample in place: upsampling filter, members,
        downsampling filter. */
    void tickMono (double* sample) noexcept;
    void tickStereo (double* left, double* right) noexcept;

    void processMono (float* samples, int numSamples) override;

    void processStereo (float* left, float* right, int numSamples) override;

    /** One host-rate sample pair in place, for the owner's settle pass: no
        ramps begun, double precision kept, no output scale. */
    void processSampleStereo (double* left, double* right) noexcept;

    /** This chain over a block, then `next` over the same samples (right is
        nullptr for mono): exactly processMono / processStereo of this chain
        followed by that of next. When both are staged and run at the same
        factor, the two run as one wavefront, so the power amp's feedback
        loop (a long chain of dependent steps per sample) runs side by side
        with the preamp's work instead of after it. Defined in
        amps/ChainPair.h, compiled with the amplifiers' chains. */
    template <typename NextDerived, typename NextLayout>
    void processThen (ChainFrame<NextDerived, NextLayout>& next, float* left, float* right, int numSamples);

    /** The block and settle loops at one factor 2^K, behind the dispatch of
        processMono, processStereo and processSampleStereo. Defined outside
        the class (so not inline): each amplifier compiles its chains' loops
        one factor and channel per source file (amps/ChainUnits.h), files
        that build side by side and each need a fraction of the memory. */
    template <int K> void processMonoAt (float* samples, int numSamples) noexcept;
    template <int K> void processStereoAt (float* left, float* right, int numSamples) noexcept;
    template <int K> void processSampleStereoAt (double* left, double* right) noexcept;

    // Table forwarders. `position` is the member's 1-based place in
    // processing order. Each returns false, and changes nothing, when that
    // position holds no reader of the matching kind.

    /** Range of a curve reader, the diode reader or a push-pull stage. */
    bool setTableRange (int position, float xMin, float xMax, int numPoints) noexcept
    {
        return forMemberAt (position,
                            [&] (auto& member)
                            {
                                if constexpr (ChainMembers::readsCurve<std::remove_reference_t<decltype (member)>>)
                                {
                                    member.setTableRange (xMin, xMax, numPoints);
                                    return true;
                                }
                                return false;
                            });
    }

    /** Values of a curve reader, the diode reader or a push-pull stage; the
        owner keeps them alive. */
    bool setTable (int position, const float* table) noexcept
    {
        return forMemberAt (position,
                            [&] (auto& member)
                            {
                                if constexpr (ChainMembers::readsCurve<std::remove_reference_t<decltype (member)>>)
                                {
                                    member.setTable (table);
                                    return true;
                                }
                                return false;
                            });
    }

    /** Ranges of a 2-D tube reader. */
    bool setTableRange (int position, float xMin, float xMax, int xPoints, float yMin, float yMax, int yPoints) noexcept
    {
        return forMemberAt (position,
                            [&] (auto& member)
                            {
                                if constexpr (ChainMembers::reads2DTable<std::remove_reference_t<decltype (member)>>)
                                {
                                    member.setTableRange (xMin, xMax, xPoints, yMin, yMax, yPoints);
                                    return true;
                                }
                                return false;
                            });
    }

    /** Arrays of a 2-D tube reader: output 1 (sample) then output 2 (state). */
    bool setTables (int position, const float* grids1, const float* weights1, const float* means1, const float* grids2,
                    const float* weights2, const float* means2) noexcept
    {
        return forMemberAt (position,
                            [&] (auto& member)
                            {
                                if constexpr (ChainMembers::reads2DTable<std::remove_reference_t<decltype (member)>>)
                                {
                                    member.setTables (grids1, weights1, means1, grids2, weights2, means2);
                                    return true;
                                }
                                return false;
                            });
    }

    /** The same 2-D reader's grids in the interleaved form
        (Tube2TableReaderPCA::interleaveGrids); the owner keeps them alive. */
    bool setInterleavedGrids (int position, const float* points) noexcept
    {
        return forMemberAt (position,
                            [&] (auto& member)
                            {
                                if constexpr (ChainMembers::reads2DTable<std::remove_reference_t<decltype (member)>>)
                                {
                                    member.setInterleavedGrids (points);
                                    return true;
                                }
                                return false;
                            });
    }

    /** Number of members (positions 1..numMembers). */
    static constexpr int numMembers =
        static_cast<int> (std::tuple_size_v<decltype (std::declval<Layout&>().members())>);

    /** The members, for inspection. */
    Layout& getMembers() noexcept { return layout; }
    const Layout& getMembers() const noexcept { return layout; }

protected:
    template <typename, typename> friend class ChainFrame;

    /** f (member) for every member in processing order. */
    template <typename F> void forEachMember (F&& f)
    {
        std::apply ([&f] (auto&... member) { (checkedCall (f, member), ...); }, layout.members());
    }

    Layout layout;

private:
    template <typename F, typename M> static void checkedCall (F& f, M& member)
    {
        static_assert (ChainMembers::isKnownKind<M>, "chain member of a kind the frame does not handle");
        f (member);
    }

    /** f (member) on the member at a 1-based position; f returns whether it acted. */
    template <typename F> bool forMemberAt (int position, F&& f)
    {
        bool acted = false;
        int current = 0;
        forEachMember (
            [&] (auto& member)
            {
                if (++current == position)
                    acted = f (member);
            });
        return acted;
    }

    Derived& derived() noexcept { return static_cast<Derived&> (*this); }

    /** The role's rounding of the block output (see scaleOutput). */
    float scaleBlockOutput (float sample) noexcept { return derived().scaleOutput (sample); }

    /** One oversampled sample: upsampling filter, members, downsampling
        filter (the filters only while k > 0). */
    template <typename Lane> void tick (Lane x) noexcept
    {
        if (filtering)
            filteredTick (x);
        else
            derived().tickMembers (x);
    }

    void filteredTick (MonoLane x) noexcept
    {
        *x.x = filterStep (*x.x, memories[upLeft]);
        derived().tickMembers (x);
        *x.x = filterStep (*x.x, memories[downLeft]);
    }

    void filteredTick (StereoLane x) noexcept
    {
        *x.left = filterStep (*x.left, memories[upLeft]);
        *x.right = filterStep (*x.right, memories[upRight]);
        derived().tickMembers (x);
        *x.left = filterStep (*x.left, memories[downLeft]);
        *x.right = filterStep (*x.right, memories[downRight]);
    }

    /** One host sample at 2^K: the zero-stuffed sample scaled by 2^K keeps
        the baseband level after the filters; the first tick's result is the
        output, the zero ticks only advance the states. */
    template <int K, typename Lane> void hostSample (Lane x) noexcept
    {
        if constexpr (K == 0)
        {
            tick (x);
        }
        else
        {
            constexpr int ticks = 1 << K;
            x.scale (static_cast<double> (ticks));
            tick (x);
            for (int j = 1; j < ticks; ++j)
            {
                double silence[2];
                tick (Lane::zeros (silence));
            }
        }
    }

    /** Calls f (std::integral_constant<int, J>) for J = 0 .. N - 1. */
    template <int N, typename F> static void unrolled (F&& f) noexcept
    {
        [&]<int... J> (std::integer_sequence<int, J...>) { (f (std::integral_constant<int, J>{}), ...); }(
            std::make_integer_sequence<int, N>{});
    }

    /* For layouts without stages, the block loops at 2^K (K > 0) run the
       same filter steps on the same values in the same order per filter as
       hostSample, but software-pipelined: the upsampling filter, which depends only on the input,
       computes the value for the next oversampled tick while the members
       work on the current one, so its recursion is no longer on the
       members' critical path; and it leaves out the numerator terms that
       only see stuffed zeros. Each filter and each member still sees exactly
       the sequence it saw before, so the output is the same to the bit. */

    /* Staged chains (see ChainMembers::staged) run a run of oversampled
       samples as a wavefront: the upsampling filter is stage 0, the
       layout's stages follow, the downsampling filter comes last, and at
       step s stage t works on sample s - t of the run, in place. Each stage
       still sees its samples in order and keeps its own state, so every
       filter and every member computes exactly what it computes sample by
       sample, to the bit. But the stages of one step are independent of
       each other, so the processor runs their recursions side by side: a
       step costs about the longest single recursion (a filter's 14
       dependent subtractions, the power amp's feedback loop) instead of
       the sum of all of them. */
    static constexpr int stagedRunTicks = 512;

    template <int S, typename Lane> void tickStage (Lane x) noexcept
    {
        if constexpr (ChainMembers::declaresStages<Layout>())
            derived().template tickLayoutStage<S> (x);
        else
            tickMember (std::get<S> (layout.members()), x);
    }

    template <bool Stereo> static auto laneAt (double* run, int j) noexcept
    {
        if constexpr (Stereo)
            return StereoLane{ run + 2 * j, run + 2 * j + 1 };
        else
            return MonoLane{ run + j };
    }

    /** The upsampling filter's tick j of a run that starts on a host sample. */
    template <int K> void upsampleTick (double* run, int lanes, int j, const float* in, FilterMemory& up) noexcept
    {
        constexpr int ticks = 1 << K;
        const int phase = j & (ticks - 1);
        forEachIndex<ticks> (
            [&] (auto index)
            {
                constexpr int m = decltype (index)::value;
                if (phase == m)
                {
                    const double x = m == 0 ? static_cast<double> (in[j >> K]) * static_cast<double> (ticks) : 0.0;
                    run[lanes * j] = this->template upsampleStep<ticks, m> (x, up);
                }
            });
    }

    template <int K, bool Stereo, typename NextDerived, typename NextLayout>
    void runStagedThen (ChainFrame<NextDerived, NextLayout>& next, float* left, float* right, int numSamples) noexcept;

    /** Stages of this chain's wavefront at 2^K: the layout's, with the two
        filters around them when K > 0. */
    template <int K>
    static constexpr int wavefrontStageCount = ChainMembers::stageCount<Layout>() + (K > 0 ? 2 : 0);

    /** Stage T of this chain's wavefront on sample j of a run that starts on
        a host sample: the upsampling filter (T = 0 when K > 0, reading the
        host samples in), a layout stage, or the downsampling filter (the
        last when K > 0). */
    template <int K, bool Stereo, int T>
    ZORBEX_INLINE void wavefrontStage (double* run, int j, const float* inLeft, const float* inRight) noexcept
    {
        constexpr int lanes = Stereo ? 2 : 1;
        if constexpr (K > 0 && T == 0)
        {
            upsampleTick<K> (run, lanes, j, inLeft, memories[upLeft]);
            if constexpr (Stereo)
                upsampleTick<K> (run + 1, lanes, j, inRight, memories[upRight]);
        }
        else if constexpr (K > 0 && T == wavefrontStageCount<K> - 1)
        {
            run[lanes * j] = filterStep (run[lanes * j], memories[downLeft]);
            if constexpr (Stereo)
                run[lanes * j + 1] = filterStep (run[lanes * j + 1], memories[downRight]);
        }
        else
        {
            tickStage<T - (K > 0 ? 1 : 0)> (laneAt<Stereo> (run, j));
        }
    }

    /** Steps 0 .. n + NumStages - 2 of a wavefront over n samples: step (s,
        checked) runs stage t on sample s - t for every t, and with checked
        true skips the samples outside the run (while the wavefront fills
        and drains). */
    template <int NumStages, typename Step> static ZORBEX_INLINE void stepWavefront (int n, Step&& step) noexcept
    {
        int s = 0;
        for (; s < NumStages - 1; ++s)
            step (s, std::true_type{});
        for (; s < n; ++s)
            step (s, std::false_type{});
        for (; s < n + NumStages - 1; ++s)
            step (s, std::true_type{});
    }

    template <int K, bool Stereo> void runStaged (float* left, float* right, int numSamples) noexcept
    {
        constexpr int ticks = 1 << K;
        constexpr int hostPerRun = stagedRunTicks / ticks;
        constexpr int lanes = Stereo ? 2 : 1;
        constexpr int numStages = wavefrontStageCount<K>;
        double run[lanes * stagedRunTicks];
        float* channels[2] = { left, right };

        for (int start = 0; start < numSamples; start += hostPerRun)
        {
            const int count = numSamples - start < hostPerRun ? numSamples - start : hostPerRun;
            const int n = count * ticks;
            const float* inLeft = left + start;
            const float* inRight = Stereo ? right + start : nullptr;

            if constexpr (K == 0)
                for (int c = 0; c < lanes; ++c)
                    for (int i = 0; i < count; ++i)
                        run[lanes * i + c] = static_cast<double> (channels[c][start + i]);

            stepWavefront<numStages> (n,
                                      [&] (int s, auto checked) noexcept
                                      {
                                          forEachIndex<numStages> (
                                              [&] (auto index)
                                              {
                                                  constexpr int t = decltype (index)::value;
                                                  const int j = s - t;
                                                  if constexpr (decltype (checked)::value)
                                                      if (j < 0 || j >= n)
                                                          return;
                                                  wavefrontStage<K, Stereo, t> (run, j, inLeft, inRight);
                                              });
                                      });

            for (int c = 0; c < lanes; ++c)
            {
                float* out = channels[c] + start;
                for (int i = 0; i < count; ++i)
                    out[i] = derived().scaleOutput (static_cast<float> (run[lanes * i * ticks + c]));
            }
        }
    }

    template <int K> void runMono (float* samples, int numSamples) noexcept
    {
        if constexpr (ChainMembers::staged<Layout>)
        {
            if (K == 0 || (filtering && stuffedHistory))
            {
                runStaged<K, false> (samples, nullptr, numSamples);
                return;
            }
        }
        if constexpr (K == 0)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                double v = static_cast<double> (samples[i]);
                derived().tickMembers (MonoLane{ &v });
                samples[i] = derived().scaleOutput (static_cast<float> (v));
            }
        }
        else
        {
            if (numSamples <= 0)
                return;
            if (!filtering || !stuffedHistory)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    double v = static_cast<double> (samples[i]);
                    hostSample<K> (MonoLane{ &v });
                    samples[i] = derived().scaleOutput (static_cast<float> (v));
                }
                if (numSamples * (1 << K) >= order)
                    stuffedHistory = true;
                return;
            }

            // Chains with stages never get here with the pattern intact: they
            // took the wavefront above.
            if constexpr (!ChainMembers::staged<Layout>)
            {
                constexpr int ticks = 1 << K;
                constexpr double stuffedGain = static_cast<double> (ticks);
                FilterMemory& up = memories[upLeft];
                FilterMemory& down = memories[downLeft];
                double next = this->template upsampleStep<ticks, 0> (static_cast<double> (samples[0]) * stuffedGain, up);
                for (int i = 0; i < numSamples; ++i)
                {
                    double out = 0.0;
                    const bool last = i + 1 == numSamples;
                    unrolled<ticks> (
                        [&] (auto phase)
                        {
                            constexpr int m = decltype (phase)::value;
                            double v = next;
                            if constexpr (m + 1 < ticks)
                                next = this->template upsampleStep<ticks, m + 1> (0.0, up);
                            else if (!last)
                                next = this->template upsampleStep<ticks, 0> (
                                    static_cast<double> (samples[i + 1]) * stuffedGain, up);
                            derived().tickMembers (MonoLane{ &v });
                            v = filterStep (v, down);
                            if constexpr (m == 0)
                                out = v;
                        });
                    samples[i] = derived().scaleOutput (static_cast<float> (out));
                }
            }
        }
    }

    template <int K> void runStereo (float* left, float* right, int numSamples) noexcept
    {
        if constexpr (ChainMembers::staged<Layout>)
        {
            if (K == 0 || (filtering && stuffedHistory))
            {
                runStaged<K, true> (left, right, numSamples);
                return;
            }
        }
        if constexpr (K == 0)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                double l = static_cast<double> (left[i]);
                double r = static_cast<double> (right[i]);
                derived().tickMembers (StereoLane{ &l, &r });
                left[i] = derived().scaleOutput (static_cast<float> (l));
                right[i] = derived().scaleOutput (static_cast<float> (r));
            }
        }
        else
        {
            if (numSamples <= 0)
                return;
            if (!filtering || !stuffedHistory)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    double l = static_cast<double> (left[i]);
                    double r = static_cast<double> (right[i]);
                    hostSample<K> (StereoLane{ &l, &r });
                    left[i] = derived().scaleOutput (static_cast<float> (l));
                    right[i] = derived().scaleOutput (static_cast<float> (r));
                }
                if (numSamples * (1 << K) >= order)
                    stuffedHistory = true;
                return;
            }

            // Chains with stages never get here with the pattern intact: they
            // took the wavefront above.
            if constexpr (!ChainMembers::staged<Layout>)
            {
                constexpr int ticks = 1 << K;
                constexpr double stuffedGain = static_cast<double> (ticks);
                FilterMemory& upL = memories[upLeft];
                FilterMemory& upR = memories[upRight];
                FilterMemory& downL = memories[downLeft];
                FilterMemory& downR = memories[downRight];
                double nextL = this->template upsampleStep<ticks, 0> (static_cast<double> (left[0]) * stuffedGain, upL);
                double nextR = this->template upsampleStep<ticks, 0> (static_cast<double> (right[0]) * stuffedGain, upR);
                for (int i = 0; i < numSamples; ++i)
                {
                    double outL = 0.0, outR = 0.0;
                    const bool last = i + 1 == numSamples;
                    unrolled<ticks> (
                        [&] (auto phase)
                        {
                            constexpr int m = decltype (phase)::value;
                            double v[2] = { nextL, nextR };
                            if constexpr (m + 1 < ticks)
                            {
                                nextL = this->template upsampleStep<ticks, m + 1> (0.0, upL);
                                nextR = this->template upsampleStep<ticks, m + 1> (0.0, upR);
                            }
                            else if (!last)
                            {
                                nextL = this->template upsampleStep<ticks, 0> (
                                    static_cast<double> (left[i + 1]) * stuffedGain, upL);
                                nextR = this->template upsampleStep<ticks, 0> (
                                    static_cast<double> (right[i + 1]) * stuffedGain, upR);
                            }
                            derived().tickMembers (StereoLane{ v, v + 1 });
                            v[0] = filterStep (v[0], downL);
                            v[1] = filterStep (v[1], downR);
                            if constexpr (m == 0)
                            {
                                outL = v[0];
                                outR = v[1];
                            }
                        });
                    left[i] = derived().scaleOutput (static_cast<float> (outL));
                    right[i] = derived().scaleOutput (static_cast<float> (outR));
                }
            }
        }
    }
};


// The block and sample entry points are defined outside the class, so they
// are not inline: with the chains' explicit instantiation declarations, their
// (large) loops are compiled once, in the chain's own source file, and not
// again in every file that drives a chain.

template <typename Derived, typename Layout>
void ChainFrame<Derived, Layout>::tickMono (double* sample) noexcept
{
    tick (MonoLane{ sample });
}

template <typename Derived, typename Layout>
void ChainFrame<Derived, Layout>::tickStereo (double* left, double* right) noexcept
{
    tick (StereoLane{ left, right });
}

template <typename Derived, typename Layout>
void ChainFrame<Derived, Layout>::processMono (float* samples, int numSamples)
{
    beginCoefficientRamps();
    switch (activeExponent)
    {
    case 1:
        processMonoAt<1> (samples, numSamples);
        break;
    case 2:
        processMonoAt<2> (samples, numSamples);
        break;
    case 3:
        processMonoAt<3> (samples, numSamples);
        break;
    default:
        processMonoAt<0> (samples, numSamples);
        break;
    }
}

template <typename Derived, typename Layout>
void ChainFrame<Derived, Layout>::processStereo (float* left, float* right, int numSamples)
{
    beginCoefficientRamps();
    switch (activeExponent)
    {
    case 1:
        processStereoAt<1> (left, right, numSamples);
        break;
    case 2:
        processStereoAt<2> (left, right, numSamples);
        break;
    case 3:
        processStereoAt<3> (left, right, numSamples);
        break;
    default:
        processStereoAt<0> (left, right, numSamples);
        break;
    }
}

template <typename Derived, typename Layout>
void ChainFrame<Derived, Layout>::processSampleStereo (double* left, double* right) noexcept
{
    switch (activeExponent)
    {
    case 1:
        processSampleStereoAt<1> (left, right);
        break;
    case 2:
        processSampleStereoAt<2> (left, right);
        break;
    case 3:
        processSampleStereoAt<3> (left, right);
        break;
    default:
        processSampleStereoAt<0> (left, right);
        break;
    }
}

template <typename Derived, typename Layout>
template <int K>
void ChainFrame<Derived, Layout>::processMonoAt (float* samples, int numSamples) noexcept
{
    runMono<K> (samples, numSamples);
}

template <typename Derived, typename Layout>
template <int K>
void ChainFrame<Derived, Layout>::processStereoAt (float* left, float* right, int numSamples) noexcept
{
    runStereo<K> (left, right, numSamples);
}

template <typename Derived, typename Layout>
template <int K>
void ChainFrame<Derived, Layout>::processSampleStereoAt (double* left, double* right) noexcept
{
    hostSample<K> (StereoLane{ left, right });
}

// ---------------------------------------------------------------------------
// Preamp chains
// ---------------------------------------------------------------------------

/** A preamp chain: knobs Gain, Low, Mid, High and Master, no output scale. */
template <PreampLayout Layout> class PreampChain : public ChainFrame<PreampChain<Layout>, Layout>
{
    using Frame = ChainFrame<PreampChain<Layout>, Layout>;
    friend Frame;

public:
    PreampChain()
    {
        PreampChain::reset();
        PreampChain::initCoefficients();
    }

    // Knob setters store the 0..1 value and forward it; nothing is
    // recomputed until the matching coefficient update.
    void setGain (float value) noexcept
    {
        gain = value;
        this->layout.gain.setGain (value);
    }

    void setLow (float value) noexcept
    {
        low = value;
        this->layout.toneStack.setLow (value);
    }

    void setMid (float value) noexcept
    {
        mid = value;
        this->layout.toneStack.setMid (value);
    }

    void setHigh (float value) noexcept
    {
        high = value;
        this->layout.toneStack.setHigh (value);
    }

    void setMaster (float value) noexcept
    {
        master = value;
        this->layout.toneStack.setMaster (value);
    }

    /** New gain coefficients become the stage's ramp target (heard from the next block). */
    void updateGainCoefficients() { this->layout.gain.updateCoefficients(); }
    void updateToneStackCoefficients() { this->layout.toneStack.updateCoefficients(); }

    float getGain() const noexcept { return gain; }
    float getLow() const noexcept { return low; }
    float getMid() const noexcept { return mid; }
    float getHigh() const noexcept { return high; }
    float getMaster() const noexcept { return master; }

private:
    void clearFeedback() noexcept {}

    void resendKnobs() noexcept
    {
        this->layout.gain.setGain (gain);
        this->layout.toneStack.setLow (low);
        this->layout.toneStack.setMid (mid);
        this->layout.toneStack.setHigh (high);
        this->layout.toneStack.setMaster (master);
    }

    template <typename Lane> void tickMembers (Lane x) noexcept { this->layout.tick (x); }

    template <int S, typename Lane> void tickLayoutStage (Lane x) noexcept { this->layout.template stage<S> (x); }

    static float scaleOutput (float sample) noexcept { return sample; }

    float gain = 0.0f;
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float master = 0.0f;
};

// ---------------------------------------------------------------------------
// Power-amp chains
// ---------------------------------------------------------------------------

/** A power-amp chain: knobs Presence, Resonance, Sag and Bias; a negative
    feedback loop from the transformer back to the input of the power tubes'
    driver, with one oversampled sample of delay; the block output scaled
    down to line level by Layout::outputScale.

    The layout's tick receives the feedback lane: it subtracts the value left
    there by the previous oversampled sample, and writes the new one
    (0.5 times the transformer output, run through the presence-resonance
    network and its highpass). Mono processing uses channel 1's value only. */
template <PowerAmpLayout Layout> class PowerAmpChain : public ChainFrame<PowerAmpChain<Layout>, Layout>
{
    using Frame = ChainFrame<PowerAmpChain<Layout>, Layout>;
    friend Frame;

public:
    PowerAmpChain()
    {
        this->forEachMember (
            [] (auto& member)
            {
                if constexpr (ChainMembers::isPushPull<std::remove_reference_t<decltype (member)>>)
                {
                    member.setBiasOffset (Layout::pushPullBiasOffset);
                    member.setBiasRange (Layout::pushPullBiasRange);
                    member.setSagCeiling (Layout::pushPullSagCeiling);
                }
            });
        this->forEachMember (
            [] (auto& member)
            {
                if constexpr (ChainMembers::isTransformer<std::remove_reference_t<decltype (member)>>)
                    member.setOutputGain (Layout::transformerOutputGain);
            });
        PowerAmpChain::reset();
        PowerAmpChain::initCoefficients();
    }

    void setPresence (float value) noexcept
    {
        presence = value;
        this->layout.presenceResonance.setPresence (value);
    }

    void setResonance (float value) noexcept
    {
        resonance = value;
        this->layout.presenceResonance.setResonance (value);
    }

    /** Sag and Bias reach the push-pull stages directly and act at the next sample. */
    void setSag (float value) noexcept
    {
        sag = value;
        forEachPushPull ([value] (TubePP1SagBias& stage) { stage.setSag (value); });
    }

    void setBias (float value) noexcept
    {
        bias = value;
        forEachPushPull ([value] (TubePP1SagBias& stage) { stage.setBias (value); });
    }

    void updatePresenceResonanceCoefficients() { this->layout.presenceResonance.updateCoefficients(); }

    float getPresence() const noexcept { return presence; }
    float getResonance() const noexcept { return resonance; }
    float getSag() const noexcept { return sag; }
    float getBias() const noexcept { return bias; }

    /** The feedback value waiting for the next oversampled sample (channel 0 or 1). */
    double getFeedback (int channel) const noexcept { return feedback[channel]; }

    static constexpr float outputScale = Layout::outputScale;

private:
    template <typename F> void forEachPushPull (F&& f)
    {
        this->forEachMember (
            [&f] (auto& member)
            {
                if constexpr (ChainMembers::isPushPull<std::remove_reference_t<decltype (member)>>)
                    f (member);
            });
    }

    void clearFeedback() noexcept
    {
        feedback[0] = 0.0;
        feedback[1] = 0.0;
    }

    void resendKnobs() noexcept
    {
        this->layout.presenceResonance.setPresence (presence);
        this->layout.presenceResonance.setResonance (resonance);
        forEachPushPull ([this] (TubePP1SagBias& stage) { stage.setBias (bias); });
        forEachPushPull ([this] (TubePP1SagBias& stage) { stage.setSag (sag); });
    }

    template <typename Lane> void tickMembers (Lane x) noexcept { this->layout.tick (x, Lane::over (feedback)); }

    template <int S, typename Lane> void tickLayoutStage (Lane x) noexcept
    {
        this->layout.template stage<S> (x, Lane::over (feedback));
    }

    static float scaleOutput (float sample) noexcept { return sample * Layout::outputScale; }

    float presence = 0.0f;
    float resonance = 0.0f;
    float sag = 0.0f;
    float bias = 0.5f;
    double feedback[2] = { 0.0, 0.0 };
};

/** A channel's preamp, then its power amp, over one block on the same buffer
    (right is nullptr for mono); see ChainFrame::processThen. Compiled once
    per amplifier with its chains (amps/ChainPair.h). */
template <typename PreLayout, typename PowerLayout>
void processPreampThenPowerAmp (PreampChain<PreLayout>& pre, PowerAmpChain<PowerLayout>& power, float* left,
                                float* right, int numSamples);
