#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"
#include "support/Stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

// The amplifier values are stored by several threads at once (the host's,
// a rewrite, the amplifier worker). Whatever order their steps take, the
// amplifier ends up running what the parameters say: the channel, the on
// state and the oversampling. Each test stops one thread at a chosen step
// with a test seam of the amplifier and lets another act meanwhile.
namespace
{
constexpr double rate = 22050.0;
constexpr int block = 128;
// Past an oversampling change's fade to silence, re-preparation and fade
// back in (0.25 s each way), a channel crossfade and an amplifier crossfade.
constexpr int blocksToSettle = 160;

float choiceValue (BrasmoriaZorbexAudioProcessor& processor, int index, int choice)
{
    return static_cast<juce::AudioParameterChoice*> (processor.getHostParameter (index))
        ->convertTo0to1 (static_cast<float> (choice));
}
} // namespace

// A host thread stores channel 2 into the amplifier and is overtaken right
// after: the host stores channel 3, and a program refresh while audio runs
// holds the values until the next block takes its whole set. The older
// writer finishes either while the set is still held (its second look
// finds the values held and leaves them to the set) or once a block has
// taken the set, which stored channel 3 in every amplifier and asked the
// worker for the switch (its second look finds channel 3 there, after it
// stored channel 2 in the other two). Then the host's own call for channel
// 3 arrives. The amplifier must run channel 3, and every amplifier hold it.
//
// The channel switch is asked of the amplifier worker only by the block
// that takes the set, so the worker is waited for after that block: the
// blocks that follow must find the switch prepared whatever the worker's
// pace.
TEST (AmpInterleaving, AnOvertakenStoreLeavesTheNewestChannelRunning)
{
    const struct
    {
        const char* what;
        bool setTakenWhileTheOlderWriterWaits;
    } cases[] = { { "the set taken after the older writer", false },
                  { "the set taken while the older writer waits", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor (2, 2);
        setHostValue (*processor, ParameterIndex::ampType, 0.0f);
        setHostValue (*processor, ParameterIndex::ampChannel, 0.0f);
        prepareSettled (*processor, rate, block);
        playWithTimer (*processor, rate, block, 1); // audio runs: the refresh is a live rewrite

        auto& amp = processor->getMark1Amp();
        Stop stop;
        std::atomic<std::thread::id> older{};
        amp.setStoreObserverForTesting (
            [&] (int index)
            {
                if (index == 1 && std::this_thread::get_id() == older.load())
                    stop.reached();
            });

        std::thread olderWriter (
            [&]
            {
                older.store (std::this_thread::get_id());
                setHostValue (*processor, ParameterIndex::ampChannel, 1.0f);
            });
        if (!stop.waitUntilReached())
        {
            stop.release();
            olderWriter.join();
            FAIL() << "the host's store never reached the amplifier";
        }

        // The host's newer value, its listener call still to come.
        const float newer = choiceValue (*processor, ParameterIndex::ampChannel, 2);
        processor->getHostParameter (ParameterIndex::ampChannel)->setValue (newer);
        processor->refreshAll();
        EXPECT_TRUE (processor->isRewriteHeld());

        // The block that takes the set asks the worker for the switch.
        const auto takeTheSet = [&]
        {
            playWithTimer (*processor, rate, block, 1);
            EXPECT_FALSE (processor->isRewriteHeld());
            EXPECT_TRUE (processor->waitForPendingAmpWork (5000));
        };
        if (c.setTakenWhileTheOlderWriterWaits)
            takeTheSet();
        stop.release();
        olderWriter.join();
        processor->parameterValueChanged (ParameterIndex::ampChannel, newer);
        if (!c.setTakenWhileTheOlderWriterWaits)
            takeTheSet();
        ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
        amp.setStoreObserverForTesting ({});

        playWithTimer (*processor, rate, block, blocksToSettle);
        EXPECT_EQ (amp.getRequestedChannel(), 2);
        EXPECT_EQ (ampRunning (amp), ampAskedFor (*processor));
        EXPECT_EQ (processor->getMark2Amp().getParameter (1), newer);
        EXPECT_EQ (processor->getMark3Amp().getParameter (1), newer);
    }
}

namespace
{
struct SettleCase
{
    const char* what;
    bool beforePlayback; ///< the worker's settle before playback, or preparing a newly chosen amplifier
    int index;           ///< host parameter changed during the settle
    int value;           ///< its choice index (0/1 for the switch)
};

class AmpChangeDuringASettle : public ::testing::TestWithParam<SettleCase>
{
};
} // namespace

// An amplifier is settled on the amplifier worker: the chosen one before
// playback after a program refresh, or a newly chosen type while audio
// runs. The host changes the oversampling or the on state while the settle
// is under way. Once the worker is done and the fades have had their time,
// the amplifier runs the new setting.
TEST_P (AmpChangeDuringASettle, LandsAfterTheSettle)
{
    const auto c = GetParam();
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    prepareSettled (*processor, rate, block);
    if (!c.beforePlayback)
        playWithTimer (*processor, rate, block, 1);

    Stop stop;
    const auto hold = [&stop] { stop.reached(); };
    processor->getMark1Amp().setSettleObserverForTesting (hold);
    processor->getMark2Amp().setSettleObserverForTesting (hold);
    if (c.beforePlayback)
        processor->refreshAll();
    else
        setHostValue (*processor, ParameterIndex::ampType, 1.0f);
    if (!stop.waitUntilReached())
    {
        stop.release();
        FAIL() << c.what << ": no settle on the amplifier worker";
    }

    setHostValue (*processor, c.index, static_cast<float> (c.value));
    stop.release();
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    processor->getMark1Amp().setSettleObserverForTesting ({});
    processor->getMark2Amp().setSettleObserverForTesting ({});

    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_EQ (processor->getActiveAmpType(), c.beforePlayback ? 0 : 1);
    ASSERT_FALSE (processor->isAmpCrossfadeActive());
    const auto running =
        c.beforePlayback ? ampRunning (processor->getMark1Amp()) : ampRunning (processor->getMark2Amp());
    EXPECT_EQ (running, ampAskedFor (*processor)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Settles, AmpChangeDuringASettle,
    ::testing::Values (SettleCase{ "OversamplingBeforePlayback", true, ParameterIndex::oversampling, 2 },
                       SettleCase{ "OffBeforePlayback", true, ParameterIndex::ampOn, 0 },
                       SettleCase{ "OversamplingOfANewAmplifier", false, ParameterIndex::oversampling, 3 },
                       SettleCase{ "OffOfANewAmplifier", false, ParameterIndex::ampOn, 0 }),
    [] (const auto& info) { return std::string (info.param.what); });

namespace
{
enum class RewriteKind
{
    programChangeWhilePlaying,   ///< the amplifier playing takes the values as live changes
    programChangeBeforePlayback, ///< the amplifier worker settles the amplifier
    restoreBeforePlayback        ///< settled on the restoring thread
};

struct RewriteCase
{
    const char* what;
    RewriteKind kind;
};

struct HostChange
{
    const char* what;
    int index;
    float value; ///< choice index, 0/1 for a switch, or the value
};

void PrintTo (const RewriteCase& c, std::ostream* out)
{
    *out << c.what;
}

void PrintTo (const HostChange& c, std::ostream* out)
{
    *out << c.what;
}

class HostChangeDuringARewrite : public ::testing::TestWithParam<std::tuple<RewriteCase, HostChange>>
{
};

int choiceIndex (BrasmoriaZorbexAudioProcessor& processor, int index)
{
    return static_cast<juce::AudioParameterChoice*> (processor.getHostParameter (index))->getIndex();
}
} // namespace

// The host changes a parameter while a rewrite of all parameters runs, after
// the rewrite has given every module its value and before host changes are
// made as they arrive again: the value is stored, the rest of the change
// (an amplifier's channel switch, the limiter's fade, another amplifier
// type) has to be made when the rewrite ends. The worker's work before the
// change is done first, so a settle cannot take the value by chance. Once
// the worker is done and the fades have had their time, the processor runs
// what the parameters say.
TEST_P (HostChangeDuringARewrite, IsMadeWhenTheRewriteEnds)
{
    const auto [rewrite, change] = GetParam();
    auto processor = makeProcessor (2, 2);
    prepareSettled (*processor, rate, block);
    if (rewrite.kind == RewriteKind::programChangeWhilePlaying)
        playWithTimer (*processor, rate, block, 1);
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    bool changed = false;
    processor->setRewriteObserverForTesting (
        [&]
        {
            if (changed)
                return;
            changed = true;
            processor->waitForPendingAmpWork (5000);
            setHostValue (*processor, change.index, change.value);
        });
    if (rewrite.kind == RewriteKind::restoreBeforePlayback)
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    else
        processor->setCurrentProgram (1);
    processor->setRewriteObserverForTesting ({});
    ASSERT_TRUE (changed);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    if (rewrite.kind == RewriteKind::programChangeWhilePlaying)
    {
        // The set is held until a block takes it, and only that block asks
        // the amplifier worker for the type or channel the set brings: the
        // blocks after it must find that work done, whatever the worker's
        // pace.
        playWithTimer (*processor, rate, block, 1);
        ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    }

    playWithTimer (*processor, rate, block, blocksToSettle);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (processor->getActiveAmpType(), choiceIndex (*processor, ParameterIndex::ampType));
    EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor));
    EXPECT_EQ (processor->getLimiter().getFrame().isOnNow(), processor->limiterOnParameter->get());
}

