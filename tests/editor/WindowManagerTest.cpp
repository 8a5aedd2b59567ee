// The window in a host's window that a real window manager (openbox)
// manages: what the window opened stays while the user minimises the
// host's window or looks at another virtual desktop, and closes when the
// host closes its window.

#include "editor/TopPanel.h"
#include "tests/editor/EditorTesting.h"
#include "tests/editor/XHostTesting.h"
#include "tests/editor/XUserTesting.h"
#include "tests/editor/XWindowManagerTesting.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#if JUCE_LINUX

namespace
{
namespace X = XWindowManagerTesting;
using Editor = BrasmoriaZorbexAudioProcessorEditor;
using PresetMenu = Morvel::Brasmoria::Menu::Preset<BrasmoriaZorbexAudioProcessor, Editor>;

/** Set in the environment of the program run on the test's own X server. */
constexpr const char* underWindowManager = "ZORBEX_TEST_UNDER_WINDOW_MANAGER";

using EditorTesting::chooserOnScreen;

/** The file-name field of a save dialog. */
juce::TextEditor* fileNameField (juce::Component& dialog)
{
    for (auto* child : dialog.getChildren())
    {
        if (dynamic_cast<juce::FileBrowserComponent*> (child) != nullptr)
            for (auto* field : child->getChildren())
                if (auto* editor = dynamic_cast<juce::TextEditor*> (field))
                    return editor;
        if (auto* found = fileNameField (*child))
            return found;
    }
    return nullptr;
}

/** A host's top-level window (on a connection of the host's own, managed by
    the window manager) and the plug-in's window in it, held in a component
    the way a plug-in format's wrapper holds it. */
struct HostedEditor
{
    XHostTesting::Display host = XHostTesting::openDisplay();
    X::HostWindows windows = X::createHostWindows (host);
    BrasmoriaZorbexPlugin processor;
    juce::Component view;
    std::unique_ptr<juce::AudioProcessorEditor> editor{ processor.createEditorIfNeeded() };

    HostedEditor()
    {
        view.setSize (editor->getWidth(), editor->getHeight());
        view.addAndMakeVisible (*editor);
        view.addToDesktop (0, reinterpret_cast<void*> (windows.inner));
        view.setVisible (true);
    }
    ~HostedEditor()
    {
        editor.reset();
        view.removeFromDesktop();
        GuiTesting::pumpMessages (20);
        XHostTesting::closeDisplay (host);
    }

    Editor& window() { return dynamic_cast<Editor&> (*editor); }
    X::Window plugInWindow() { return reinterpret_cast<X::Window> (view.getWindowHandle()); }

    /** Lets the window manager and the framework act, with the editor's
        refresh tick running as its timer runs it: the window manager has
        handled what it was asked, the plug-in what it was sent then, and
        again after the tick. */
    void settle()
    {
        EXPECT_TRUE (X::waitForWindowManager (host));
        EXPECT_TRUE (XHostTesting::waitUntilHandled (host));
        if (editor != nullptr)
        {
            window().runRefreshTick();
            EXPECT_TRUE (XHostTesting::waitUntilHandled (host));
        }
    }
};

/** Runs the test named on an X server of its own with openbox on it (a
    run of this program): on the shared test server a window manager would
    manage every other suite's windows too, and on a user's desktop the
    cases would switch the user's desktops. False when this is that run. */
bool runElsewhereUnderWindowManager (const std::string& test)
{
    if (std::getenv (underWindowManager) != nullptr)
        return false;
    X::ManagedServer server;
    EXPECT_FALSE (server.name().empty()) << server.failure();
    if (server.name().empty())
        return true;
    std::string output;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const int code =
        server.run (self.toStdString(), "--gtest_filter=WindowManager." + test, underWindowManager, output);
    EXPECT_EQ (code, 0) << output;
    EXPECT_NE (output.find ("[       OK ] WindowManager." + test), std::string::npos) << output;
    return true;
}

void runCasesUnderWindowManager();
} // namespace

// Each case: "Save Preset As..." open with a name typed in its field, then
// what happens to the host's window. What the window manager does for the
// user leaves the dialog as it was; what the host does to close its window
// closes the dialog.
TEST (WindowManager, ASaveDialogStaysThroughMinimiseAndDesktopSwitchAndClosesWithTheHostsWindow)
{
    ASSERT_DISPLAY();
    if (runElsewhereUnderWindowManager ("ASaveDialogStaysThroughMinimiseAndDesktopSwitchAndClosesWithTheHostsWindow"))
        return;
    ASSERT_TRUE (X::hasWindowManager (XHostTesting::plugInDisplay())) << "no window manager on the test's own server";
    runCasesUnderWindowManager();
}

