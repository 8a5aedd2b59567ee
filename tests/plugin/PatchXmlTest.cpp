// The patch XML on its own: item formats, the lenient reader, the reading
// of text from outside, and preset paths. Processor-level behaviour (state
// round trips, presets applied to the host parameters) is in
// ProgramStateTest.cpp.

#include "plugin/PatchXml.h"
#include "plugin/PresetSlots.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

namespace
{
/** The processor's vocabulary, built from the parameter table. */
struct TableVocabulary
{
    // One ParameterInfo per table entry, added in table order, so entry i lines up with
    // ParameterIndex i used in the tests below.
    juce::OwnedArray<ParameterInfo> parameters;
    juce::OwnedArray<TextParameterInfo> texts;
    // Parameters a preset may not change; readPreset and differsFromPatch take this list beside
    // the vocabulary and skip its locked names.
    juce::OwnedArray<StaticParameter> statics;

    TableVocabulary()
    {
        for (const auto& spec : parameterTable)
        {
            auto* info = parameters.add (new ParameterInfo);
            info->name = spec.name;
            info->isChoice = spec.kind == ParameterKind::choice;
            // Step count encodes the kind: 0 for a switch, number of choices minus one for a
            // choice, 1 for a knob; a three-way choice gets 2.
            info->numSteps = spec.kind == ParameterKind::boolean ? 0 : info->isChoice ? spec.numChoices - 1 : 1;
            info->defaultValue = spec.defaultValue;
        }
        // The single text parameter, so text items come after all host parameters.
        texts.add (new TextParameterInfo{ "irPathText", {} });
        auto* lock = statics.add (new StaticParameter);
        lock->name = "inputChannel";
        lock->locked = true;
    }

    PatchXml::Vocabulary get() const { return { parameters, texts }; }

    // Puts every snapshot of every slot into the state a fresh processor starts in: initial path,
    // each parameter at normalisedDefault, and one empty text for irPathText.
    void fillDefaults (PresetSlot (&slots)[numPresetSlots]) const
    {
        for (auto& slot : slots)
            for (int s = 0; s < numSnapshots; ++s)
            {
                slot.presetPath[s] = initialPresetPath;
                for (int i = 0; i < parameters.size(); ++i)
                    slot.channels[s].values[static_cast<size_t> (i)] = normalisedDefault (*parameters[i]);
                // One entry, so index 0 exists for the impulse-response path set in the last test.
                slot.channels[s].texts = juce::StringArray ("");
            }
    }
};

// Product ID comes before the version attributes here, which the reader requires: the "version
// first" case below is refused as another product.
const juce::String productAttributes =
    "deviceProductID=\"" + PatchXml::productId + "\" deviceVersion=\"1.0.3\" presetVersion=\"1.0\"";

juce::String itemText (const juce::XmlElement& parent, int index)
{
    // Assumes the child exists; callers pass indices of items createPreset wrote.
    return parent.getChildElement (index)->getAllSubText();
}
} // namespace

TEST (PatchXmlTest, ValueItemsFollowTheFileFormat)
{
    struct Case
    {
        int numSteps;
        bool isChoice;
        float value;
        const char* type;
        const char* text;
    } cases[] = {
        { 0, false, 1.0f, "boolean", "true" },
        { 0, false, 0.0f, "boolean", "false" },
        { 0, false, 0.5f, "boolean", "true" },
        { 0, false, 0.3f, "boolean", "false" }, // off to the host, so off in the file
        { 2, true, 2.0f / 2.000001f, "number", "2" },
        { 3, true, 2.0f / 3.000001f, "number", "2" },
        { 3, true, 1.0f / 6.0f, "number", "0" }, // 0.5 rounds to even
        { 3, true, 0.5f, "number", "2" },        // 1.5 rounds to even
        { 1, false, 0.1152f, "number", "0.11520" },
        { 1, false, 0.5f, "number", "0.50000" },
        { 1, false, 1.0f, "number", "1.00000" },
        { 1, false, 0.0f, "number", "0.00000" },
        { 1, false, -0.0f, "number", "0.00000" },
        { 1, false, 0.123456f, "number", "0.12346" },
    };
    // Booleans are true from 0.5 up; choices scale by the step count and round half to even (1/6
    // times 3 is 0.5, giving 0; 0.5 times 3 is 1.5, giving 2); knobs get five decimals with no
    // minus sign on -0.
    for (const auto& c : cases)
    {
        juce::XmlElement parent ("Channel");
        PatchXml::writeValueItem (parent, "p", c.numSteps, c.isChoice, c.value);
        const auto* item = parent.getFirstChildElement();
        ASSERT_NE (item, nullptr);
        // Attribute order is part of the format: property first, then type.
        EXPECT_EQ (item->getAttributeName (0), "property");
        EXPECT_EQ (item->getAttributeName (1), "type");
        EXPECT_EQ (item->getAttributeValue (1), c.type);
        EXPECT_EQ (item->getAllSubText(), c.text) << c.numSteps << " " << c.value;
    }

    juce::XmlElement parent ("Channel");
    // A negative step count matches no kind and writes no item.
    PatchXml::writeValueItem (parent, "p", -1, false, 0.5f);
    EXPECT_EQ (parent.getNumChildElements(), 0);
}