INSTANTIATE_TEST_SUITE_P (
    Rewrites, HostChangeDuringARewrite,
    ::testing::Combine (
        ::testing::Values (RewriteCase{ "ProgramChangeWhilePlaying", RewriteKind::programChangeWhilePlaying },
                           RewriteCase{ "ProgramChangeBeforePlayback", RewriteKind::programChangeBeforePlayback },
                           RewriteCase{ "RestoreBeforePlayback", RewriteKind::restoreBeforePlayback }),
        ::testing::Values (HostChange{ "Channel", ParameterIndex::ampChannel, 0.0f },
                           HostChange{ "AmpOff", ParameterIndex::ampOn, 0.0f },
                           HostChange{ "Oversampling", ParameterIndex::oversampling, 2.0f },
                           HostChange{ "AmpType", ParameterIndex::ampType, 1.0f },
                           HostChange{ "LimiterOn", ParameterIndex::limiterOn, 1.0f })),
    [] (const auto& info)
    { return std::string (std::get<0> (info.param).what) + "_" + std::get<1> (info.param).what; });

namespace
{
/** Whether the gain stage of the channel `amp` runs has the coefficients its
    stored knob asks for. */
template <int C, typename Amp> ::testing::AssertionResult gainStageFollowsItsKnob (Amp& amp)
{
    const auto& stage = amp.template getPreamp<C>().getMembers().gain;
    auto fresh = stage;
    fresh.updateCoefficients();
    for (int k = 0; k <= std::remove_cvref_t<decltype (stage)>::N; ++k)
        if (stage.getTargetB (k) != fresh.getTargetB (k) || (k > 0 && stage.getTargetA (k) != fresh.getTargetA (k)))
            return ::testing::AssertionFailure() << "gain " << stage.getGain() << ": coefficient " << k << " stale";
    return ::testing::AssertionSuccess();
}

template <typename Amp> ::testing::AssertionResult runningGainStageFollowsItsKnob (Amp& amp)
{
    switch (amp.getRunningChannel())
    {
    case 0:
        return gainStageFollowsItsKnob<0> (amp);
    case 1:
        return gainStageFollowsItsKnob<1> (amp);
    case 2:
        return gainStageFollowsItsKnob<2> (amp);
    default:
        return ::testing::AssertionFailure() << "no channel runs";
    }
}

class ChangeWhileAnotherAmplifierIsChosen : public ::testing::TestWithParam<HostChange>
{
};
} // namespace

