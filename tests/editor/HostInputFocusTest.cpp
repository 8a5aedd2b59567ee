// Where the keys go while the window, inside a host's, has something up:
// menus close on Escape and on a click in another of the host's windows,
// the save dialog's name field takes the keys as it opens, and the X input
// focus goes back to the host's window when a typed value is done. Real X
// events on the host's own connection: clicks and keys sent where the X
// server would send them, the focus moved as a host's toolkit moves it.
//
// The X input focus is one per display: this suite runs alone (the suite
// list gives suites named *InputFocus the whole display).

#include "editor/BottomPanel.h"
#include "editor/TopPanel.h"
#include "tests/editor/EditorTesting.h"
#include "tests/editor/XHostTesting.h"
#include "tests/editor/XUserTesting.h"

#include "controls/CabinetControl.h"
#include "editor/XInputFocus.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if JUCE_LINUX

namespace
{
namespace X = XHostTesting;
namespace User = XUserTesting;
using Editor = BrasmoriaZorbexAudioProcessorEditor;
using MainMenu = Morvel::Brasmoria::Panel::Top<BrasmoriaZorbexAudioProcessor, Editor>::MainMenu;

using EditorTesting::waitFor;

/** The menu windows on the screen, the front-most (a submenu) last. */
std::vector<juce::Component*> menusUp()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            menus.push_back (c);
    return menus;
}

/** The component the formats put the editor in, on the desktop inside the
    host's window; it comes to the front on a click, as the VST3 one does. */