namespace
{
void runCasesUnderWindowManager()
{
    EditorTesting::ScratchLocations scratch;
    const bool wasNative = std::exchange (PresetMenu::useNativeChooser, false);
    struct Case
    {
        const char* what;
        std::function<void (HostedEditor&)> hide, showAgain;
        bool dialogStays;
        bool destroysTheWindow = false;
    };
    const Case cases[] = {
        { "the user minimises the host's window",
          [] (HostedEditor& h) { X::requestMinimise (h.host, h.windows.topLevel); },
          [] (HostedEditor& h) { X::requestActivate (h.host, h.windows.topLevel); }, true },
        { "the user switches to another desktop and back", [] (HostedEditor& h) { X::requestDesktop (h.host, 1); },
          [] (HostedEditor& h) { X::requestDesktop (h.host, 0); }, true },
        { "the host hides the part of its window the plug-in's lies in",
          [] (HostedEditor& h) { X::unmap (h.host, h.windows.inner); },
          {},
          false },
        { "the host unmaps its window", [] (HostedEditor& h) { X::unmap (h.host, h.windows.topLevel); }, {}, false },
        { "the host withdraws its window",
          [] (HostedEditor& h) { X::withdraw (h.host, h.windows.topLevel); },
          {},
          false },
        { "the host destroys its window",
          [] (HostedEditor& h) { X::destroy (h.host, h.windows.topLevel); },
          {},
          false,
          true },
    };
    ASSERT_TRUE (X::haveTwoDesktops (XHostTesting::plugInDisplay()));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int i = 0; i < 50 && chooserOnScreen() != nullptr; ++i)
            GuiTesting::pumpMessages (20);
        ASSERT_EQ (chooserOnScreen(), nullptr) << "the dialog of the case before is still there";
        HostedEditor hosted;
        ASSERT_TRUE (X::waitUntilViewable (hosted.host, hosted.plugInWindow(), true));
        hosted.settle();

        hosted.window().getTopPanel().getMainMenu().handleMenuResult (PresetMenu::savePresetAs);
        for (int i = 0; i < 20 && chooserOnScreen() == nullptr; ++i)
            GuiTesting::pumpMessages (20);
        juce::Component::SafePointer<juce::FileChooserDialogBox> dialog (chooserOnScreen());
        ASSERT_NE (dialog.getComponent(), nullptr) << "Save Preset As... opens JUCE's own save dialog";
        auto* field = fileNameField (*dialog);
        ASSERT_NE (field, nullptr);
        field->setText ({}, false);
        field->insertTextAtCaret ("Crunch for the bridge");
        hosted.settle(); // the dialog on the screen, as a user has it after typing

        const auto plugInWindow = hosted.plugInWindow();
        c.hide (hosted);
        // A window destroyed with the host's is asked nothing more.
        if (!c.destroysTheWindow)
        {
            EXPECT_TRUE (X::waitUntilViewable (hosted.host, plugInWindow, false))
                << "the plug-in's window is still shown";
        }
        hosted.settle();
        if (c.showAgain)
        {
            c.showAgain (hosted);
            EXPECT_TRUE (X::waitUntilViewable (hosted.host, hosted.plugInWindow(), true))
                << "the plug-in's window did not come back";
            hosted.settle();
        }

        if (c.dialogStays)
        {
            EXPECT_NE (dialog.getComponent(), nullptr) << "the dialog was closed";
            if (dialog != nullptr)
            {
                EXPECT_TRUE (dialog->isVisible());
                EXPECT_EQ (chooserOnScreen(), dialog.getComponent());
                auto* typed = fileNameField (*dialog);
                EXPECT_TRUE (typed != nullptr && typed->getText() == "Crunch for the bridge")
                    << "the name typed is lost";
                dialog->exitModalState (0);
            }
        }
        else
        {
            EXPECT_EQ (dialog.getComponent(), nullptr) << "the dialog outlives the host's window";
            EXPECT_EQ (chooserOnScreen(), nullptr);
        }
        hosted.settle();
        X::requestDesktop (hosted.host, 0);
    }
    PresetMenu::useNativeChooser = wasNative;
}
} // namespace

