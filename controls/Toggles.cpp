/*
 * Gives each toggle its eight SVG texts and paints it by passing those texts, a fill mode, the
 * shared stroke and a margin of 3 to a painter from Painters.h. The six classes differ only in the
 * texts they hold, which of two painters they call and, for Channel alone, the fill mode; none
 * keeps state beyond its constant texts.
 */
#include "controls/Toggles.h"

#include "controls/SvgIcons.h"

namespace Morvel::Button
{
namespace
{
// Fill-mode values passed straight through to the painters; only Channel is given evenOddMode.
constexpr int fillMode = 1;
constexpr int evenOddMode = 2;
constexpr int margin = 3;

// Built afresh for each paint, so every toggle outlines at width 1.2 and changing it here changes
// all six.
juce::PathStrokeType toggleStroke()
{
    return juce::PathStrokeType (1.2f);
}
} // namespace

// The texts run off-state normal, hover and pressed, an empty entry, then the on-state three and
// another empty entry. Bypass fills its on and on-hover slots with the normal hover outline and
// its on-pressed slot with the active pressed one.
BypassWhite::BypassWhite()
    : juce::Button (juce::String()), svgTexts{ Svg::bypassNormal,        Svg::bypassNormalHover,
                                               Svg::bypassNormalPressed, "",
                                               Svg::bypassNormalHover,   Svg::bypassNormalHover,
                                               Svg::bypassActivePressed, "" }
{
}

BypassWhite::~BypassWhite() = default;

void BypassWhite::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintSvgState (g, highlighted, down, *this, svgTexts, fillMode, toggleStroke(), margin);
}

// Unlike Bypass, each on slot here holds its own active outline.
Phase::Phase()
    : juce::Button (juce::String()), svgTexts{ Svg::phaseNormal, Svg::phaseNormalHover, Svg::phaseNormalPressed, "",
                                               Svg::phaseActive, Svg::phaseActiveHover, Svg::phaseActivePressed, "" }
{
}

Phase::~Phase() = default;

void Phase::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintSvgState (g, highlighted, down, *this, svgTexts, fillMode, toggleStroke(), margin);
}

ShowHide::ShowHide()
    : juce::Button (juce::String()), svgTexts{ Svg::cabNormal,   Svg::cabNormalHover,   Svg::cabNormalPressed,   "",
                                               Svg::cabNormalOn, Svg::cabNormalOnHover, Svg::cabNormalOnPressed, "" }
{
}

ShowHide::~ShowHide() = default;

void ShowHide::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintSvgState (g, highlighted, down, *this, svgTexts, fillMode, toggleStroke(), margin);
}

// AxisLeft and AxisRight share the upright off texts and differ only in which turned microphone
// fills the on slots.
AxisLeft::AxisLeft()
    : juce::Button (juce::String()), svgTexts{
          Svg::micAxisOn,      Svg::micAxisOnHover,      Svg::micAxisOnPressed,      "",
          Svg::micAxisOffLeft, Svg::micAxisOffLeftHover, Svg::micAxisOffLeftPressed, ""
      }
{
}

AxisLeft::~AxisLeft() = default;

void AxisLeft::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Bypass, Phase and ShowHide call paintSvgState, while this, AxisRight and Channel call the
    // OnColour painter.
    paintSvgStateOnColour (g, highlighted, down, *this, svgTexts, fillMode, toggleStroke(), margin);
}

AxisRight::AxisRight()
    : juce::Button (juce::String()), svgTexts{
          Svg::micAxisOn,       Svg::micAxisOnHover,       Svg::micAxisOnPressed,       "",
          Svg::micAxisOffRight, Svg::micAxisOffRightHover, Svg::micAxisOffRightPressed, ""
      }
{
}

AxisRight::~AxisRight() = default;

void AxisRight::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintSvgStateOnColour (g, highlighted, down, *this, svgTexts, fillMode, toggleStroke(), margin);
}

Channel::Channel()
    : juce::Button (juce::String()), svgTexts{ Svg::mixMono,   Svg::mixMonoHover,   Svg::mixMonoPressed,   "",
                                               Svg::mixStereo, Svg::mixStereoHover, Svg::mixStereoPressed, "" }
{
}

Channel::~Channel() = default;

void Channel::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The only call that passes evenOddMode rather than fillMode.
    paintSvgStateOnColour (g, highlighted, down, *this, svgTexts, evenOddMode, toggleStroke(), margin);
}
} // namespace Morvel::Button
