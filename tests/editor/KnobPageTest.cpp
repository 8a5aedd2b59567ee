// Knob pages, their value texts and the text toggles with their call-out.

#include "editor/ControlToggle.h"
#include "plugin/PluginProcessor.h"
#include "tests/controls/GuiTesting.h"

#include <cmath>

namespace
{
using Processor = BrasmoriaZorbexAudioProcessor;
using Toggle = Morvel::Control::Toggle<Processor>;
using Row = Morvel::Control::Knobs<Processor>;

juce::File buildFolder()
{
    return juce::File::getCurrentWorkingDirectory();
}

/** Every call-out that is a direct child of `holder`. */
std::vector<juce::CallOutBox*> callOutsIn (juce::Component& holder)
{
    std::vector<juce::CallOutBox*> boxes;
    for (auto* child : holder.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            boxes.push_back (box);
    return boxes;
}

Row* rowOf (juce::CallOutBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* row = dynamic_cast<Row*> (child))
            return row;
    return nullptr;
}

/** Restores the framework's default look-and-feel whatever a test did. */
struct DefaultLookAndFeelGuard
{
    ~DefaultLookAndFeelGuard() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

class KnobPageFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<Processor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static std::unique_ptr<Processor> processor;
};

std::unique_ptr<Processor> KnobPageFixture::processor;

//==============================================================================
// Values and texts

TEST_F (KnobPageFixture, PagesHoldTheirKnobsInOrderBoundToTheirParameters)
{
    auto gate = makeGatePage (*processor);
    auto filter = makeFilterPage (*processor);

    EXPECT_EQ (gate.names, juce::StringArray ({ "THRESHOLD", "ATTACK", "DECAY" }));
    EXPECT_EQ (filter.names, juce::StringArray ({ "HPF", "LPF" }));
    ASSERT_EQ (gate.knobs.size(), 3);
    ASSERT_EQ (filter.knobs.size(), 2);
    EXPECT_EQ (gate.knobs[1]->getName(), "ATTACK");
    EXPECT_TRUE (filter.knobs[1]->getKnobLookAndFeel().reversed);
    EXPECT_FALSE (filter.knobs[0]->getKnobLookAndFeel().reversed);

    // Double-click (and Alt-click) values.
    const std::pair<Morvel::Knob*, double> doubleClicks[] = {
        { gate.knobs[0], 0.0 }, { gate.knobs[1], 0.1f }, { gate.knobs[2], 0.1f },
        { filter.knobs[0], 0.0 }, { filter.knobs[1], 1.0 },
    };
    for (const auto& [knob, value] : doubleClicks)
    {
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled()) << knob->getName();
        EXPECT_EQ (knob->getDoubleClickReturnValue(), value) << knob->getName();
    }

    // Moving a knob writes its parameter; a page built later (a moved page,
    // too: the handlers do not point into the page) reads it back.
    auto moved = std::move (filter);
    moved.knobs[0]->setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (processor->outputHighpassParameter->get(), 0.25f, 1e-5f);
    gate.knobs[2]->setValue (0.75, juce::sendNotificationSync);
    EXPECT_NEAR (processor->gateDecParameter->get(), 0.75f, 1e-5f);

    *processor->outputLowpassParameter = 0.4f;
    EXPECT_NE (moved.knobs[1]->getValue(), 0.4);
    moved.refresh();
    EXPECT_NEAR (moved.knobs[1]->getValue(), 0.4, 1e-6);

    *processor->outputHighpassParameter = 0.0f;
    *processor->outputLowpassParameter = 1.0f;
    *processor->gateDecParameter = 0.1f;
}

