#include "cabinet/ResponseHandOver.h"

#include <chrono>
#include <thread>

namespace
{
std::atomic<int> jobDelayMs{ 0 };
} // namespace

class ResponseHandOver::Worker final : public juce::Thread
{
public:
    Worker (const juce::String& name, ResponseHandOver& owner) : juce::Thread (name), handOver (owner) {}

    void run() override { handOver.runWorker(); }

private:
    ResponseHandOver& handOver;
};

ResponseHandOver::ResponseHandOver (const juce::String& workerName)
    : worker (std::make_unique<Worker> (workerName, *this))
{
}

ResponseHandOver::~ResponseHandOver()
{
    stop();
}

void ResponseHandOver::start (Job newJob)
{
    jassert (!worker->isThreadRunning());
    job = std::move (newJob);
    worker->startThread();
}

void ResponseHandOver::stop()
{
    if (stopping.exchange (true))
        return;
    requestCount.fetch_add (1, std::memory_order_release);
    requestCount.notify_all();
    // A load of the largest accepted file takes well under a second.
    worker->stopThread (20000);
    doneCondition.notify_all();
}

void ResponseHandOver::request (std::uint32_t work) noexcept
{
    if (stopping.load (std::memory_order_relaxed))
        return;
    workBits.fetch_or (work, std::memory_order_release);
    requestCount.fetch_add (1, std::memory_order_release);
    requestCount.notify_one();
}

void ResponseHandOver::runWorker()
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
            const std::lock_guard<std::mutex> lock (builderMutex);
            job (work);
        }

        {
            const std::lock_guard<std::mutex> lock (doneMutex);
            doneCount = seen;
        }
        doneCondition.notify_all();

        requestCount.wait (seen, std::memory_order_acquire);
    }
}

void ResponseHandOver::setJobDelayForTesting (int milliseconds) noexcept
{
    jobDelayMs.store (milliseconds, std::memory_order_relaxed);
}

bool ResponseHandOver::waitForPendingWork (int timeoutMs)
{
    const std::uint32_t target = requestCount.load (std::memory_order_acquire);
    std::unique_lock<std::mutex> lock (doneMutex);
    // Counts wrap; the signed difference orders them.
    const auto reached = [&] { return static_cast<std::int32_t> (doneCount - target) >= 0; };
    if (stopping.load (std::memory_order_acquire))
        return reached();
    return doneCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0), reached);
}