struct FormatHolder : juce::Component
{
    FormatHolder()
    {
        setOpaque (true);
        setBroughtToFrontOnMouseClick (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** A host with two windows on the screen, each with the small window its
    toolkit gives the input focus to: the one around the plug-in's window
    (a strip of the host's own controls above it), which has the input
    focus as the user starts, and its main window (menu bar, mixer
    strips). The editor in its holder inside the first. */
struct Host
{
    EditorTesting::ScratchLocations scratch;
    X::Display display = X::openDisplay();
    X::Window pluginFrame = 0, frameFocus = 0, mainWindow = 0, mainFocus = 0;
    BrasmoriaZorbexPlugin processor;
    std::unique_ptr<juce::AudioProcessorEditor> ownedEditor;
    FormatHolder holder;
    X::Window plugInWindow = 0;

    static constexpr int frameX = 20, frameY = 20, hostStrip = 40;

    Host()
    {
        if (display == nullptr)
            return;
        // The cabinet view with both slots on: their lists usable, their faders shown.
        processor.cabinetViewVisible = true;
        *processor.cabOnAParameter = true;
        *processor.cabOnBParameter = true;
        *processor.stereoCabIrOnParameter = true;
        ownedEditor.reset (processor.createEditorIfNeeded());
        const int side = editor().getWidth();
        pluginFrame = User::createWindowAt (display, frameX, frameY, side, hostStrip + side);
        frameFocus = User::createFocusWindow (display, pluginFrame);
        User::takesFocusItself (display, pluginFrame);
        mainWindow = User::createWindowAt (display, frameX + side + 20, frameY, 300, 300);
        mainFocus = User::createFocusWindow (display, mainWindow);
        holder.addAndMakeVisible (editor());
        holder.setBounds (editor().getLocalBounds().withY (hostStrip));
        holder.addToDesktop (0, reinterpret_cast<void*> (pluginFrame));
        holder.setVisible (true);
        X::waitUntilHandled (display);
        if (auto* peer = holder.getPeer())
            plugInWindow = reinterpret_cast<X::Window> (peer->getNativeHandle());
        // The cabinet view and the slots' controls fade in.
        waitFor (
            [this]
            {
                for (int slot = 0; slot < 2; ++slot)
                    for (juce::Component* c : { static_cast<juce::Component*> (cabinet (slot).getComboBox (0)),
                                                static_cast<juce::Component*> (cabinet (slot).getComboBox (1)),
                                                static_cast<juce::Component*> (cabinet (slot).getSlider (0)) })
                        if (!c->isShowing())
                            return false;
                return true;
            });
    }

    ~Host()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        closeModals();
        holder.removeFromDesktop();
        holder.removeChildComponent (ownedEditor.get());
        ownedEditor.reset();
        GuiTesting::pumpMessages (20);
        for (auto window : { frameFocus, pluginFrame, mainFocus, mainWindow })
            if (window != 0)
                X::destroyWindow (display, window);
        X::closeDisplay (display);
    }

    Editor& editor() { return dynamic_cast<Editor&> (*ownedEditor); }

    static void closeModals()
    {
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            GuiTesting::pumpMessages (30);
        }
    }

    /** The centre of a component of the editor, in the holder's window. */
    juce::Point<int> centreOf (juce::Component& c) const
    {
        return holder.getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

    /** The pointer moved onto a control and a click on it, as the X server
        delivers them to the plug-in's window. */
    void clickOn (juce::Component& c)
    {
        const auto at = centreOf (c);
        User::movePointer (display, frameX + at.x, frameY + hostStrip + at.y);
        X::click (display, plugInWindow, at.x, at.y);
    }

    /** The user starts in the plug-in's window, the host's window around it
        having the input focus. */
    void focusPluginFrame() { User::setInputFocus (display, frameFocus); }

    bool focusIsInPlugIn() { return X::isInside (display, X::inputFocus (display), plugInWindow); }

    /** The controls of cabinet slot 0 (A) or 1 (B). */
    Morvel::Control::Cabinet& cabinet (int slot)
    {
        std::vector<Morvel::Control::Cabinet*> found;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            if (auto* control = dynamic_cast<Morvel::Control::Cabinet*> (&c))
                found.push_back (control);
            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (editor());
        // Slot A lies left of slot B.
        std::sort (found.begin(), found.end(), [] (auto* a, auto* b) { return a->getScreenX() < b->getScreenX(); });
        return *found.at (static_cast<size_t> (slot));
    }
};

/** A menu and how the user opens it: clicks on the screen. Returns the
    menu window the user then looks at (the submenu for the size submenu). */
struct MenuCase
{
    const char* what;
    std::function<juce::Component*(Host&)> open;
};

using EditorTesting::PressWatch;

juce::Component* openByClick (Host& host, juce::Component& opener)
{
    PressWatch watch (opener);
    host.clickOn (opener);
    if (!waitFor ([] { return !menusUp().empty(); }) || !watch.pressed)
        return nullptr;
    return menusUp().back();
}

std::vector<MenuCase> menuCases()
{
    const auto list = [] (int slot, int which)
    { return [slot, which] (Host& host) { return openByClick (host, *host.cabinet (slot).getComboBox (which)); }; };
    return {
        { "preset list",
          [] (Host& host) { return openByClick (host, host.editor().getTopPanel().getPresetList().getComboBox()); } },
        { "main menu",
          [] (Host& host) { return openByClick (host, host.editor().getTopPanel().getMainMenu().getMenuButton()); } },
        { "size submenu",
          [] (Host& host) -> juce::Component*
          {
              auto* menu = openByClick (host, host.editor().getTopPanel().getMainMenu().getMenuButton());
              if (menu == nullptr || menu->getNumChildComponents() == 0)
                  return nullptr;
              // The pointer rests on the menu's last item, the sizes.
              auto* sizes = menu->getChildComponent (menu->getNumChildComponents() - 1);
              const auto at = sizes->getScreenBounds().getCentre();
              User::movePointer (host.display, at.x, at.y);
              return waitFor ([] { return menusUp().size() == 2; }) ? menusUp().back() : nullptr;
          } },
        { "cabinet list A", list (0, 0) },
        { "cabinet list B", list (1, 0) },
        { "microphone list A", list (0, 1) },
        { "microphone list B", list (1, 1) },
    };
}

/** A way the user closes a menu without choosing from it. */
struct CloseCase
{
    const char* what;
    std::function<void (Host&, juce::Component& menu, juce::Component& opener)> close;
    /** Where the input focus is afterwards: in the host's window around the plug-in's. */
    bool focusBackWithPluginFrame;
};

std::vector<CloseCase> closeCases()
{
    return {
        { "Escape with the pointer on the opener",
          [] (Host& host, juce::Component&, juce::Component&) { User::pressKey (host.display, "Escape"); }, true },
        { "Escape with the pointer over the menu",
          [] (Host& host, juce::Component& menu, juce::Component&)
          {
              const auto at = menu.getScreenBounds().getCentre();
              User::movePointer (host.display, at.x, at.y);
              X::waitUntilHandled (host.display);
              User::pressKey (host.display, "Escape");
          },
          true },
        { "a click on the host's main window",
          [] (Host& host, juce::Component&, juce::Component&)
          {
              // The host's toolkit (or the window manager) focuses the clicked window.
              User::setInputFocus (host.display, host.mainFocus);
              X::click (host.display, host.mainWindow, 150, 150);
          },
          false },
        { "a click on the host's controls above the plug-in's window",
          [] (Host& host, juce::Component&, juce::Component&)
          {
              User::setInputFocus (host.display, host.frameFocus);
              X::click (host.display, host.pluginFrame, 5, 5);
          },
          true },
    };
}

/** The component a menu case opens its menu from. */
juce::Component& openerOf (Host& host, const MenuCase& menu)
{
    const std::string what = menu.what;
    if (what == "preset list")
        return host.editor().getTopPanel().getPresetList().getComboBox();
    if (what == "main menu" || what == "size submenu")
        return host.editor().getTopPanel().getMainMenu().getMenuButton();
    const int slot = what.back() == 'A' ? 0 : 1;
    return *host.cabinet (slot).getComboBox (what.rfind ("cabinet", 0) == 0 ? 0 : 1);
}
} // namespace

// Every menu of the window, closed every way the user closes a menu
// without choosing: it goes, and the keys go back to the host.
TEST (HostInputFocus, MenusCloseOnEscapeAndOnClicksInTheHostsWindows)
{
    ASSERT_DISPLAY();
    Host host;
    ASSERT_NE (host.display, nullptr);
    ASSERT_NE (host.plugInWindow, 0u);

    for (const auto& menuCase : menuCases())
    {
        for (const auto& closeCase : closeCases())
        {
            SCOPED_TRACE (std::string (menuCase.what) + ", " + closeCase.what);
            host.focusPluginFrame();
            auto* menu = menuCase.open (host);
            ASSERT_NE (menu, nullptr) << "the menu did not open";
            ASSERT_TRUE (X::waitUntilHandled (host.display));

            closeCase.close (host, *menu, openerOf (host, menuCase));
            EXPECT_TRUE (waitFor ([] { return menusUp().empty(); })) << "the menu stayed open";
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            // Given back once the messages of the menu's closing are handled.
            if (closeCase.focusBackWithPluginFrame)
                EXPECT_TRUE (waitFor ([&] { return X::inputFocus (host.display) == host.frameFocus; }))
                    << "the host's keys stay with the plug-in";
            else
            {
                // The click and the menu's closing handled, and what the
                // plug-in asked of the X server then carried out.
                ASSERT_TRUE (X::waitUntilHandled (host.display));
                EXPECT_FALSE (host.focusIsInPlugIn());
            }

            juce::PopupMenu::dismissAllActiveMenus();
            waitFor ([] { return menusUp().empty(); });
        }
    }
}

// The host hides its window, with a menu of the plug-in's up: the menu goes.
TEST (HostInputFocus, AMenuClosesWhenTheHostHidesItsWindow)
{
    ASSERT_DISPLAY();
    Host host;
    ASSERT_NE (host.display, nullptr);
    host.focusPluginFrame();
    auto* menu = openByClick (host, host.editor().getTopPanel().getPresetList().getComboBox());
    ASSERT_NE (menu, nullptr);

    User::setMapped (host.display, host.pluginFrame, false);
    EXPECT_TRUE (waitFor ([] { return menusUp().empty(); })) << "the menu outlives its window";
    User::setMapped (host.display, host.pluginFrame, true);
    // The window's showing again handled before looking.
    ASSERT_TRUE (X::waitUntilHandled (host.display));
    EXPECT_TRUE (menusUp().empty());
}

namespace
{
/** The framework's save dialog when it is up. */
juce::FileChooserDialogBox* saveDialogUp()
{
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

juce::TextEditor* fileNameField (juce::FileChooserDialogBox& dialog)
{
    std::function<juce::TextEditor*(juce::Component&)> find = [&] (juce::Component& c) -> juce::TextEditor*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child);
                field != nullptr && dynamic_cast<juce::FileBrowserComponent*> (&c) != nullptr)
                return field;
            if (auto* field = find (*child))
                return field;
        }
        return nullptr;
    };
    return find (dialog);
}
} // namespace

