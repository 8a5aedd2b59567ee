/*
 * Builds the button and toggle artwork as complete SVG documents held in character arrays, one per
 * picture. Three macros wrap path data in a root svg element sized in px with no viewBox: one path
 * that carries the id, one path inside a g that carries the id, or the three-facet mark. The root
 * sets an even-odd fill rule that each path's own style overrides. Outlines are macros shared by
 * all pictures of a control, so its pictures differ mostly in the fill string and the id, with a
 * few using a shifted or different outline. Everything is joined from adjacent string literals, so
 * no code runs to build the documents.
 */
#include "controls/SvgIcons.h"

// Documents are assembled from string literals at compile time, so each
// outline is written once and shared by the pictures that differ only in fill.

#define MORVEL_SVG_ROOT(width, height)                                                                                 \
    "<svg width=\"" width "px\" height=\"" height "px\" "                                                              \
    "style=\"fill-rule:evenodd;clip-rule:evenodd;stroke-linejoin:round;stroke-miterlimit:2;\">"

// A document of one path that carries the id.
#define MORVEL_SVG_PATH(width, height, id, serifId, pathData, fill)                                                    \
    MORVEL_SVG_ROOT (width, height)                                                                                    \
    "<path id=\"" id "\" serif:id=\"" serifId "\" d=\"" pathData "\" style=\"" fill "\"/></svg>"

// A document of one path inside a g that carries the id.
#define MORVEL_SVG_GROUP(width, height, id, serifId, pathData, fill)                                                   \
    MORVEL_SVG_ROOT (width, height)                                                                                    \
    "<g id=\"" id "\" serif:id=\"" serifId "\"><path d=\"" pathData "\" style=\"" fill "\"/></g></svg>"

// The colour scheme: grey at rest, white under the mouse, translucent grey
// while pressed, red when switched on.
#define FILL_GREY "fill:#a5a4a4;fill-rule:nonzero;"
// The grey of FILL_GREY written as rgb(165,164,164); only the hamburger and kebab rest pictures
// use this spelling.
#define FILL_GREY_RGB "fill:rgb(165,164,164);fill-rule:nonzero;"
// White as short hex, used by the hover pictures except hamburger and kebab, which spell it with
// FILL_WHITE_NAMED.
#define FILL_WHITE "fill:#fff;fill-rule:nonzero;"
#define FILL_WHITE_NAMED "fill:white;fill-rule:nonzero;"
// The rest grey at 40% opacity: every pressed picture, and also the rest pictures of the folder
// and unload buttons.
#define FILL_PRESSED "fill:#a5a4a4;fill-opacity:0.4;fill-rule:nonzero;"
// A darker grey at 80% opacity, used only by bypassNormal, so the power symbol at rest is dimmer
// than the other icons.
#define FILL_DARK "fill:#5c5a5a;fill-opacity:0.8;fill-rule:nonzero;"
// The switched-on red of bypassActive, resampleActive, phaseActive and cabNormalOn; mixStereo uses
// its even-odd twin.
#define FILL_RED "fill:#cf3d28;fill-rule:nonzero;"
// Used only by bypassActiveHover, the one on-state hover picture not drawn in white.
#define FILL_LIGHT_GREY "fill:#b0afaf;fill-rule:nonzero;"
// The even-odd variants serve the mix pictures; the other pictures' holes come from their outlines
// alone, as in the phase ring, whose inner circle runs the opposite way from its outer one.
#define FILL_GREY_EVENODD "fill:#a5a4a4;fill-rule:evenodd;"
#define FILL_WHITE_EVENODD "fill:#fff;fill-rule:evenodd;"
#define FILL_PRESSED_EVENODD "fill:#a5a4a4;fill-opacity:0.4;fill-rule:evenodd;"
#define FILL_RED_EVENODD "fill:#cf3d28;fill-rule:evenodd;"

// Power symbol: a ring around (9, 10.436), radii 8.714 and 6.391, open at the
// top between round ends centred near (4.8, 4.2) and (13.2, 4.2), and a bar
// from x 7.838 to 10.162 and y 0.85 to 10.726 with round ends. Arcs are
// cubic quarters (or less) split at the compass points.
#define POWER_PATH                                                                                                     \
    "M13.868,3.208C16.272,4.828 17.714,7.537 17.714,10.436C17.714,15.249 13.813,19.15 9,19.15"                         \
    "C4.187,19.15 0.286,15.249 0.286,10.436C0.286,7.537 1.728,4.828 4.132,3.208"                                       \
    "C4.324,3.079 4.55,3.01 4.781,3.01C5.422,3.01 5.943,3.53 5.943,4.172"                                              \
    "C5.943,4.558 5.75,4.919 5.43,5.135C3.666,6.323 2.609,8.31 2.609,10.436"                                           \
    "C2.609,13.966 5.47,16.827 9,16.827C12.53,16.827 15.391,13.966 15.391,10.436"                                      \
    "C15.391,8.31 14.334,6.323 12.57,5.135C12.25,4.919 12.057,4.558 12.057,4.172"                                      \
    "C12.057,3.53 12.578,3.01 13.219,3.01C13.45,3.01 13.676,3.079 13.868,3.208ZM10.162,2.012L10.162,9.564"             \
    "C10.162,10.206 9.642,10.726 9,10.726C8.358,10.726 7.838,10.206 7.838,9.564L7.838,2.012"                           \
    "C7.838,1.37 8.358,0.85 9,0.85C9.642,0.85 10.162,1.37 10.162,2.012Z"
