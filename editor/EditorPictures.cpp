/*
 * Turns the linker symbols of each embedded picture into byte spans. One macro list of the indices
 * 0 to 53 declares each picture's begin and end symbols and also builds a table of ranges, whose
 * size is checked against numPictures at compile time. picture() checks the index, counts the read
 * with an atomic and hands out the span. The logo strip is served the same way but not counted.
 * Nothing is copied or decoded.
 */
#include "editor/EditorPictures.h"

#include <atomic>

// The symbols come from the .incbin objects that tools/pictures/CMakeLists.txt
// makes of the generated PNG files.
#define ZORBEX_PICTURE_SYMBOLS(n)                                                                                      \
    extern "C" const unsigned char zorbex_picture_##n[];                                                               \
    extern "C" const unsigned char zorbex_picture_##n##_end[];

// Adding a picture means adding its index here and raising numPictures; the static_assert below
// fails when the two counts disagree.
#define ZORBEX_FOR_EACH_PICTURE(X)                                                                                     \
    X (0)                                                                                                              \
    X (1)                                                                                                              \
    X (2)                                                                                                              \
    X (3)                                                                                                              \
    X (4)                                                                                                              \
    X (5)                                                                                                              \
    X (6)                                                                                                              \
    X (7) X (8) X (9) X (10) X (11) X (12) X (13) X (14) X (15) X (16) X (17) X (18) X (19) X (20) X (21) X (22)       \
        X (23) X (24) X (25) X (26) X (27) X (28) X (29) X (30) X (31) X (32) X (33) X (34) X (35) X (36) X (37)       \
            X (38) X (39) X (40) X (41) X (42) X (43) X (44) X (45) X (46) X (47) X (48) X (49) X (50) X (51) X (52)   \
                X (53)

ZORBEX_FOR_EACH_PICTURE (ZORBEX_PICTURE_SYMBOLS)

extern "C" const unsigned char zorbex_logo_strip[];
extern "C" const unsigned char zorbex_logo_strip_end[];

namespace
{
struct Range
{
    const unsigned char* begin;
    const unsigned char* end;
};

#define ZORBEX_PICTURE_RANGE(n) Range{ zorbex_picture_##n, zorbex_picture_##n##_end },

const Range pictureRanges[] = { ZORBEX_FOR_EACH_PICTURE (ZORBEX_PICTURE_RANGE) };

static_assert (sizeof (pictureRanges) / sizeof (pictureRanges[0]) == EditorPictures::numPictures);

// Relaxed ordering is enough: the count only tallies reads and orders no other memory, so any
// thread may add to it.
std::atomic<std::uint64_t> reads{ 0 };

std::span<const std::uint8_t> toSpan (const Range& r) noexcept
{
    // The size is the distance between the end and begin symbols: a begin at offset 0 and an end
    // at offset 1200 give 1200 bytes.
    return { reinterpret_cast<const std::uint8_t*> (r.begin), static_cast<std::size_t> (r.end - r.begin) };
}
} // namespace

namespace EditorPictures
{
std::span<const std::uint8_t> picture (int index) noexcept
{
    // An index of -1 or 54 gives an empty span and is not counted as a read.
    if (index < 0 || index >= numPictures)
        return {};
    reads.fetch_add (1, std::memory_order_relaxed);
    return toSpan (pictureRanges[index]);
}

std::uint64_t pictureReads() noexcept
{
    return reads.load (std::memory_order_relaxed);
}

std::span<const std::uint8_t> logoStrip() noexcept
{
    return toSpan ({ zorbex_logo_strip, zorbex_logo_strip_end });
}
} // namespace EditorPictures
