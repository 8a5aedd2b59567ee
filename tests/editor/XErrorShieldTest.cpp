// The plug-in's X error handler among the handlers others install and take
// out again in the same process: a host's, and libraries' traps that pass
// errors on to what they found and, when done, put back what they found,
// also while something newer lies over them. Whatever the order, the
// plug-in never puts back a handler that its owner has taken out (where it
// may be code that is no longer loaded), errors on the host's connections
// reach the host's handler once each, errors on the plug-in's own connection
// stay away from it while ours is in the chain, and once everyone is done
// the host's handler is the one installed.

#include "editor/XErrorShield.h"

// Before Xlib's headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using ErrorHandler = int (*) (::Display*, XErrorEvent*);

juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

std::vector<::Display*> seenByHost;

int hostHandler (::Display* display, XErrorEvent*)
{
    seenByHost.push_back (display);
    return 0;
}

/** A library's trap: passes every error on to what it found when
    installed; notes a call that comes after its owner took it out. */
struct Trap
{
    ErrorHandler found = nullptr;
    bool up = false;
    int callsAfterRemoval = 0;
};
constexpr int trapCount = 4;
Trap traps[trapCount];

template <int i> int trapHandler (::Display* display, XErrorEvent* event)
{
    if (!traps[i].up)
        ++traps[i].callsAfterRemoval;
    return traps[i].found != nullptr ? traps[i].found (display, event) : 0;
}
const ErrorHandler trapHandlers[trapCount] = { trapHandler<0>, trapHandler<1>, trapHandler<2>, trapHandler<3> };

ErrorHandler installedHandler()
{
    const auto now = x11().xSetErrorHandler (hostHandler);
    x11().xSetErrorHandler (now);
    return now;
}

/** What the installed handler is, as the model below names it: "host",
    "trap <i>", or "plug-in" for anything else. */
std::string describe (ErrorHandler handler)
{
    if (handler == hostHandler)
        return "host";
    for (int i = 0; i < trapCount; ++i)
        if (handler == trapHandlers[i])
            return "trap " + std::to_string (i);
    return "plug-in";
}

/** The process with a host's connection and the plug-in's, the host's
    handler installed, plug-in instances (each holding a Scope, as the
    plug-in's windows do) and libraries' traps. Keeps a model of the stack
    of handlers: each install goes on top, a trap taken out cuts the stack
    down to what it found, a Scope installs ours when ours is not on top,
    and the last Scope takes ours off when it is on top. */
struct Process
{
    ::Display* host = x11().xOpenDisplay (nullptr);
    ::Display* plugIn = juce::XWindowSystem::getInstance()->getDisplay();
    ::Window gone = 0;
    std::map<char, std::unique_ptr<XErrorShield::Scope>> scopes;
    std::vector<std::string> model{ "host" };
    ErrorHandler before = nullptr;

    Process()
    {
        for (auto& trap : traps)
            trap = {};
        before = x11().xSetErrorHandler (hostHandler);
        if (host == nullptr)
            return;
        gone = x11().xCreateWindow (host, x11().xDefaultRootWindow (host), 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                                    nullptr, 0, nullptr);
        x11().xDestroyWindow (host, gone);
        x11().xSync (host, False);
    }

    ~Process()
    {
        scopes.clear();
        x11().xSetErrorHandler (before);
        if (host != nullptr)
            x11().xCloseDisplay (host);
    }

    bool oursInModel() const { return std::find (model.begin(), model.end(), "plug-in") != model.end(); }

    void open (char name)
    {
        scopes[name] = std::make_unique<XErrorShield::Scope>();
        if (model.back() != "plug-in")
            model.push_back ("plug-in");
    }

    void close (char name)
    {
        scopes.erase (name);
        if (scopes.empty() && model.back() == "plug-in")
            model.pop_back();
    }

    void installTrap (int i)
    {
        traps[i].found = x11().xSetErrorHandler (trapHandlers[i]);
        traps[i].up = true;
        model.push_back ("trap " + std::to_string (i));
    }

    void removeTrap (int i)
    {
        x11().xSetErrorHandler (traps[i].found);
        traps[i].up = false;
        model.erase (std::find (model.begin(), model.end(), "trap " + std::to_string (i)), model.end());
    }

    /** The connections whose errors reached the host's handler after a
        query about a window that is gone, on `display`: answered once the
        round trip is back, so every error it caused has been handled. */
    std::vector<::Display*> errorsAfterQuery (::Display* display)
    {
        seenByHost.clear();
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x11().xQueryTree (display, gone, &root, &parent, &children, &count) != 0 && children != nullptr)
            x11().xFree (children);
        x11().xSync (display, False);
        return seenByHost;
    }

    /** Everything that must hold after any step. */
    void check()
    {
        EXPECT_EQ (describe (installedHandler()), model.back()) << "the handler installed";
        using Seen = std::vector<::Display*>;
        EXPECT_EQ (errorsAfterQuery (host), Seen{ host }) << "an error on the host's connection";
        if (!scopes.empty() && oursInModel())
            EXPECT_EQ (errorsAfterQuery (plugIn), Seen{}) << "an error on the plug-in's connection";
        for (int i = 0; i < trapCount; ++i)
            EXPECT_EQ (traps[i].callsAfterRemoval, 0) << "trap " << i << " called after its owner took it out";
    }

    /** Steps written as "+A" (instance A opens its window), "-A" (instance
        A goes), "+1" (trap 1 installed), "-1" (trap 1's owner puts back
        what it found). */
    void step (const std::string& what)
    {
        const bool add = what[0] == '+';
        if (what[1] >= '0' && what[1] <= '9')
            add ? installTrap (what[1] - '0') : removeTrap (what[1] - '0');
        else
            add ? open (what[1]) : close (what[1]);
    }
};