// The same drawing 0.286 left and 0.85 up, for the 18 x 19 document.
#define POWER_PATH_RAISED                                                                                              \
    "M13.582,2.358C15.986,3.978 17.428,6.687 17.428,9.586C17.428,14.399 13.527,18.3 8.714,18.3"                        \
    "C3.901,18.3 0,14.399 0,9.586C0,6.687 1.442,3.978 3.846,2.358C4.038,2.229 4.264,2.16 4.495,2.16"                   \
    "C5.136,2.16 5.657,2.68 5.657,3.322C5.657,3.708 5.464,4.069 5.144,4.285"                                           \
    "C3.38,5.473 2.323,7.46 2.323,9.586C2.323,13.116 5.184,15.977 8.714,15.977"                                        \
    "C12.244,15.977 15.105,13.116 15.105,9.586C15.105,7.46 14.048,5.473 12.284,4.285"                                  \
    "C11.964,4.069 11.771,3.708 11.771,3.322C11.771,2.68 12.292,2.16 12.933,2.16"                                      \
    "C13.164,2.16 13.39,2.229 13.582,2.358ZM9.876,1.162L9.876,8.714C9.876,9.356 9.356,9.876 8.714,9.876"               \
    "C8.072,9.876 7.552,9.356 7.552,8.714L7.552,1.162C7.552,0.52 8.072,0 8.714,0"                                      \
    "C9.356,0 9.876,0.52 9.876,1.162Z"

// Right-pointing triangle: tip at (11.029, 7), base on x = 0.971 from y 0 to 14, leaving 0.971 to
// spare on each side of the 12 x 14 document.
#define NAV_RIGHT_PATH "M11.029,7L0.971,14L0.971,0L11.029,7Z"
// The same triangle moved 0.971 left, so it starts at x 0 and its tip at 10.058 fits the 11-wide
// document of navNextPressed.
#define NAV_RIGHT_PRESSED_PATH "M10.058,7L0,14L0,0L10.058,7Z"
// NAV_RIGHT_PATH mirrored about x = 6, each x becoming 12 - x; all previous-button pictures keep
// the 12-wide document, pressed included.
#define NAV_LEFT_PATH "M0.971,7L11.029,14L11.029,0L0.971,7Z"

// Bars from x 0.005 to 19.995, 3.448 high, tops at 0, 8.276 and 16.552, corner radius 0.69.
#define HAMBURGER_PATH                                                                                                 \
    "M0.695,0L19.305,0C19.686,0 19.995,0.309 19.995,0.69L19.995,2.758"                                                 \
    "C19.995,3.139 19.686,3.448 19.305,3.448L0.695,3.448C0.314,3.448 0.005,3.139 0.005,2.758L0.005,0.69"               \
    "C0.005,0.309 0.314,0 0.695,0ZM0.695,8.276L19.305,8.276C19.686,8.276 19.995,8.585 19.995,8.966"                    \
    "L19.995,11.034C19.995,11.415 19.686,11.724 19.305,11.724L0.695,11.724"                                            \
    "C0.314,11.724 0.005,11.415 0.005,11.034L0.005,8.966C0.005,8.585 0.314,8.276 0.695,8.276Z"                         \
    "M0.695,16.552L19.305,16.552C19.686,16.552 19.995,16.861 19.995,17.242L19.995,19.31"                               \
    "C19.995,19.691 19.686,20 19.305,20L0.695,20C0.314,20 0.005,19.691 0.005,19.31L0.005,17.242"                       \
    "C0.005,16.861 0.314,16.552 0.695,16.552Z"