TEST (PatchXmlTest, ItemContentBecomesAStoredValue)
{
    const ParameterInfo onOff{ "b", 0, false, 0.0f };
    const ParameterInfo fourWay{ "c", 3, true, 0.0f };
    const ParameterInfo knob{ "k", 1, false, 0.0f };
    struct Case
    {
        const ParameterInfo* info;
        const char* content;
        std::optional<float> expected;
    } cases[] = {
        { &onOff, "true", 1.0f },
        { &onOff, " true\n", 1.0f },
        { &onOff, "True", 0.0f },
        { &onOff, "1", 0.0f },
        { &fourWay, "2", 2.0f / 3.000001f },
        { &fourWay, "7", 1.0f },
        { &fourWay, "zwei", 0.0f },
        { &knob, "0.5", 0.5f },
        { &knob, "1.5", 1.0f },
        { &knob, "-2", 0.0f },
        { &knob, "1e9", 1.0f },
        { &knob, "nan", std::nullopt },
        { &knob, "inf", std::nullopt },
        { &knob, "-inf", std::nullopt },
        { &knob, "1e999", std::nullopt },
    };
    // Switches accept only "true" after trimming blanks, case-sensitive; choices clamp to the last
    // index, with non-numbers giving 0; knobs clamp to 0..1, while nan, inf and 1e999, beyond
    // float range, give no value at all.
    for (const auto& c : cases)
        EXPECT_EQ (PatchXml::readItemValue (*c.info, c.content), c.expected) << c.content;
}

TEST (PatchXmlTest, PresetReaderIsLenientButVetsTheProduct)
{
    const TableVocabulary table;
    const juce::String gain = "<Value property=\"ampGain\" type=\"number\">0.25000</Value>";
    struct Case
    {
        const char* name;
        juce::String text;
        int result;
        int items;
    } cases[] = {
        { "plain", "<morvelPatch><Properties " + productAttributes + ">" + gain + "</Properties></morvelPatch>",
          PatchXml::presetApplied, 1 },
        { "capitalised names",
          "<MORVELPATCH><PROPERTIES " + productAttributes + ">" + gain + "</PROPERTIES></MORVELPATCH>",
          PatchXml::presetApplied, 1 },
        { "version first",
          "<morvelPatch><Properties deviceVersion=\"1.0.3\" deviceProductID=\"" + PatchXml::productId + "\">" + gain +
              "</Properties></morvelPatch>",
          PatchXml::otherProduct, 0 },
        { "no properties", "<morvelPatch><DeviceName>Brasmoria Zorbex</DeviceName></morvelPatch>", PatchXml::notAPatch,
          0 },
        { "other root", "<patch><Properties " + productAttributes + ">" + gain + "</Properties></patch>",
          PatchXml::notAPatch, 0 },
        { "type before property",
          "<morvelPatch><Properties " + productAttributes +
              "><Value type=\"number\" property=\"ampGain\">0.25</Value></Properties></morvelPatch>",
          PatchXml::presetApplied, 0 },
        { "text element named after a parameter",
          "<morvelPatch><Properties " + productAttributes +
              "><Text property=\"ampGain\" type=\"text\">0.25</Text></Properties></morvelPatch>",
          PatchXml::presetApplied, 1 },
        { "newer preset",
          "<morvelPatch><Properties deviceProductID=\"" + PatchXml::productId +
              "\" deviceVersion=\"1.0.3\" presetVersion=\"1.1\">" + gain + "</Properties></morvelPatch>",
          PatchXml::newerPresetApplied, 1 },
        { "older preset",
          "<morvelPatch><Properties deviceProductID=\"" + PatchXml::productId +
              "\" deviceVersion=\"1.0.3\" presetVersion=\"0.9\">" + gain + "</Properties></morvelPatch>",
          PatchXml::presetApplied, 1 },
        { "no preset version",
          "<morvelPatch><Properties deviceProductID=\"" + PatchXml::productId + "\">" + gain +
              "</Properties></morvelPatch>",
          PatchXml::presetApplied, 1 },
        { "locked parameter left out",
          "<morvelPatch><Properties " + productAttributes +
              "><Value property=\"inputChannel\" type=\"number\">3</Value></Properties></morvelPatch>",
          PatchXml::presetApplied, 0 },
        { "non-finite left out",
          "<morvelPatch><Properties " + productAttributes +
              "><Value property=\"ampGain\" type=\"number\">nan</Value></Properties></morvelPatch>",
          PatchXml::presetApplied, 0 },
    };
    for (const auto& c : cases)
    {
        // Each case goes through the full text parser first, so readPreset only sees well-formed
        // elements.
        const auto xml = PatchXml::parseText (c.text);
        ASSERT_NE (xml, nullptr) << c.name;
        std::vector<PatchXml::PresetItem> items;
        // Root and Properties names match in any case; deviceProductID must be the first
        // attribute; a higher presetVersion still applies its items but reports
        // newerPresetApplied; an item whose first attribute is not property is skipped; the
        // element's own name is not checked, so a Text item naming ampGain is read as a value.
        EXPECT_EQ (PatchXml::readPreset (xml.get(), table.get(), table.statics, items), c.result) << c.name;
        ASSERT_EQ (static_cast<int> (items.size()), c.items) << c.name;
        if (c.items == 1)
        {
            EXPECT_EQ (items[0].parameter, ParameterIndex::ampGain) << c.name;
            EXPECT_FLOAT_EQ (items[0].value, 0.25f) << c.name;
        }
    }
    std::vector<PatchXml::PresetItem> items;
    // A null document is reported as not a patch rather than dereferenced.
    EXPECT_EQ (PatchXml::readPreset (nullptr, table.get(), table.statics, items), PatchXml::notAPatch);
}

