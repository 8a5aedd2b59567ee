#pragma once

// The editor's pictures: pixel size, frame count and what each one shows,
// and the geometry the editor gives each microphone pad. Frames of a strip
// are stacked top to bottom, all of one height. Shared by the editor, the
// generator in tools/pictures that draws the pictures and the tests.

#include <array>

namespace PictureInventory
{
struct Entry
{
    int width;
    int height;
    int frames;
};

constexpr int numPictures = 54;
/** Pictures firstMicPad to numPictures - 1 are the microphone pad strips. */
constexpr int firstMicPad = 18;

constexpr Entry background{ 1300, 1300, 1 };
constexpr Entry onSwitch{ 138, 198, 2 };
constexpr Entry leverSwitch{ 62, 336, 3 };
constexpr Entry trimKnob{ 41, 4040, 101 };
constexpr Entry mainKnob{ 101, 12625, 101 };
constexpr Entry masterKnob{ 102, 12625, 101 };
constexpr Entry tubeGlow{ 1192, 3750, 15 };
constexpr Entry micPad{ 650, 16170, 33 };
constexpr Entry logoStrip{ 240, 8880, 37 };

constexpr Entry entry (int index)
{
    if (index == 0)
        return background;
    if (index == 1)
        return onSwitch;
    if ((index >= 2 && index <= 5) || index == 16 || index == 17)
        return leverSwitch;
    if (index == 6 || index == 14)
        return trimKnob;
    if (index == 10)
        return masterKnob;
    if (index >= 7 && index <= 13)
        return mainKnob;
    if (index == 15)
        return tubeGlow;
    return micPad;
}

// The microphones of "micTypeA"/"micTypeB" in choice order, with the pad
// geometry the editor gives each one. The handle is the box the microphone is
// drawn in; the offset is how far above the handle the frame starts, so in a
// side-B frame the microphone fills (0, -offset, handle width, handle height).
// Side A shows the same frames mirrored left to right.
enum class MicKind
{
    dynamicBall,     // cardioid dynamic with a round ball grille
    dynamicSlim,     // slim pencil dynamic with a flat front grille
    dynamicSlotted,  // large dynamic with a slotted plastic head
    dynamicLong,     // long tapered dynamic with a long slotted basket
    dynamicFlat,     // flat-headed side-address dynamic that hangs from its cable
    condenserRound,  // large-diaphragm condenser, round head on a cylinder
    condenserSquare, // large-diaphragm condenser, square head on a square body
    ribbonSlim,      // narrow ribbon with a long window
    ribbonOval       // ribbon with an oval head on a long body
};

/** x, y, width, height in the pad's own 650 x 490 space. */
struct Area
{
    int x;
    int y;
    int width;
    int height;
};

struct MicPose
{
    int picture; // side A
    int pictureB;
    int handleWidth;
    int handleHeight;
    int offset; // vertical image offset, negative: frame starts above the handle
    Area travelA; // where the handle's top left corner moves on pad A
    Area travelB; // and on pad B
};

struct MicPad
{
    const char* name;
    MicKind kind;
    MicPose straight;
    MicPose angled;
};

constexpr std::array<MicPad, 9> micPads{ {
    { "Dynamic 57",
      MicKind::dynamicBall,
      { 29, 49, 110, 225, -70, { 65, 128, 475, 250 }, { 0, 128, 475, 250 } },
      { 28, 48, 340, 210, -70, { -220, 128, 475, 250 }, { 55, 128, 475, 250 } } },
    { "Dynamic 201",
      MicKind::dynamicSlim,
      { 23, 41, 90, 200, -70, { 65, 128, 482, 250 }, { 13, 128, 482, 250 } },
      { 22, 40, 270, 200, -70, { -160, 128, 482, 250 }, { 58, 128, 482, 250 } } },
    { "Dynamic 421",
      MicKind::dynamicSlotted,
      { 25, 43, 150, 280, -65, { 60, 123, 440, 250 }, { 0, 123, 440, 250 } },
      { 24, 42, 440, 250, -65, { -305, 123, 440, 250 }, { 75, 123, 440, 250 } } },
    { "Dynamic 441",
      MicKind::dynamicLong,
      { 27, 45, 140, 350, -70, { 65, 128, 445, 230 }, { 0, 128, 445, 230 } },
      { 26, 44, 500, 280, -70, { -365, 128, 445, 250 }, { 70, 128, 445, 250 } } },
    { "Dynamic 609",
      MicKind::dynamicFlat,
      { 31, 47, 140, 380, -40, { 65, 98, 445, 250 }, { 0, 98, 445, 250 } },
      { 30, 46, 140, 380, -40, { -5, 98, 445, 250 }, { 70, 98, 445, 250 } } },
    { "Condenser 103",
      MicKind::condenserRound,
      { 19, 37, 160, 380, -40, { 60, 98, 430, 260 }, { 0, 98, 430, 260 } },
      { 18, 36, 160, 380, -30, { -20, 88, 430, 260 }, { 80, 88, 430, 260 } } },
    { "Condenser 414",
      MicKind::condenserSquare,
      { 21, 39, 150, 380, -50, { 60, 98, 440, 250 }, { 0, 98, 440, 250 } },
      { 20, 38, 150, 380, -40, { -15, 88, 440, 250 }, { 75, 88, 440, 250 } } },
    { "Ribbon 121",
      MicKind::ribbonSlim,
      { 33, 51, 85, 380, -20, { 65, 68, 500, 240 }, { 0, 68, 500, 240 } },
      { 32, 50, 85, 380, -20, { 23, 68, 500, 240 }, { 42, 68, 500, 240 } } },
    { "Ribbon 353",
      MicKind::ribbonOval,
      { 35, 53, 105, 380, -40, { 65, 88, 480, 250 }, { 0, 88, 480, 250 } },
      { 34, 52, 105, 380, -40, { 13, 88, 480, 250 }, { 52, 88, 480, 250 } } },
} };
} // namespace PictureInventory
