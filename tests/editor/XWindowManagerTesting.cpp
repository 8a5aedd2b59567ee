/*
 * Runs a private Xvfb server, optionally with openbox on it, and acts on it as a window manager's
 * clients and pagers do, all through JUCE's table of X functions. ManagedServer starts Xvfb, reads
 * back its display number, starts openbox and waits until openbox both names its check window and
 * answers a frame-extents question. Only after that does name() become non-empty and run() become
 * useful. The destructor stops both processes. The free functions open no connection of their own:
 * they use the caller's, send EWMH or ICCCM client messages to the root window, and read root
 * properties or the window tree to see the result.
 */
#include "tests/editor/XWindowManagerTesting.h"

#include "tests/editor/XHostTesting.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
// Set before the include so that the module's header brings in the X headers whose types (XEvent,
// Atom, the event masks) this file uses.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The POSIX environment of this process, copied by environmentWith for every child it starts.
extern char** environ;

namespace XWindowManagerTesting
{
namespace
{
// Every X call goes through JUCE's table of X functions, not through Xlib linked directly.
juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

::Display* native (Display display)
{
    // The opaque Display of the header is always a real ::Display* underneath.
    return static_cast<::Display*> (display);
}

Atom atom (::Display* display, const char* name)
{
    // With only_if_exists False, the server creates the atom when it is missing, so a name never
    // maps to None.
    return x11().xInternAtom (display, name, False);
}

// Reads only the first item and accepts it only as one format-32 item, which Xlib hands back as a
// long. When this returns false, value is left as the caller set it. The buffer is freed even when
// the type check fails.
bool readCardinal (::Display* display, ::Window window, const char* property, long& value)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found = x11().xGetWindowProperty (display, window, atom (display, property), 0, 1, False,
                                                 AnyPropertyType, &type, &format, &items, &left, &data) == Success &&
                       data != nullptr && format == 32 && items == 1;
    if (found)
        value = *reinterpret_cast<const long*> (data);
    if (data != nullptr)
        x11().xFree (data);
    return found;
}

/** A message to the window manager, as EWMH and ICCCM send them. */
void sendToWindowManager (::Display* display, ::Window window, const char* type, std::initializer_list<long> data)
{
    // Value-initialised, so the slots of data.l past the given values stay zero.
    XEvent event{};
    auto& message = event.xclient;
    message.type = ClientMessage;
    message.display = display;
    message.window = window;
    message.message_type = atom (display, type);
    message.format = 32;
    int i = 0;
    for (const long value : data)
        message.data.l[i++] = value;
    // EWMH and ICCCM requests go to the root window with both substructure masks, so the window
    // manager receives them; xSync makes sure the request has reached the server before this
    // returns.
    x11().xSendEvent (display, x11().xDefaultRootWindow (display), False,
                      SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x11().xSync (display, False);
}

/** Environment of this process with `settings` (NAME=value) put over it. */
std::vector<std::string> environmentWith (std::initializer_list<std::string> settings)
{
    // Drops each entry whose NAME= prefix matches a setting, then appends the settings. Example:
    // with {"DISPLAY=:5"}, "DISPLAY=:0" is dropped because its first 8 characters "DISPLAY="
    // match, while "DISPLAYX=1" is kept. With no settings the result is a copy of the environment.
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        bool replaced = false;
        for (const auto& setting : settings)
            replaced = replaced || text.compare (0, setting.find ('=') + 1, setting, 0, setting.find ('=') + 1) == 0;
        if (!replaced)
            result.push_back (text);
    }
    result.insert (result.end(), settings.begin(), settings.end());
    return result;
}

int spawn (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           posix_spawn_file_actions_t* actions)
{
    // argv and envp point into the caller's strings, which outlive the call. Returns the child's
    // pid, or -1 when posix_spawnp fails.
    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);
    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// A pid of -1 from a failed spawn is ignored. Otherwise SIGTERM, then up to 50 polls 20 ms apart
// (about a second), then SIGKILL and a blocking wait, so the child is always reaped.
void stop (int pid)
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i)
    {
        if (::waitpid (pid, &status, WNOHANG) == pid)
            return;
        ::usleep (20000);
    }
    ::kill (pid, SIGKILL);
    ::waitpid (pid, &status, 0);
}
} // namespace

bool hasWindowManager (Display display)
{
    long check = 0;
    return readCardinal (native (display), x11().xDefaultRootWindow (native (display)), "_NET_SUPPORTING_WM_CHECK",
                         check) &&
           check != 0;
}