TEST (PatchXmlTest, WholeStateChoosesTheRememberedProgramAndSnapshot)
{
    const TableVocabulary table;
    auto channel = [] (int index, const char* gain)
    {
        return juce::String ("<Channel channel=\"") + juce::String (index) + "\" presetPath=\"p" +
               juce::String (index) + ".mzrp\"><Value property=\"ampGain\" type=\"number\">" + gain +
               "</Value></Channel>";
    };
    // Programs 0 to 2 always hold both snapshots with activeChannel 0; the case supplies program 3
    // and the activePreset attribute.
    auto state = [&] (const juce::String& programThree, const char* activePreset)
    {
        juce::String presets;
        for (int i = 0; i < 3; ++i)
            presets << "<Preset preset=\"" << i << "\" activeChannel=\"0\">" << channel (0, "0.1") << channel (1, "0.2")
                    << "</Preset>";
        return "<morvelPatch><DeviceName/><Properties " + productAttributes + " activePreset=\"" + activePreset +
               "\">" + presets + programThree + "</Properties></morvelPatch>";
    };
    struct Case
    {
        const char* name;
        juce::String text;
        int program;
        int snapshot;
    } cases[] = {
        { "program 3, snapshot B",
          state ("<Preset preset=\"3\" activeChannel=\"1\">" + channel (0, "0.3") + channel (1, "0.4") + "</Preset>",
                 "3"),
          3, 1 },
        { "snapshot B missing",
          state ("<Preset preset=\"3\" activeChannel=\"1\">" + channel (0, "0.3") + "</Preset>", "3"), 0, 0 },
        { "active snapshot 7 reads as A",
          state ("<Preset preset=\"3\" activeChannel=\"7\">" + channel (0, "0.3") + channel (1, "0.4") + "</Preset>",
                 "3"),
          3, 0 },
        { "program 99 does not exist",
          state ("<Preset preset=\"3\" activeChannel=\"1\">" + channel (0, "0.3") + channel (1, "0.4") + "</Preset>",
                 "99"),
          0, 0 },
    };
    for (const auto& c : cases)
    {
        PresetSlot slots[numPresetSlots];
        table.fillDefaults (slots);
        // Set to 1 so that reading 0 afterwards shows the value came from program 0's
        // activeChannel in the file.
        slots[0].activeChannel = 1;
        const auto xml = PatchXml::parseText (c.text);
        ASSERT_NE (xml, nullptr);
        PatchXml::ViewSettings view;
        // The result is the program to make current: 3 when program 3 is named and complete, 0
        // when the named program is missing or lacks snapshot B; an activeChannel of 7 falls back
        // to snapshot A.
        EXPECT_EQ (PatchXml::readWholeState (*xml, table.get(), slots, table.statics, view), c.program) << c.name;
        EXPECT_EQ (slots[c.program].activeChannel.load(), c.snapshot) << c.name;
        // Program 3's snapshot A is loaded in every case, even when it is not the program chosen.
        EXPECT_FLOAT_EQ (slots[3].channels[0].values[ParameterIndex::ampGain], 0.3f) << c.name;
        EXPECT_EQ (slots[3].presetPath[0], "p0.mzrp") << c.name;
        // Without Misc elements the view settings stay unset rather than defaulted.
        EXPECT_FALSE (view.cabinetViewVisible.has_value());
        EXPECT_FALSE (view.uiScale.has_value());
    }
}

