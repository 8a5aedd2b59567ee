#pragma once

#include "controls/VectorKnob.h"
#include "plugin/SharedConstants.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/*  Knob pages: the settings of the noise gate (threshold, attack, decay) and
    of the output filter (high-pass and low-pass corner) that do not fit on
    the panels' bars. A page is a plain record held by value in its panel for
    the panel's lifetime; it owns its knobs, each bound to a float parameter.
    The knobs are shown in a fresh row (Morvel::Control::Knobs) each time a
    toggle's options call-out opens, so they keep their state between
    openings.

    Message thread only. The parameters belong to the processor, which
    outlives every page. */

namespace Morvel::Control::KnobText
{
/*  The pages' shared taper: knob travel v (0 to 1) to a fraction t of the
    setting's span, t = (81^v - 1) / 80. It gives the low end of each
    setting (short times, low corners, quiet thresholds) most of the travel,
    much like a log pot. */
double taper (double v) noexcept;

/** The taper's inverse, v = ln (80 t + 1) / ln 81 in single precision, with
    t held to 0..1 first: text below a setting's range (a low-pass corner of
    500 Hz, a negative high-pass) lands on the lowest setting instead of
    the logarithm of a negative number. */
double inverseTaper (double t) noexcept;

/** Gate threshold: the taper as a gain, in dB ("+0.00 dB" at the top,
    "-INF dB" at -100 dB and below). */
juce::String thresholdText (double v);
/** Knob value for a typed threshold in dB; -100 dB and below give 0.
    Nothing for text that reads as no finite number. */
std::optional<double> thresholdValue (const juce::String& text);

/** Gate times: the taper over 0..fullScaleMs, rounded to whole ms. */
juce::String millisecondsText (double v, double fullScaleMs);
/** Reads the leading run of digits and points ("100 ms" -> 100); nothing
    for a non-finite number. */
std::optional<double> millisecondsValue (const juce::String& text, double fullScaleMs);

/** Filter corners: the taper over lowHz..highHz, rounded to whole Hz. */
juce::String hertzText (double v, double lowHz, double highHz);
/** Knob value for a typed corner frequency; nothing for a non-finite number. */
std::optional<double> hertzValue (const juce::String& text, double lowHz, double highHz);

/** The gate's full scales and the filter's corner ranges. */
inline constexpr double attackFullScaleMs = 200.0;
inline constexpr double decayFullScaleMs = 2000.0;
inline constexpr double highpassLowHz = 5.0, highpassHighHz = 1000.0;
inline constexpr double lowpassLowHz = 1000.0, lowpassHighHz = 20000.0;
} // namespace Morvel::Control::KnobText

/** The knobs of one page, in page order, with their names and parameters. */
struct KnobPage
{
    juce::OwnedArray<Morvel::Knob> knobs;
    juce::StringArray names;
    /** The float parameter of each knob, in page order (owned by the processor). */
    juce::Array<juce::AudioParameterFloat*> parameters;

    /** Re-reads every knob from its parameter without notification: the
        owning panel's refresh, whether or not a call-out shows the knobs. */
    void refresh()
    {
        for (int i = 0; i < knobs.size(); ++i)
            if (auto* parameter = parameters[i])
                knobs[i]->setValue (parameter->get(), juce::dontSendNotification);
    }

    KnobPage() = default;
    KnobPage (KnobPage&&) = default;
    KnobPage& operator= (KnobPage&&) = default;
    KnobPage (const KnobPage&) = delete;
    KnobPage& operator= (const KnobPage&) = delete;
};

namespace Morvel::Control::detail
{
/** One knob as both page builders set it up. The handlers capture the knob
    itself (they live inside it), never the page, which moves when it is
    returned by value. Text that reads as no finite number keeps the knob
    where it is. */
struct KnobSpec
{
    const char* name;
    juce::AudioParameterFloat* parameter;
    float doubleClickValue;
    std::function<juce::String (double)> text;
    std::function<std::optional<double> (const juce::String&)> value;
    bool reversed = false;
};

inline KnobPage makePage (std::initializer_list<KnobSpec> specs)
{
    KnobPage page;
    for (const auto& spec : specs)
    {
        jassert (spec.parameter != nullptr);
        auto* knob = page.knobs.add (std::make_unique<Morvel::Knob>());
        page.names.add (spec.name);
        page.parameters.add (spec.parameter);

        knob->setName (spec.name);
        knob->setValue (spec.parameter->get(), juce::dontSendNotification);
        knob->setDoubleClickReturnValue (true, spec.doubleClickValue); // Alt-click too
        knob->textFromValueFunction = spec.text;
        knob->valueFromTextFunction = [knob, value = spec.value] (const juce::String& text)
        { return value (text).value_or (knob->getValue()); };
        knob->onValueChange = [knob, parameter = spec.parameter]
        { *parameter = static_cast<float> (knob->getValue()); };
        knob->setReversed (spec.reversed);
        // The text function is set after the value: refresh the read-out.
        knob->updateText();
    }
    return page;
}
} // namespace Morvel::Control::detail