// Amplifier 1 plays; the host chooses amplifier 2, and while the crossfade
// to it runs (amplifier 1 still playing) changes an amplifier value, which
// goes to amplifier 2, then chooses amplifier 1 again. Amplifier 1 is not
// prepared afresh (it plays), so it must take the change itself: once the
// worker is done and the fades have had their time, it runs the channel,
// on state and oversampling the parameters say, with its gain stage on the
// coefficients of its knob.
TEST_P (ChangeWhileAnotherAmplifierIsChosen, AmplifierChosenAgainWhilePlayingTakesIt)
{
    const auto change = GetParam();
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    prepareSettled (*processor, rate, block);
    playWithTimer (*processor, rate, block, 1);

    setAmpValueSettled (*processor, ParameterIndex::ampType, 1.0f);
    playWithTimer (*processor, rate, block, 1);
    ASSERT_TRUE (processor->isAmpCrossfadeActive());
    setAmpValueSettled (*processor, change.index, change.value);
    setAmpValueSettled (*processor, ParameterIndex::ampType, 0.0f);

    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_EQ (processor->getActiveAmpType(), 0);
    ASSERT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (ampRunning (processor->getMark1Amp()), ampAskedFor (*processor)) << change.what;
    EXPECT_TRUE (runningGainStageFollowsItsKnob (processor->getMark1Amp())) << change.what;
}