TEST (PatchXmlTest, WholeStateKeepsToTwelveProgramsAndTwoSnapshots)
{
    const TableVocabulary table;
    juce::String presets;
    // Fourteen programs of three snapshots each, against twelve slots of two; the extra programs
    // and the third snapshot must be ignored without writing past the arrays.
    for (int i = 0; i < 14; ++i)
    {
        presets << "<Preset preset=\"" << i << "\" activeChannel=\"1\">";
        for (int s = 0; s < 3; ++s)
            presets << "<Channel channel=\"" << s << "\" presetPath=\"x" << i << s
                    << "\"><Value property=\"ampGain\" type=\"number\">0.9</Value></Channel>";
        presets << "</Preset>";
    }
    const auto text = "<morvelPatch><Properties " + productAttributes + " activePreset=\"13\">" + presets +
                      "</Properties><Misc id=\"VIEW\" value=\"0\"/><MISCELLANEOUS id=\"SCALE\" value=\"1e9\"/>"
                      "</morvelPatch>";
    PresetSlot slots[numPresetSlots];
    table.fillDefaults (slots);
    const auto xml = PatchXml::parseText (text);
    ASSERT_NE (xml, nullptr);
    PatchXml::ViewSettings view;
    // activePreset 13 names a program past the twelve slots, so program 0 is chosen.
    EXPECT_EQ (PatchXml::readWholeState (*xml, table.get(), slots, table.statics, view), 0);
    // Program 11, snapshot 1 carries path "x" followed by 11 and 1.
    EXPECT_EQ (slots[11].presetPath[1], "x111");
    EXPECT_FLOAT_EQ (slots[11].channels[1].values[ParameterIndex::ampGain], 0.9f);
    EXPECT_EQ (view.cabinetViewVisible, false); // any element name carries the view
    // SCALE of 1e9 is clamped to 2.
    EXPECT_EQ (view.uiScale, 2.0f);

    for (const char* scale : { "nan", "inf" })
    {
        const auto odd = PatchXml::parseText (juce::String ("<morvelPatch><MISCELLANEOUS id=\"SCALE\" value=\"") +
                                              scale + "\"/></morvelPatch>");
        PatchXml::ViewSettings oddView;
        // A non-finite scale is dropped, leaving uiScale unset.
        PatchXml::readWholeState (*odd, table.get(), slots, table.statics, oddView);
        EXPECT_FALSE (oddView.uiScale.has_value()) << scale;
    }
}