// Squares from x 0.276 to 3.724 with the hamburger's rows; over: one bar 0 to 20.
#define KEBAB_DOTS_PATH                                                                                                \
    "M0.966,0L3.034,0C3.415,0 3.724,0.309 3.724,0.69L3.724,2.758C3.724,3.139 3.415,3.448 3.034,3.448"                  \
    "L0.966,3.448C0.585,3.448 0.276,3.139 0.276,2.758L0.276,0.69C0.276,0.309 0.585,0 0.966,0ZM0.966,8.276"             \
    "L3.034,8.276C3.415,8.276 3.724,8.585 3.724,8.966L3.724,11.034C3.724,11.415 3.415,11.724 3.034,11.724"             \
    "L0.966,11.724C0.585,11.724 0.276,11.415 0.276,11.034L0.276,8.966C0.276,8.585 0.585,8.276 0.966,8.276"             \
    "ZM0.966,16.552L3.034,16.552C3.415,16.552 3.724,16.861 3.724,17.242L3.724,19.31"                                   \
    "C3.724,19.691 3.415,20 3.034,20L0.966,20C0.585,20 0.276,19.691 0.276,19.31L0.276,17.242"                          \
    "C0.276,16.861 0.585,16.552 0.966,16.552Z"
#define KEBAB_BAR_PATH                                                                                                 \
    "M0.966,0L3.034,0C3.415,0 3.724,0.309 3.724,0.69L3.724,19.31C3.724,19.691 3.415,20 3.034,20L0.966,20"              \
    "C0.585,20 0.276,19.691 0.276,19.31L0.276,0.69C0.276,0.309 0.585,0 0.966,0Z"

// Straight lines only; the outline spans x 0.286 to 17.714 and y 0.157 to 15.843 inside its 18 x
// 16 document.
#define FOLDER_PATH                                                                                                    \
    "M17.714,3.643L17.714,15.843L0.286,15.843L0.286,0.157L9.871,0.157L9.871,2.771L2.029,2.771L2.029,3.643L17.714,"     \
    "3.643Z"
// Both diagonals of the 12 x 12 box as one outline of twelve corners, each arm 1.345 in from the
// corners it leaves, meeting around (6, 6).
#define CROSS_PATH                                                                                                     \
    "M6,4.655L1.345,0L0,1.345L4.655,6L0,10.655L1.345,12L6,7.345L10.655,12L12,10.655L7.345,6L12,1.345L10.655,-0L6,4."   \
    "655Z"

// Squares of 1.192 on an 11 x 11 grid of pitch 1.881: a sine sampled into
// 36 cells, row by row from the top.
#define SAMPLED_WAVE_PATH                                                                                              \
    "M1.881,0L3.073,0L3.073,1.192L1.881,1.192ZM1.881,1.881L3.073,1.881L3.073,3.073L1.881,3.073Z"                       \
    "M9.404,1.881L10.596,1.881L10.596,3.073L9.404,3.073ZM1.881,3.762L3.073,3.762L3.073,4.954L1.881,4.954Z"             \
    "M9.404,3.762L10.596,3.762L10.596,4.954L9.404,4.954ZM1.881,5.642L3.073,5.642L3.073,6.834L1.881,6.834Z"             \
    "M9.404,5.642L10.596,5.642L10.596,6.834L9.404,6.834ZM11.285,5.642L12.477,5.642L12.477,6.834"                       \
    "L11.285,6.834ZM1.881,7.523L3.073,7.523L3.073,8.715L1.881,8.715ZM3.762,7.523L4.954,7.523L4.954,8.715"              \
    "L3.762,8.715ZM7.523,7.523L8.715,7.523L8.715,8.715L7.523,8.715ZM9.404,7.523L10.596,7.523L10.596,8.715"             \
    "L9.404,8.715ZM11.285,7.523L12.477,7.523L12.477,8.715L11.285,8.715ZM16.926,7.523L18.118,7.523"                     \
    "L18.118,8.715L16.926,8.715ZM0,9.404L1.192,9.404L1.192,10.596L0,10.596ZM1.881,9.404L3.073,9.404"                   \
    "L3.073,10.596L1.881,10.596ZM3.762,9.404L4.954,9.404L4.954,10.596L3.762,10.596ZM5.642,9.404"                       \
    "L6.834,9.404L6.834,10.596L5.642,10.596ZM7.523,9.404L8.715,9.404L8.715,10.596L7.523,10.596Z"                       \
    "M9.404,9.404L10.596,9.404L10.596,10.596L9.404,10.596ZM11.285,9.404L12.477,9.404L12.477,10.596"                    \
    "L11.285,10.596ZM13.165,9.404L14.357,9.404L14.357,10.596L13.165,10.596ZM15.046,9.404L16.238,9.404"                 \
    "L16.238,10.596L15.046,10.596ZM16.926,9.404L18.118,9.404L18.118,10.596L16.926,10.596ZM18.808,9.404"                \
    "L20,9.404L20,10.596L18.808,10.596ZM3.762,11.285L4.954,11.285L4.954,12.477L3.762,12.477ZM5.642,11.285"             \
    "L6.834,11.285L6.834,12.477L5.642,12.477ZM7.523,11.285L8.715,11.285L8.715,12.477L7.523,12.477Z"                    \
    "M13.165,11.285L14.357,11.285L14.357,12.477L13.165,12.477ZM15.046,11.285L16.238,11.285L16.238,12.477"              \
    "L15.046,12.477ZM5.642,13.165L6.834,13.165L6.834,14.357L5.642,14.357ZM7.523,13.165L8.715,13.165"                   \
    "L8.715,14.357L7.523,14.357ZM13.165,13.165L14.357,13.165L14.357,14.357L13.165,14.357ZM5.642,15.046"                \
    "L6.834,15.046L6.834,16.238L5.642,16.238ZM5.642,16.926L6.834,16.926L6.834,18.118L5.642,18.118Z"                    \
    "M5.642,18.808L6.834,18.808L6.834,20L5.642,20Z"

