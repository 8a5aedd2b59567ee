#pragma once

/*  The microphone pads' pictures, decoded away from the message thread.

    A pad strip (650 x 16170 pixels, 33 frames) decodes to 42 MB and takes a
    few hundred milliseconds to decode. Decoded on the message thread, every
    preset change, snapshot switch and microphone change stalled the window
    for that long (and clicks made meanwhile were lost). The store decodes
    strips on two worker threads instead, straight from the embedded PNG into
    sparse strips (Morvel::Filmstrip::SparseStrip: only the painted part of
    each frame; about a quarter of the whole strip on average), and
    keeps the strips in use and those most recently asked for, up to
    byteBudget in all. A strip in use by a pad, or the one a pad waits for,
    is never let go.

    Each pad asks with get() for the strip it shows now: the strip when it
    is there, else nothing yet and its decode goes first in line. A pad
    waits for one strip at a time: its newer request replaces the older one,
    so a microphone it has already left neither holds its strip nor keeps
    its decode ahead of the current one. prefetch() queues what is likely to
    be asked for next (the other snapshot's microphones) behind that; a
    newer prefetch replaces the queued part of an older one.

    A strip's pixels are given back to the system when the strip is let go;
    the store never trims the process's heap, which is the host's.

    One store per process, shared by every window through
    juce::SharedResourcePointer; it stops its threads and lets its strips go
    when the last window closes. Threads: every member function is for the
    message thread (any one thread at a time); the workers only decode and
    hand the result over under the store's lock. */

#include "controls/FilmstripControls.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace PadPictures
{
using Strip = std::shared_ptr<const Morvel::Filmstrip::SparseStrip>;

/** Decodes a PNG strip of `frameCount` frames stacked top to bottom into a
    sparse strip: each frame keeps the rectangle around its visible pixels,
    widened by two transparent pixels where the frame has room, so it also
    draws scaled exactly as the whole frame would. Pixels are premultiplied
    as juce::ImageFileFormat gives them. nullptr when the bytes are not a
    PNG with at least frameCount rows, or when `abort` is raised (checked
    between frames). Any thread. */
Strip decodeStrip (std::span<const std::uint8_t> png, int frameCount, const std::atomic<bool>* abort = nullptr);

class Store
{
public:
    /** A pad strip decoded whole takes 42 MB (two of them were what the
        pads used to hold); the store holds strips of at most one and a half
        of those in all: as sparse strips about six, the two shown, the
        other snapshot's two and a couple shown before. */
    static constexpr size_t byteBudget = 3u * 650u * 16170u * 4u / 2u;

    /** budget: bytes of strips kept beyond those in use or waited for
        (tests give a small one). */
    explicit Store (size_t budget = byteBudget);
    ~Store();

    /** The strip of picture `picture` (an index of EditorPictures; the pad
        strips are 18 to 53) for `pad`, any address that stands for the one
        asking (the pad component) while it waits. When the strip is decoded
        it is returned; otherwise nullptr, its decode is queued ahead of
        every prefetch, and it is kept for the pad until fetched, whatever
        the budget. Either way this replaces what the pad asked for before:
        a strip it waited for and no other pad does is left to the budget
        and its decode, if not begun, taken out of the line. A picture that
        is not a pad strip, or that failed to decode, gives nullptr and
        queues nothing. */
    Strip get (int picture, const void* pad);

    /** The pad stops waiting (its window closes): what it asked for and did
        not fetch is left to the budget. */
    void withdraw (const void* pad);

    /** Queues the decodes of strips likely to be asked for next, behind
        those asked for by get; strips already held count as just used. */
    void prefetch (std::span<const int> pictures);

    /** Waits until nothing is queued or being decoded; false after
        timeoutMs. For tests and benchmarks. */
    bool waitUntilIdle (int timeoutMs);

    /** Bytes of the strips held. */
    size_t bytesHeld() const;
    /** Whether the strip of that picture is held. */
    bool holds (int picture) const;
    /** Strips decoded since the store was made. */
    int decodes() const noexcept { return decodeCount.load(); }

private:
    struct Entry
    {
        Strip strip;
        size_t bytes = 0;
        uint64_t lastUse = 0;
    };

    void run();
    bool isPadStrip (int picture) const noexcept;
    bool isWaitedForLocked (int picture) const;
    void withdrawLocked (const void* pad);
    void queueLocked (int picture, bool first);
    std::vector<Strip> evictLocked();

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::map<int, Entry> held;
    std::deque<int> urgent, likely;
    std::vector<int> decoding, failed;
    std::map<const void*, int> waiting; ///< the picture each pad waits for
    const size_t budget;
    uint64_t useClock = 0;
    size_t bytes = 0;
    bool stopping = false;
    std::atomic<bool> abortDecodes{ false };
    std::atomic<int> decodeCount{ 0 };
    std::vector<std::thread> workers;

    Store (const Store&) = delete;
    Store& operator= (const Store&) = delete;
};
} // namespace PadPictures