namespace
{
juce::File fixture (const char* name)
{
    // Fixtures are found beside this source file through __FILE__, so the tests need the source
    // tree at run time.
    return juce::File (__FILE__).getSiblingFile ("fixtures").getChildFile (name);
}

/** Text packed as juce::AudioProcessor::copyXmlToBinary packs XML. */
juce::MemoryBlock packedState (const juce::String& text)
{
    juce::MemoryOutputStream out;
    // Header value first, then the declared UTF-8 byte count, then the bytes.
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The zero after the text lies outside the declared length; the state-block test shows it may
    // also be absent.
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** Nesting n deep, every level closed. */
juce::String nested (int depth)
{
    // nested (3) gives "<a><a><a></a></a></a>".
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

// Every reader of outside text refuses or reads these safely: host state
// blocks, preset files and plain text alike. Each form once crashed or hung
// a parser that recurses per level, or slipped past a scan that read the
// markup differently from the parser.
TEST (PatchXmlTest, HostileTextIsRefusedOrReadSafely)
{
    using Check = std::function<void (const juce::XmlElement&)>;
    // An empty std::function marks a case that every reader must refuse.
    const Check refused;
    juce::String manyAttributeNames ("<r"), manyElementNames ("<r>");
    // With the root's name r each text holds maxNames + 1 distinct names, one past the limit.
    for (int i = 0; i < PatchXml::maxNames; ++i)
    {
        manyAttributeNames << " a" << i << "=\"\"";
        manyElementNames << "<e" << i << "/>";
    }
    manyAttributeNames << "/>";
    manyElementNames << "</r>";
    juce::String wide ("<r>");
    for (int i = 0; i < 1000; ++i)
        wide << "<v p=\"a>b\"/><w>1</w>";
    wide << "</r>";
    // Each level repeats the one below eight times: a is 10 characters, b 80, c 640, d 5120, and
    // eight uses of d expand to 40960.
    const juce::String laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                                "<r>&d;&d;&d;&d;&d;&d;&d;&d;</r>";

    struct Case
    {
        const char* name;
        juce::String text;
        Check read; ///< what the reader gives; empty when it must refuse
    } cases[] = {
        { "entity expansion", laughs, refused },
        { "recursive entity", "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>", refused },
        { "external document type", "<!doctype r SYSTEM \"/etc/passwd\"><r/>", refused },
        { "external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", refused },
        { "parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"p.dtd\"> %p;]><r/>", refused },
        { "undeclared entity", "<r>&a;</r>", refused },
        { "entity declaration in an element", "<r><!EnTiTy x \"y\"></r>", refused },
        { "character reference to zero", "<r>&#0;</r>", refused },
        { "not XML", "not xml at all", refused },
        { "nesting hidden in comments",
          "<morvelPatch>" + juce::String::repeatedString ("<a><!--</a>-->", 40000), refused },
        { "nesting hidden in CDATA",
          "<morvelPatch>" + juce::String::repeatedString ("<a><![CDATA[</a>]]>", 40000), refused },
        { "nesting hidden in instructions",
          "<morvelPatch>" + juce::String::repeatedString ("<a><?x </a>?>", 40000), refused },
        { "nesting behind a malformed character reference",
          "<r b=\"&#x\"'\">" + juce::String::repeatedString ("<a>", 40000), refused },
        { "nesting behind quoted markup", juce::String::repeatedString ("<a b=\"/>\">", 100000), refused },
        { "deep nesting, closed", nested (100000), refused },
        { "one level too deep", nested (PatchXml::maxNestingDepth + 1), refused },
        { "as deep as allowed", nested (PatchXml::maxNestingDepth),
          [] (const juce::XmlElement& root)
          {
              int depth = 1;
              for (auto* e = &root; (e = e->getFirstChildElement()) != nullptr;)
                  ++depth;
              EXPECT_EQ (depth, PatchXml::maxNestingDepth);
          } },
        { "instruction before text", "<morvelPatch><?x?>a</morvelPatch>",
          [] (const juce::XmlElement& root)
          {
              EXPECT_TRUE (root.hasTagName ("morvelPatch"));
              EXPECT_EQ (root.getAllSubText(), "a");
          } },
        { "unterminated instruction", "<morvelPatch><?x", refused },
        { "unterminated comment", "<morvelPatch><!-- x", refused },
        { "cut inside a closing tag", "<morvelPatch><Properties><Preset preset=\"0\"/></Pres", refused },
        { "root not closed", "<morvelPatch><Properties/>", refused },
        { "mismatched closing tag", "<morvelPatch><Properties></Preset></morvelPatch>", refused },
        { "second root", "<morvelPatch/><morvelPatch/>", refused },
        { "attribute given twice", "<r a=\"1\" a=\"2\"/>", refused },
        { "too many attribute names", manyAttributeNames, refused },
        { "too many element names", manyElementNames, refused },
        { "too many elements", "<r>" + juce::String::repeatedString ("<a/>", PatchXml::maxNodes) + "</r>", refused },
        { "longer than a state may be",
          "<r>" + juce::String::repeatedString (" ", PatchXml::maxStateBytes - 6) + "</r>", refused },
        { "many siblings", wide,
          [] (const juce::XmlElement& root)
          {
              EXPECT_EQ (root.getNumChildElements(), 2000);
              EXPECT_EQ (root.getChildElement (0)->getStringAttribute ("p"), "a>b");
          } },
    };

    // One temporary file is rewritten per case, so the file reader sees exactly the text the other
    // two readers get.
    const juce::TemporaryFile temp ("mzrp");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fromText = PatchXml::parseText (c.text);
        const auto block = packedState (c.text);
        const auto fromState = PatchXml::parseStateBlock (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_TRUE (temp.getFile().replaceWithText (c.text));
        const auto fromFile = PatchXml::readPresetFile (temp.getFile());
        // Preset files have their own size limit, so a text the other readers accept must still be
        // refused from a file above maxPresetFileBytes.
        const bool fitsAFile = c.text.getNumBytesAsUTF8() <= static_cast<size_t> (PatchXml::maxPresetFileBytes);
        if (!c.read)
        {
            EXPECT_EQ (fromText, nullptr);
            EXPECT_EQ (fromState, nullptr);
            EXPECT_EQ (fromFile, nullptr);
            continue;
        }
        ASSERT_NE (fromText, nullptr);
        c.read (*fromText);
        ASSERT_NE (fromState, nullptr);
        // With false, attribute order counts too, so the readers must agree element for element
        // and attribute for attribute.
        EXPECT_TRUE (fromState->isEquivalentTo (fromText.get(), false));
        if (fitsAFile)
        {
            ASSERT_NE (fromFile, nullptr);
            EXPECT_TRUE (fromFile->isEquivalentTo (fromText.get(), false));
        }
        else
        {
            EXPECT_EQ (fromFile, nullptr);
        }
    }
}

// Well-formed text reads into the same elements the framework's parser
// builds (it is used here only on text made in this file): text runs,
// whitespace, CDATA, comments, instructions, references and line ends.
TEST (PatchXmlTest, WellFormedTextReadsAsTheFrameworkReadsIt)
{
    const char* texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<r>\n  <a x=\"1\"/>\n  <b>t</b>\n</r>\n",
        "<r>a<!--c-->b</r>",
        "<r> <!--c--> </r>",
        "<r> <![CDATA[x <y> & z]]> y<![CDATA[]]></r>",
        "<r><?pi data?><a/>text<!--c--><a/></r>", // (an instruction before text makes that parser loop)
        "<r a='1' b=\"&amp;&lt;&#65;&#x42;&gt;\">&quot;&apos;&gt;&amp;</r>",
        "<r p=\"a&#10;b&#9;c&#13;\">\r\nline\r\n\rend</r>",
        "<R p=\"\xc3\x9c" "n\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9\">\xe6\x97\xa5\xe6\x9c\xac</R>",
        "<r>  </r>",
        "<morvelPatch version=\"1.0\"><DeviceName>Brasmoria Zorbex</DeviceName><Properties a=\"1\" b=\"2\" c=\"3\">"
        "<Value property=\"ampGain\" type=\"number\"> 0.25 </Value><Text property=\"irPathText\" type=\"text\"/>"
        "</Properties></morvelPatch>",
    };
    for (const char* text : texts)
    {
        // The literals hold raw UTF-8 bytes, so they are decoded as UTF-8 before either parser
        // sees them.
        const auto ours = PatchXml::parseText (juce::String::fromUTF8 (text));
        const auto framework = juce::parseXML (juce::String::fromUTF8 (text));
        ASSERT_NE (ours, nullptr) << text;
        ASSERT_NE (framework, nullptr) << text;
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false))
            << text << "\nreads as\n"
            << ours->toString() << "\nnot\n"
            << framework->toString();
    }