ManagedServer::ManagedServer (bool withWindowManager)
{
    // The server says which display it took on a pipe once it is ready.
    int pipeEnds[2];
    // Xvfb's -displayfd writes the display number and a newline to this pipe's write end once it
    // accepts connections.
    if (::pipe (pipeEnds) != 0)
    {
        why = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child gets no copy of the read end.
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    serverPid = spawn (
        { "Xvfb", "-displayfd", std::to_string (pipeEnds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
        environmentWith ({}), &actions);
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    std::string number;
    pollfd ready{ pipeEnds[0], POLLIN, 0 };
    char c = 0;
    // The parent has closed its write end, so a dying Xvfb ends the read with EOF. Each character
    // waits at most 10 s. Example: "7\n" gives number "7", then name ":7".
    while (serverPid > 0 && ::poll (&ready, 1, 10000) == 1 && ::read (pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close (pipeEnds[0]);
    if (number.empty())
    {
        why = "Xvfb did not start (tools/setup-debian.sh installs it)";
        return;
    }

    const std::string name = ":" + number;
    if (!withWindowManager)
    {
        displayName = name;
        return;
    }
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    // Sends openbox's standard output and error to /dev/null.
    posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
    managerPid = spawn ({ "openbox", "--sm-disable" }, environmentWith ({ "DISPLAY=" + name }), &quiet);
    posix_spawn_file_actions_destroy (&quiet);
    if (managerPid <= 0)
    {
        why = "openbox did not start (tools/setup-debian.sh installs it)";
        return;
    }

    // It names its check window on the root window as it takes the screen,
    // early in its start-up, and what it is sent before it has started may
    // be lost: a question asked then is never answered. Ready once it
    // answers one: each question gets a moment, then the next is asked.
    auto* display = x11().xOpenDisplay (name.c_str());
    // One 10-second deadline covers both phases: polling every 20 ms for the check window, then
    // 200 ms questions.
    const auto startedBy = juce::Time::getMillisecondCounter() + 10000;
    while (display != nullptr && juce::Time::getMillisecondCounter() < startedBy && !hasWindowManager (display))
        ::usleep (20000);
    bool managed = display != nullptr && hasWindowManager (display);
    bool answering = false;
    while (managed && !answering && juce::Time::getMillisecondCounter() < startedBy)
        answering = waitForWindowManager (display, 200);
    managed = managed && answering;
    if (display != nullptr)
        x11().xCloseDisplay (display);
    if (!managed)
    {
        why = "openbox did not come up on " + name;
        return;
    }
    displayName = name;
}

ManagedServer::~ManagedServer()
{
    // The window manager goes before the server it is connected to. Both calls do nothing for a
    // pid of -1.
    stop (managerPid);
    stop (serverPid);
}

// Standard output and error share one pipe. Reading runs until every holder of the write end has
// closed it, and only then does the child get reaped. output is appended to, not cleared. Returns
// the exit code, 128 plus the signal number when the child was killed, or -1 when the pipe, the
// spawn or the wait fails.
int ManagedServer::run (const std::string& program, const std::string& argument, const char* marker,
                        std::string& output) const
{
    int pipeEnds[2];
    if (::pipe (pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 2);
    const int pid = spawn ({ program, argument },
                           environmentWith ({ "DISPLAY=" + displayName, std::string (marker) + "=1" }), &actions);
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
        output.append (buffer, static_cast<size_t> (n));
    ::close (pipeEnds[0]);
    int status = 0;
    if (pid <= 0 || ::waitpid (pid, &status, 0) != pid)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

HostWindows createHostWindows (Display display)
{
    auto* d = native (display);
    HostWindows windows;
    windows.topLevel = x11().xCreateWindow (d, x11().xDefaultRootWindow (d), 40, 40, 700, 700, 0, CopyFromParent,
                                            InputOutput, nullptr, 0, nullptr);
    windows.inner =
        x11().xCreateWindow (d, windows.topLevel, 0, 0, 700, 700, 0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
    // The child is mapped first, so it becomes viewable together with the top-level window.
    x11().xMapWindow (d, windows.inner);
    x11().xMapWindow (d, windows.topLevel);
    // Both windows exist and are mapped on the server before the caller uses their ids.
    x11().xSync (d, False);
    return windows;
}

bool waitUntilViewable (Display display, Window window, bool viewable)
{
    // 200 polls 10 ms apart give about two seconds. A window that no longer exists counts as not
    // viewable.
    for (int i = 0; i < 200; ++i)
    {
        XWindowAttributes attributes{};
        bool exists = false;
        {
            // The plug-in's window, which may have gone.
            XHostTesting::ErrorTrap trap (display);
            exists = x11().xGetWindowAttributes (native (display), window, &attributes) != 0;
        }
        if (exists && (attributes.map_state == IsViewable) == viewable)
            return true;
        if (!exists && !viewable)
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}

bool waitForWindowManager (Display display, int milliseconds)
{
    auto* d = native (display);
    // A window of the connection's own for the question, made for it and
    // destroyed after: never mapped, so never managed or focused. (One kept
    // per connection would outlive the connection, and a later connection
    // given the same address would ask about a window that is gone.)
    const auto window = x11().xCreateWindow (d, x11().xDefaultRootWindow (d), 0, 0, 10, 10, 0, CopyFromParent,
                                             InputOutput, nullptr, 0, nullptr);
    // The window manager answers by setting _NET_FRAME_EXTENTS on the window. The property's mere
    // presence (type != None) is the answer; its values are never read.
    sendToWindowManager (d, window, "_NET_REQUEST_FRAME_EXTENTS", {});
    bool answered = false;
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (!answered)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        x11().xGetWindowProperty (d, window, atom (d, "_NET_FRAME_EXTENTS"), 0, 4, False, AnyPropertyType, &type,
                                  &format, &items, &left, &data);
        if (data != nullptr)
            x11().xFree (data);
        answered = type != None;
        if (!answered && juce::Time::getMillisecondCounter() > end)
            break;
        if (!answered)
            juce::Thread::sleep (5);
    }
    // The question window goes whatever the outcome; xSync makes the destruction reach the server
    // before return.
    x11().xDestroyWindow (d, window);
    x11().xSync (d, False);
    return answered;
}

void unmap (Display display, Window window)
{
    // The sync makes the unmap reach the server before the caller checks any state.
    x11().xUnmapWindow (native (display), window);
    x11().xSync (native (display), False);
}

void withdraw (Display display, Window window)
{
    // What XWithdrawWindow does: the unmap, and a synthetic UnmapNotify to
    // the root window so the window manager lets the window go.
    auto* d = native (display);
    x11().xUnmapWindow (d, window);
    // Written as the root window would report it, for the window manager that selects substructure
    // events on the root.
    XEvent event{};
    event.xunmap.type = UnmapNotify;
    event.xunmap.event = x11().xDefaultRootWindow (d);
    event.xunmap.window = window;
    event.xunmap.from_configure = False;
    x11().xSendEvent (d, x11().xDefaultRootWindow (d), False, SubstructureRedirectMask | SubstructureNotifyMask,
                      &event);
    x11().xSync (d, False);
}

void destroy (Display display, Window window)
{
    x11().xDestroyWindow (native (display), window);
    x11().xSync (native (display), False);
}

void requestMinimise (Display display, Window topLevel)
{
    // The ICCCM request to iconify: message type WM_CHANGE_STATE with IconicState.
    sendToWindowManager (native (display), topLevel, "WM_CHANGE_STATE", { IconicState });
}

void requestActivate (Display display, Window topLevel)
{
    // Source 2: a pager or taskbar, as a click on the window's entry there.
    sendToWindowManager (native (display), topLevel, "_NET_ACTIVE_WINDOW", { 2, CurrentTime, 0 });
}

void requestDesktop (Display display, int desktop)
{
    auto* d = native (display);
    // EWMH desktop switch: the desktop index and CurrentTime, addressed to the root window itself.
    sendToWindowManager (d, x11().xDefaultRootWindow (d), "_NET_CURRENT_DESKTOP", { desktop, CurrentTime });
}

namespace
{
/** The child of the root window that holds window (a window manager's
    frame around a top-level window). */
::Window rootChildHolding (::Display* d, ::Window window)
{
    // The frames are the window manager's, which may take one away meanwhile.
    XHostTesting::ErrorTrap trap (d);
    // Climbs one parent at a time until the parent is the root, or None. A failed query, such as
    // for a frame that has just vanished, gives None. The children list is freed at each step.
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x11().xQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return None;
        if (children != nullptr)
            x11().xFree (children);
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
}
} // namespace

bool liesAbove (Display display, Window window, Window other)
{
    auto* d = native (display);
    const auto a = rootChildHolding (d, window), b = rootChildHolding (d, other);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists the root's children in stacking order.
    if (a == None || b == None ||
        x11().xQueryTree (d, x11().xDefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return false;
    // Bottom-most first.
    int placeOfA = -1, placeOfB = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == a)
            placeOfA = static_cast<int> (i);
        if (children[i] == b)
            placeOfB = static_cast<int> (i);
    }
    if (children != nullptr)
        x11().xFree (children);
    // A higher index means nearer the top. When either holder is missing, the result is false.
    return placeOfA >= 0 && placeOfB >= 0 && placeOfA > placeOfB;
}

bool haveTwoDesktops (Display display)
{
    auto* d = native (display);
    long count = 0;
    // When the manager already offers two or more desktops, nothing is asked.
    if (readCardinal (d, x11().xDefaultRootWindow (d), "_NET_NUMBER_OF_DESKTOPS", count) && count >= 2)
        return true;
    sendToWindowManager (d, x11().xDefaultRootWindow (d), "_NET_NUMBER_OF_DESKTOPS", { 2 });
    // After asking for two desktops, polls 100 times 10 ms apart (about a second) for the root
    // property to show them.
    for (int i = 0; i < 100; ++i)
    {
        if (readCardinal (d, x11().xDefaultRootWindow (d), "_NET_NUMBER_OF_DESKTOPS", count) && count >= 2)
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}
} // namespace XWindowManagerTesting
#endif
