#pragma once

/*  The interface's vector icons: complete SVG documents held as constant
    text, named after the id of each document's outermost element.

    Every document has a root svg element with width and height in px and no
    viewBox, and one path (directly or inside one g) drawn with absolute
    M, L, C and Z commands only; the logo documents add an invisible 30 x 30
    rect and a g of three paths. Icon buttons show the documents' own fills;
    the SVG toggles use only the outlines and colour them themselves. */

namespace Morvel::Svg
{
// Power symbol, 18 x 20 ("bypassActiveHover": 18 x 19, drawn 0.286 left and 0.85 up).
extern const char bypassNormal[];
extern const char bypassNormalHover[];
extern const char bypassNormalPressed[];
extern const char bypassActive[];
extern const char bypassActiveHover[];
extern const char bypassActivePressed[];

// Triangles, 12 x 14 ("navNextPressed": 11 x 14).
extern const char navNextNormal[];
extern const char navNextHover[];
extern const char navNextPressed[];
extern const char navPrevNormal[];
extern const char navPrevHover[];
extern const char navPrevPressed[];

// Three bars, 20 x 20.
extern const char hamburgerNormal[];
extern const char hamburgerOver[];
extern const char hamburgerDown[];

// Three dots in a column (over: one tall bar), 4 x 20.
extern const char kebabNormal[];
extern const char kebabOver[];
extern const char kebabDown[];

// Folder, 18 x 16, and the cross that unloads, 12 x 12.
extern const char folder[];
extern const char folderHover[];
extern const char folderPressed[];
extern const char unload[];
extern const char unloadHover[];
extern const char unloadPressed[];

// The maker's mark, 30 x 30: outlined, filled in reds, filled in greys.
extern const char morvelNormal[];
extern const char morvelOver[];
extern const char morvelDown[];

// Pixel picture of a sampled wave, 20 x 20.
extern const char resampleNormal[];
extern const char resampleNormalHover[];
extern const char resampleNormalPressed[];
extern const char resampleActive[];
extern const char resampleActiveHover[];
extern const char resampleActivePressed[];

// Phase-invert symbol, 20 x 20.
extern const char phaseNormal[];
extern const char phaseNormalHover[];
extern const char phaseNormalPressed[];
extern const char phaseActive[];
extern const char phaseActiveHover[];
extern const char phaseActivePressed[];

// Eye, 28 x 24: struck through (cabinet hidden) and open (shown).
extern const char cabNormal[];
extern const char cabNormalHover[];
extern const char cabNormalPressed[];
extern const char cabNormalOn[];
extern const char cabNormalOnHover[];
extern const char cabNormalOnPressed[];

// Microphone, 20 x 26: upright (on axis) and turned 45 degrees (off axis).
extern const char micAxisOn[];
extern const char micAxisOnHover[];
extern const char micAxisOnPressed[];
extern const char micAxisOffLeft[];
extern const char micAxisOffLeftHover[];
extern const char micAxisOffLeftPressed[];
extern const char micAxisOffRight[];
extern const char micAxisOffRightHover[];
extern const char micAxisOffRightPressed[];

// One ring (mono) and two overlapping rings (stereo), 24 x 16.
extern const char mixMono[];
extern const char mixMonoHover[];
extern const char mixMonoPressed[];
extern const char mixStereo[];
extern const char mixStereoHover[];
extern const char mixStereoPressed[];
} // namespace Morvel::Svg
