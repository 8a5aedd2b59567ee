#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        // Module bases own a juce::ActionBroadcaster and the amplifiers a
        // juce::Timer: both need a MessageManager.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    // CTest runs a suite per process: a run in which every test was skipped
    // (and none passed or failed) says so with the exit code CTest takes for
    // "skipped", so a skip is not reported as a pass.
    const auto& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0
        && run.failed_test_count() == 0)
        return 77;
    return result;
}
