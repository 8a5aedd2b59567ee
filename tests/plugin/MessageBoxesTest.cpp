/*
 * Checks two message-box helpers. One maps a JUCE alert result to a yes or no choice, given how
 * many buttons the box had. The others build preset texts that must insert a file or preset name
 * exactly as given.
 */
#include "plugin/MessageBoxes.h"

#include <gtest/gtest.h>

// Only a two-button box whose result is 1 reports messageBoxYes. Results 0, -1 and 2 all report
// messageBoxNo, and a one-button box reports 0 whatever it returns.
TEST (MessageBoxes, OnlyARealYesClickReportsYes)
{
    struct Case
    {
        int numButtons, alertResult, expected;
    };
    // JUCE 7: of two buttons the first reports 1, the second 0; escape and a
    // box removed by the program also report 0.
    const Case cases[] = {
        { 2, 1, messageBoxYes },
        { 2, 0, messageBoxNo },
        { 2, -1, messageBoxNo },
        { 2, 2, messageBoxNo },
        { 1, 0, 0 },
        { 1, 1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (messageBoxChoiceFromAlertResult (c.numButtons, c.alertResult), c.expected)
            << c.numButtons << " buttons, result " << c.alertResult;
}

TEST (MessageBoxes, TextsInsertTheNameAsItIs)
{
    const auto overwrite = presetOverwriteText ("Clean");
    EXPECT_EQ (overwrite.title, "Clean is already exist.");

    const auto newer = newerPresetVersionText ("Lead.mzrp");
    EXPECT_EQ (newer.title, "Lead.mzrp");
    EXPECT_TRUE (newer.message.startsWith ("was made using a newer version of Brasmoria Zorbex\n"));
    // Only the start and end of the message are pinned, so the text between them can change; on
    // failure the whole message is printed.
    EXPECT_TRUE (newer.message.endsWith ("from: \nwww.example.com/downloads")) << newer.message;
}
