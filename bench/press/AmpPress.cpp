// Press-to-heard of an amplifier module's on switch at real pace: the main
// thread runs a message loop whose timer presses off and, a random time
// later, on; an audio thread processes 128-sample stereo blocks at 48 kHz,
// each one when its time comes. For each on press: the time from the press
// to the end of the first block after it at which the amplifier is at full
// weight (as the module's read-outs say), in milliseconds; min, median and
// max over the presses, at each oversampling setting.
//
//   zorbex_amp_press [presses per setting, default 20]

#include "amps/AmpModules.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr float rate = 48000.0f;
constexpr int block = 128;

/** Block ends and the amplifier's weight at each, written by the audio
    thread, read by the message thread (under a lock; the tool measures, it
    is no plug-in). */
struct BlockLog
{
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, float>> ends;
};

/** One oversampling setting: a module brought up at it and the audio
    thread that plays it at real pace. */
struct Session
{
    explicit Session (int exponent)
    {
        amp = std::make_unique<Mark1Amp>();
        amp->setSampleRate (rate);
        amp->prepare (block, true);
        amp->init();
        for (int i = 0; i < Mark1Amp::parameterCount; ++i)
            amp->setParameter (i, amp->getDefaultParameter (i));
        amp->setParameter (Mark1Amp::oversamplingParameter, static_cast<float> (exponent) / 3.0f);
        amp->applyParametersImmediately();
        audio = std::thread ([this] { play(); });
    }

    ~Session()
    {
        stop.store (true);
        audio.join();
    }

    void play()
    {
        std::vector<float> l (block), r (block);
        const auto start = Clock::now();
        for (long b = 0; !stop.load(); ++b)
        {
            std::this_thread::sleep_until (
                start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (b * block / rate)));
            for (int i = 0; i < block; ++i)
            {
                const double t = static_cast<double> (b * block + i) / rate;
                l[static_cast<size_t> (i)] = static_cast<float> (0.3 * std::sin (2.0 * 3.141592653589793 * 110.0 * t));
                r[static_cast<size_t> (i)] = static_cast<float> (0.3 * std::sin (2.0 * 3.141592653589793 * 165.0 * t));
            }
            amp->processStereo (l.data(), r.data(), block);
            const float weight = amp->getMixAtBlockEnd().amplifier;
            const std::lock_guard<std::mutex> hold (log.lock);
            log.ends.emplace_back (Clock::now(), weight);
        }
    }

    std::unique_ptr<Mark1Amp> amp;
    BlockLog log;
    std::atomic<bool> stop{ false };
    std::thread audio;
};

/** The message thread's presses, from its timer: off, then on at a random
    time 5 to 105 ms later, the press-to-heard read 400 ms after the on;
    every setting in turn. */
class Presser : public juce::Timer
{
public:
    explicit Presser (int count) : presses (count), random (1234u) { startSetting(); }

    std::vector<double> heardMs[4];

    void timerCallback() override
    {
        const auto now = Clock::now();
        if (now < next)
            return;
        auto& amp = *session->amp;
        if (waitingForOn)
        {
            press (amp, 1.0f);
            onAt = Clock::now();
            waitingForOn = false;
            next = onAt + std::chrono::milliseconds (400);
            return;
        }
        if (onAt != Clock::time_point{})
        {
            const std::lock_guard<std::mutex> hold (session->log.lock);
            double ms = -1.0;
            for (const auto& [end, weight] : session->log.ends)
                if (end > onAt && weight >= 1.0f)
                {
                    ms = std::chrono::duration<double, std::milli> (end - onAt).count();
                    break;
                }
            heardMs[exponent].push_back (ms);
            session->log.ends.clear();
            onAt = {};
        }
        if (static_cast<int> (heardMs[exponent].size()) == presses)
        {
            session.reset();
            if (++exponent == 4)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            startSetting();
            return;
        }
        press (amp, 0.0f);
        waitingForOn = true;
        next = Clock::now() + std::chrono::microseconds (std::uniform_int_distribution<int> (5000, 105000) (random));
    }

private:
    static void press (Mark1Amp& amp, float value)
    {
        amp.setParameter (Mark1Amp::onBypassParameter, value);
        amp.parameterChanged (Mark1Amp::onBypassParameter);
    }

    void startSetting()
    {
        session = std::make_unique<Session> (exponent);
        next = Clock::now() + std::chrono::milliseconds (500); // playing before the first press
        startTimer (1);
    }

    int presses;
    std::mt19937 random;
    int exponent = 0;
    std::unique_ptr<Session> session;
    bool waitingForOn = false;
    Clock::time_point next{}, onAt{};
};
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int presses = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;
    Presser presser (presses);
    juce::MessageManager::getInstance()->runDispatchLoop();
    std::printf ("press-to-heard, 48 kHz, %d-sample blocks, %d presses each, 5 to 105 ms after the off (ms)\n", block,
                 presses);
    for (int exponent = 0; exponent < 4; ++exponent)
    {
        std::vector<double> ms;
        for (const double v : presser.heardMs[exponent])
            if (v >= 0.0)
                ms.push_back (v);
        std::sort (ms.begin(), ms.end());
        const int lost = presses - static_cast<int> (ms.size());
        if (ms.empty())
            std::printf ("x%d  never heard within 400 ms\n", 1 << exponent);
        else
            std::printf ("x%d  min %.1f  median %.1f  max %.1f%s\n", 1 << exponent, ms.front(), ms[ms.size() / 2],
                         ms.back(),
                         lost > 0 ? (" (" + std::to_string (lost) + " not heard within 400 ms)").c_str() : "");
    }
    return 0;
}