// The maker's mark: two peaks and the notch between them, an M drawn as a
// mountain ridge, in three facets.
#define MARK_LEFT_PATH "M2,27L9,4L15,18L12,27L2,27Z"
// The facets share edges: the left one ends on the segment from (15, 18) to (12, 27), the right
// one on the segment from (15, 18) to (18, 27), and the notch is the triangle between them.
#define MARK_RIGHT_PATH "M15,18L21,4L28,27L18,27L15,18Z"
#define MARK_NOTCH_PATH "M12,27L15,18L18,27L12,27Z"
// A 1 px grey stroke with no fill, for the mark's rest picture: three outlined facets.
#define MARK_OUTLINE "fill:none;stroke:rgb(165,164,164);stroke-width:1px;"
// Besides the facets, the document holds an unfilled 30 x 30 rect that carries the id, as the
// facets sit in a g without one; the three style arguments go left, notch, right, in that order.
#define MORVEL_MARK(id, serifId, leftStyle, notchStyle, rightStyle)                                                    \
    MORVEL_SVG_ROOT ("30", "30")                                                                                       \
    "<rect id=\"" id "\" serif:id=\"" serifId "\" x=\"0\" y=\"0\" width=\"30\" height=\"30\" style=\"fill:none;\"/>"   \
    "<g><path d=\"" MARK_LEFT_PATH "\" style=\"" leftStyle "\"/>"                                                      \
    "<path d=\"" MARK_NOTCH_PATH "\" style=\"" notchStyle "\"/>"                                                       \
    "<path d=\"" MARK_RIGHT_PATH "\" style=\"" rightStyle "\"/></g></svg>"

// Phase symbol: a ring around (10.232, 9.769), radii 9.27 and 7.41, crossed
// from lower left to upper right by a bar 1.85 wide with round ends.
#define PHASE_PATH                                                                                                     \
    "M19.502,9.769C19.502,14.889 15.352,19.039 10.232,19.039C5.112,19.039 0.962,14.889 0.962,9.769"                    \
    "C0.962,4.649 5.112,0.499 10.232,0.499C15.352,0.499 19.502,4.649 19.502,9.769ZM17.642,9.769"                       \
    "C17.642,5.677 14.324,2.359 10.232,2.359C6.14,2.359 2.822,5.677 2.822,9.769"                                       \
    "C2.822,13.861 6.14,17.179 10.232,17.179C14.324,17.179 17.642,13.861 17.642,9.769ZM17.639,1.054"                   \
    "C17.812,0.88 18.048,0.783 18.293,0.783C18.804,0.783 19.218,1.197 19.218,1.708"                                    \
    "C19.218,1.953 19.121,2.189 18.947,2.362L2.825,18.484C2.652,18.658 2.416,18.755 2.171,18.755"                      \
    "C1.66,18.755 1.246,18.341 1.246,17.83C1.246,17.585 1.343,17.349 1.517,17.176Z"

// Eye from x 1 to 27: lids as cubic curves, a pupil of radius 3.2 at (14, 12);
// the hidden picture adds a bar 2.2 wide from lower left to upper right.
#define EYE_OPEN_PATH                                                                                                  \
    "M1,12C6,4.5 22,4.5 27,12C22,19.5 6,19.5 1,12ZM3.5,12C8,17.3 20,17.3 24.5,12C20,6.7 8,6.7 3.5,12Z"                 \
    "M17.2,12C17.2,13.767 15.767,15.2 14,15.2C12.233,15.2 10.8,13.767 10.8,12"                                         \
    "C10.8,10.233 12.233,8.8 14,8.8C15.767,8.8 17.2,10.233 17.2,12Z"
// The open eye's text written out again with the bar added, not built from EYE_OPEN_PATH: a change
// to the eye must be made in both.
#define EYE_STRUCK_PATH                                                                                                \
    "M1,12C6,4.5 22,4.5 27,12C22,19.5 6,19.5 1,12ZM3.5,12C8,17.3 20,17.3 24.5,12C20,6.7 8,6.7 3.5,12Z"                 \
    "M17.2,12C17.2,13.767 15.767,15.2 14,15.2C12.233,15.2 10.8,13.767 10.8,12"                                         \
    "C10.8,10.233 12.233,8.8 14,8.8C15.767,8.8 17.2,10.233 17.2,12ZM22.722,1.722"                                      \
    "C22.928,1.516 23.208,1.4 23.5,1.4C24.108,1.4 24.6,1.892 24.6,2.5"                                                 \
    "C24.6,2.792 24.484,3.072 24.278,3.278L5.278,22.278C5.072,22.484 4.792,22.6 4.5,22.6"                              \
    "C3.892,22.6 3.4,22.108 3.4,21.5C3.4,21.208 3.516,20.928 3.722,20.722Z"

