#pragma once

// The editor's pictures: pixel size, frame count and what each one shows.
// Frames of a strip are stacked top to bottom, all of one height.
// Shared by the generator that draws them and the tests that check them.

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

struct MicPose
{
    int picture; // side A; side B is in the matching entry of MicPad::pictureB
    int pictureB;
    int handleWidth;
    int handleHeight;
    int offset; // vertical image offset, negative: frame starts above the handle
};

struct MicPad
{
    const char* name;
    MicKind kind;
    MicPose straight;
    MicPose angled;
};

constexpr std::array<MicPad, 9> micPads{ {
    { "Dynamic 57", MicKind::dynamicBall, { 29, 49, 110, 225, -70 }, { 28, 48, 340, 210, -70 } },
    { "Dynamic 201", MicKind::dynamicSlim, { 23, 41, 90, 200, -70 }, { 22, 40, 270, 200, -70 } },
    { "Dynamic 421", MicKind::dynamicSlotted, { 25, 43, 150, 280, -65 }, { 24, 42, 440, 250, -65 } },
    { "Dynamic 441", MicKind::dynamicLong, { 27, 45, 140, 350, -70 }, { 26, 44, 500, 280, -70 } },
    { "Dynamic 609", MicKind::dynamicFlat, { 31, 47, 140, 380, -40 }, { 30, 46, 140, 380, -40 } },
    { "Condenser 103", MicKind::condenserRound, { 19, 37, 160, 380, -40 }, { 18, 36, 160, 380, -30 } },
    { "Condenser 414", MicKind::condenserSquare, { 21, 39, 150, 380, -50 }, { 20, 38, 150, 380, -40 } },
    { "Ribbon 121", MicKind::ribbonSlim, { 33, 51, 85, 380, -20 }, { 32, 50, 85, 380, -20 } },
    { "Ribbon 353", MicKind::ribbonOval, { 35, 53, 105, 380, -40 }, { 34, 52, 105, 380, -40 } },
} };
} // namespace PictureInventory
