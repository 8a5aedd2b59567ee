#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

/** Stops the first thread that reaches it until released, so a test can
    act while that thread stands at a known point (a seam's observer calls
    reached()); every later thread passes straight on. */
class Stop
{
public:
    void reached()
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (used)
            return;
        used = held = true;
        changed.notify_all();
        changed.wait (lock, [this] { return released; });
    }
    bool waitUntilReached()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (10), [this] { return held; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool used = false, held = false, released = false;
};