TEST_F (KnobPageFixture, ValueTextsAndTypedValues)
{
    auto gate = makeGatePage (*processor);
    auto filter = makeFilterPage (*processor);
    auto* threshold = gate.knobs[0];
    auto* attack = gate.knobs[1];
    auto* decay = gate.knobs[2];
    auto* hpf = filter.knobs[0];
    auto* lpf = filter.knobs[1];

    struct TextCase
    {
        Morvel::Knob* knob;
        double value;
        const char* text;
    };
    const TextCase texts[] = {
        { attack, 0.0, "0 ms" },      { attack, 1.0, "200 ms" },     { decay, 1.0, "2000 ms" },
        { threshold, 1.0, "+0.00 dB" }, { threshold, 0.0, "-INF dB" }, { hpf, 0.0, "5 Hz" },
        { hpf, 1.0, "1000 Hz" },      { lpf, 0.0, "1000 Hz" },       { lpf, 1.0, "20000 Hz" },
    };
    for (const auto& c : texts)
        EXPECT_EQ (c.knob->getTextFromValue (c.value), c.text) << c.knob->getName() << " at " << c.value;

    // Typed text, as the knob's text box hands it over (the box snaps the
    // result to the knob's 0.001 steps afterwards).
    struct TypedCase
    {
        Morvel::Knob* knob;
        const char* text;
        double value;
    };
    const double attack100 = std::log (41.0) / std::log (81.0); // about 0.845
    const TypedCase typed[] = {
        { attack, "100 ms", attack100 },
        { attack, "100", attack100 },
        { attack, "-100 ms", 0.0 }, // no leading digits: 0 ms
        { decay, "2000 ms", 1.0 },
        { threshold, "0", 1.0 },
        { threshold, "-120", 0.0 },
        { threshold, "-100 dB", 0.0 },
        { threshold, "+12", 1.0 },    // above the range: the top
        { threshold, "999999", 1.0 }, // overflows the gain: still just the top
        { hpf, "5 Hz", 0.0 },
        { hpf, "1000", 1.0 },
        { hpf, "-100 Hz", 0.0 }, // below the range: the lowest corner, not NaN
        { lpf, "500 Hz", 0.0 },
        { lpf, "500", 0.0 },
        { lpf, "20000", 1.0 },
    };
    for (const auto& c : typed)
    {
        const double v = c.knob->getValueFromText (c.text);
        EXPECT_TRUE (std::isfinite (v)) << c.knob->getName() << " \"" << c.text << "\"";
        EXPECT_NEAR (v, c.value, 1e-6) << c.knob->getName() << " \"" << c.text << "\"";
    }
    attack->setValue (attack->getValueFromText ("100 ms"), juce::dontSendNotification);
    EXPECT_NEAR (attack->getValue(), 0.845, 1e-9); // on the knob's 0.001 steps

    // Text that reads as no finite number leaves the knob where it is.
    hpf->setValue (0.3, juce::dontSendNotification);
    threshold->setValue (0.6, juce::dontSendNotification);
    const auto overflowing = juce::String::repeatedString ("9", 400); // reads as infinity
    for (const juce::String& text : { juce::String ("1e999"), juce::String ("-1e999"), overflowing })
    {
        EXPECT_EQ (hpf->getValueFromText (text), 0.3) << text;
        EXPECT_EQ (threshold->getValueFromText (text), 0.6) << text;
    }
    EXPECT_FALSE (Morvel::Control::KnobText::hertzValue ("1e999", 5.0, 1000.0).has_value());
    EXPECT_FALSE (Morvel::Control::KnobText::millisecondsValue (overflowing, 200.0).has_value());
    EXPECT_FALSE (Morvel::Control::KnobText::thresholdValue ("1e999").has_value());

    // The taper and its inverse meet at the ends and in between.
    for (double v : { 0.0, 0.1, 0.5, 0.845, 1.0 })
        EXPECT_NEAR (Morvel::Control::KnobText::inverseTaper (Morvel::Control::KnobText::taper (v)), v, 1e-6) << v;
}

