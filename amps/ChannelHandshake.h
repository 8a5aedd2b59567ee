#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

/* The handshake between the audio thread and the threads that prepare an
   amplifier's channels (init, settles, channel switches, re-preparation).

   Claims: a preparing thread claims its channels (a bit each) and then
   waits until no block that might have missed the claim is still running;
   a block reads the claims once, after marking itself as running, and
   leaves claimed chains alone.

   Live channels: the audio thread publishes which channels its blocks run
   (the running one, and the incoming one during a crossfade), and counts
   the at-rest hand-overs (the state applyParametersImmediately posts) it
   has taken. A preparing thread that has posted a request and waited out
   the block in progress sees, through these, what the next block will run:
   only its own posts can add a channel to that set.

   The epoch is odd inside a block. Every operation on it and on the claims
   is sequentially consistent, so a block that starts after a claim or a
   post always sees it. */
class ChannelHandshake
{
public:
    static constexpr unsigned channelBit (int channel) noexcept
    {
        return channel >= 0 && channel < 3 ? 1u << channel : 0u;
    }

    // ---- audio thread ----

    void beginBlock() noexcept { blockEpoch.fetch_add (1, std::memory_order_seq_cst); }
    void endBlock() noexcept { blockEpoch.fetch_add (1, std::memory_order_release); }
    unsigned claimedNow() const noexcept { return claimedChannels.load (std::memory_order_seq_cst); }

    void publishLive (int running, int incoming) noexcept
    {
        liveChannels.store (channelBit (running) | channelBit (incoming), std::memory_order_release);
    }

    /** Takes the newest at-rest hand-over if one was posted since the last:
        runs `take` and then publishes it as taken. */
    template <typename Take> void takeAtRestPost (Take&& take) noexcept
    {
        const std::uint32_t posts = atRestPosts.load (std::memory_order_acquire);
        if (posts == atRestTakenByBlocks)
            return;
        atRestTakenByBlocks = posts;
        take();
        atRestTaken.store (posts, std::memory_order_release);
    }

    // ---- preparing threads ----

    /** After this returns, no block runs the claimed chains until release. */
    void claim (unsigned mask)
    {
        claimedChannels.fetch_or (mask, std::memory_order_seq_cst);
        waitForBlockInProgress();
    }

    void release (unsigned mask) noexcept { claimedChannels.fetch_and (~mask, std::memory_order_seq_cst); }

    /** Waits until a block running at the call (which may have missed what
        was posted before it) has ended. At most one block. */
    void waitForBlockInProgress() const
    {
        const std::uint32_t epoch = blockEpoch.load (std::memory_order_seq_cst);
        if ((epoch & 1u) != 0)
            while (blockEpoch.load (std::memory_order_acquire) == epoch)
                std::this_thread::yield();
    }

    /** Posts an at-rest hand-over (its values stored before the call). */
    void postAtRest() noexcept { atRestPosts.fetch_add (1, std::memory_order_seq_cst); }

    bool isAtRestPostPending() const noexcept
    {
        return atRestTaken.load (std::memory_order_acquire) != atRestPosts.load (std::memory_order_acquire);
    }

    /** The channels the blocks run, as last published; with every request of
        the caller posted and the block in progress waited out, what the next
        block runs before it acts on them. */
    unsigned live() const noexcept { return liveChannels.load (std::memory_order_acquire); }

    class Scope
    {
    public:
        Scope (ChannelHandshake& h, unsigned bits) : handshake (h), mask (bits) { handshake.claim (mask); }
        ~Scope() { handshake.release (mask); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        ChannelHandshake& handshake;
        unsigned mask;
    };

private:
    std::atomic<unsigned> claimedChannels{ 0 };
    std::atomic<std::uint32_t> blockEpoch{ 0 };
    std::atomic<unsigned> liveChannels{ 0 };
    std::atomic<std::uint32_t> atRestPosts{ 0 };
    std::atomic<std::uint32_t> atRestTaken{ 0 };
    std::uint32_t atRestTakenByBlocks = 0; ///< audio thread
};