namespace
{
/** The front-most menu window on the screen, if any. */
juce::Component* menuUp()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

using EditorTesting::waitFor;

/** The pointer moved onto a component of a desktop window and a click on
    it, as the X server delivers them to that window. */
void clickOn (XHostTesting::Display host, juce::Component& c)
{
    auto* window = c.getTopLevelComponent();
    const auto onScreen = c.getScreenBounds().getCentre();
    const auto inWindow = window->getLocalPoint (&c, c.getLocalBounds().getCentre());
    // The pointer arrives before the click, as a mouse's does.
    XUserTesting::movePointer (host, onScreen.x, onScreen.y);
    XHostTesting::waitUntilHandled (host);
    XHostTesting::click (host, reinterpret_cast<X::Window> (window->getWindowHandle()), inWindow.x, inWindow.y);
}
} // namespace

// "Save Preset As..." chosen from the main menu, the window manager having
// just given the host's window the focus (the click that opened the menu):
// the dialog the window manager then shows takes the keys, the name typed
// lands in its field, Escape there cancels it, and the keys go back to the
// host's window. The host's toolkit answers the window manager's focus
// offers (and any other) when its loop gets to them, after the plug-in's
// code has run: an offer made as the menu closed would take the focus back
// from the dialog.
TEST (WindowManager, TheSaveDialogChosenFromTheMenuTakesTheKeysAsItOpens)
{
    ASSERT_DISPLAY();
    if (runElsewhereUnderWindowManager ("TheSaveDialogChosenFromTheMenuTakesTheKeysAsItOpens"))
        return;
    ASSERT_TRUE (X::hasWindowManager (XHostTesting::plugInDisplay())) << "no window manager on the test's own server";

    EditorTesting::ScratchLocations scratch;
    const bool wasNative = std::exchange (PresetMenu::useNativeChooser, false);
    {
        HostedEditor hosted;
        ASSERT_TRUE (X::waitUntilViewable (hosted.host, hosted.plugInWindow(), true));
        // The window the host's toolkit keeps its keys in, as GTK does.
        const auto hostFocus = XUserTesting::createFocusWindow (hosted.host, hosted.windows.topLevel);
        XUserTesting::takesFocusItself (hosted.host, hosted.windows.topLevel);
        hosted.settle();
        XUserTesting::setInputFocus (hosted.host, hosted.windows.topLevel);

        clickOn (hosted.host, hosted.window().getTopPanel().getMainMenu().getMenuButton());
        ASSERT_TRUE (waitFor ([] { return menuUp() != nullptr; })) << "the main menu did not open";
        // The second item, Save Preset As..., chosen with the keys.
        for (const auto* key : { "Down", "Down", "Return" })
        {
            XUserTesting::pressKey (hosted.host, key);
            XHostTesting::waitUntilHandled (hosted.host);
        }
        ASSERT_TRUE (waitFor ([] { return chooserOnScreen() != nullptr && chooserOnScreen()->isShowing(); }));
        juce::Component::SafePointer<juce::FileChooserDialogBox> dialog (chooserOnScreen());
        auto* field = fileNameField (*dialog);
        ASSERT_NE (field, nullptr);
        const auto dialogWindow = reinterpret_cast<X::Window> (dialog->getWindowHandle());
        const auto focusInDialog = [&]
        { return XHostTesting::isInside (hosted.host, XHostTesting::inputFocus (hosted.host), dialogWindow); };
        waitFor (focusInDialog);
        // The host's toolkit gets to the messages it was sent meanwhile:
        // every offer the window manager made for what came before, and
        // the plug-in to what that did.
        ASSERT_TRUE (X::waitForWindowManager (hosted.host));
        XUserTesting::answerFocusOffers (hosted.host, hosted.windows.topLevel, hostFocus);
        ASSERT_TRUE (XHostTesting::waitUntilHandled (hosted.host));
        EXPECT_TRUE (focusInDialog()) << "the keys went back to the host's window";

        XUserTesting::type (hosted.host, "abc");
        waitFor ([&] { return field->getText() == "abc"; }, 1000);
        EXPECT_EQ (field->getText(), "abc") << "the keys typed missed the name field";

        XUserTesting::pressKey (hosted.host, "Escape");
        EXPECT_TRUE (waitFor ([&] { return dialog == nullptr || !dialog->isVisible(); }))
            << "Escape in the name field did not cancel the dialog";
        EXPECT_TRUE (waitFor (
            [&]
            {
                XUserTesting::answerFocusOffers (hosted.host, hosted.windows.topLevel, hostFocus);
                return XHostTesting::inputFocus (hosted.host) == hostFocus;
            }))
            << "the host's keys did not come back to it";
        EXPECT_TRUE (scratch.documents.findChildFiles (juce::File::findFiles, true, "abc*").isEmpty())
            << "a cancelled dialog saved a preset";
        if (dialog != nullptr && dialog->isCurrentlyModal())
            dialog->exitModalState (0);
        hosted.settle();
    }
    PresetMenu::useNativeChooser = wasNative;
}