TEST_F (KnobPageFixture, TypingBelowTheRangeWritesTheLowestSettingNotNaN)
{
    auto filter = makeFilterPage (*processor);
    filter.knobs[1]->setValue (0.5, juce::sendNotificationSync);
    filter.knobs[0]->setValue (0.5, juce::sendNotificationSync);

    // The knob's own text box path: text -> value -> snapped -> parameter.
    for (auto [knob, text] : { std::pair{ filter.knobs[1], "500" }, std::pair{ filter.knobs[0], "-100" } })
        knob->setValue (knob->getValueFromText (text), juce::sendNotificationSync);

    EXPECT_EQ (processor->outputLowpassParameter->get(), 0.0f);
    EXPECT_EQ (processor->outputHighpassParameter->get(), 0.0f);
    *processor->outputHighpassParameter = 0.0f;
    *processor->outputLowpassParameter = 1.0f;
}

//==============================================================================
// Toggles

TEST_F (KnobPageFixture, ToggleWithoutOptionsNeverShowsAnOptionsButton)
{
    Toggle toggle (*processor, nullptr, false);
    toggle.setSize (58, 30);
    EXPECT_EQ (toggle.getOptionsButton(), nullptr);
    EXPECT_EQ (toggle.getNumChildComponents(), 1);

    for (bool on : { true, false, true })
    {
        toggle.getButton().setToggleState (on, juce::dontSendNotification);
        toggle.updateOptionsButton();
        EXPECT_EQ (toggle.getNumChildComponents(), 1);
        for (auto* child : toggle.getChildren())
            EXPECT_EQ (child, &toggle.getButton());
    }
    EXPECT_EQ (toggle.getButton().getBounds(), juce::Rectangle<int> (0, 0, 58, 30));

    // Asking for options without a page gives a toggle without them, too.
    Toggle noPage (*processor, nullptr, true);
    EXPECT_EQ (noPage.getOptionsButton(), nullptr);
}

TEST_F (KnobPageFixture, OptionsButtonShowsWhileOnOverTheLeftEnd)
{
    auto page = makeGatePage (*processor);
    Toggle toggle (*processor, &page, true);
    toggle.setSize (58, 30);
    auto* options = toggle.getOptionsButton();
    ASSERT_NE (options, nullptr);
    EXPECT_FALSE (options->isVisible());
    EXPECT_EQ (options->getBounds(), juce::Rectangle<int> (1, 1, 7, 28));
    EXPECT_TRUE (toggle.getButton().getClickingTogglesState());

    for (bool on : { true, false, true })
    {
        toggle.getButton().setToggleState (on, juce::dontSendNotification);
        toggle.updateOptionsButton();
        EXPECT_EQ (options->isVisible(), on);
    }

    toggle.setSize (5, 1);
    EXPECT_EQ (options->getBounds(), juce::Rectangle<int> (1, 1, 3, 0));
}

TEST_F (KnobPageFixture, ToggleDrawsAnOrangeBarWhileOn)
{
    Toggle toggle (*processor, nullptr, false);
    toggle.setSize (58, 30);
    toggle.getButton().setButtonText ("GATE");

    const auto off = GuiTesting::snapshot (toggle);
    toggle.getButton().setToggleState (true, juce::dontSendNotification);
    const auto on = GuiTesting::snapshot (toggle);

    // The bar: x 14 to 44, y 20 to 22.
    EXPECT_COLOUR_NEAR (GuiTesting::pixelAt (on, 29, 21), Palette::orange, 8);
    EXPECT_COLOUR_NEAR (GuiTesting::pixelAt (off, 29, 21), Palette::grey.darker (1.0f), 8);
    EXPECT_EQ (GuiTesting::pixelAt (on, 10, 21).getAlpha(), 0);
    EXPECT_EQ (GuiTesting::pixelAt (on, 48, 21).getAlpha(), 0);

    // The word is drawn in the grey, SemiBold 15.
    const auto recording = GuiTesting::record (toggle);
    ASSERT_FALSE (recording.glyphs.empty());
    EXPECT_COLOUR_NEAR (recording.textColour(), Palette::grey, 2);
    EXPECT_FLOAT_EQ (recording.glyphs.front().font.getHeight(), 15.0f);
}