std::vector<std::string> split (const std::string& steps)
{
    std::vector<std::string> out;
    juce::StringArray tokens;
    tokens.addTokens (steps, " ", "");
    for (const auto& token : tokens)
        out.push_back (token.toStdString());
    return out;
}
} // namespace

// Sequences of windows opened and closed and of traps installed and taken
// out, each trap's owner putting back what it found: the handler installed
// at the end, and after every step the model's handler installed, errors
// where they belong and no trap called once taken out.
TEST (XErrorShield, AHandlerItsOwnerTookOutIsNeverPutBack)
{
    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr) << "run under xvfb-run -a";
    struct Case
    {
        const char* what;
        const char* steps;
        const char* installedAtTheEnd;
    };
    const Case cases[] = {
        { "a window opened while a trap lies over ours, the trap taken out before the window closes",
          "+A +1 -A +B -1 -B", "host" },
        { "the same with the trap taken out after the window closes", "+A +1 -A +B -B -1", "plug-in" },
        { "and the next window opened and closed after it", "+A +1 -A +B -B -1 +C -C", "host" },
        { "a trap over ours, taken out while ours lies over it twice", "+A +1 +B -1 +2 -B -2 -A", "host" },
        { "two traps nested with windows between them", "+A +1 +B +2 +C -2 -C -1 -B -A", "host" },
        { "traps taken out while windows of two instances are open", "+A +B +1 -A +C -1 +2 -B -2 -C", "host" },
        { "a trap installed before the first window, taken out while it is open", "+1 +A -1 -A", "host" },
        { "a trap installed before the first window, taken out after it", "+1 +A -A -1", "host" },
        { "a trap over ours and a window opened under a second trap", "+A +1 -A +2 +B -2 -B -1", "plug-in" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + ": " + c.steps);
        Process process;
        ASSERT_NE (process.host, nullptr);
        for (const auto& step : split (c.steps))
        {
            SCOPED_TRACE ("after " + step);
            process.step (step);
            process.check();
        }
        EXPECT_EQ (describe (installedHandler()), c.installedAtTheEnd);
    }
}

// Random sequences of the same steps, traps nesting among themselves as
// libraries' do: the same checks after every step, and once every trap is
// out and every window closed, the next window's opening and closing leaves
// the host's handler installed.
TEST (XErrorShield, AnyOrderOfInstallsAndPutBacksEndsWithTheHostsHandler)
{
    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr) << "run under xvfb-run -a";
    std::mt19937 random (20261215);
    for (int sequence = 0; sequence < 150; ++sequence)
    {
        Process process;
        ASSERT_NE (process.host, nullptr);
        std::vector<int> trapsUp;
        std::string done;
        const auto run = [&] (const std::string& step)
        {
            done += step + " ";
            process.step (step);
            SCOPED_TRACE (done);
            process.check();
        };
        for (int n = 0; n < 16; ++n)
        {
            const auto choice = random() % 4;
            if (choice == 0 && process.scopes.size() < 3)
            {
                char name = 'A';
                while (process.scopes.count (name) > 0)
                    ++name;
                run (std::string ("+") + name);
            }
            else if (choice == 1 && !process.scopes.empty())
            {
                auto it = process.scopes.begin();
                std::advance (it, static_cast<long> (random() % process.scopes.size()));
                run (std::string ("-") + it->first);
            }
            else if (choice == 2 && trapsUp.size() < trapCount)
            {
                int trap = 0;
                while (std::find (trapsUp.begin(), trapsUp.end(), trap) != trapsUp.end())
                    ++trap;
                trapsUp.push_back (trap);
                run ("+" + std::to_string (trap));
            }
            else if (choice == 3 && !trapsUp.empty())
            {
                run ("-" + std::to_string (trapsUp.back()));
                trapsUp.pop_back();
            }
        }
        while (!trapsUp.empty())
        {
            run ("-" + std::to_string (trapsUp.back()));
            trapsUp.pop_back();
        }
        while (!process.scopes.empty())
            run (std::string ("-") + process.scopes.begin()->first);
        run ("+Z");
        run ("-Z");
        EXPECT_EQ (describe (installedHandler()), "host") << done;
        if (HasFailure())
            break;
    }
}

// The host sets its handler again many times, dropping ours, and another
// handler that ours was installed over goes before our window closes, many
// times: ours goes back on top with each new window, for as long as the
// process runs.
TEST (XErrorShield, OursIsInstalledAgainAfterEveryDropForAsLongAsTheProcessRuns)
{
    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr) << "run under xvfb-run -a";
    Process process;
    ASSERT_NE (process.host, nullptr);
    using Seen = std::vector<::Display*>;
    for (int round = 0; round < 600; ++round)
    {
        SCOPED_TRACE (round);
        if (round % 2 == 0)
            x11().xSetErrorHandler (hostHandler); // the host's handler again, in place of the whole chain
        process.open ('A');
        ASSERT_EQ (process.errorsAfterQuery (process.plugIn), Seen{});
        process.installTrap (0);
        process.open ('B');
        process.removeTrap (0);
        process.close ('B');
        process.close ('A');
        process.open ('C');
        ASSERT_EQ (process.errorsAfterQuery (process.plugIn), Seen{});
        ASSERT_EQ (process.errorsAfterQuery (process.host), Seen{ process.host });
        process.close ('C');
        ASSERT_EQ (traps[0].callsAfterRemoval, 0);
    }
}
#endif