// "Save Preset As...": the name typed goes into the dialog's name field,
// whether the user clicks the field first or not, and Escape there cancels.
TEST (HostInputFocus, TheSaveDialogsNameFieldTakesTheKeysAndEscapeCancels)
{
    ASSERT_DISPLAY();
    const bool wasNative = std::exchange (MainMenu::useNativeChooser, false);
    Host host;
    ASSERT_NE (host.display, nullptr);
    struct Case
    {
        const char* what;
        bool clickFieldFirst;
    };
    for (const auto& c :
         { Case{ "typed as the dialog opens", false }, Case{ "typed after a click on the field", true } })
    {
        SCOPED_TRACE (c.what);
        host.focusPluginFrame();
        host.editor().getTopPanel().getMainMenu().handleMenuResult (2); // Save Preset As...
        ASSERT_TRUE (waitFor ([] { return saveDialogUp() != nullptr && saveDialogUp()->isShowing(); }));
        auto* dialog = saveDialogUp();
        auto* field = fileNameField (*dialog);
        ASSERT_NE (field, nullptr);
        auto* dialogPeer = dialog->getPeer();
        ASSERT_NE (dialogPeer, nullptr);
        const auto dialogWindow = reinterpret_cast<X::Window> (dialogPeer->getNativeHandle());
        // A window manager gives a new window the focus; here the framework takes it.
        waitFor ([&] { return X::isInside (host.display, X::inputFocus (host.display), dialogWindow); }, 1000);
        if (c.clickFieldFirst)
        {
            const auto at = dialog->getLocalPoint (field, field->getLocalBounds().getCentre());
            X::click (host.display, dialogWindow, at.x, at.y);
            X::waitUntilHandled (host.display);
        }

        User::type (host.display, "abc");
        waitFor ([&] { return field->getText() == "abc"; }, 1000);
        EXPECT_EQ (field->getText(), "abc") << "the keys typed missed the name field";

        juce::Component::SafePointer<juce::Component> safeDialog (dialog);
        User::pressKey (host.display, "Escape");
        EXPECT_TRUE (waitFor ([&] { return safeDialog == nullptr || !safeDialog->isVisible(); }))
            << "Escape in the name field did not cancel the dialog";
        Host::closeModals();
        EXPECT_FALSE (host.scratch.documents.findChildFiles (juce::File::findFiles, true, "abc*").size() > 0)
            << "a cancelled dialog saved a preset";
    }
    MainMenu::useNativeChooser = wasNative;
}