// Microphone: a head of two half discs of radius 5.5 split by a 1-px gap, a
// body tapering from 7.4 to 3.4 wide and a stem 1.2 wide down to y 25.
// Turned: rotated 45 degrees about (10, 13), head to the upper right, and
// its mirror image for the other side.
#define MIC_UPRIGHT_PATH                                                                                               \
    "M4.5,6.5C4.5,3.462 6.962,1 10,1C13.038,1 15.5,3.462 15.5,6.5ZM15.5,7.5C15.5,10.538 13.038,13 10,13"               \
    "C6.962,13 4.5,10.538 4.5,7.5ZM6.3,11.5L13.7,11.5L11.7,20.5L8.3,20.5ZM10.6,20.5L10.6,25L9.4,25"                    \
    "L9.4,20.5Z"
// MIC_UPRIGHT_PATH turned as described above, head to the upper right; it serves the
// micAxisOffLeft pictures.
#define MIC_HEAD_RIGHT_PATH                                                                                            \
    "M10.357,4.515C11.389,3.483 12.788,2.904 14.246,2.904C17.284,2.904 19.746,5.366 19.746,8.404"                      \
    "C19.746,9.862 19.167,11.261 18.135,12.293ZM17.428,13C16.397,14.031 14.998,14.611 13.539,14.611"                   \
    "C10.502,14.611 8.039,12.148 8.039,9.111C8.039,7.652 8.619,6.253 9.65,5.222ZM8.094,9.323"                          \
    "L13.327,14.556L5.549,19.505L3.145,17.101ZM4.771,18.728L1.589,21.91L0.74,21.061L3.922,17.879Z"
// MIC_HEAD_RIGHT_PATH mirrored in the 20-wide document, each x replaced by 20 - x (10.357 becomes
// 9.643); it serves micAxisOffRight, so an edit to one head must go into the other, mirrored.
#define MIC_HEAD_LEFT_PATH                                                                                             \
    "M9.643,4.515C8.611,3.483 7.212,2.904 5.754,2.904C2.716,2.904 0.254,5.366 0.254,8.404"                             \
    "C0.254,9.862 0.833,11.261 1.865,12.293ZM2.572,13C3.603,14.031 5.002,14.611 6.461,14.611"                          \
    "C9.498,14.611 11.961,12.148 11.961,9.111C11.961,7.652 11.381,6.253 10.35,5.222ZM11.906,9.323"                     \
    "L6.673,14.556L14.451,19.505L16.855,17.101ZM15.229,18.728L18.411,21.91L19.26,21.061L16.078,17.879Z"

// One ring around (12, 8), radii 7.5 and 5.417.
#define MONO_RING_PATH                                                                                                 \
    "M19.5,8C19.5,12.142 16.142,15.5 12,15.5C7.858,15.5 4.5,12.142 4.5,8C4.5,3.858 7.858,0.5 12,0.5"                   \
    "C16.142,0.5 19.5,3.858 19.5,8ZM17.417,8C17.417,5.008 14.992,2.583 12,2.583"                                       \
    "C9.008,2.583 6.583,5.008 6.583,8C6.583,10.992 9.008,13.417 12,13.417"                                             \
    "C14.992,13.417 17.417,10.992 17.417,8Z"
// The union of two such rings around (8.25, 8) and (15.75, 8): the joint
// outline, then its three holes (left crescent, right crescent, middle lens)
// wound the other way, so either fill rule leaves them empty. Filling four
// circles even-odd instead would also punch out the places where the bands cross.
#define STEREO_RINGS_PATH                                                                                              \
    "M12,1.505C13.14,0.847 14.433,0.5 15.75,0.5C19.892,0.5 23.25,3.858 23.25,8"                                        \
    "C23.25,12.142 19.892,15.5 15.75,15.5C14.433,15.5 13.14,15.153 12,14.495"                                          \
    "C10.86,15.153 9.567,15.5 8.25,15.5C4.108,15.5 0.75,12.142 0.75,8C0.75,3.858 4.108,0.5 8.25,0.5"                   \
    "C9.567,0.5 10.86,0.847 12,1.505ZM10.206,2.949C9.582,2.707 8.919,2.583 8.25,2.583"                                 \
    "C5.258,2.583 2.833,5.008 2.833,8C2.833,10.992 5.258,13.417 8.25,13.417"                                           \
    "C8.919,13.417 9.582,13.293 10.206,13.051C8.948,11.67 8.25,9.869 8.25,8"                                           \
    "C8.25,6.131 8.948,4.33 10.206,2.949ZM13.794,13.051C14.418,13.293 15.081,13.417 15.75,13.417"                      \
    "C18.742,13.417 21.167,10.992 21.167,8C21.167,5.008 18.742,2.583 15.75,2.583"                                      \
    "C15.081,2.583 14.418,2.707 13.794,2.949C15.052,4.33 15.75,6.131 15.75,8"                                          \
    "C15.75,9.869 15.052,11.67 13.794,13.051ZM12,4.091C10.935,5.112 10.333,6.524 10.333,8"                             \
    "C10.333,9.476 10.935,10.888 12,11.909C13.065,10.888 13.667,9.476 13.667,8"                                        \
    "C13.667,6.524 13.065,5.112 12,4.091Z"