INSTANTIATE_TEST_SUITE_P (Changes, ChangeWhileAnotherAmplifierIsChosen,
                          ::testing::Values (HostChange{ "Channel", ParameterIndex::ampChannel, 0.0f },
                                             HostChange{ "Gain", ParameterIndex::ampGain, 0.2f },
                                             HostChange{ "AmpOff", ParameterIndex::ampOn, 0.0f },
                                             HostChange{ "Oversampling", ParameterIndex::oversampling, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.what); });

// As above, but the host chooses amplifier 2, changes a value and chooses
// amplifier 1 again while the worker is busy (settling a channel of
// amplifier 1), so the worker never hands amplifier 2 over: amplifier 1,
// still the one handed over, must take the change all the same.
TEST_P (ChangeWhileAnotherAmplifierIsChosen, AmplifierChosenAgainBeforeTheWorkerRanTakesIt)
{
    const auto change = GetParam();
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    setHostValue (*processor, ParameterIndex::ampChannel, 1.0f);
    prepareSettled (*processor, rate, block);
    playWithTimer (*processor, rate, block, 1);

    Stop stop;
    processor->getMark1Amp().setSettleObserverForTesting ([&stop] { stop.reached(); });
    setHostValue (*processor, ParameterIndex::ampChannel, 2.0f);
    if (!stop.waitUntilReached())
    {
        stop.release();
        FAIL() << change.what << ": no channel settle on the amplifier worker";
    }
    setHostValue (*processor, ParameterIndex::ampType, 1.0f);
    setHostValue (*processor, change.index, change.value);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    stop.release();
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    processor->getMark1Amp().setSettleObserverForTesting ({});

    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_EQ (processor->getActiveAmpType(), 0);
    ASSERT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (ampRunning (processor->getMark1Amp()), ampAskedFor (*processor)) << change.what;
    EXPECT_TRUE (runningGainStageFollowsItsKnob (processor->getMark1Amp())) << change.what;
}

namespace
{
enum class ChooseAgain
{
    duringTheCrossfade,       ///< the crossfade to the other one runs, the first still plays
    beforeTheWorkerHandsOver, ///< the worker is busy: the other one is never handed over
    afterASettleOvertaken     ///< a refresh before playback, its settle overtaken by the first block
};

struct ChooseAgainCase
{
    const char* what;
    ChooseAgain way;
};

void PrintTo (const ChooseAgainCase& c, std::ostream* out)
{
    *out << c.what;
}

class AmplifierChosenAgain : public ::testing::TestWithParam<ChooseAgainCase>
{
};

/** Blocks with the timer's work after each; the fade states amplifier 1
    passed through, one after each block. */
std::vector<int> playWatchingTheFirstAmplifier (BrasmoriaZorbexAudioProcessor& processor, int blocks)
{
    std::vector<int> states;
    for (int b = 0; b < blocks; ++b)
    {
        playWithTimer (processor, rate, block, 1);
        states.push_back (processor.getMark1Amp().getFadeState());
    }
    return states;
}
} // namespace

