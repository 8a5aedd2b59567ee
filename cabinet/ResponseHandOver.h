#pragma once

#include "dsp/BackgroundWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

/** Gets rebuilt impulse responses from a builder to the audio thread without
    the audio thread ever waiting, and owns the worker thread that builds
    them. The cabinet section and the user impulse-response loader each own
    one.

    Requests: request (work) may come from any thread, the audio thread
    included (VST3 hosts may deliver automation there): the worker is a
    BackgroundWorker (dsp/BackgroundWorker.h), woken with no lock and no
    allocation; it runs the owner's job with every bit requested since its
    last run, so a burst of changes costs one rebuild and the newest setting
    always wins: the job reads the settings after taking the bits.

    Building: the job runs under the builder mutex, which serialises it with
    the owner's other non-audio work on builder state (init, a rate change).
    It computes into scratch memory the audio thread never reads, then
    publish() writes what the audio thread will pick up (heads, pending
    convolver spectra) under the publish lock and raises the pending flag
    (release).

    Pick-up: at a block start the audio thread calls tryCommit. It commits
    only if the flag is raised (acquire) and the publish lock is free at
    once; otherwise it keeps the old response for this block and tries again
    at the next. A rebuild finishing during a commit therefore can neither
    tear the response nor lose its flag.

    waitForPendingWork lets a non-audio caller (prepareToPlay, an offline
    render, a test) wait until every request made before the call has been
    built and published; the audio thread then commits it at its next
    block. */
class ResponseHandOver
{
public:
    /** The owner's build step; receives the requested work bits. */
    using Job = std::function<void (std::uint32_t work)>;

    explicit ResponseHandOver (const juce::String& workerName);
    ~ResponseHandOver();

    ResponseHandOver (const ResponseHandOver&) = delete;
    ResponseHandOver& operator= (const ResponseHandOver&) = delete;

    /** Starts the worker. Call once, at the end of the owner's constructor,
        when everything the job touches exists. */
    void start (Job job);

    /** Finishes the job in progress and stops the worker; later requests are
        ignored. Call at the start of the owner's destructor. */
    void stop();

    /** Asks the worker for `work` (bits the owner defines). Any thread;
        lock-free and allocation-free. */
    void request (std::uint32_t work) noexcept { worker.request (work); }

    /** Waits up to timeoutMs until every request made before this call has
        been run; true when it has. Non-audio threads only. */
    bool waitForPendingWork (int timeoutMs) { return worker.waitForPendingWork (timeoutMs); }

    /** The builder mutex, for the owner's non-audio work on builder state. */
    std::unique_lock<std::mutex> lockBuilder() { return std::unique_lock<std::mutex> (builderMutex); }

    /** Builder side: runs `write` under the publish lock, then raises the
        pending flag. May wait a moment for a commit in progress; never on the
        audio thread. */
    template <typename Write> void publish (Write&& write)
    {
        const juce::SpinLock::ScopedLockType lock (publishLock);
        write();
        pending.store (true, std::memory_order_release);
    }

    /** Drops a published response that has not been picked up and runs
        `clear` on what was handed over, under the publish lock (the owner is
        clearing its state). Non-audio threads. */
    template <typename Clear> void discard (Clear&& clear)
    {
        const juce::SpinLock::ScopedLockType lock (publishLock);
        pending.store (false, std::memory_order_relaxed);
        clear();
    }

    /** Audio side: runs `commit` under the publish lock when a response is
        pending and the lock is free; never waits. True when it committed. */
    template <typename Commit> bool tryCommit (Commit&& commit) noexcept
    {
        if (!pending.load (std::memory_order_acquire))
            return false;
        const juce::SpinLock::ScopedTryLockType lock (publishLock);
        if (!lock.isLocked())
            return false;
        pending.store (false, std::memory_order_relaxed);
        commit();
        return true;
    }

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

private:
    std::mutex builderMutex;
    juce::SpinLock publishLock;
    std::atomic<bool> pending{ false };

    BackgroundWorker worker;
};
