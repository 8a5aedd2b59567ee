/*
 * Converts knob travel to and from the text the knob pages show. Each read-out passes the travel
 * through taper and scales it to the setting's span. Each parser normalises typed text to a
 * fraction of that span and inverts the taper. Parsers give nothing for a non-finite number.
 */
#include "editor/KnobPage.h"

#include <cmath>

namespace Morvel::Control::KnobText
{
namespace
{
/** A finite number or nothing: "inf", "nan" and overflowing exponents are
    not settings anyone meant to type. */
std::optional<double> finite (double x)
{
    if (!std::isfinite (x))
        return std::nullopt;
    return x;
}

std::optional<double> fromFraction (double t)
{
    if (!std::isfinite (t))
        return std::nullopt;
    return inverseTaper (t);
}
} // namespace

double taper (double v) noexcept
{
    // Worked values: v = 0.5 gives (9 - 1) * 0.0125 = 0.1, and v = 1 gives 80 * 0.0125 = 1.
    return (std::pow (81.0, v) - 1.0) * 0.0125;
}

double inverseTaper (double t) noexcept
{
    const auto clamped = static_cast<float> (juce::jlimit (0.0, 1.0, t));
    // Worked value: t = 0.1 gives ln 9 / ln 81 = 0.5, undoing taper (0.5).
    return static_cast<double> (std::log (80.0f * clamped + 1.0f) / std::log (81.0f));
}

juce::String thresholdText (double v)
{
    return juce::Decibels::toString (juce::Decibels::gainToDecibels (taper (v)));
}

std::optional<double> thresholdValue (const juce::String& text)
{
    const auto decibels = finite (text.getDoubleValue());
    if (!decibels)
        return std::nullopt;
    // A huge but finite level overflows the gain: it is simply above the range.
    const double gain = *decibels > -100.0 ? std::pow (10.0, *decibels * 0.05) : 0.0;
    // A gain that overflowed to infinity is read as 1, the top of the knob.
    return inverseTaper (std::isfinite (gain) ? gain : 1.0);
}

juce::String millisecondsText (double v, double fullScaleMs)
{
    return juce::String (juce::roundToInt (taper (v) * fullScaleMs)) + " ms";
}

std::optional<double> millisecondsValue (const juce::String& text, double fullScaleMs)
{
    const auto ms = finite (text.initialSectionContainingOnly (Strings::positiveNumericCharacters).getDoubleValue());
    if (!ms)
        return std::nullopt;
    // Worked value: 100 ms of a 200 ms full scale is t = 0.5, which gives v = ln 41 / ln 81 ≈
    // 0.845.
    return fromFraction (*ms / fullScaleMs);
}

juce::String hertzText (double v, double lowHz, double highHz)
{
    return juce::String (juce::roundToInt (lowHz + (highHz - lowHz) * taper (v))) + " Hz";
}

std::optional<double> hertzValue (const juce::String& text, double lowHz, double highHz)
{
    const auto hz = finite (text.getDoubleValue());
    if (!hz)
        return std::nullopt;
    return fromFraction ((*hz - lowHz) / (highHz - lowHz));
}
} // namespace Morvel::Control::KnobText