    // The stored files as they stand: a preset file, the whole state as a
    // file and as the block the host keeps.
    for (const char* name : { "fresh-preset.mzrp", "fresh-whole-state.xml" })
    {
        // Each fixture is read by the framework, by readXmlFile with the state limit, and after
        // packing by copyXmlToBinary, by parseStateBlock; all three must be equivalent.
        const auto framework = juce::parseXML (fixture (name));
        ASSERT_NE (framework, nullptr) << name;
        const auto file = PatchXml::readXmlFile (fixture (name), PatchXml::maxStateBytes);
        ASSERT_NE (file, nullptr) << name;
        EXPECT_TRUE (file->isEquivalentTo (framework.get(), false)) << name;
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*framework, block);
        const auto state = PatchXml::parseStateBlock (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_NE (state, nullptr) << name;
        EXPECT_TRUE (state->isEquivalentTo (framework.get(), false)) << name;
    }
    const auto preset = PatchXml::readPresetFile (fixture ("fresh-preset.mzrp"));
    ASSERT_NE (preset, nullptr);
    // The preset fixture also has to fit readPresetFile's tighter path.
    EXPECT_TRUE (preset->isEquivalentTo (juce::parseXML (fixture ("fresh-preset.mzrp")).get(), false));
}

TEST (PatchXmlTest, StateBlocksAreCheckedBeforeTheyAreRead)
{
    juce::MemoryBlock good;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("morvelPatch"), good);
    ASSERT_NE (PatchXml::parseStateBlock (good.getData(), static_cast<int> (good.getSize())), nullptr);
    // The terminating zero is not part of the declared text.
    EXPECT_NE (PatchXml::parseStateBlock (good.getData(), static_cast<int> (good.getSize()) - 1), nullptr);
    // Neither is anything after it.
    juce::MemoryBlock longer (good);
    longer.append ("<junk", 5);
    // Bytes past the declared length are never parsed, so even broken markup there is harmless.
    EXPECT_NE (PatchXml::parseStateBlock (longer.getData(), static_cast<int> (longer.getSize())), nullptr);

    // Builds a block without the trailing zero, with declaredExtra added to the stated length.
    auto block = [] (const juce::String& text, int declaredExtra = 0)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()) + declaredExtra);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return out.getMemoryBlock();
    };
    const juce::MemoryBlock bomb = block ("<!DOCTYPE r [<!ENTITY a \"&xa;\">]><r>&a;</r>");
    EXPECT_EQ (PatchXml::parseStateBlock (bomb.getData(), static_cast<int> (bomb.getSize())), nullptr);

    // Shorter than it says: its end was lost, even though what is left parses.
    const juce::MemoryBlock overstated = block ("<r/>", 1000);
    EXPECT_EQ (PatchXml::parseStateBlock (overstated.getData(), static_cast<int> (overstated.getSize())), nullptr);
    // Dropping two bytes loses the zero and the final ">", so the stated length runs past the
    // data.
    EXPECT_EQ (PatchXml::parseStateBlock (good.getData(), static_cast<int> (good.getSize()) - 2), nullptr);

    // A multi-byte character cut off at the very end of the block.
    juce::MemoryBlock cut = block ("<r>");
    cut.append ("\xe2\x82", 2);
    EXPECT_EQ (PatchXml::parseStateBlock (cut.getData(), static_cast<int> (cut.getSize())), nullptr);

    EXPECT_EQ (PatchXml::parseStateBlock (nullptr, 100), nullptr);
    // Eight bytes hold only the header, with no text.
    EXPECT_EQ (PatchXml::parseStateBlock (good.getData(), 8), nullptr);
    const char wrongMagic[] = "ABCDEFGH<morvelPatch/>";
    EXPECT_EQ (PatchXml::parseStateBlock (wrongMagic, sizeof (wrongMagic)), nullptr);
    // A stated length beyond maxStateBytes is refused even though the text itself is tiny.
    const juce::MemoryBlock huge = block ("<r/>", PatchXml::maxStateBytes);
    EXPECT_EQ (PatchXml::parseStateBlock (huge.getData(), static_cast<int> (huge.getSize())), nullptr);
}

