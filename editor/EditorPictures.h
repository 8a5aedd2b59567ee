#pragma once

// The editor's embedded PNG pictures, drawn at build time by tools/pictures
// and linked in as read-only data. Nothing is decoded here: callers hand the
// bytes to juce::ImageFileFormat::loadFrom or juce::ImageCache::getFromMemory.
// The bytes live for the whole process, so the cache may key on their address.
//
// 0 background, 1 on switch, 2-5 channel switch, 6 bias, 7-13 knobs,
// 14 sag, 15 tube glow, 16-17 type switch, 18-53 microphone pads.

#include <cstdint>
#include <span>

namespace EditorPictures
{
constexpr int numPictures = 54;

// PNG bytes of picture `index`; empty for an index outside 0..53.
std::span<const std::uint8_t> picture (int index) noexcept;

// How many times picture() has handed out a picture's bytes in this
// process: each is one decode by its caller (the editor's pictures, the
// pads' strips). Any thread.
std::uint64_t pictureReads() noexcept;

// PNG bytes of the About dialog's animated logo strip (37 frames of 240 x 240).
std::span<const std::uint8_t> logoStrip() noexcept;
} // namespace EditorPictures
