// The Standalone application as a user starts it: it opens the product's
// window, keeps running, and on an interrupt (Ctrl+C) quits cleanly, closing
// the window, which writes the window's settings file.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** Exit status, or -1 when the process was still running after the time. */
int waitForExit (pid_t pid, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        juce::Thread::sleep (50);
    }
    return -1;
}
} // namespace

TEST (Standalone, OpensItsWindowAndQuitsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X server: run under xvfb-run -a";

    // The application writes under HOME: a scratch folder, never the user's,
    // and never one shared with another test running beside this one.
    const auto home = juce::File (juce::String::fromUTF8 (std::getenv ("HOME")));
    ASSERT_EQ (home, juce::File (ZORBEX_STANDALONE_HOME)) << "run through ctest, which sets HOME";
    const auto settings = home.getChildFile ("Documents/Morvel/Settings/BrasmoriaZorbex.setting");
    settings.deleteFile();

    const std::string binary = ZORBEX_STANDALONE_BINARY;
    char* const argv[] = { const_cast<char*> (binary.c_str()), nullptr };
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, binary.c_str(), nullptr, nullptr, argv, environ), 0);

    // Running after a few seconds: the window is up (the settings file
    // appears only when it closes).
    EXPECT_EQ (waitForExit (pid, 6000), -1) << "the application ended on its own";
    EXPECT_FALSE (settings.exists());

    kill (pid, SIGINT);
    const int status = waitForExit (pid, 30000);
    if (status == -1)
    {
        kill (pid, SIGKILL);
        waitForExit (pid, 5000);
    }
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (settings.existsAsFile()) << "the window did not close: " << settings.getFullPathName();
}