/** THRESHOLD ("gateThr"), ATTACK ("gateAtt"), DECAY ("gateDec"). */
template <class Processor>
KnobPage makeGatePage (Processor& processor)
{
    using namespace Morvel::Control::KnobText;
    return Morvel::Control::detail::makePage ({
        { "THRESHOLD", processor.gateThrParameter, 0.0f, [] (double v) { return thresholdText (v); },
          [] (const juce::String& s) { return thresholdValue (s); } },
        { "ATTACK", processor.gateAttParameter, 0.1f, [] (double v) { return millisecondsText (v, attackFullScaleMs); },
          [] (const juce::String& s) { return millisecondsValue (s, attackFullScaleMs); } },
        { "DECAY", processor.gateDecParameter, 0.1f, [] (double v) { return millisecondsText (v, decayFullScaleMs); },
          [] (const juce::String& s) { return millisecondsValue (s, decayFullScaleMs); } },
    });
}

/** HPF ("outputHighpass") and LPF ("outputLowpass"; its ring lights from
    the other end, as turning it down closes the filter). */
template <class Processor>
KnobPage makeFilterPage (Processor& processor)
{
    using namespace Morvel::Control::KnobText;
    return Morvel::Control::detail::makePage ({
        { "HPF", processor.outputHighpassParameter, 0.0f,
          [] (double v) { return hertzText (v, highpassLowHz, highpassHighHz); },
          [] (const juce::String& s) { return hertzValue (s, highpassLowHz, highpassHighHz); } },
        { "LPF", processor.outputLowpassParameter, 1.0f,
          [] (double v) { return hertzText (v, lowpassLowHz, lowpassHighHz); },
          [] (const juce::String& s) { return hertzValue (s, lowpassLowHz, lowpassHighHz); }, true },
    });
}

namespace Morvel::Control
{
/*  A row of a page's knobs with their names above them, 75 units per knob
    and 89 high (gate 225 x 89, filter 150 x 89), built afresh for each
    call-out. The row only shows the knobs: they stay owned by the page and
    are taken out of the row when it goes. The page must outlive the row's
    construction; a knob deleted while shown simply leaves the row.
    Message thread only. */
template <class Processor>
class Knobs : public juce::Component
{
public:
    static constexpr int columnWidth = 75;
    static constexpr int rowHeight = 89;
    static constexpr int labelHeight = 14;
    static constexpr int labelGap = 5;

    Knobs (Processor& processorToUse, KnobPage& page) : processor (&processorToUse)
    {
        setSize (columnWidth * page.knobs.size(), rowHeight);
        auto area = getLocalBounds();
        for (auto* knob : page.knobs)
        {
            const auto column = area.removeFromLeft (columnWidth);

            auto* label = labels.add (std::make_unique<juce::Label>());
            label->setJustificationType (juce::Justification::centred);
            label->setText (knob->getName(), juce::dontSendNotification);
            label->setBounds (column.getX(), column.getY(), column.getWidth(), juce::jmin (column.getHeight(), labelHeight));
            addAndMakeVisible (label);

            knob->setBounds (column.getX() + 1, column.getY() + labelHeight + labelGap + 1,
                             juce::jmax (0, column.getWidth() - 2),
                             juce::jmax (0, column.getHeight() - labelHeight - labelGap - 2));
            knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
            addAndMakeVisible (knob); // moves it out of an earlier row
        }
    }

    ~Knobs() override
    {
        if (onClosed != nullptr)
            onClosed();
        // The knobs go back to their page with no parent; only the labels are ours.
        removeAllChildren();
    }

    /** Called from the destructor: the call-out that owned the row closed. */
    std::function<void()> onClosed;

private:
    [[maybe_unused]] Processor* processor;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knobs)
};
} // namespace Morvel::Control