TEST (PatchXmlTest, PresetFilesAreReadWithinALimit)
{
    const juce::TemporaryFile temp ("mzrp");
    const auto& file = temp.getFile();
    // The temporary file has not been written yet, so it does not exist.
    EXPECT_EQ (PatchXml::readPresetFile (file), nullptr); // missing
    ASSERT_TRUE (file.replaceWithText ("<morvelPatch version=\"1.0\"/>"));
    EXPECT_NE (PatchXml::readPresetFile (file), nullptr);
    ASSERT_TRUE (file.replaceWithText ("<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>"));
    EXPECT_EQ (PatchXml::readPresetFile (file), nullptr);
    // UTF-16 with a byte-order mark, whatever the declaration says.
    ASSERT_TRUE (file.replaceWithText (
        juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r p=\"\xc3\xa9\"/>"), true, true));
    const auto wide = PatchXml::readPresetFile (file);
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->getStringAttribute ("p"), juce::String::fromUTF8 ("\xc3\xa9"));
    {
        // The stream lives in its own scope so it is closed and flushed before the file is read
        // back.
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out << "<r>";
        const juce::String pad (juce::String::repeatedString (" ", 4096));
        // Pads in 4096-byte blocks until the file is past maxPresetFileBytes.
        while (out.getPosition() <= PatchXml::maxPresetFileBytes)
            out << pad;
        out << "</r>";
    }
    EXPECT_EQ (PatchXml::readPresetFile (file), nullptr);
    // The same file passes with a larger limit, so size alone caused the refusal above.
    EXPECT_NE (PatchXml::readXmlFile (file, 2 * PatchXml::maxPresetFileBytes), nullptr);
    EXPECT_EQ (PatchXml::readPresetFile (file.getParentDirectory()), nullptr); // a folder
}

TEST (PresetSlotsTest, PresetPathsResolveOnlyInsideThePresetFolder)
{
    const juce::File folder ("/home/user/Documents/Morvel/Presets/BrasmoriaZorbex");
    struct Case
    {
        const char* path;
        const char* resolved; ///< relative to folder; null when refused
        const char* name;
    } cases[] = {
        { "Type A\\Brown Hair.mzrp", "Type A/Brown Hair.mzrp", "Brown Hair" },
        { "Type A/Brown Hair.mzrp", "Type A/Brown Hair.mzrp", "Brown Hair" },
        { "Lead.mzrp", "Lead.mzrp", "Lead" },
        { ".\\Mine\\.\\Lead.mzrp", "Mine/Lead.mzrp", "Lead" },
        { "", "", "BrasmoriaZorbex" },
        { "..\\..\\secret.mzrp", nullptr, "secret" },
        { "Type A/../../x.mzrp", nullptr, "x" },
        { "/etc/passwd", nullptr, "passwd" },
        { "\\\\server\\share\\p.mzrp", nullptr, "p" },
        { "C:\\Users\\me\\p.mzrp", nullptr, "p" },
        // "~" is a name like any other here (a folder made on another
        // system), never the home folder.
        { "~/p.mzrp", "~/p.mzrp", "p" },
        { "~", "~", "~" },
        { "~user", "~user", "~user" },
        { "~user/p.mzrp", "~user/p.mzrp", "p" },
        { "a/~/b", "a/~/b", "b" },
        { "Type A/~/escaped.mzrp", "Type A/~/escaped.mzrp", "escaped" },
        { "~Archive\\Old.mzrp", "~Archive/Old.mzrp", "Old" },
    };
    for (const auto& c : cases)
    {
        // Backslashes count as separators and "." steps vanish; any "..", leading slash, share or
        // drive path gives an empty File, and an empty path gives the folder itself.
        const auto file = resolvePresetPath (folder, c.path);
        if (c.resolved == nullptr)
            EXPECT_EQ (file, juce::File()) << c.path;
        else if (*c.resolved == 0)
            EXPECT_EQ (file, folder) << c.path;
        else
        {
            // Spelt out: folder.getChildFile would itself read "~" as home.
            EXPECT_EQ (file.getFullPathName(), folder.getFullPathName() + "/" + c.resolved) << c.path;
            EXPECT_TRUE (file.isAChildOf (folder)) << c.path;
        }
        // The program name is the file name without extension, or the folder's name for an empty
        // path, whether or not the path resolved.
        EXPECT_EQ (presetProgramName (c.path, folder), c.name) << c.path;
    }
}