namespace
{
/** The editor's value labels that edit on a click, shown now. */
std::vector<juce::Label*> editableLabels (juce::Component& root)
{
    std::vector<juce::Label*> labels;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c);
            label != nullptr && label->isEditableOnSingleClick() && label->isShowing() && label->isEnabled())
            labels.push_back (label);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (root);
    return labels;
}
} // namespace

// A value typed into a label, ended with Return or Escape: while the user
// types the keys go to the plug-in, and afterwards back to the host. The
// host's toolkit holds the focus in a window of its own, or the window
// manager has just given it to the host's top-level window and the toolkit
// has not yet moved it on (the click that opened the field focused that
// window).
TEST (HostInputFocus, AfterAValueIsTypedTheHostsWindowHasTheKeysBack)
{
    ASSERT_DISPLAY();
    Host host;
    ASSERT_NE (host.display, nullptr);
    const auto labels = editableLabels (host.editor());
    ASSERT_FALSE (labels.empty());
    auto& label = *labels.front();

    struct Case
    {
        const char* what;
        X::Window Host::*focusedAtStart;
        const char* ending;
    };
    const Case cases[] = {
        { "the toolkit's focus window, Return", &Host::frameFocus, "Return" },
        { "the toolkit's focus window, Escape", &Host::frameFocus, "Escape" },
        { "the top-level window, Return", &Host::pluginFrame, "Return" },
        { "the top-level window, Escape", &Host::pluginFrame, "Escape" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        User::setInputFocus (host.display, host.*c.focusedAtStart);
        host.clickOn (label);
        ASSERT_TRUE (waitFor ([&] { return label.getCurrentTextEditor() != nullptr; })) << "no field opened";
        waitFor ([&] { return host.focusIsInPlugIn(); }, 1000);
        EXPECT_TRUE (host.focusIsInPlugIn()) << "the field cannot take the keys";
        User::type (host.display, "1");
        User::pressKey (host.display, c.ending);
        ASSERT_TRUE (waitFor ([&] { return label.getCurrentTextEditor() == nullptr; })) << "the field stayed";

        // The pointer is still over the label.
        const auto nextKeyGoesToHost = [&]
        {
            User::answerFocusOffers (host.display, host.pluginFrame, host.frameFocus);
            return User::keyDestination (host.display) == host.frameFocus;
        };
        EXPECT_TRUE (waitFor (nextKeyGoesToHost, 1000))
            << "the host's keys go to the plug-in's window (focus " << X::inputFocus (host.display) << ")";

        // The window shows the value typed at its next refresh, which sets
        // the label's text and so would close the next case's field.
        ASSERT_TRUE (X::waitUntilHandled (host.display));
        host.editor().runRefreshTick();
    }
}

namespace
{
/** The call-out up inside the window that holds the editor, if any. */
juce::CallOutBox* callOutUp (Host& host)
{
    for (auto* child : host.holder.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}
} // namespace

// The GATE and FILTER options pop-ups, closed every way the user closes a
// menu: they go, and the keys go back to the host, as with the menus.
TEST (HostInputFocus, OptionsPopUpsCloseOnEscapeAndOnClicksInTheHostsWindows)
{
    ASSERT_DISPLAY();
    Host host;
    ASSERT_NE (host.display, nullptr);
    ASSERT_NE (host.plugInWindow, 0u);
    // Both on: their options buttons shown.
    *host.processor.gateOnParameter = true;
    *host.processor.outputFilterOnParameter = true;
    host.editor().runRefreshTick();

    struct Options
    {
        const char* what;
        std::function<juce::Button*(Host&)> button;
    };
    const Options options[] = {
        { "GATE", [] (Host& h) { return h.editor().getTopPanel().getGateToggle().getOptionsButton(); } },
        { "FILTER", [] (Host& h) { return h.editor().getBottomPanel().getFilterToggle().getOptionsButton(); } },
    };
    for (const auto& o : options)
    {
        for (const auto& closeCase : closeCases())
        {
            SCOPED_TRACE (std::string (o.what) + " options, " + closeCase.what);
            auto* button = o.button (host);
            ASSERT_NE (button, nullptr);
            ASSERT_TRUE (waitFor ([&] { return button->isShowing(); })) << "no options button";
            host.focusPluginFrame();
            host.clickOn (*button);
            ASSERT_TRUE (waitFor ([&] { return callOutUp (host) != nullptr; })) << "the pop-up did not open";
            juce::Component::SafePointer<juce::Component> popUp (callOutUp (host));
            ASSERT_TRUE (X::waitUntilHandled (host.display));

            closeCase.close (host, *popUp, *button);
            EXPECT_TRUE (waitFor ([&] { return popUp == nullptr || !popUp->isVisible(); })) << "the pop-up stayed open";
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            if (closeCase.focusBackWithPluginFrame)
                EXPECT_TRUE (waitFor ([&] { return X::inputFocus (host.display) == host.frameFocus; }))
                    << "the host's keys stay with the plug-in";
            else
            {
                ASSERT_TRUE (X::waitUntilHandled (host.display));
                EXPECT_FALSE (host.focusIsInPlugIn());
            }

            if (popUp != nullptr)
                popUp->exitModalState (0);
            waitFor ([&] { return popUp == nullptr; });
        }
    }
}

// The response chooser, opened by a click on the response box: the name
// typed goes into its file-name field, whether the user clicks the field
// first or not, Escape there cancels it, and the keys go back to the host.
TEST (HostInputFocus, TheResponseChoosersNameFieldTakesTheKeysAndEscapeCancels)
{
    ASSERT_DISPLAY();
    using ResponseList = Morvel::List::Impulse<BrasmoriaZorbexAudioProcessor, Editor>;
    const bool wasNative = std::exchange (ResponseList::useNativeChooser, false);
    Host host;
    ASSERT_NE (host.display, nullptr);
    struct Case
    {
        const char* what;
        bool clickFieldFirst;
    };
    for (const auto& c :
         { Case{ "typed as the chooser opens", false }, Case{ "typed after a click on the field", true } })
    {
        SCOPED_TRACE (c.what);
        host.focusPluginFrame();
        auto& list = host.editor().getBottomPanel().getImpulseList();
        ASSERT_FALSE (list.isLoaded());
        host.clickOn (list.getComboBox());
        ASSERT_TRUE (waitFor ([] { return EditorTesting::chooserOnScreen() != nullptr; })) << "no chooser opened";
        auto* dialog = EditorTesting::chooserOnScreen();
        auto* field = fileNameField (*dialog);
        ASSERT_NE (field, nullptr);
        const auto dialogWindow = reinterpret_cast<X::Window> (dialog->getWindowHandle());
        // A window manager gives a new window the focus; here the framework takes it.
        waitFor ([&] { return X::isInside (host.display, X::inputFocus (host.display), dialogWindow); }, 1000);
        if (c.clickFieldFirst)
        {
            const auto at = dialog->getLocalPoint (field, field->getLocalBounds().getCentre());
            X::click (host.display, dialogWindow, at.x, at.y);
            ASSERT_TRUE (X::waitUntilHandled (host.display));
        }

        User::type (host.display, "abc");
        waitFor ([&] { return field->getText() == "abc"; }, 1000);
        EXPECT_EQ (field->getText(), "abc") << "the keys typed missed the file-name field";

        juce::Component::SafePointer<juce::Component> safeDialog (dialog);
        User::pressKey (host.display, "Escape");
        EXPECT_TRUE (waitFor ([&] { return safeDialog == nullptr || !safeDialog->isVisible(); }))
            << "Escape in the file-name field did not cancel the chooser";
        EXPECT_TRUE (waitFor ([&] { return X::inputFocus (host.display) == host.frameFocus; }))
            << "the host's keys stay with the plug-in";
        EXPECT_TRUE (host.processor.getText (0).isEmpty()) << "a cancelled chooser loaded a response";
        Host::closeModals();
    }
    ResponseList::useNativeChooser = wasNative;
}

// The focus goes back to the host at the X server's time of the closing. A
// hand-back that reaches the server late (a busy host) loses to the click
// the user made meanwhile on another program's window, and so does the
// host's toolkit answering the focus offered with it; without such a
// click, the host's window has the keys back.
TEST (HostInputFocus, AFocusGivenBackLateLosesToTheUsersNewerClick)
{
    ASSERT_DISPLAY();
    Host host;
    ASSERT_NE (host.display, nullptr);
    // Another program, on a connection of its own, below the host's windows.
    X::Display other = X::openDisplay();
    ASSERT_NE (other, nullptr);
    const auto otherWindow = User::createWindowAt (other, Host::frameX, 900, 200, 100);
    const auto otherFocus = User::createFocusWindow (other, otherWindow);

    struct Case
    {
        const char* what;
        bool userClicksMeanwhile;
    };
    for (const auto& c : { Case{ "the user clicks another program meanwhile", true }, Case{ "nobody else", false } })
    {
        SCOPED_TRACE (c.what);
        // The window manager has just given the host's window the focus,
        // and its toolkit has not yet moved it on: the focus goes back to
        // that window with an offer to the toolkit.
        User::setInputFocus (host.display, host.pluginFrame);
        auto& opener = host.editor().getTopPanel().getPresetList().getComboBox();
        ASSERT_NE (openByClick (host, opener), nullptr) << "the menu did not open";
        ASSERT_TRUE (X::waitUntilHandled (host.display));

        bool givenBack = false;
        XInputFocus::whileGivingBack = [&]
        {
            givenBack = true;
            if (c.userClicksMeanwhile)
                User::setInputFocusLater (other, otherFocus);
        };
        User::pressKey (host.display, "Escape");
        EXPECT_TRUE (waitFor ([] { return menusUp().empty(); })) << "the menu stayed open";
        EXPECT_TRUE (waitFor ([&] { return givenBack; })) << "the focus was not given back";
        XInputFocus::whileGivingBack = nullptr;
        // What the plug-in sent has reached the server.
        X::inputFocus (X::plugInDisplay());

        EXPECT_EQ (User::answerFocusOffersAtTheirTime (host.display, host.pluginFrame, host.frameFocus), 1)
            << "the host's toolkit was not offered the focus";
        const auto focus = X::inputFocus (host.display);
        if (c.userClicksMeanwhile)
            EXPECT_EQ (focus, otherFocus) << "the late hand-back took the focus from the program the user clicked";
        else
            EXPECT_EQ (focus, host.frameFocus) << "the host's window did not get its keys back";
    }
    XInputFocus::whileGivingBack = nullptr;
    X::destroyWindow (other, otherFocus);
    X::destroyWindow (other, otherWindow);
    X::closeDisplay (other);
}

#endif
