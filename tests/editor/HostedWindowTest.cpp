// The window as a host holds it: inside a window of the host's own X
// connection, in a component like the one the plug-in formats put it in.
// The plug-in's X errors stay away from the host's error handler, and
// clicks leave the X input focus (the host's keys) with the host.

#include "editor/TopPanel.h"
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
// on the host's connections always do (once each), and the plug-in's
// handler goes with the last instance unless the host has installed another
// over it. A handler of the plug-in's that the host has since dropped, or
// that lies beneath a toolkit's trap, is put back on top by the next
// instance.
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
        { "a new instance again", [&] { third = std::make_unique<Instance>(); }, none, H::other },
        { "the host installs a handler over it again", [] { X::install (H::laterHost); }, fromPlugIn, H::laterHost },
        { "the instance closed under it", [&] { third.reset(); }, fromPlugIn, H::laterHost },
        { "the host sets its first handler again, dropping the plug-in's", [] { X::replaceAll (H::host); }, fromPlugIn,
          H::host },
        { "an instance after the plug-in's handler was dropped", [&] { third = std::make_unique<Instance>(); }, none,
          H::other },
        { "that instance closed", [&] { third.reset(); }, fromPlugIn, H::host },
        { "an instance under a toolkit's trap that passes errors on",
          [&]
          {
              third = std::make_unique<Instance>();
              X::install (H::passingOn);
          },
          none, H::passingOn },
        { "the instance closed under the trap", [&] { third.reset(); }, none, H::passingOn },
        { "an instance opened while the trap is up", [&] { third = std::make_unique<Instance>(); }, none, H::other },
        { "that instance closed while the trap is up", [&] { third.reset(); }, none, H::passingOn },
        { "the trap puts back the handler it found", [] { X::putBackWhatWasFound(); }, none, H::other },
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

namespace
{
/** Stands in for the component a plug-in format puts the editor in and
    places on the desktop inside the host's window: it comes to the front
    on a click, as the framework's VST3 one does. */
struct FormatHolder : juce::Component
{
    FormatHolder()
    {
        setOpaque (true);
        setBroughtToFrontOnMouseClick (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** True while a menu window is on the screen. */
bool isMenuUp()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return true;
    return false;
}

using EditorTesting::PressWatch;
} // namespace

// Clicks as the X server delivers them, on a knob, a button and a list,
// with the window inside a host's: the host's window keeps the X input focus
// (the host's keys keep reaching it) and no control takes the keyboard
// focus. Other tests on the same display may move the input focus
// meanwhile; it must never go to the plug-in's window.
TEST (HostedWindow, ClicksOnControlsLeaveTheInputFocusWithTheHost)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    HostConnection host;
    ASSERT_NE (host.display, nullptr);
    const auto hostWindow = X::createWindow (host.display, 700, 700, true);

    BrasmoriaZorbexPlugin processor;
    std::unique_ptr<juce::AudioProcessorEditor> ownedEditor (processor.createEditorIfNeeded());
    auto& editor = dynamic_cast<BrasmoriaZorbexAudioProcessorEditor&> (*ownedEditor);
    FormatHolder holder;
    holder.addAndMakeVisible (editor);
    holder.setBounds (editor.getLocalBounds());
    holder.addToDesktop (0, reinterpret_cast<void*> (hostWindow));
    holder.setVisible (true);
    GuiTesting::pumpMessages (100);
    auto* peer = holder.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto plugInWindow = reinterpret_cast<X::Window> (peer->getNativeHandle());

    struct Target
    {
        const char* what;
        juce::Component& control;
    };
    const Target targets[] = {
        { "gain knob", editor.getAmpKnob (0) },
        { "bypass button", editor.getTopPanel().getBypassButton() },
        { "preset list", editor.getTopPanel().getPresetList().getComboBox() },
    };
    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.what);
        X::setInputFocus (host.display, hostWindow);
        const auto at = holder.getLocalPoint (&target.control, target.control.getLocalBounds().getCentre());
        PressWatch watch (target.control);
        X::click (host.display, plugInWindow, at.x, at.y);
        GuiTesting::pumpMessages (50);
        EXPECT_TRUE (watch.pressed) << "the click did not reach the control";
        // A list opens its menu a moment after the press (and has the input
        // focus while it is up): it is closed once it is there.
        if (dynamic_cast<juce::ComboBox*> (&target.control) != nullptr)
            for (int i = 0; i < 50 && !isMenuUp(); ++i)
            {
                GuiTesting::pumpMessages (20);
                juce::Thread::sleep (5);
            }
        juce::PopupMenu::dismissAllActiveMenus();
        GuiTesting::pumpMessages (20);

        EXPECT_FALSE (X::isInside (host.display, X::inputFocus (host.display), plugInWindow))
            << "the plug-in's window took the input focus from the host's";
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    }

    holder.removeFromDesktop();
    holder.removeChildComponent (&editor);
    ownedEditor.reset();
    GuiTesting::pumpMessages (20);
    X::destroyWindow (host.display, hostWindow);
}

#endif
