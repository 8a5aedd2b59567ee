/*
 * Pins the processor's host-facing parameter list to a hand-written table of ids, names, kinds,
 * choice counts and normalised defaults. It also checks a fresh processor's fixed answers: name,
 * MIDI flags, programs, the locked static parameter and the supported bus layouts. Each test
 * builds its own processor and only queries it, so no audio setup or call order is involved. The
 * first test walks parameters and rows together by index, so a row's position in the table is
 * itself part of what it asserts.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Which juce parameter class a row expects: onOff a bool, choice a choice list, knob a float on a
// fixed 0 to 1 range.
enum Kind
{
    onOff,
    choice,
    knob
};

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // Entry count for a choice row; zero for the other kinds, where it is never read.
    int choices;
    float stored; // the normalised default a fresh snapshot holds
};

// Written out independently of the processor's table: these are the values
// hosts and preset files have stored, so any drift is a compatibility break.
const Row rows[] = {
    { "Bzrx_000000", "onBypass", onOff, 0, 1.0f },
    { "Bzrx_000010", "inputChannel", choice, 4, 0.0f },
    { "Bzrx_000020", "inputVolume", knob, 0, 0.5f },
    { "Bzrx_000030", "gateOn", onOff, 0, 1.0f },
    { "Bzrx_000040", "gateThr", knob, 0, 0.1152f },
    { "Bzrx_000050", "gateAtt", knob, 0, 0.052f },
    { "Bzrx_000060", "gateDec", knob, 0, 0.244f },
    { "Bzrx_000070", "oversampling", choice, 4, 0.0f },
    { "Bzrx_000080", "ampOn", onOff, 0, 1.0f },
    { "Bzrx_000090", "ampType", choice, 3, 0.0f },
    { "Bzrx_000100", "ampChannel", choice, 3, 2.0f / 2.000001f },
    { "Bzrx_000110", "ampGain", knob, 0, 0.62f },
    { "Bzrx_000120", "ampLow", knob, 0, 0.772f },
    { "Bzrx_000130", "ampMid", knob, 0, 0.328f },
    { "Bzrx_000140", "ampHigh", knob, 0, 0.72f },
    { "Bzrx_000150", "ampPresence", knob, 0, 0.371f },
    { "Bzrx_000160", "ampResonance", knob, 0, 0.7f },
    { "Bzrx_000170", "ampMaster", knob, 0, 0.532f },
    { "Bzrx_000190", "ampBias", knob, 0, 0.083f },
    { "Bzrx_000200", "ampSag", knob, 0, 0.0f },
    { "Bzrx_000210", "stereoCabIrOn", onOff, 0, 0.0f },
    { "Bzrx_000220", "cabOnA", onOff, 0, 1.0f },
    { "Bzrx_000230", "cabTypeA", choice, 5, 3.0f / 4.000001f },
    { "Bzrx_000240", "micTypeA", choice, 9, 1.0f / 8.000001f },
    { "Bzrx_000250", "micPhaseOnA", onOff, 0, 0.0f },
    { "Bzrx_000260", "micAngledOnA", onOff, 0, 0.0f },
    { "Bzrx_000270", "micAxisA", knob, 0, 0.58043f },
    { "Bzrx_000280", "micDistanceA", knob, 0, 0.27001f },
    { "Bzrx_000290", "micPanningA", knob, 0, 0.5f },
    { "Bzrx_000300", "micVolumeA", knob, 0, 0.5f },
    { "Bzrx_000310", "cabOnB", onOff, 0, 1.0f },
    { "Bzrx_000320", "cabTypeB", choice, 5, 3.0f / 4.000001f },
    { "Bzrx_000330", "micTypeB", choice, 9, 1.0f / 8.000001f },
    { "Bzrx_000340", "micPhaseOnB", onOff, 0, 0.0f },
    { "Bzrx_000350", "micAngledOnB", onOff, 0, 1.0f },
    { "Bzrx_000360", "micAxisB", knob, 0, 0.55f },
    { "Bzrx_000370", "micDistanceB", knob, 0, 0.0f },
    { "Bzrx_000380", "micPanningB", knob, 0, 0.5f },
    { "Bzrx_000390", "micVolumeB", knob, 0, 0.5f },
    { "Bzrx_000400", "micMixAB", knob, 0, 0.22219f },
    { "Bzrx_000410", "autoIrResampleOn", onOff, 0, 0.0f },
    { "Bzrx_000420", "outputFilterOn", onOff, 0, 1.0f },
    { "Bzrx_000430", "outputHighpass", knob, 0, 0.389f },
    { "Bzrx_000440", "outputLowpass", knob, 0, 1.0f },
    { "Bzrx_000450", "outputVolume", knob, 0, 0.621f },
    { "Bzrx_000460", "limiterOn", onOff, 0, 0.0f },
};
} // namespace

TEST (ParameterTable, EveryHostParameterMatchesItsRow)
{
    BrasmoriaZorbexAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The table has 46 rows, ids 000000 to 000460 in steps of ten with 000180 absent, so a
    // parameter added or dropped fails here before any row is compared.
    ASSERT_EQ (parameters.size(), static_cast<int> (std::size (rows)));

    for (int i = 0; i < parameters.size(); ++i)
    {
        // Tags every failure below with the index, since the row itself is not printed.
        SCOPED_TRACE (i);
        const Row& row = rows[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        // Index, id and both name sources must match the row at the same position, so reordering
        // the processor's list fails even if every row is still present.
        EXPECT_EQ (parameter->getParameterIndex(), i);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (processor.getParameterInfoName (i), row.name);

        switch (row.kind)
        {
        case onOff:
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
            EXPECT_FLOAT_EQ (parameter->getValue(), row.stored);
            break;
        case choice:
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->choices.size(), row.choices);
            // The normalised value maps to an index by scaling by choices minus one and rounding:
            // for ampChannel, 2 / 2.000001 times 2 is about 1.999999, giving index 2; for
            // micTypeA, 1 / 8.000001 times 8 gives index 1.
            EXPECT_EQ (c->getIndex(), static_cast<int> (std::lround (row.stored * (row.choices - 1))));
            break;
        }
        case knob:
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter);
            ASSERT_NE (f, nullptr);
            EXPECT_EQ (f->range.start, 0.0f);
            EXPECT_EQ (f->range.end, 1.0f);
            // With start 0, end 1 and skew 1, real and normalised values coincide, which is why
            // get() can be compared straight against the row's normalised value.
            EXPECT_EQ (f->range.interval, 0.00001f);
            EXPECT_EQ (f->range.skew, 1.0f);
            EXPECT_FLOAT_EQ (f->get(), row.stored);
            break;
        }
        }
        // Exactly the stored default, including a choice's value just below
        // its fraction (2 / 2.000001 for "ampChannel", not 1.0).
        EXPECT_EQ (processor.getDefaultNormalisedValue (i), row.stored);
        // A fresh processor's stored value must equal the default exactly, with no float
        // tolerance.
        EXPECT_EQ (processor.getStoredParameterValue (i), row.stored);
        // The rows skip 000180; this keeps that id out of use.
        EXPECT_FALSE (juce::String (row.id).endsWith ("000180"));
    }
}

TEST (ParameterTable, ChoiceListsAndOutOfRangeQueries)
{
    BrasmoriaZorbexAudioProcessor processor;
    EXPECT_EQ (processor.inputChannelParameter->choices, juce::StringArray ({ "Left", "Right", "Sum L+R", "Stereo" }));
    EXPECT_EQ (processor.oversamplingParameter->choices, juce::StringArray ({ "OFF", "2x", "4x", "8x" }));
    EXPECT_EQ (processor.cabTypeBParameter->choices[3], "Heavy Fifty (4 x 12)");
    EXPECT_EQ (processor.micTypeBParameter->choices[8], "Ribbon 353");

    EXPECT_EQ (processor.getDefaultNormalisedValue (-1), 0.0f);
    // 46 is the first index past the last row; both ends out of range answer 0.
    EXPECT_EQ (processor.getDefaultNormalisedValue (46), 0.0f);
    EXPECT_EQ (processor.getParameterInfoName (46), "");
    EXPECT_EQ (processor.getStoredParameterValue (-1), 0.0f);
}

TEST (ParameterTable, FixedAnswersAndPrograms)
{
    BrasmoriaZorbexAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Brasmoria Zorbex");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    // Twelve programs, all with the same name on a fresh processor, and program 0 current.
    EXPECT_EQ (processor.getNumPrograms(), 12);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int program = 0; program < 12; ++program)
        EXPECT_EQ (processor.getProgramName (program), "Brown Hair");
    // inputChannel is locked against preset changes, while an ordinary knob such as inputVolume is
    // not.
    EXPECT_TRUE (processor.isStaticParameterLocked ("inputChannel"));
    EXPECT_FALSE (processor.isStaticParameterLocked ("inputVolume"));
}

TEST (BusLayouts, MonoAndStereoInStereoOutOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // Output must be stereo unless both sides are mono; stereo into mono, a surround output, or a
    // disabled bus on either side is refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::mono(), Set::disabled(), false },
    };
    BrasmoriaZorbexAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        // One input and one output bus per layout, each carrying the case's channel set.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }
}
