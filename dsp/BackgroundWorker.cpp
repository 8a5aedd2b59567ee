/*
 * A thread runs BackgroundWorker::run, which loops: it snapshots requestCount, takes all workBits
 * at once, runs the job, publishes the snapshot as doneCount under doneMutex, then blocks until
 * requestCount changes. request and stop both bump requestCount to wake it. waitForPendingWork
 * compares doneCount with the count seen at its own call, and stop ends the loop through the
 * stopping flag.
 */
#include "dsp/BackgroundWorker.h"

#include <chrono>
#include <thread>

namespace
{
// One delay for every worker in the process.
std::atomic<int> jobDelayMs{ 0 };
} // namespace

class BackgroundWorker::Thread final : public juce::Thread
{
public:
    Thread (const juce::String& name, BackgroundWorker& owner) : juce::Thread (name), worker (owner) {}

    void run() override { worker.run(); }

private:
    BackgroundWorker& worker;
};

BackgroundWorker::BackgroundWorker (const juce::String& threadName)
    : thread (std::make_unique<Thread> (threadName, *this))
{
}

BackgroundWorker::~BackgroundWorker()
{
    stop();
}

void BackgroundWorker::start (Job newJob)
{
    jassert (!thread->isThreadRunning());
    job = std::move (newJob);
    thread->startThread();
}

void BackgroundWorker::stop()
{
    // A second call, such as the destructor after an explicit stop, returns at once.
    if (stopping.exchange (true))
        return;
    // The worker sleeps in requestCount.wait and never checks the thread's exit flag, so only this
    // bump wakes it to see stopping.
    requestCount.fetch_add (1, std::memory_order_release);
    requestCount.notify_all();
    // The longest job (a load of the largest accepted impulse response)
    // takes well under a second.
    thread->stopThread (20000);
    doneCondition.notify_all();
}

void BackgroundWorker::request (std::uint32_t work) noexcept
{
    if (stopping.load (std::memory_order_relaxed))
        return;
    workBits.fetch_or (work, std::memory_order_release);
    requestCount.fetch_add (1, std::memory_order_release);
    requestCount.notify_one();
}

void BackgroundWorker::run()
{
    for (;;)
    {
        // Every request counted up to `seen` has set its bits before its
        // count, so the exchange below takes them all.
        const std::uint32_t seen = requestCount.load (std::memory_order_acquire);
        if (stopping.load (std::memory_order_acquire))
            return;

        const std::uint32_t work = workBits.exchange (0, std::memory_order_acq_rel);
        if (work != 0 && job)
        {
            if (const int delay = jobDelayMs.load (std::memory_order_relaxed); delay > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (delay));
            job (work);
        }

        {
            const std::lock_guard<std::mutex> lock (doneMutex);
            // Publishes seen, not the live count: a request arriving mid-job may have been missed.
            // For example, with seen 5 and request 6 arriving during the job, doneCount becomes 5,
            // the wait below returns at once and the loop runs again.
            doneCount = seen;
        }
        doneCondition.notify_all();

        requestCount.wait (seen, std::memory_order_acquire);
    }
}

void BackgroundWorker::setJobDelayForTesting (int milliseconds) noexcept
{
    jobDelayMs.store (milliseconds, std::memory_order_relaxed);
}

bool BackgroundWorker::waitForPendingWork (int timeoutMs)
{
    const std::uint32_t target = requestCount.load (std::memory_order_acquire);
    std::unique_lock<std::mutex> lock (doneMutex);
    // Counts wrap; the signed difference orders them.
    const auto reached = [&] { return static_cast<std::int32_t> (doneCount - target) >= 0; };
    if (stopping.load (std::memory_order_acquire))
        return reached();
    // A non-positive timeout makes this a single check.
    return doneCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0), reached);
}