TEST (PresetSlotsTest, FullPathsAndChildrenAreTakenAsWritten)
{
    const juce::File folder ("/home/user/Documents/Morvel/Presets/BrasmoriaZorbex");
    struct Case
    {
        const char* path;
        bool full;
    } paths[] = { { "/etc/passwd", true }, { "/", true },        { "~/p.mzrp", false }, { "~user/p", false },
                  { "relative/p", false }, { "./p", false },     { "", false },         { "C:\\p.mzrp", false } };
    // Only a leading slash makes a path full here; a drive letter, "~" and "./" do not.
    for (const auto& c : paths)
        EXPECT_EQ (isFullPath (c.path), c.full) << c.path;

    struct Child
    {
        const char* name;
        const char* expected; ///< null: no entry
    } children[] = { { "~", "~" },         { "~user", "~user" }, { "~Archive", "~Archive" }, { "a.b", "a.b" },
                     { "", nullptr },      { ".", nullptr },     { "..", nullptr },          { "a/b", nullptr } };
    for (const auto& c : children)
    {
        // A single literal name becomes a child; empty, ".", ".." or a name with a slash gives no
        // entry, as does any name under an empty parent.
        const auto child = childFileNamed (folder, c.name);
        if (c.expected == nullptr)
            EXPECT_EQ (child, juce::File()) << c.name;
        else
            EXPECT_EQ (child.getFullPathName(), folder.getFullPathName() + "/" + c.expected) << c.name;
    }
    EXPECT_EQ (childFileNamed (juce::File(), "x"), juce::File());
}

TEST (PatchXmlTest, DiffersFromPatchUsesTheReadersRules)
{
    const TableVocabulary table;
    PresetSlot slots[numPresetSlots];
    table.fillDefaults (slots);
    auto& current = slots[0].channels[0];
    current.texts.set (0, "/irs/room.wav");
    // A preset written from the current snapshot must compare equal to it.
    const auto preset = PatchXml::createPreset (table.get(), current);
    EXPECT_FALSE (PatchXml::differsFromPatch (&preset, table.get(), current, table.statics));

    const auto* properties = preset.getChildByName ("Properties");
    // Copies the preset and replaces one item's text; items are addressed by position, which
    // matches ParameterIndex, with the impulse-response path at numHostParameters.
    auto edited = [&] (int item, const juce::String& content)
    {
        auto copy = std::make_unique<juce::XmlElement> (preset);
        auto* target = copy->getChildByName ("Properties")->getChildElement (item);
        target->deleteAllTextElements();
        target->addTextElement (content);
        return copy;
    };
    struct Case
    {
        const char* name;
        int item;
        juce::String content;
        bool differs;
    } cases[] = {
        { "gain + 0.00002", ParameterIndex::ampGain, juce::String (0.62f + 0.00002f, 6), true },
        { "gain + 0.000005", ParameterIndex::ampGain, juce::String (0.62f + 0.000005f, 6), false },
        { "gain beyond 1 compares as 1", ParameterIndex::outputLowpass, "1.7", false },
        { "nan cannot be loaded", ParameterIndex::ampGain, "nan", false },
        { "switch off", ParameterIndex::gateOn, "false", true },
        { "switch with blanks", ParameterIndex::gateOn, " true ", false },
        { "choice index", ParameterIndex::ampChannel, "1", true },
        { "locked input channel", ParameterIndex::inputChannel, "3", false },
        { "other impulse response", numHostParameters, "/irs/hall.wav", true },
    };
    // Confirms the item position really is ampGain and it was written with five decimals.
    ASSERT_EQ (itemText (*properties, ParameterIndex::ampGain), "0.62000");
    for (const auto& c : cases)
    {
        const auto copy = edited (c.item, c.content);
        EXPECT_EQ (PatchXml::differsFromPatch (copy.get(), table.get(), current, table.statics), c.differs) << c.name;
    }

    // A bool stored at 0.3 is off: the preset's "false" matches it.
    current.values[ParameterIndex::gateOn] = 0.3f;
    EXPECT_TRUE (PatchXml::differsFromPatch (&preset, table.get(), current, table.statics));
    const auto written = PatchXml::createPreset (table.get(), current);
    EXPECT_FALSE (PatchXml::differsFromPatch (&written, table.get(), current, table.statics));
}
