#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/*  Painting of the SVG toggles: one of a toggle's eight SVG texts, chosen by
    its state, turned into an outline fitted into the button less a margin
    and drawn in one of the button's juce::TextButton colours. Only the
    outline of a text is used, so one artwork serves any colour scheme.

    Modes: 0 strokes the outline, 1 fills it (non-zero winding), 2 fills it
    with the even-odd rule; any other mode sets the colour and draws nothing.
    The stroke type is used by mode 0 only.

    Colour: textColourOnId when the toggle is on (always, for the OnColour
    variants), else textColourOffId; buttonOnColourId under the mouse;
    buttonColourId while pressed. Its alpha is then replaced: opaque when the
    button is enabled, 0.25 when it is not.

    Message thread only. */

namespace Morvel::Button
{
/** A toggle's pictures: off normal, over, down, unused; on normal, over, down, unused. */
using SvgTexts = std::array<const char*, 8>;

void drawSvgPath (juce::Graphics& g, bool highlighted, bool down, juce::Button& button, const char* svgText, int mode,
                  juce::PathStrokeType stroke, int margin);

void drawSvgPathOnColour (juce::Graphics& g, bool highlighted, bool down, juce::Button& button, const char* svgText,
                          int mode, juce::PathStrokeType stroke, int margin);

/** Draws entry 2 when down, else 1 when highlighted, else 0, plus 4 when the toggle is on. */
void paintSvgState (juce::Graphics& g, bool highlighted, bool down, juce::Button& button, const SvgTexts& svgTexts,
                    int mode, juce::PathStrokeType stroke, int margin);

void paintSvgStateOnColour (juce::Graphics& g, bool highlighted, bool down, juce::Button& button,
                            const SvgTexts& svgTexts, int mode, juce::PathStrokeType stroke, int margin);
} // namespace Morvel::Button