// "Save Preset As..." open with a name typed in its field, and the host's
// window minimised and restored, or the desktop left and come back to: the
// dialog is in front of the host's window again, and the keys the user
// types go into its field.
TEST (WindowManager, TheSaveDialogComesBackInFrontWithTheKeysAfterAMinimiseOrADesktopSwitch)
{
    ASSERT_DISPLAY();
    if (runElsewhereUnderWindowManager ("TheSaveDialogComesBackInFrontWithTheKeysAfterAMinimiseOrADesktopSwitch"))
        return;
    ASSERT_TRUE (X::hasWindowManager (XHostTesting::plugInDisplay())) << "no window manager on the test's own server";
    ASSERT_TRUE (X::haveTwoDesktops (XHostTesting::plugInDisplay()));

    EditorTesting::ScratchLocations scratch;
    const bool wasNative = std::exchange (PresetMenu::useNativeChooser, false);
    struct Case
    {
        const char* what;
        std::function<void (HostedEditor&)> hide, showAgain;
    };
    const Case cases[] = {
        { "minimised and restored", [] (HostedEditor& h) { X::requestMinimise (h.host, h.windows.topLevel); },
          [] (HostedEditor& h) { X::requestActivate (h.host, h.windows.topLevel); } },
        { "another desktop and back", [] (HostedEditor& h) { X::requestDesktop (h.host, 1); },
          [] (HostedEditor& h) { X::requestDesktop (h.host, 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int i = 0; i < 50 && chooserOnScreen() != nullptr; ++i)
            GuiTesting::pumpMessages (20);
        ASSERT_EQ (chooserOnScreen(), nullptr) << "the dialog of the case before is still there";
        HostedEditor hosted;
        ASSERT_TRUE (X::waitUntilViewable (hosted.host, hosted.plugInWindow(), true));
        hosted.settle();

        hosted.window().getTopPanel().getMainMenu().handleMenuResult (PresetMenu::savePresetAs);
        ASSERT_TRUE (waitFor ([] { return chooserOnScreen() != nullptr && chooserOnScreen()->isShowing(); }));
        juce::Component::SafePointer<juce::FileChooserDialogBox> dialog (chooserOnScreen());
        auto* field = fileNameField (*dialog);
        ASSERT_NE (field, nullptr);
        const auto dialogWindow = reinterpret_cast<X::Window> (dialog->getWindowHandle());
        const auto focusInDialog = [&]
        { return XHostTesting::isInside (hosted.host, XHostTesting::inputFocus (hosted.host), dialogWindow); };
        ASSERT_TRUE (waitFor (focusInDialog)) << "the dialog did not take the keys as it opened";
        field->setText ({}, false);
        XUserTesting::type (hosted.host, "crunch");
        ASSERT_TRUE (waitFor ([&] { return field->getText() == "crunch"; }))
            << "the name typed missed the field (" << field->getText() << ")";
        hosted.settle();

        c.hide (hosted);
        EXPECT_TRUE (X::waitUntilViewable (hosted.host, hosted.plugInWindow(), false))
            << "the plug-in's window is still shown";
        hosted.settle();
        c.showAgain (hosted);
        EXPECT_TRUE (X::waitUntilViewable (hosted.host, hosted.plugInWindow(), true))
            << "the plug-in's window did not come back";
        hosted.settle();

        ASSERT_NE (dialog.getComponent(), nullptr) << "the dialog was closed";
        EXPECT_TRUE (waitFor ([&] { return X::liesAbove (hosted.host, dialogWindow, hosted.windows.topLevel); }))
            << "the dialog lies behind the host's window";
        EXPECT_TRUE (waitFor (focusInDialog)) << "the dialog does not have the keys";
        XUserTesting::type (hosted.host, "2");
        EXPECT_TRUE (waitFor ([&] { return field->getText().endsWith ("2"); }, 1000))
            << "the keys typed missed the name field (" << field->getText() << ")";

        if (dialog != nullptr)
            dialog->exitModalState (0);
        hosted.settle();
        X::requestDesktop (hosted.host, 0);
    }
    PresetMenu::useNativeChooser = wasNative;
}

#endif