// Amplifier 1 plays; it is chosen again with nothing changed meanwhile: the
// user flicks the type to amplifier 2 and back, during the crossfade or
// while the worker is busy, or a refresh before playback leaves its settle
// to the worker and the first block comes first. Amplifier 1 keeps playing
// as it is throughout: it never fades to silence (which the re-preparation
// after an oversampling request would make it do), block by block.
TEST_P (AmplifierChosenAgain, KeepsPlayingWhenNothingChanged)
{
    const auto c = GetParam();
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    setHostValue (*processor, ParameterIndex::ampChannel, 1.0f);
    prepareSettled (*processor, rate, block);
    auto& amp = processor->getMark1Amp();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Settles of either amplifier from here on, counted as they start: each
    // way shows it was taken by what the worker made and what it left alone.
    std::atomic<int> firstSettles{ 0 };
    std::atomic<int> secondSettles{ 0 };
    processor->getMark2Amp().setSettleObserverForTesting ([&secondSettles] { ++secondSettles; });

    if (c.way == ChooseAgain::duringTheCrossfade)
    {
        playWithTimer (*processor, rate, block, 1);
        setAmpValueSettled (*processor, ParameterIndex::ampType, 1.0f);
        playWithTimer (*processor, rate, block, 1);
        // Amplifier 2 was made and is fading in while amplifier 1 still plays.
        ASSERT_GE (secondSettles.load(), 1) << c.what << ": amplifier 2 was never prepared";
        ASSERT_EQ (processor->getTargetAmpType(), 1) << c.what;
        ASSERT_TRUE (processor->isAmpCrossfadeActive());
        setAmpValueSettled (*processor, ParameterIndex::ampType, 0.0f);
    }
    else
    {
        // The worker is held in a channel switch of amplifier 1 (its settle
        // takes the amplifier's preparation lock, so no timer work runs
        // until it is released).
        if (c.way == ChooseAgain::beforeTheWorkerHandsOver)
            playWithTimer (*processor, rate, block, 1);
        Stop stop;
        amp.setSettleObserverForTesting (
            [&stop, &firstSettles]
            {
                ++firstSettles;
                stop.reached();
            });
        setHostValue (*processor, ParameterIndex::ampChannel, 2.0f);
        if (!stop.waitUntilReached())
        {
            stop.release();
            FAIL() << c.what << ": no channel settle on the amplifier worker";
        }
        if (c.way == ChooseAgain::beforeTheWorkerHandsOver)
        {
            setHostValue (*processor, ParameterIndex::ampType, 1.0f);
            // The choice reached the processor while the worker was busy.
            EXPECT_EQ (processor->getRequestedAmpType(), 1) << c.what;
            setHostValue (*processor, ParameterIndex::ampType, 0.0f);
            EXPECT_EQ (processor->getRequestedAmpType(), 0) << c.what;
        }
        else
        {
            processor->refreshAll();
            // The refresh left its settle to the worker, which is busy.
            EXPECT_TRUE (processor->isAmpSettleDue()) << c.what;
            fillSignal (buffer, 0, rate);
            processor->processBlock (buffer, midi); // the first block overtakes the settle
            EXPECT_TRUE (processor->hasAmpStagePlayed()) << c.what;
        }
        stop.release();
        ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
        amp.setSettleObserverForTesting ({});
        if (c.way == ChooseAgain::beforeTheWorkerHandsOver)
        {
            // Amplifier 2 was never made or handed over: the worker found
            // amplifier 1 chosen again.
            EXPECT_EQ (secondSettles.load(), 0) << c.what;
            EXPECT_EQ (processor->getTargetAmpType(), 0) << c.what;
            EXPECT_FALSE (processor->isAmpCrossfadeActive()) << c.what;
        }
        else
        {
            // The worker took the settle, found audio started and settled
            // nothing afresh: the channel switch it was held in is the only
            // settle of amplifier 1.
            EXPECT_FALSE (processor->isAmpSettleDue()) << c.what;
            EXPECT_EQ (firstSettles.load(), 1) << c.what;
        }
    }
    processor->getMark2Amp().setSettleObserverForTesting ({});
    ASSERT_EQ (amp.getFadeState(), AmpModule<Mark1AmpTraits>::on) << c.what;

    const auto states = playWatchingTheFirstAmplifier (*processor, blocksToSettle);
    for (size_t b = 0; b < states.size(); ++b)
        ASSERT_EQ (states[b], AmpModule<Mark1AmpTraits>::on) << c.what << ": block " << b;
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    EXPECT_EQ (processor->getActiveAmpType(), 0) << c.what;
    EXPECT_FALSE (processor->isAmpCrossfadeActive()) << c.what;
    EXPECT_EQ (ampRunning (amp), ampAskedFor (*processor)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    ChosenAgain, AmplifierChosenAgain,
    ::testing::Values (ChooseAgainCase{ "DuringTheCrossfade", ChooseAgain::duringTheCrossfade },
                       ChooseAgainCase{ "BeforeTheWorkerHandsOver", ChooseAgain::beforeTheWorkerHandsOver },
                       ChooseAgainCase{ "AfterASettleOvertakenByTheFirstBlock", ChooseAgain::afterASettleOvertaken }),
    [] (const auto& info) { return std::string (info.param.what); });

namespace
{
struct BackAndForthCase
{
    const char* what;
    int index;
    float before, during; ///< choice index, or the value
};

void PrintTo (const BackAndForthCase& c, std::ostream* out)
{
    *out << c.what;
}

class ValueBackWhileAnotherAmplifierFadesIn : public ::testing::TestWithParam<BackAndForthCase>
{
};
} // namespace

// Amplifier 2 plays. The user chooses amplifier 1, and while the worker
// settles it the host changes an amplifier value, which amplifier 1 takes.
// Amplifier 1 plays it. The user chooses amplifier 2 again, and during the
// crossfade to it (amplifier 1 still playing) the value goes back to what it
// was, a change given to amplifier 2; then the user chooses amplifier 1
// again, which is not prepared afresh (it plays). It must run what the
// parameters say now, not what it took during its settle: the channel, the
// oversampling, and the gain stage on the coefficients of its knob.
TEST_P (ValueBackWhileAnotherAmplifierFadesIn, AmplifierChosenAgainRunsTheValueNow)
{
    const auto c = GetParam();
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 1.0f);
    setHostValue (*processor, c.index, c.before);
    prepareSettled (*processor, rate, block);
    playWithTimer (*processor, rate, block, 1);
    auto& first = processor->getMark1Amp();

    Stop stop;
    first.setSettleObserverForTesting ([&stop] { stop.reached(); });
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    if (!stop.waitUntilReached())
    {
        stop.release();
        FAIL() << c.what << ": amplifier 1 was not prepared on the amplifier worker";
    }
    setHostValue (*processor, c.index, c.during);
    stop.release();
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    first.setSettleObserverForTesting ({});
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_EQ (processor->getActiveAmpType(), 0) << c.what;
    ASSERT_EQ (ampRunning (first), ampAskedFor (*processor)) << c.what << ": the change during the settle";
    ASSERT_TRUE (runningGainStageFollowsItsKnob (first)) << c.what << ": the change during the settle";

    setAmpValueSettled (*processor, ParameterIndex::ampType, 1.0f);
    playWithTimer (*processor, rate, block, 1);
    ASSERT_TRUE (processor->isAmpCrossfadeActive()) << c.what;
    ASSERT_EQ (processor->getTargetAmpType(), 1) << c.what;
    setAmpValueSettled (*processor, c.index, c.before);
    setAmpValueSettled (*processor, ParameterIndex::ampType, 0.0f);

    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_EQ (processor->getActiveAmpType(), 0) << c.what;
    ASSERT_FALSE (processor->isAmpCrossfadeActive()) << c.what;
    EXPECT_EQ (ampRunning (first), ampAskedFor (*processor)) << c.what;
    EXPECT_TRUE (runningGainStageFollowsItsKnob (first)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (BackAndForth, ValueBackWhileAnotherAmplifierFadesIn,
                          ::testing::Values (BackAndForthCase{ "Channel", ParameterIndex::ampChannel, 0.0f, 2.0f },
                                             BackAndForthCase{ "Gain", ParameterIndex::ampGain, 0.3f, 0.8f },
                                             BackAndForthCase{ "Oversampling", ParameterIndex::oversampling, 0.0f,
                                                               2.0f }),
                          [] (const auto& info) { return std::string (info.param.what); });

namespace
{
class ValueBackInAProgramChange : public ::testing::TestWithParam<HostChange>
{
};
} // namespace

// Before playback a refresh leaves the settle of the amplifier to the
// worker; while it settles, the host changes an amplifier value, which the
// amplifier takes. Audio starts and the amplifier plays it. Then a program
// change while playing brings the value back to the one the settle started
// from. The amplifier must run what the parameters say now: the channel,
// the oversampling, and the gain stage on the coefficients of its knob.
TEST_P (ValueBackInAProgramChange, IsMadeAfterAChangeDuringASettle)
{
    const auto change = GetParam();
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    prepareSettled (*processor, rate, block);
    const float programValue = processor->getHostParameter (change.index)->getValue();
    auto& amp = processor->getMark1Amp();

    Stop stop;
    amp.setSettleObserverForTesting ([&stop] { stop.reached(); });
    processor->refreshAll();
    if (!stop.waitUntilReached())
    {
        stop.release();
        FAIL() << change.what << ": no settle on the amplifier worker";
    }
    setHostValue (*processor, change.index, change.value);
    stop.release();
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    amp.setSettleObserverForTesting ({});
    ASSERT_NE (processor->getHostParameter (change.index)->getValue(), programValue) << change.what;

    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_EQ (ampRunning (amp), ampAskedFor (*processor)) << change.what << ": the change during the settle";
    ASSERT_TRUE (runningGainStageFollowsItsKnob (amp)) << change.what << ": the change during the settle";

    processor->setCurrentProgram (1);
    ASSERT_EQ (processor->getHostParameter (change.index)->getValue(), programValue) << change.what;
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    playWithTimer (*processor, rate, block, blocksToSettle);
    EXPECT_EQ (ampRunning (amp), ampAskedFor (*processor)) << change.what;
    EXPECT_TRUE (runningGainStageFollowsItsKnob (amp)) << change.what;
}

INSTANTIATE_TEST_SUITE_P (Programs, ValueBackInAProgramChange,
                          ::testing::Values (HostChange{ "Channel", ParameterIndex::ampChannel, 0.0f },
                                             HostChange{ "Gain", ParameterIndex::ampGain, 0.9f },
                                             HostChange{ "Oversampling", ParameterIndex::oversampling, 3.0f }),
                          [] (const auto& info) { return std::string (info.param.what); });

// The host chooses another amplifier type while the first prepareToPlay
// ends: after its rewrite has caught up with the host's changes and before
// the processor counts as prepared. The rewrite stops there (a value that
// changed after its read is stored by its catch-up, and the amplifier's
// store seam holds it), and the type is chosen through the host's path. The
// choice is made: once the worker is done the chosen amplifier plays.
TEST (AmpInterleaving, ATypeChosenAsTheFirstPreparationEndsIsMade)
{
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    constexpr int gainModuleIndex = 2;
    processor->setRewriteObserverForTesting (
        // Changed after the rewrite's read, without the host's call: the
        // catch-up stores it.
        [&processor] { processor->getHostParameter (ParameterIndex::ampGain)->setValue (0.8f); });
    bool chosen = false;
    processor->getMark1Amp().setStoreObserverForTesting (
        [&] (int index)
        {
            if (chosen || index != gainModuleIndex || !processor->areParametersApplied() || processor->isPrepared())
                return;
            chosen = true;
            setHostValue (*processor, ParameterIndex::ampType, 1.0f);
        });
    processor->prepareToPlay (rate, block);
    processor->getMark1Amp().setStoreObserverForTesting ({});
    processor->setRewriteObserverForTesting ({});
    ASSERT_TRUE (chosen) << "the catch-up stored no value";
    processor->getCabinet().waitForPendingWork (5000);
    processor->getIRLoader().waitForPendingWork (5000);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));

    playWithTimer (*processor, rate, block, blocksToSettle);
    EXPECT_EQ (processor->getActiveAmpType(), 1);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (ampRunning (processor->getMark2Amp()), ampAskedFor (*processor));
}