//==============================================================================
// The call-out (windows: run under xvfb-run)

/*  A stand-in for a plug-in window: a top-level component with the editor
    away from its origin (a title bar above, a margin at the left), the
    editor scaled by uiScale, and a panel holding the toggle. */
struct Window
{
    explicit Window (float uiScale)
    {
        holder.setSize (1500, 1500);
        holder.addAndMakeVisible (editor);
        editor.setBounds (40, 60, juce::roundToInt (650 * uiScale), juce::roundToInt (650 * uiScale));
        editor.addAndMakeVisible (panel);
        panel.setBounds (0, 620, 650, 30);
        panel.setTransform (juce::AffineTransform::scale (uiScale));
    }

    juce::Component holder, editor, panel;
};

TEST_F (KnobPageFixture, FilterCallOutOpenedTwiceShowsTheSameKnobsScaledWithCurrentValues)
{
    ASSERT_DISPLAY();
    DefaultLookAndFeelGuard guard;
    Morvel::LookAndFeel editorLookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&editorLookAndFeel);

    *processor->outputHighpassParameter = 0.2f;
    *processor->outputLowpassParameter = 0.9f;
    auto page = makeFilterPage (*processor);

    Window window (2.0f);
    Toggle toggle (*processor, &page, true);
    toggle.getButton().setButtonText ("FILTER");
    window.panel.addAndMakeVisible (toggle);
    toggle.setBounds (446, 0, 58, 30);
    toggle.getButton().setToggleState (true, juce::dontSendNotification);
    toggle.updateOptionsButton();

    GuiTesting::DesktopWindow desktop (window.holder, { 50, 50, 1500, 1500 });
    ASSERT_TRUE (desktop.isOnScreen());

    // The toggle as the window shows it: 2x, inside the editor's offset.
    const juce::Rectangle<int> toggleInHolder (40 + 446 * 2, 60 + 620 * 2, 116, 60);
    ASSERT_EQ (window.holder.getLocalArea (&toggle, toggle.getLocalBounds()), toggleInHolder);

    std::vector<Morvel::Knob*> firstKnobs;
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening == 0 ? "first opening" : "second opening");
        toggle.getOptionsButton()->triggerClick();
        GuiTesting::pumpMessages (100);

        auto boxes = callOutsIn (window.holder);
        ASSERT_EQ (boxes.size(), 1u);
        auto* box = boxes.front();
        auto* row = rowOf (*box);
        ASSERT_NE (row, nullptr);

        // A row of two knobs, 150 x 89, scaled as the panel is.
        EXPECT_EQ (row->getLocalBounds(), juce::Rectangle<int> (0, 0, 150, 89));
        EXPECT_EQ (row->getTransform(), juce::AffineTransform::scale (2.0f));
        EXPECT_EQ (page.knobs[0]->getParentComponent(), row);
        EXPECT_EQ (page.knobs[1]->getParentComponent(), row);
        EXPECT_EQ (page.knobs[0]->getBounds(), juce::Rectangle<int> (1, 20, 73, 68));
        EXPECT_EQ (page.knobs[1]->getBounds(), juce::Rectangle<int> (76, 20, 73, 68));
        EXPECT_EQ (page.knobs[0]->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (page.knobs[0]->isTextBoxEditable());
        if (opening == 0)
            firstKnobs = { page.knobs[0], page.knobs[1] };
        else
            EXPECT_EQ (firstKnobs, (std::vector<Morvel::Knob*>{ page.knobs[0], page.knobs[1] }));

        // Current values (the panel's refresh keeps the page up to date).
        EXPECT_NEAR (page.knobs[0]->getValue(), processor->outputHighpassParameter->get(), 1e-6);
        EXPECT_NEAR (page.knobs[1]->getValue(), processor->outputLowpassParameter->get(), 1e-6);

        // The bubble sits right under (or over) the toggle as the window
        // shows it, not where the toggle would be at the window's origin.
        const auto boxBounds = box->getBounds();
        EXPECT_TRUE (boxBounds.getHorizontalRange().intersects (toggleInHolder.getHorizontalRange()))
            << boxBounds.toString() << " vs " << toggleInHolder.toString();
        const bool below = std::abs (boxBounds.getY() - toggleInHolder.getBottom()) <= 30;
        const bool above = std::abs (boxBounds.getBottom() - toggleInHolder.getY()) <= 30;
        EXPECT_TRUE (below || above) << boxBounds.toString() << " vs " << toggleInHolder.toString();
        EXPECT_GE (boxBounds.getWidth(), 300);

        // While it is open the toggle's look is the default.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &toggle.getToggleLookAndFeel());

        if (opening == 0)
            GuiTesting::writePng (window.holder.createComponentSnapshot (
                                      boxBounds.getUnion (toggleInHolder).expanded (20), true, 1.0f),
                                  buildFolder().getChildFile ("editor-filter-callout.png"));

        box->dismiss();
        GuiTesting::pumpMessages (100);
        EXPECT_TRUE (callOutsIn (window.holder).empty());
        EXPECT_EQ (page.knobs[0]->getParentComponent(), nullptr);

        // Closed: menus and dialogs draw with the editor's look again.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editorLookAndFeel);

        // Values move on while the call-out is closed.
        *processor->outputHighpassParameter = 0.6f;
        *processor->outputLowpassParameter = 0.3f;
        page.refresh();
    }

    *processor->outputHighpassParameter = 0.0f;
    *processor->outputLowpassParameter = 1.0f;
}

