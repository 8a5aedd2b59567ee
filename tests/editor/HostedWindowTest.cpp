// The window as a host holds it, beside the host's own X connection: the
// plug-in's X errors stay away from the host's error handler.

#include "tests/editor/EditorTesting.h"
#include "tests/editor/XHostTesting.h"

#include <functional>
#include <memory>
#include <vector>

#if JUCE_LINUX

namespace
{
namespace X = XHostTesting;

/** A connection of the host's to the same X server. */
struct HostConnection
{
    X::Display display = X::openDisplay();
    ~HostConnection() { X::closeDisplay (display); }
};

/** A plug-in instance with its window open, as the formats make them. */
struct Instance
{
    BrasmoriaZorbexPlugin processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor{ processor.createEditorIfNeeded() };
};
} // namespace

// A host destroys its window, and the plug-in's inside it, while the
// plug-in still has events for them: the framework's queries about the
// window then fail on the plug-in's own connection. With two plug-in
// instances and the host's other connections: errors on the plug-in's
// connection never reach the host's handler while an instance lives, errors
// on the host's connections always do, and the plug-in's handler goes with
// the last instance unless the host has installed another over it.
TEST (HostedWindow, XErrorsOnThePlugInsConnectionNeverReachTheHost)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    HostConnection host;
    ASSERT_NE (host.display, nullptr);
    X::install (X::Handler::host);
    // A window the host made and destroyed.
    const auto gone = X::createWindow (host.display, 10, 10, false);
    X::destroyWindow (host.display, gone);

    auto first = std::make_unique<Instance>();
    auto second = std::make_unique<Instance>();
    const auto plugIn = X::plugInDisplay();
    ASSERT_NE (plugIn, nullptr);
    ASSERT_NE (plugIn, host.display);

    using Seen = std::vector<X::Display>;
    const Seen none, fromPlugIn{ plugIn }, fromHost{ host.display };
    using H = X::Handler;
    std::unique_ptr<Instance> third;
    struct Step
    {
        const char* state;
        std::function<void()> change;
        Seen plugInErrors;
        H installed; // other: a handler of the plug-in's
    };
    const Step steps[] = {
        { "two instances with their windows", [] {}, none, H::other },
        { "the first closed", [&] { first.reset(); }, none, H::other },
        { "the second closed", [&] { second.reset(); }, fromPlugIn, H::host },
        { "a new instance", [&] { third = std::make_unique<Instance>(); }, none, H::other },
        { "the host installs a handler over the plug-in's", [] { X::install (H::laterHost); }, fromPlugIn,
          H::laterHost },
        { "the instance closed under the host's handler", [&] { third.reset(); }, fromPlugIn, H::laterHost },
        { "the host puts back the handler it found", [] { X::putBackWhatWasFound(); }, none, H::other },
        { "one more instance opened and closed",
          [&]
          {
              third = std::make_unique<Instance>();
              third.reset();
          },
          fromPlugIn, H::host },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.state);
        step.change();
        GuiTesting::pumpMessages (20);
        EXPECT_EQ (X::errorsAfterQuery (plugIn, gone), step.plugInErrors) << "an error on the plug-in's connection";
        EXPECT_EQ (X::errorsAfterQuery (host.display, gone), fromHost) << "an error on the host's connection";
        EXPECT_EQ (X::installedHandler(), step.installed);
    }
    X::putBackWhatWasFound();
}

#endif
