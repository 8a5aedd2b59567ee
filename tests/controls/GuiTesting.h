#pragma once

/*  GoogleTest side of the GUI harness (see GuiHarness.h for the helpers):
    colour assertions with a tolerance and a check for an X server. */

#include "tests/controls/GuiHarness.h"

#include <gtest/gtest.h>

namespace GuiTesting
{
inline std::string describe (juce::Colour c)
{
    return ("0x" + c.toDisplayString (true)).toStdString();
}

inline ::testing::AssertionResult colourNear (const char* actualText, const char* expectedText, const char*,
                                              juce::Colour actual, juce::Colour expected, int tolerance)
{
    const int distance = colourDistance (actual, expected);
    if (distance <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualText << " is " << describe (actual) << ", expected " << expectedText
                                         << " = " << describe (expected) << " (channel difference " << distance
                                         << ", tolerance " << tolerance << ")";
}

/** True when windows can be opened (tests run under xvfb-run -a). */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace GuiTesting

/** Colour at most `tolerance` (0 to 255) away from the expected one in every
    channel; see GuiTesting::colourDistance. */
#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                                                                \
    EXPECT_PRED_FORMAT3 (GuiTesting::colourNear, actual, expected, tolerance)

#define ASSERT_DISPLAY() ASSERT_TRUE (GuiTesting::hasDisplay()) << "this test opens windows: run it under xvfb-run -a"