TEST_F (KnobPageFixture, DestroyingAToggleLeavesAUsableDefaultLookAndFeel)
{
    ASSERT_DISPLAY();
    DefaultLookAndFeelGuard guard;
    auto gatePage = makeGatePage (*processor);
    auto filterPage = makeFilterPage (*processor);

    // Two toggles take the default in turn; the editor's comes back when the
    // last one goes, even while its call-out is still open.
    {
        Morvel::LookAndFeel editorLookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&editorLookAndFeel);
        Window window (1.0f);
        auto gate = std::make_unique<Toggle> (*processor, &gatePage, true);
        auto filter = std::make_unique<Toggle> (*processor, &filterPage, true);
        window.panel.addAndMakeVisible (*gate);
        window.panel.addAndMakeVisible (*filter);
        gate->setBounds (0, 0, 58, 30);
        filter->setBounds (100, 0, 58, 30);

        ASSERT_NE (gate->showOptions (&gatePage), nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &gate->getToggleLookAndFeel());
        auto* filterBox = filter->showOptions (&filterPage);
        ASSERT_NE (filterBox, nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &filter->getToggleLookAndFeel());

        gate.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &filter->getToggleLookAndFeel());
        filter.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editorLookAndFeel);

        // The call-outs close after their toggles are gone: nothing to do.
        for (auto* box : callOutsIn (window.holder))
            box->dismiss();
        GuiTesting::pumpMessages (100);
        EXPECT_TRUE (callOutsIn (window.holder).empty());
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editorLookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // The editor (and its look) went first: the framework's own default
    // remains, and it draws.
    {
        auto editorLookAndFeel = std::make_unique<Morvel::LookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (editorLookAndFeel.get());
        Window window (1.0f);
        auto gate = std::make_unique<Toggle> (*processor, &gatePage, true);
        window.panel.addAndMakeVisible (*gate);
        gate->setBounds (0, 0, 58, 30);
        ASSERT_NE (gate->showOptions (&gatePage), nullptr);
        editorLookAndFeel.reset();
        gate.reset();

        auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&fallback), nullptr);
        juce::TextButton button ("OK");
        button.setSize (60, 24);
        EXPECT_TRUE (GuiTesting::snapshot (button).isValid());
        for (auto* box : callOutsIn (window.holder))
            box->dismiss();
        GuiTesting::pumpMessages (100);
    }
}
} // namespace