// A host's automation (possibly on the audio thread) stores a knob into the
// amplifiers while other threads keep changing the parameter: every time
// the writer has stored, the value is newer again. The writer looks again
// and stores again only a few rounds, then leaves the value to the
// amplifier worker; once the worker is done every amplifier holds the
// newest value and the one in use runs its coefficients.
TEST (AmpInterleaving, AWriterOvertakenAgainAndAgainLeavesTheNewestToTheWorker)
{
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    prepareSettled (*processor, rate, block);
    playWithTimer (*processor, rate, block, 1);

    constexpr int gainModuleIndex = 2;
    constexpr int changes = 100;
    auto* gain = processor->getHostParameter (ParameterIndex::ampGain);
    const auto writer = std::this_thread::get_id();
    int rounds = 0;
    processor->getMark1Amp().setStoreObserverForTesting (
        [&] (int index)
        {
            if (index != gainModuleIndex || std::this_thread::get_id() != writer)
                return;
            // Another thread's newer value lands after each store.
            if (++rounds <= changes)
                gain->setValue (0.2f + 0.005f * static_cast<float> (rounds));
        });
    std::size_t allocations = 0;
    {
        // As on a VST3 host's audio thread: nothing allocated, nothing waited for.
        const AllocationGuard guard;
        setHostValue (*processor, ParameterIndex::ampGain, 0.1f);
        allocations = guard.count();
    }
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    processor->getMark1Amp().setStoreObserverForTesting ({});
    EXPECT_EQ (allocations, 0u);

    EXPECT_GE (rounds, 2);
    EXPECT_LE (rounds, 8) << "the writer stored and looked again without a bound";
    const float newest = gain->getValue();
    EXPECT_EQ (processor->getMark1Amp().getParameter (gainModuleIndex), newest);
    EXPECT_EQ (processor->getMark2Amp().getParameter (gainModuleIndex), newest);
    EXPECT_EQ (processor->getMark3Amp().getParameter (gainModuleIndex), newest);
    playWithTimer (*processor, rate, block, 1);
    EXPECT_EQ (processor->getMark1Amp().getPreamp<0>().getGain(), newest);
    EXPECT_TRUE (runningGainStageFollowsItsKnob (processor->getMark1Amp()));
}

