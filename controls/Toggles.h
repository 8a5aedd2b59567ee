#pragma once

#include "controls/Painters.h"

/*  SVG toggles: buttons drawn from eight SVG texts as single-colour outlines
    in the colours their owner sets on the four juce::TextButton colour ids
    (see Painters.h). The owner places them and sets click toggling; they
    keep no state beyond juce::Button's. Message thread only. */

namespace Morvel::Button
{
/** Power symbol in every state: only the colour tells on from off. */
class BypassWhite : public juce::Button
{
public:
    BypassWhite();
    ~BypassWhite() override;

    const SvgTexts svgTexts;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Phase-invert symbol in every state. */
class Phase : public juce::Button
{
public:
    Phase();
    ~Phase() override;

    const SvgTexts svgTexts;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Off: an eye struck through (hidden); on: an open eye (shown). */
class ShowHide : public juce::Button
{
public:
    ShowHide();
    ~ShowHide() override;

    const SvgTexts svgTexts;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Off: the microphone upright, on axis; on: turned 45 degrees, head to the
    upper right. Always drawn in the on colours. */
class AxisLeft : public juce::Button
{
public:
    AxisLeft();
    ~AxisLeft() override;

    const SvgTexts svgTexts;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** As AxisLeft, turned the other way: head to the upper left. */
class AxisRight : public juce::Button
{
public:
    AxisRight();
    ~AxisRight() override;

    const SvgTexts svgTexts;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Off: one ring (mono); on: two overlapping rings (stereo). Filled even-odd
    in the on colours. */
class Channel : public juce::Button
{
public:
    Channel();
    ~Channel() override;

    const SvgTexts svgTexts;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace Morvel::Button
