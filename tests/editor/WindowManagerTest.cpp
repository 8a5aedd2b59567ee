// The window in a host's window that a real window manager (openbox)
// manages: what the window opened stays while the user minimises the
// host's window or looks at another virtual desktop, and closes when the
// host closes its window.

#include "editor/TopPanel.h"
#include "tests/editor/EditorTesting.h"
#include "tests/editor/XHostTesting.h"
#include "tests/editor/XWindowManagerTesting.h"

#include <cstdlib>
#include <functional>
#include <memory>

#if JUCE_LINUX

namespace
{
namespace X = XWindowManagerTesting;
using Editor = BrasmoriaZorbexAudioProcessorEditor;
using PresetMenu = Morvel::Brasmoria::Menu::Preset<BrasmoriaZorbexAudioProcessor, Editor>;

/** Set in the environment of the program run on the test's own X server. */
constexpr const char* underWindowManager = "ZORBEX_TEST_UNDER_WINDOW_MANAGER";

/** JUCE's own file chooser when one is on the screen. */
juce::FileChooserDialogBox* chooserOnScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            if (box->isVisible())
                return box;
    return nullptr;
}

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
        refresh ticks running as its timer runs them. */
    void settle()
    {
        for (int i = 0; i < 5; ++i)
        {
            GuiTesting::pumpMessages (40);
            if (editor != nullptr)
                window().runRefreshTick();
        }
    }
};

void runCasesUnderWindowManager();
} // namespace

// Each case: "Save Preset As..." open with a name typed in its field, then
// what happens to the host's window. What the window manager does for the
// user leaves the dialog as it was; what the host does to close its window
// closes the dialog.
TEST (WindowManager, ASaveDialogStaysThroughMinimiseAndDesktopSwitchAndClosesWithTheHostsWindow)
{
    ASSERT_DISPLAY();
    if (std::getenv (underWindowManager) == nullptr)
    {
        // The cases run in a run of this program on an X server of their
        // own with openbox on it: on the shared test server a window manager
        // would manage every other suite's windows too, and on a user's
        // desktop the cases would switch the user's desktops.
        X::ManagedServer server;
        ASSERT_FALSE (server.name().empty()) << server.failure();
        std::string output;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        const int code = server.run (self.toStdString(),
                                     "--gtest_filter=WindowManager."
                                     "ASaveDialogStaysThroughMinimiseAndDesktopSwitchAndClosesWithTheHostsWindow",
                                     underWindowManager, output);
        EXPECT_EQ (code, 0) << output;
        EXPECT_NE (output.find ("[       OK ] WindowManager."), std::string::npos) << output;
        return;
    }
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

#endif
