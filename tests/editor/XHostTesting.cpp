/*
 * Host-side X helpers for the hosted-window tests: a test's own connection, off-screen windows, a
 * set of error handlers kept in file-level state, and queries about windows and the input focus.
 * hostHandler and laterHostHandler append each error's connection to errorsSeen, which
 * errorsAfterQuery clears, provokes with a query about a window that is gone, and reads back after
 * a round trip. install() keeps what it replaced in one shared slot, so putBackWhatWasFound()
 * restores only the latest install's find. ErrorTrap also keeps its connection and found handler
 * in file-level state, so one trap catches at a time; innermostWindow, width and isInside each run
 * their queries under one.
 */
#include "tests/editor/XHostTesting.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
// Asks the framework's module header to bring in Xlib's headers, which the X types and constants
// below need; it has to come before that include to take effect.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/controls/GuiHarness.h"

#include <atomic>
#include <memory>

namespace XHostTesting
{
namespace
{
using ErrorHandler = int (*) (::Display*, XErrorEvent*);

juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

::Display* native (Display display)
{
    // The header's Display is an opaque pointer; here it becomes Xlib's connection type again.
    return static_cast<::Display*> (display);
}

// One entry per error seen by hostHandler or laterHostHandler; only errorsAfterQuery clears it.
std::vector<Display> errorsSeen;
// Written by each install() and read by passingOnHandler and putBackWhatWasFound; a second
// install() overwrites the first one's find, and replaceAll leaves it as it was.
ErrorHandler found = nullptr;

int hostHandler (::Display* display, XErrorEvent*)
{
    errorsSeen.push_back (display);
    // Xlib ignores the value an error handler returns.
    return 0;
}

// Behaves as hostHandler, but its separate address lets installedHandler tell a host that set its
// handler again from the first one.
int laterHostHandler (::Display* display, XErrorEvent* event)
{
    return hostHandler (display, event);
}

int passingOnHandler (::Display* display, XErrorEvent* event)
{
    // With nothing found, the error is swallowed here.
    return found != nullptr ? found (display, event) : 0;
}

/** The connection an ErrorTrap catches the errors of, and the handler it
    found, which gets every other error. */
::Display* trapped = nullptr;
ErrorHandler foundByTrap = nullptr;

int trapHandler (::Display* display, XErrorEvent* event)
{
    // Errors on the trapped connection stop here; every other connection's go on.
    if (display == trapped)
        return 0;
    return foundByTrap != nullptr ? foundByTrap (display, event) : 0;
}

ErrorHandler foundByFrameworkHost = nullptr;

int frameworkHostsHandler (::Display* display, XErrorEvent* event)
{
    // Looks the window system up without creating it, so an error arriving once the window system
    // has gone is passed on rather than bringing it up again from inside an error handler.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (display != nullptr && display == windowSystem->getDisplay())
            return 0;
    return foundByFrameworkHost != nullptr ? foundByFrameworkHost (display, event) : 0;
}

ErrorHandler handlerFor (Handler handler)
{
    switch (handler)
    {
    case Handler::laterHost:
        return laterHostHandler;
    case Handler::passingOn:
        return passingOnHandler;
    // Handler::host and Handler::other both map to hostHandler.
    default:
        return hostHandler;
    }
}
} // namespace

Display plugInDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

void reloadXlib()
{
    x11().loadAllSymbols();
}

Display openDisplay()
{
    return x11().xOpenDisplay (nullptr);
}

void closeDisplay (Display display)
{
    if (display != nullptr)
        x11().xCloseDisplay (native (display));
}

Window createWindow (Display display, int width, int height, bool mapped)
{
    auto* d = native (display);
    // Far enough up and left that the whole window lies off the root: for width 100 and height 50
    // the origin is -600, so its right edge sits at -500.
    const int offScreen = -4 * (width + height);
    const auto window = x11().xCreateWindow (d, x11().xDefaultRootWindow (d), offScreen, offScreen, (unsigned)width,
                                             (unsigned)height, 0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
    if (mapped)
        x11().xMapWindow (d, window);
    // The round trip puts the window on the server before its id is handed to another connection.
    x11().xSync (d, False);
    return window;
}

void destroyWindow (Display display, Window window)
{
    x11().xDestroyWindow (native (display), window);
    x11().xSync (native (display), False);
}

void install (Handler handler)
{
    found = x11().xSetErrorHandler (handlerFor (handler));
}

void replaceAll (Handler handler)
{
    x11().xSetErrorHandler (handlerFor (handler));
}

void putBackWhatWasFound()
{
    x11().xSetErrorHandler (found);
}

Handler installedHandler()
{
    // Xlib has no getter for the handler: setting one returns the previous, which is then put
    // straight back.
    const auto current = x11().xSetErrorHandler (hostHandler);
    x11().xSetErrorHandler (current);
    for (const auto handler : { Handler::host, Handler::laterHost, Handler::passingOn })
        if (current == handlerFor (handler))
            return handler;
    // Any handler outside the three above, ErrorTrap's and the framework host's among them.
    return Handler::other;
}

void installFrameworkHostsHandler()
{
    // The window system up first, as in an application at its start: it
    // loads the Xlib functions used here.
    juce::XWindowSystem::getInstance();
    foundByFrameworkHost = x11().xSetErrorHandler (frameworkHostsHandler);
}

std::vector<Display> errorsAfterQuery (Display display, Window gone)
{
    errorsSeen.clear();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x11().xQueryTree (native (display), gone, &root, &parent, &children, &count) != 0 && children != nullptr)
        x11().xFree (children);
    // The query about a gone window brings an error; the round trip makes sure it has come back
    // and been handled before errorsSeen is read.
    x11().xSync (native (display), False);
    return errorsSeen;
}

ErrorTrap::ErrorTrap (Display display)
{
    // With no connection, or another trap up, nothing is installed and the destructor leaves the
    // handlers alone.
    if (display == nullptr || trapped != nullptr)
        return;
    // Errors of what was asked before the trap go where they went.
    x11().xSync (native (display), False);
    trapped = native (display);
    foundByTrap = x11().xSetErrorHandler (trapHandler);
    installed = true;
}

ErrorTrap::~ErrorTrap()
{
    if (!installed)
        return;
    // The errors of what was asked meanwhile arrive by now.
    x11().xSync (trapped, False);
    x11().xSetErrorHandler (foundByTrap);
    // Clearing it lets the next ErrorTrap install itself.
    trapped = nullptr;
}

void click (Display display, Window window, int x, int y)
{
    auto* d = native (display);
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event{};
        auto& button = event.xbutton;
        button.type = type;
        button.display = d;
        button.window = window;
        button.root = x11().xDefaultRootWindow (d);
        button.time = CurrentTime;
        button.x = x;
        button.y = y;
        // The release is reported with button 1 still in the state, as it is while a real button
        // comes up.
        button.state = type == ButtonRelease ? Button1Mask : 0;
        button.button = Button1;
        button.same_screen = True;
        // A synthetic event, delivered only to clients that selected the matching mask on this
        // very window, without propagating to its ancestors.
        x11().xSendEvent (d, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    x11().xSync (d, False);
}

bool waitUntilHandled (Display display)
{
    if (display != nullptr)
        x11().xSync (native (display), False);
    auto* plugIn = juce::XWindowSystem::getInstance()->getDisplay();
    const auto roundTrip = [plugIn]
    {
        // The plug-in's connection is shared with the framework's threads, so the round trip holds
        // the framework's X lock.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11().xSync (plugIn, False);
    };
    // The events the round trip brought in wait in Xlib's queue, where the
    // message loop, watching the connection, does not see them.
    roundTrip();
    // Runs the framework's callback for the connection's descriptor by hand, so the events already
    // read into Xlib's queue get dispatched.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11().xConnectionNumber (plugIn));
    auto handled = std::make_shared<std::atomic<bool>> (false);
    // Messages run in the order posted, so once this one has run, everything posted before it by
    // that dispatch has run as well.
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (!*handled)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Sleeps briefly only when no message was waiting, so the two-second limit is checked
        // often without spinning.
        if (GuiTesting::pumpMessages (20) == 0)
            juce::Thread::sleep (1);
    }
    // A second round trip carries out the requests the handled messages made on the plug-in's
    // connection.
    roundTrip();
    return true;
}

Window innermostWindow (Display display, Window window)
{
    // The windows inside are other clients', which may go meanwhile.
    ErrorTrap trap (display);
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // A failed query means the window has gone meanwhile; the deepest window reached so far is
        // the answer.
        if (x11().xQueryTree (native (display), window, &root, &parent, &children, &count) == 0)
            return window;
        // Xlib lists children bottom-most first, so the descent follows the lowest child at each
        // level.
        const auto first = count > 0 && children != nullptr ? children[0] : 0;
        if (children != nullptr)
            x11().xFree (children);
        if (first == 0)
            return window;
        window = first;
    }
}

int width (Display display, Window window)
{
    ErrorTrap trap (display);
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    // A failed query, as for a window that has gone, reports width 0.
    if (x11().xGetGeometry (native (display), window, &root, &x, &y, &w, &h, &border, &depth) == 0)
        return 0;
    return static_cast<int> (w);
}

void setInputFocus (Display display, Window window)
{
    x11().xSetInputFocus (native (display), window, RevertToParent, CurrentTime);
    x11().xSync (native (display), False);
}

Window inputFocus (Display display)
{
    ::Window focus = 0;
    int revert = 0;
    x11().xGetInputFocus (native (display), &focus, &revert);
    return focus;
}

bool isInside (Display display, Window window, Window ancestor)
{
    // The focus may lie in a window of a program running beside, which
    // may go meanwhile.
    ErrorTrap trap (display);
    // PointerRoot and None are focus values rather than windows, and end the climb.
    while (window != 0 && window != PointerRoot)
    {
        if (window == ancestor)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x11().xQueryTree (native (display), window, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            x11().xFree (children);
        // Reaching a top-level window ends the climb, so the root itself is never matched as an
        // ancestor.
        if (parent == root)
            return false;
        window = parent;
    }
    return false;
}
} // namespace XHostTesting
#endif
