#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/** A worker thread that any thread, the audio thread included, wakes with
    no lock and no allocation, for work that must stay off the audio thread
    (impulse-response rebuilds, an amplifier channel's re-preparation).

    Requests: request (work) only sets bits and counts, then wakes the worker
    through the count (an atomic wait/notify). The worker runs the owner's
    job with every bit requested since its last run, so a burst of requests
    costs one run and the newest setting always wins: the job reads the
    settings after taking the bits. The job runs at once, never at a timer's
    tick, and needs no message loop.

    waitForPendingWork lets a non-audio caller (a preparation, an offline
    render, a test) wait until every request made before the call has been
    run. */
class BackgroundWorker
{
public:
    /** The owner's job; receives the requested work bits. */
    using Job = std::function<void (std::uint32_t work)>;

    explicit BackgroundWorker (const juce::String& threadName);
    ~BackgroundWorker();

    BackgroundWorker (const BackgroundWorker&) = delete;
    BackgroundWorker& operator= (const BackgroundWorker&) = delete;

    /** Starts the thread. Call once, when everything the job touches exists
        (at the end of the owner's constructor). */
    void start (Job job);

    /** Finishes the job in progress and stops the thread; later requests are
        ignored. Call at the start of the owner's destructor. */
    void stop();

    /** Asks for `work` (bits the owner defines). Any thread; lock-free and
        allocation-free. */
    void request (std::uint32_t work) noexcept;

    /** Waits up to timeoutMs until every request made before this call has
        been run; true when it has. Non-audio threads only. */
    bool waitForPendingWork (int timeoutMs);

    /** Test seam: every worker of the process sleeps this long before each
        run of its job, as on a loaded machine (0, the default, for none).
        Any thread. */
    static void setJobDelayForTesting (int milliseconds) noexcept;

private:
    class Thread;

    void run();

    Job job;
    std::atomic<std::uint32_t> requestCount{ 0 };
    std::atomic<std::uint32_t> workBits{ 0 };
    std::atomic<bool> stopping{ false };

    std::mutex doneMutex;
    std::condition_variable doneCondition;
    std::uint32_t doneCount = 0;

    std::unique_ptr<Thread> thread;
};