// The worker prepares a newly chosen amplifier and sets all of its values
// to the newest, while other threads keep changing a knob: every time the
// worker has stored it, the value is newer again. The preparation stores
// and looks again only a few rounds before it goes on to its settle,
// leaving the value to the worker's next run; once the worker is done
// every amplifier holds the newest value and the chosen one runs its
// coefficients.
TEST (AmpInterleaving, APreparationOvertakenAgainAndAgainGoesOnAndLeavesTheNewestToTheWorker)
{
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    prepareSettled (*processor, rate, block);
    playWithTimer (*processor, rate, block, 1);

    constexpr int gainModuleIndex = 2;
    constexpr int changes = 100;
    auto* gain = processor->getHostParameter (ParameterIndex::ampGain);
    auto& second = processor->getMark2Amp();
    const auto test = std::this_thread::get_id();
    std::atomic<int> rounds{ 0 };
    std::atomic<int> roundsBeforeTheSettle{ -1 };
    second.setStoreObserverForTesting (
        [&] (int index)
        {
            if (index != gainModuleIndex || std::this_thread::get_id() == test)
                return;
            // Another thread's newer value lands after each store.
            const int round = ++rounds;
            if (round <= changes)
                gain->setValue (0.2f + 0.005f * static_cast<float> (round));
        });
    second.setSettleObserverForTesting (
        [&]
        {
            int none = -1;
            roundsBeforeTheSettle.compare_exchange_strong (none, rounds.load());
        });
    setHostValue (*processor, ParameterIndex::ampType, 1.0f);
    // The worker asks itself for the values it left; every change is made
    // once a store comes after the last one.
    for (int run = 0; run < changes && rounds.load() <= changes; ++run)
        ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    ASSERT_GT (rounds.load(), changes);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    second.setStoreObserverForTesting ({});
    second.setSettleObserverForTesting ({});

    ASSERT_GE (roundsBeforeTheSettle.load(), 2) << "the preparation was never overtaken";
    EXPECT_LE (roundsBeforeTheSettle.load(), 8) << "the preparation stored and looked again without a bound";
    const float newest = gain->getValue();
    EXPECT_EQ (processor->getMark1Amp().getParameter (gainModuleIndex), newest);
    EXPECT_EQ (second.getParameter (gainModuleIndex), newest);
    EXPECT_EQ (processor->getMark3Amp().getParameter (gainModuleIndex), newest);
    playWithTimer (*processor, rate, block, blocksToSettle);
    ASSERT_EQ (processor->getActiveAmpType(), 1);
    EXPECT_EQ (second.getPreamp<0>().getGain(), newest);
    EXPECT_TRUE (runningGainStageFollowsItsKnob (second));
}