namespace Morvel::Svg
{
// Bypass pictures: off at rest in the dim FILL_DARK, white under the mouse, translucent grey while
// pressed; on in red. Every one is 18 x 20 except the on-state hover.
const char bypassNormal[] = MORVEL_SVG_PATH ("18", "20", "bypass-normal", "bypass normal", POWER_PATH, FILL_DARK);
const char bypassNormalHover[] =
    MORVEL_SVG_PATH ("18", "20", "bypass-normal-hover", "bypass normal hover", POWER_PATH, FILL_WHITE);
const char bypassNormalPressed[] =
    MORVEL_SVG_PATH ("18", "20", "bypass-normal-pressed", "bypass normal pressed", POWER_PATH, FILL_PRESSED);
const char bypassActive[] = MORVEL_SVG_PATH ("18", "20", "bypass-active", "bypass active", POWER_PATH, FILL_RED);
// Height 19 with the raised outline: its lowest point is 19.15 - 0.85 = 18.3, inside the shorter
// document; filled light grey rather than white.
const char bypassActiveHover[] =
    MORVEL_SVG_PATH ("18", "19", "bypass-active-hover", "bypass active hover", POWER_PATH_RAISED, FILL_LIGHT_GREY);
// The off and on pressed pictures are the same document apart from the id.
const char bypassActivePressed[] =
    MORVEL_SVG_PATH ("18", "20", "bypass-active-pressed", "bypass active pressed", POWER_PATH, FILL_PRESSED);

// Next and previous have no on state: three pictures each, rest, hover and pressed.
const char navNextNormal[] =
    MORVEL_SVG_PATH ("12", "14", "nav-next-normal", "nav next normal", NAV_RIGHT_PATH, FILL_GREY);
const char navNextHover[] =
    MORVEL_SVG_PATH ("12", "14", "nav-next-hover", "nav next hover", NAV_RIGHT_PATH, FILL_WHITE);
// The only 11-wide nav document, paired with the shifted outline so the triangle is not cut off at
// its tip.
const char navNextPressed[] =
    MORVEL_SVG_PATH ("11", "14", "nav-next-pressed", "nav next pressed", NAV_RIGHT_PRESSED_PATH, FILL_PRESSED);
const char navPrevNormal[] =
    MORVEL_SVG_PATH ("12", "14", "nav-prev-normal", "nav prev normal", NAV_LEFT_PATH, FILL_GREY);
const char navPrevHover[] = MORVEL_SVG_PATH ("12", "14", "nav-prev-hover", "nav prev hover", NAV_LEFT_PATH, FILL_WHITE);
const char navPrevPressed[] =
    MORVEL_SVG_PATH ("12", "14", "nav-prev-pressed", "nav prev pressed", NAV_LEFT_PATH, FILL_PRESSED);

// Three pictures for the menu button: rest grey, white under the mouse, translucent grey while
// pressed, all 20 x 20.
const char hamburgerNormal[] =
    MORVEL_SVG_PATH ("20", "20", "hamburger_normal", "hamburger normal", HAMBURGER_PATH, FILL_GREY_RGB);
const char hamburgerOver[] =
    MORVEL_SVG_PATH ("20", "20", "hamburger_over", "hamburger over", HAMBURGER_PATH, FILL_WHITE_NAMED);
const char hamburgerDown[] =
    MORVEL_SVG_PATH ("20", "20", "hamburger_down", "hamburger down", HAMBURGER_PATH, FILL_PRESSED);

// All three kebab pictures are 4 x 20; the dots are centred on x 2, as (0.276 + 3.724) / 2 = 2.
const char kebabNormal[] = MORVEL_SVG_PATH ("4", "20", "kebab-normal", "kebab normal", KEBAB_DOTS_PATH, FILL_GREY_RGB);
// Under the mouse the three dots merge into one bar; the pressed picture shows the dots again.
const char kebabOver[] = MORVEL_SVG_PATH ("4", "20", "kebab_over", "kebab over", KEBAB_BAR_PATH, FILL_WHITE_NAMED);
const char kebabDown[] = MORVEL_SVG_PATH ("4", "20", "kebab_down", "kebab down", KEBAB_DOTS_PATH, FILL_PRESSED);

// The folder's rest picture is already the translucent grey; it and folderPressed differ only in
// their id.
const char folder[] = MORVEL_SVG_PATH ("18", "16", "folder", "folder", FOLDER_PATH, FILL_PRESSED);
const char folderHover[] = MORVEL_SVG_PATH ("18", "16", "folder-hover", "folder hover", FOLDER_PATH, FILL_WHITE);
const char folderPressed[] =
    MORVEL_SVG_PATH ("18", "16", "folder-pressed", "folder pressed", FOLDER_PATH, FILL_PRESSED);
// Unload follows the folder's pattern: rest and pressed both translucent grey, white under the
// mouse, all 12 x 12.
const char unload[] = MORVEL_SVG_PATH ("12", "12", "unload", "unload", CROSS_PATH, FILL_PRESSED);
const char unloadHover[] = MORVEL_SVG_PATH ("12", "12", "unload-hover", "unload hover", CROSS_PATH, FILL_WHITE);
const char unloadPressed[] = MORVEL_SVG_PATH ("12", "12", "unload-pressed", "unload pressed", CROSS_PATH, FILL_PRESSED);

// Mark at rest: all three facets only outlined in grey, none filled.
const char morvelNormal[] = MORVEL_MARK ("morvel_normal", "morvel normal", MARK_OUTLINE, MARK_OUTLINE, MARK_OUTLINE);
// Under the mouse the facets are filled with three reds, darkest on the left and lightest on the
// right, the notch in between.
const char morvelOver[] =
    MORVEL_MARK ("morvel_over", "morvel over", "fill:rgb(176,52,28);", "fill:rgb(208,68,35);", "fill:rgb(240,85,43);");
// Pressed: three greys in the same order, darkest left; the right facet takes the rest grey of
// FILL_GREY.
const char morvelDown[] = MORVEL_MARK ("morvel_down", "morvel down", "fill:rgb(96,95,95);", "fill:rgb(128,127,127);",
                                       "fill:rgb(165,164,164);");

// Resample pictures, all 20 x 20 and one outline: grey at rest and red when on, with the same
// white hover and translucent pressed fill whether on or off.
const char resampleNormal[] =
    MORVEL_SVG_PATH ("20", "20", "resample-normal", "resample normal", SAMPLED_WAVE_PATH, FILL_GREY);
const char resampleNormalHover[] =
    MORVEL_SVG_PATH ("20", "20", "resample-normal-hover", "resample normal hover", SAMPLED_WAVE_PATH, FILL_WHITE);
const char resampleNormalPressed[] =
    MORVEL_SVG_PATH ("20", "20", "resample-normal-pressed", "resample normal pressed", SAMPLED_WAVE_PATH, FILL_PRESSED);
// The on-state rest picture is the only resample picture with a red fill.
const char resampleActive[] =
    MORVEL_SVG_PATH ("20", "20", "resample-active", "resample active", SAMPLED_WAVE_PATH, FILL_RED);
const char resampleActiveHover[] =
    MORVEL_SVG_PATH ("20", "20", "resample-active-hover", "resample active hover", SAMPLED_WAVE_PATH, FILL_WHITE);
const char resampleActivePressed[] =
    MORVEL_SVG_PATH ("20", "20", "resample-active-pressed", "resample active pressed", SAMPLED_WAVE_PATH, FILL_PRESSED);

// Phase follows resample exactly: one outline, the same six fills, all 20 x 20.
const char phaseNormal[] = MORVEL_SVG_PATH ("20", "20", "phase-normal", "phase normal", PHASE_PATH, FILL_GREY);
const char phaseNormalHover[] =
    MORVEL_SVG_PATH ("20", "20", "phase-normal-hover", "phase normal hover", PHASE_PATH, FILL_WHITE);
const char phaseNormalPressed[] =
    MORVEL_SVG_PATH ("20", "20", "phase-normal-pressed", "phase normal pressed", PHASE_PATH, FILL_PRESSED);
const char phaseActive[] = MORVEL_SVG_PATH ("20", "20", "phase-active", "phase active", PHASE_PATH, FILL_RED);
const char phaseActiveHover[] =
    MORVEL_SVG_PATH ("20", "20", "phase-active-hover", "phase active hover", PHASE_PATH, FILL_WHITE);
const char phaseActivePressed[] =
    MORVEL_SVG_PATH ("20", "20", "phase-active-pressed", "phase active pressed", PHASE_PATH, FILL_PRESSED);

// The cab toggle shows the struck-through eye in its three off pictures and the open eye in its
// three on pictures, 28 x 24 in every state.
const char cabNormal[] = MORVEL_SVG_PATH ("28", "24", "cab-normal-", "cab normal ", EYE_STRUCK_PATH, FILL_GREY);
const char cabNormalHover[] =
    MORVEL_SVG_PATH ("28", "24", "cab-normal-hover", "cab normal hover", EYE_STRUCK_PATH, FILL_WHITE);
const char cabNormalPressed[] =
    MORVEL_SVG_PATH ("28", "24", "cab-normal-pressed", "cab normal pressed", EYE_STRUCK_PATH, FILL_PRESSED);
// The on-state rest picture wraps its path in a g that carries the id; the other five cab pictures
// put the id on the path itself.
const char cabNormalOn[] = MORVEL_SVG_GROUP ("28", "24", "cab-normal-on", "cab normal on", EYE_OPEN_PATH, FILL_RED);
const char cabNormalOnHover[] =
    MORVEL_SVG_PATH ("28", "24", "cab-normal-on-hover", "cab normal on hover", EYE_OPEN_PATH, FILL_WHITE);
const char cabNormalOnPressed[] =
    MORVEL_SVG_PATH ("28", "24", "cab-normal-on-pressed", "cab normal on pressed", EYE_OPEN_PATH, FILL_PRESSED);

// The mic has three positions: upright, and turned towards either side, each with rest, hover and
// pressed pictures in a 20 x 26 document.
const char micAxisOn[] = MORVEL_SVG_PATH ("20", "26", "mic-axis-on", "mic axis on", MIC_UPRIGHT_PATH, FILL_GREY);
const char micAxisOnHover[] =
    MORVEL_SVG_PATH ("20", "26", "mic-axis-on-hover", "mic axis on hover", MIC_UPRIGHT_PATH, FILL_WHITE);
const char micAxisOnPressed[] =
    MORVEL_SVG_PATH ("20", "26", "mic-axis-on-pressed", "mic axis on pressed", MIC_UPRIGHT_PATH, FILL_PRESSED);
// The off-left pictures use the head turned to the upper right.
const char micAxisOffLeft[] =
    MORVEL_SVG_PATH ("20", "26", "mic-axis-off-left", "mic axis off left", MIC_HEAD_RIGHT_PATH, FILL_GREY);
const char micAxisOffLeftHover[] =
    MORVEL_SVG_PATH ("20", "26", "mic-axis-off-left-hover", "mic axis off left hover", MIC_HEAD_RIGHT_PATH, FILL_WHITE);
const char micAxisOffLeftPressed[] = MORVEL_SVG_PATH ("20", "26", "mic-axis-off-left-pressed",
                                                      "mic axis off left pressed", MIC_HEAD_RIGHT_PATH, FILL_PRESSED);
// The off-right pictures use the mirrored head, turned to the upper left.
const char micAxisOffRight[] =
    MORVEL_SVG_PATH ("20", "26", "mic-axis-off-right", "mic axis off right", MIC_HEAD_LEFT_PATH, FILL_GREY);
const char micAxisOffRightHover[] = MORVEL_SVG_PATH ("20", "26", "mic-axis-off-right-hover", "mic axis off right hover",
                                                     MIC_HEAD_LEFT_PATH, FILL_WHITE);
const char micAxisOffRightPressed[] = MORVEL_SVG_PATH ("20", "26", "mic-axis-off-right-pressed",
                                                       "mic axis off right pressed", MIC_HEAD_LEFT_PATH, FILL_PRESSED);

// Mono at rest uses the g form with a grey even-odd fill; its hover and pressed pictures put the
// id on the path.
const char mixMono[] = MORVEL_SVG_GROUP ("24", "16", "mix-mono", "mix mono", MONO_RING_PATH, FILL_GREY_EVENODD);
const char mixMonoHover[] =
    MORVEL_SVG_PATH ("24", "16", "mix-mono-hover", "mix mono hover", MONO_RING_PATH, FILL_WHITE_EVENODD);
const char mixMonoPressed[] =
    MORVEL_SVG_PATH ("24", "16", "mix-mono-pressed", "mix mono pressed", MONO_RING_PATH, FILL_PRESSED_EVENODD);
// Stereo is the union of two rings, red at rest; every mix picture is 24 x 16 and filled with an
// even-odd rule.
const char mixStereo[] = MORVEL_SVG_PATH ("24", "16", "mix-stereo", "mix stereo", STEREO_RINGS_PATH, FILL_RED_EVENODD);
const char mixStereoHover[] =
    MORVEL_SVG_PATH ("24", "16", "mix-stereo-hover", "mix stereo hover", STEREO_RINGS_PATH, FILL_WHITE_EVENODD);
const char mixStereoPressed[] =
    MORVEL_SVG_PATH ("24", "16", "mix-stereo-pressed", "mix stereo pressed", STEREO_RINGS_PATH, FILL_PRESSED_EVENODD);
} // namespace Morvel::Svg
