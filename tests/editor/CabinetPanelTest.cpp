// The cabinet panel and the tree-wide hover it is built on.

#include "editor/CabinetPanel.h"
#include "plugin/PluginProcessor.h"
#include "tests/controls/GuiTesting.h"
#include "tests/editor/XWindowManagerTesting.h"

#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using Processor = BrasmoriaZorbexAudioProcessor;

/** The editor as far as the panels see it (see the editor's interface). */
struct FakeEditor
{
    // One recorded updateMicPadImage call. The defaulted equality lets a test compare the whole
    // sequence of pad updates at once.
    struct PadCall
    {
        int micNumber;
        bool angled;
        bool sideA;
        bool operator== (const PadCall&) const = default;
    };

    // The default size never changes after construction, because setSize only writes width and
    // height.
    int defaultWidth = 650, defaultHeight = 650;
    int width = 650, height = 650;
    float uiScale = 1.0f;
    // Counts refreshCabinetPanel calls made by the panel.
    int cabinetRefreshes = 0;
    std::vector<PadCall> padCalls;

    // This method and the other members that only take arguments keep no state. Of the fake's
    // methods, only setSize, refreshCabinetPanel and updateMicPadImage record anything.
    void saveSettings() {}
    void setSize (int w, int h) { width = w, height = h; }
    int getWidth() const { return width; }
    float getUiScale() const { return uiScale; }
    void refreshCabinetPanel() { ++cabinetRefreshes; }
    void presetFileSaved (const juce::String&) {}
    void acceptImpulseResponseFile (const juce::String&) {}
    void skipNextImpulseResponseRefresh() {}
    // Calls are appended in order, so a test sees how many pad updates were asked for, with which
    // microphone, angle and side.
    void updateMicPadImage (int micNumber, bool angled, bool sideA) { padCalls.push_back ({ micNumber, angled, sideA }); }
    void setMicPadAVisible (bool) {}
    void setMicPadBVisible (bool) {}
    void applyButtonColours() {}
};

using Panel = Morvel::Panel::Cabinet<Processor, FakeEditor>;

/** Runs the message loop (timers and animations included) for a while. */
void pumpFor (int milliseconds)
{
    // The deadline is on the millisecond counter. For example, pumpFor (450) starting at a counter
    // of 1000 loops until the counter reaches 1450.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        // Each pass handles up to 10 ms of messages and then sleeps 2 ms, so timers get real time
        // to fire. The loop can run past the deadline by at most one pass.
        GuiTesting::pumpMessages (10);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

/** Lets the fades under way run to their end: the desktop's animator steps
    them on the framework's timer, which a busy machine can hold back past a
    fade's length. Gives up after five seconds. */
void waitForFades()
{
    // Every component fade in these tests runs on the desktop's shared animator, so its
    // isAnimating() tells when all of them have finished.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // Waiting on the animator rather than for a fixed time keeps the result independent of machine
    // load. The 5000 ms cap stops a stuck animation from hanging the run.
    while (animator.isAnimating() && juce::Time::getMillisecondCounter() < end)
        pumpFor (10);
}

/** A click as the user makes it (the framework delivers it asynchronously). */
void click (juce::Button& button)
{
    // triggerClick is delivered through the message queue, so pumping afterwards is what runs the
    // listeners and parameter writes before the caller checks them.
    button.triggerClick();
    GuiTesting::pumpMessages();
}

juce::MouseEvent eventOn (juce::Component& component)
{
    // Builds an event at the component's centre with no modifier keys. The position therefore lies
    // inside whichever component the event is made for.
    return GuiTesting::mouseEvent (component, component.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys());
}

/** The part of a cabinet control that fades while the slot is off. */
juce::Component& fadingPart (Morvel::Control::Cabinet& control)
{
    // Takes child 0 as the fading part. The dereference requires the control to have at least one
    // child.
    return *control.getChildComponent (0);
}

// Fixture for the panel tests. One processor is shared by the whole suite: it is built in
// SetUpTestSuite and destroyed after the last test. Each test gets a fresh FakeEditor, and SetUp
// resets the shared parameters both before and after every test.
class CabinetPanelFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<Processor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    void SetUp() override
    {
        // A known starting point: both slots on, mono, view shown.
        for (auto* p : { processor->cabOnAParameter, processor->cabOnBParameter })
            *p = true;
        // With every other switch off, the slots start in mono with phase and angle off, and the
        // mix sits at its centre of 0.5.
        for (auto* p : { processor->stereoCabIrOnParameter, processor->micPhaseOnAParameter,
                         processor->micAngledOnAParameter, processor->micPhaseOnBParameter,
                         processor->micAngledOnBParameter })
            *p = false;
        *processor->micMixABParameter = 0.5f;
        // The view flag is not a parameter; it is assigned directly, and tests read it back with
        // load().
        processor->cabinetViewVisible = true;
    }

    void TearDown() override
    {
        // Fades are cancelled without being moved to their end state, so no animation from this
        // test runs into the next. SetUp then restores the shared processor.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
        SetUp();
    }

    std::unique_ptr<Panel> makePanel()
    {
        // Every panel is built on the shared processor and this test's fake editor. 588 by 90 is
        // the size whose layout LayoutAt588x90 checks.
        auto panel = std::make_unique<Panel> (*processor, editor);
        panel->setSize (588, 90);
        // Tests that change parameters before calling makePanel, such as turning slot A off,
        // depend on this first refresh.
        panel->refresh(); // the editor's first tick
        return panel;
    }

    static std::unique_ptr<Processor> processor;
    FakeEditor editor;
};

// Definition of the shared processor; it stays null until SetUpTestSuite runs.
std::unique_ptr<Processor> CabinetPanelFixture::processor;

//==============================================================================
// Tree-wide hover

struct HoverProbe : public juce::Component, public Morvel::Mouse::EnterParent
{
    // The EnterParent base is handed the probe itself as the parent of the tree it watches. The
    // cast selects the Component base of this object.
    HoverProbe() : Morvel::Mouse::EnterParent (static_cast<juce::Component&> (*this))
    {
        // Three nested levels let a test move between parent, child and grandchild. The
        // grandchild's bounds are relative to the child.
        addAndMakeVisible (child);
        child.addAndMakeVisible (grandchild);
        setSize (200, 100);
        child.setBounds (20, 20, 100, 60);
        grandchild.setBounds (10, 10, 40, 20);
    }

    // Each report logs the name of the event's component, so the expected strings show which
    // component the event was relative to.
    void mouseEnterParent (const juce::MouseEvent& e) override { calls.add ("enter " + e.eventComponent->getName()); }
    void mouseExitParent (const juce::MouseEvent& e) override { calls.add ("exit " + e.eventComponent->getName()); }

    juce::Component child{ "child" }, grandchild{ "grandchild" };
    juce::StringArray calls;
};

// Calls the helper's mouseEnter and mouseExit by hand, once for each component crossed, the way
// the framework would.
TEST (MouseEnterParent, MovingWithinTheTreeFiresNothingLeavingFiresOneExit)
{
    HoverProbe probe;
    probe.setName ("probe");
    auto& helper = probe.getHelper();

    helper.mouseEnter (eventOn (probe));
    // Reports reach the probe only after messages are pumped.
    GuiTesting::pumpMessages();
    EXPECT_EQ (probe.calls, juce::StringArray ({ "enter probe" }));
    EXPECT_TRUE (probe.isMouseInsideParent());

    // Onto a child, a grandchild and back: each an exit then an enter.
    for (auto [from, to] : { std::pair<juce::Component*, juce::Component*>{ &probe, &probe.child },
                             { &probe.child, &probe.grandchild },
                             { &probe.grandchild, &probe.child },
                             { &probe.child, &probe } })
    {
        // Each crossing inside the tree is an exit followed at once by an enter, both before any
        // pump. A total of one call shows that such pairs produce no reports.
        helper.mouseExit (eventOn (*from));
        helper.mouseEnter (eventOn (*to));
        GuiTesting::pumpMessages();
    }
    EXPECT_EQ (probe.calls.size(), 1);

    // Leaving from a child: one exit, with the event relative to the panel.
    helper.mouseExit (eventOn (probe.grandchild));
    GuiTesting::pumpMessages();
    helper.mouseExit (eventOn (probe)); // a stray second exit changes nothing
    GuiTesting::pumpMessages();
    // The exit was raised on the grandchild but is logged as "probe", so the reported event is
    // relative to the panel. The stray exit added no second entry.
    EXPECT_EQ (probe.calls, juce::StringArray ({ "enter probe", "exit probe" }));
    EXPECT_FALSE (probe.isMouseInsideParent());

    // A pending report dies with its object: nothing is delivered after it.
    juce::StringArray reported;
    {
        // Reporter logs into a list that outlives it, so any report delivered after its
        // destruction would show up there.
        struct Reporter : HoverProbe
        {
            explicit Reporter (juce::StringArray& log) : out (log) {}
            void mouseEnterParent (const juce::MouseEvent&) override { out.add ("enter"); }
            void mouseExitParent (const juce::MouseEvent&) override { out.add ("exit"); }
            juce::StringArray& out;
        };
        auto shortLived = std::make_unique<Reporter> (reported);
        shortLived->getHelper().mouseEnter (eventOn (*shortLived));
        GuiTesting::pumpMessages();
        // ASSERT stops here if even the first report never arrived, since the later check would
        // then prove nothing.
        ASSERT_EQ (reported, juce::StringArray ({ "enter" })) << "a report is delivered while the object lives";
        // The exit is raised and the object destroyed before any pump, so the exit report is still
        // pending when the object dies.
        shortLived->getHelper().mouseExit (eventOn (*shortLived));
        shortLived.reset();
    }
    GuiTesting::pumpMessages();
    // Only the enter report made it: the pending exit was dropped with the object.
    EXPECT_EQ (reported, juce::StringArray ({ "enter" }));
}

#if JUCE_LINUX
namespace
{
/** Set in the environment of the run on a server of the test's own. */
constexpr const char* onOwnServer = "ZORBEX_TEST_ON_OWN_SERVER";
} // namespace
#endif

TEST (MouseEnterParent, RealPointerOverTheTreeGivesOneEnterAndOneExit)
{
    ASSERT_DISPLAY();
#if JUCE_LINUX
    // The pointer is one per X server, and on the shared one the tests
    // running beside move it and open windows under it: the crossings are
    // followed on a bare server of the test's own, in a run of this program.
    if (std::getenv (onOwnServer) == nullptr)
    {
        // Without the variable set, the test starts a server of its own and runs this executable
        // again, filtered to this single test, with the variable set.
        const XWindowManagerTesting::ManagedServer server (false);
        ASSERT_FALSE (server.name().empty()) << server.failure();
        const std::string test = "MouseEnterParent.RealPointerOverTheTreeGivesOneEnterAndOneExit";
        std::string output;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        // The child run finds the variable and takes the pointer path below. Its output is
        // attached to any failure message.
        EXPECT_EQ (server.run (self.toStdString(), "--gtest_filter=" + test, onOwnServer, output), 0) << output;
        // An exit code of zero alone proves little, because a filter that matches no test also
        // exits 0. The OK line for this exact test must therefore appear in the output.
        EXPECT_NE (output.find ("[       OK ] " + test), std::string::npos) << output;
        // The outer run does no pointer work of its own.
        return;
    }
#endif
    HoverProbe probe;
    probe.setName ("probe");
    // The window's 200 by 100 size matches the probe, so every point given below lies on screen.
    GuiTesting::DesktopWindow window (probe, { 100, 100, 200, 100 });
    ASSERT_TRUE (window.isOnScreen());

    window.moveMouseAway();
    pumpFor (30);
    // The pointer is moved off the window and the log cleared, so crossings caused by opening the
    // window are not counted.
    probe.calls.clear();

    // The new move is evaluated before && in each line, so every move is attempted even after an
    // earlier one fails.
    bool over = window.moveMouseTo (probe, { 5.0f, 5.0f });
    over = window.moveMouseTo (probe.child, { 5.0f, 5.0f }) && over;
    over = window.moveMouseTo (probe.grandchild, { 5.0f, 5.0f }) && over;
    // The point (190, 90) lies in the probe but outside the child, which spans 20 to 120 across
    // and 20 to 80 down.
    over = window.moveMouseTo (probe, { 190.0f, 90.0f }) && over;
    pumpFor (30);
    // Taking a copy before leaving lets the test check both that nothing beyond the first enter
    // came while inside and that leaving added exactly one exit.
    const auto whileInside = probe.calls;
    window.moveMouseAway();
    pumpFor (30);
    // This is asserted only after moving away, so the pointer is off the window even when a move
    // failed.
    ASSERT_TRUE (over) << "the pointer could not be put over the window";
    EXPECT_EQ (whileInside, juce::StringArray ({ "enter probe" }));
    EXPECT_EQ (probe.calls, juce::StringArray ({ "enter probe", "exit probe" }));
}

//==============================================================================
// Layout and construction

TEST_F (CabinetPanelFixture, LayoutAt588x90)
{
    auto panel = makePanel();
    EXPECT_EQ (panel->getComponentID(), "CABINET");
    EXPECT_EQ (panel->getContainer().getBounds(), juce::Rectangle<int> (0, 0, 588, 90));
    // Each slot is 274 wide, leaving a 40-pixel middle strip: 274 + 40 + 274 = 588.
    EXPECT_EQ (panel->getCabinetControl (0).getBounds(), juce::Rectangle<int> (0, 0, 274, 90));
    EXPECT_EQ (panel->getCabinetControl (1).getBounds(), juce::Rectangle<int> (314, 0, 274, 90));
    // The toggles sit 7 pixels into the strip, at 274 + 7 = 281, and are 26 pixels square on rows
    // starting at y 2 and y 32.
    EXPECT_EQ (panel->getButton (0).getBounds(), juce::Rectangle<int> (281, 2, 26, 26));
    EXPECT_EQ (panel->getButton (1).getBounds(), juce::Rectangle<int> (281, 32, 26, 26));
    // The mix slider is 314 wide and centred on the panel: 294 − 157 = 137. It fills the bottom 30
    // pixels, from y 60 to 90.
    EXPECT_EQ (panel->getMixSlider().getBounds(), juce::Rectangle<int> (137, 60, 314, 30));

    // Show/hide on the panel itself, everything else in the container.
    EXPECT_EQ (panel->getButton (0).getParentComponent(), panel.get());
    // Only the show/hide toggle sits on the panel itself, which is why it stays visible while the
    // container is hidden in the hover test.
    EXPECT_EQ (panel->getButton (1).getParentComponent(), &panel->getContainer());
    EXPECT_EQ (panel->getMixSlider().getParentComponent(), &panel->getContainer());
    EXPECT_TRUE (panel->getButton (0).getClickingTogglesState());
    EXPECT_TRUE (panel->getButton (1).getClickingTogglesState());

    // Narrower than its middle strip (40), the panel gives both slots no
    // width and keeps every control inside itself: the strip is the panel,
    // the mix slider spans it, the second toggle's row is empty.
    panel->setSize (30, 20);
    // At 30 by 20, slot B starts at the right edge with zero width. The second toggle's row starts
    // at y 22, below the panel's 20-pixel height, so that toggle gets no height.
    const std::pair<juce::Component*, juce::Rectangle<int>> narrow[] = {
        { &panel->getCabinetControl (0), { 0, 0, 0, 20 } }, { &panel->getCabinetControl (1), { 30, 0, 0, 20 } },
        { &panel->getButton (0), { 7, 2, 21, 16 } },        { &panel->getButton (1), { 7, 22, 21, 0 } },
        { &panel->getMixSlider(), { 0, 0, 30, 20 } },
    };
    for (const auto& [child, bounds] : narrow)
    {
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();
        // Empty rectangles are exempt, since the second toggle's zero-height row lies past the
        // panel's bottom edge.
        EXPECT_TRUE (child->getBounds().isEmpty() || panel->getLocalBounds().contains (child->getBounds()))
            << child->getName() << " lies outside the panel";
    }
}

TEST_F (CabinetPanelFixture, SlotThatIsOffEndsFadedAndDisabledAfterTheFirstRefresh)
{
    *processor->cabOnAParameter = false;
    auto panel = makePanel();
    // A 450 ms wait leaves a margin over the 300 ms fade, even on a slow run.
    pumpFor (450); // the 300 ms fade

    auto& a = panel->getCabinetControl (0);
    auto& b = panel->getCabinetControl (1);
    // The faded slot ends near 0.3 alpha. The tolerance of 0.01 allows for float rounding at the
    // animation's end.
    EXPECT_NEAR (fadingPart (a).getAlpha(), 0.3f, 0.01f);
    EXPECT_FALSE (fadingPart (a).isEnabled());
    EXPECT_FALSE (a.isActive());
    EXPECT_FALSE (a.getButton (0)->getToggleState());
    EXPECT_TRUE (a.getButton (0)->isEnabled()); // the bypass stays usable

    EXPECT_EQ (fadingPart (b).getAlpha(), 1.0f);
    EXPECT_TRUE (fadingPart (b).isEnabled());
    EXPECT_TRUE (b.isActive());

    // Switching slot A on from its bypass writes the parameter and fades it in.
    click (*a.getButton (0));
    pumpFor (250);
    EXPECT_TRUE (processor->cabOnAParameter->get());
    EXPECT_EQ (fadingPart (a).getAlpha(), 1.0f);
    EXPECT_TRUE (fadingPart (a).isEnabled());
}

//==============================================================================
// Refresh and stereo

TEST_F (CabinetPanelFixture, RefreshFollowsTheStereoSwitchOnlyWhenItChanged)
{
    auto panel = makePanel();
    // Lets any fades started by the first refresh settle before the visibility checks.
    pumpFor (200);
    auto& channel = panel->getButton (1);
    auto& rowsA = panel->getCabinetControl (0).getSliderContainer();
    auto& rowsB = panel->getCabinetControl (1).getSliderContainer();
    auto& mix = panel->getMixSlider();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // Mono: the mix slider, no volume/pan rows.
    EXPECT_FALSE (channel.getToggleState());
    EXPECT_TRUE (mix.isVisible());
    EXPECT_FALSE (rowsA.isVisible());
    EXPECT_FALSE (rowsB.isVisible());

    // Counts clicks on the stereo switch. A refresh that applies a change shows up as one click; a
    // refresh that finds nothing changed shows up as none.
    struct ClickCounter : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        int clicks = 0;
    } counter;
    channel.addListener (&counter);

    struct Step
    {
        bool stereo;
        int clicks;
    };
    // Each state is set twice: first as a change, which expects 1 click, then unchanged, which
    // expects 0.
    for (auto step : { Step{ true, 1 }, Step{ true, 0 }, Step{ false, 1 }, Step{ false, 0 } })
    {
        SCOPED_TRACE (juce::String (step.stereo ? "stereo" : "mono") + (step.clicks ? ", changed" : ", unchanged"));
        *processor->stereoCabIrOnParameter = step.stereo;
        counter.clicks = 0;
        panel->refresh();

        EXPECT_EQ (counter.clicks, step.clicks);
        EXPECT_EQ (channel.getToggleState(), step.stereo);
        // The click made by a refresh does not flip the parameter it is following.
        EXPECT_EQ (processor->stereoCabIrOnParameter->get(), step.stereo);
        EXPECT_EQ (rowsA.isVisible(), step.stereo);
        EXPECT_EQ (rowsB.isVisible(), step.stereo);
        EXPECT_EQ (mix.isVisible(), !step.stereo);
        // A change fades the rows in (150 ms); no change starts nothing.
        EXPECT_EQ (animator.isAnimating (step.stereo ? &rowsA : &mix), step.clicks == 1);
        waitForFades();
        EXPECT_EQ ((step.stereo ? rowsA : mix).getAlpha(), 1.0f);
    }
    channel.removeListener (&counter);

    // The switch itself writes the parameter.
    click (channel);
    // The last step left mono, so the click turns stereo on; the rows appear and the mix slider
    // hides.
    EXPECT_TRUE (processor->stereoCabIrOnParameter->get());
    EXPECT_TRUE (rowsB.isVisible());
    EXPECT_FALSE (mix.isVisible());
}

TEST_F (CabinetPanelFixture, RefreshReadsEveryControlBack)
{
    auto panel = makePanel();
    *processor->micPhaseOnBParameter = true;
    *processor->micAngledOnAParameter = true;
    *processor->cabTypeBParameter = 3;
    *processor->micTypeAParameter = 5;
    *processor->micMixABParameter = 0.25f;
    *processor->micVolumeBParameter = 0.8f;
    *processor->micPanningAParameter = 0.1f;
    panel->refresh();

    auto& a = panel->getCabinetControl (0);
    auto& b = panel->getCabinetControl (1);
    // Button 1 is phase and button 2 is the angled switch. Combo box 0 is the cabinet and combo
    // box 1 the microphone. Slider 0 is volume and slider 1 is panning.
    EXPECT_TRUE (b.getButton (1)->getToggleState());
    EXPECT_TRUE (a.getButton (2)->getToggleState());
    EXPECT_EQ (b.getComboBox (0)->getSelectedItemIndex(), 3);
    EXPECT_EQ (a.getComboBox (1)->getSelectedItemIndex(), 5);
    EXPECT_NEAR (panel->getMixSlider().getSlider().getValue(), 0.25, 1e-6);
    EXPECT_NEAR (b.getSlider (0)->getValue(), 0.8, 1e-6);
    EXPECT_NEAR (a.getSlider (1)->getValue(), 0.1, 1e-6);
    // The values set by hand below are not covered by SetUp, so this test restores them for the
    // next test on the shared processor.
    EXPECT_TRUE (editor.padCalls.empty()); // refresh notifies nothing

    *processor->cabTypeBParameter = 0;
    *processor->micTypeAParameter = 0;
    *processor->micVolumeBParameter = 0.5f;
    *processor->micPanningAParameter = 0.5f;
}

TEST_F (CabinetPanelFixture, ControlsWriteTheirParametersAndUpdateThePads)
{
    auto panel = makePanel();
    auto& b = panel->getCabinetControl (1);
    // The microphone items' ids start at the first item's id, so id = parameter index + first id.
    // For example, index 0 gives firstMicId.
    const int micId = b.getComboBox (1)->getSelectedId();
    const int firstMicId = b.getComboBox (1)->getItemId (0);
    EXPECT_EQ (micId, processor->micTypeBParameter->getIndex() + firstMicId);

    click (*b.getButton (2)); // slot B's axis
    EXPECT_TRUE (processor->micAngledOnBParameter->get());
    click (*b.getButton (1)); // phase
    EXPECT_TRUE (processor->micPhaseOnBParameter->get());

    // sendNotificationSync makes the parameter write happen before the next line, without pumping
    // messages.
    b.getComboBox (1)->setSelectedItemIndex (2, juce::sendNotificationSync); // microphone
    EXPECT_EQ (processor->micTypeBParameter->getIndex(), 2);
    b.getComboBox (0)->setSelectedItemIndex (4, juce::sendNotificationSync); // cabinet
    EXPECT_EQ (processor->cabTypeBParameter->getIndex(), 4);

    // Exactly two pad updates are expected: one for the angle click, with the microphone at that
    // time, and one for the new microphone (firstMicId + 2). Both are angled and not side A, since
    // slot B changed. The phase click and the cabinet change add none.
    EXPECT_EQ (editor.padCalls, (std::vector<FakeEditor::PadCall>{ { micId, true, false },
                                                                    { firstMicId + 2, true, false } }));

    panel->getMixSlider().getSlider().setValue (0.7, juce::sendNotificationSync);
    // The tolerance allows for the slider's double value being stored as a float.
    EXPECT_NEAR (processor->micMixABParameter->get(), 0.7f, 1e-5f);
    b.getSlider (1)->setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (processor->micPanningBParameter->get(), 0.3f, 1e-5f);

    *processor->micTypeBParameter = 0;
    *processor->cabTypeBParameter = 0;
    *processor->micPanningBParameter = 0.5f;
}

//==============================================================================
// Show/hide, hover and drags

TEST_F (CabinetPanelFixture, HoverFadesOnlyWhileShowHideIsOff)
{
    // The view is hidden before construction, so the first refresh leaves the container hidden.
    processor->cabinetViewVisible = false;
    auto panel = makePanel();
    auto& container = panel->getContainer();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    auto& helper = panel->getHelper();
    EXPECT_FALSE (container.isVisible());
    EXPECT_FALSE (panel->getButton (0).getToggleState());
    EXPECT_TRUE (panel->getButton (0).isVisible());

    helper.mouseEnter (eventOn (*panel));
    GuiTesting::pumpMessages();
    EXPECT_TRUE (container.isVisible());
    // Entering shows the container at once and fades it in.
    EXPECT_TRUE (animator.isAnimating (&container));
    waitForFades();
    EXPECT_EQ (container.getAlpha(), 1.0f);

    // Onto a slider and back: nothing.
    auto& mix = panel->getMixSlider().getSlider();
    // An exit and an enter within the same tree cancel out, so no fade starts and the container
    // stays.
    helper.mouseExit (eventOn (*panel));
    helper.mouseEnter (eventOn (mix));
    GuiTesting::pumpMessages();
    EXPECT_TRUE (container.isVisible());
    EXPECT_FALSE (animator.isAnimating (&container));

    // A refresh while the pointer is over the panel leaves the controls shown.
    panel->refresh();
    EXPECT_TRUE (container.isVisible());

    // Leaving the tree hides the container, which is already invisible after a single pump.
    helper.mouseExit (eventOn (mix));
    GuiTesting::pumpMessages();
    EXPECT_FALSE (container.isVisible());

    // Show/hide on: hovering changes nothing; its click stores the choice.
    click (panel->getButton (0));
    // The click stores the choice in the processor's view flag, and the container stays shown from
    // then on.
    EXPECT_TRUE (processor->cabinetViewVisible.load());
    EXPECT_TRUE (container.isVisible());
    helper.mouseEnter (eventOn (*panel));
    GuiTesting::pumpMessages();
    helper.mouseExit (eventOn (*panel));
    GuiTesting::pumpMessages();
    EXPECT_TRUE (container.isVisible());

    // Switched off again with the pointer away: hidden.
    click (panel->getButton (0));
    EXPECT_FALSE (processor->cabinetViewVisible.load());
    EXPECT_FALSE (container.isVisible());
}

TEST_F (CabinetPanelFixture, SliderDragShowsAHiddenViewAndRestoresIt)
{
    *processor->stereoCabIrOnParameter = false;
    auto panel = makePanel();
    auto& a = panel->getCabinetControl (0);
    auto& b = panel->getCabinetControl (1);
    juce::Slider* sliders[] = { &panel->getMixSlider().getSlider(), a.getSlider (0), a.getSlider (1), b.getSlider (0),
                                b.getSlider (1) };

    struct Case
    {
        bool visibleBefore;
        bool shownForDragDuring;
        bool visibleAfter;
    };
    const Case cases[] = {
        { false, true, false }, // hidden: shown for the drag, hidden again
        { true, false, true },  // already shown: stays shown
    };

    for (const auto& c : cases)
    {
        for (auto* slider : sliders)
        {
            // The trace names the slider by its position in the array, along with the starting
            // state.
            SCOPED_TRACE (juce::String ("slider ") + juce::String ((int) (std::find (std::begin (sliders), std::end (sliders), slider) - std::begin (sliders))) +
                          (c.visibleBefore ? ", shown" : ", hidden"));
            // The refresh applies the flag. Each slider is then sized to 100 by 20 so both drag
            // points, at x 30 and 70, lie inside it.
            processor->cabinetViewVisible = c.visibleBefore;
            panel->refresh();
            slider->setSize (100, 20);
            const juce::Point<float> from (30.0f, 10.0f), to (70.0f, 10.0f);

            GuiTesting::press (*slider, from);
            GuiTesting::drag (*slider, from, to);
            // During the drag, the view flag and the show/hide toggle read as on, whether or not
            // the view was shown before.
            EXPECT_TRUE (processor->cabinetViewVisible.load());
            EXPECT_TRUE (panel->getButton (0).getToggleState());
            EXPECT_EQ (panel->isShownForDrag(), c.shownForDragDuring);

            GuiTesting::release (*slider, to, from);
            // On release, the flag and toggle return to their state before the drag.
            EXPECT_EQ (processor->cabinetViewVisible.load(), c.visibleAfter);
            EXPECT_EQ (panel->getButton (0).getToggleState(), c.visibleAfter);
            EXPECT_FALSE (panel->isShownForDrag());
        }
    }
    // Restores the layout after the sliders were resized by hand.
    panel->resized();
    *processor->micMixABParameter = 0.5f;
    // The drags moved these values, so they are reset for the next test on the shared processor.
    for (auto* p : { processor->micVolumeAParameter, processor->micPanningAParameter, processor->micVolumeBParameter,
                     processor->micPanningBParameter })
        *p = 0.5f;
}

//==============================================================================
// Screenshots (windows: run under xvfb-run)

TEST_F (CabinetPanelFixture, ScreenshotsHiddenShownAndStereo)
{
    ASSERT_DISPLAY();

    // The strip over a stand-in for the cabinets' picture, at uiScale 2.
    struct Backdrop : juce::Component
    {
        // Fills the whole area with one colour and the lower half with another, so the panel's
        // edges show against both.
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff2a2622));
            g.setColour (juce::Colour (0xff15120f));
            g.fillRect (getLocalBounds().withTrimmedTop (getHeight() / 2));
        }
    } backdrop;

    // The look-and-feel is set on the backdrop, which the panel inherits as its child. It is
    // cleared at the end, before editorLookAndFeel is destroyed.
    Morvel::LookAndFeel editorLookAndFeel;
    backdrop.setLookAndFeel (&editorLookAndFeel);
    *processor->cabOnBParameter = false;
    auto panel = makePanel();
    backdrop.addAndMakeVisible (*panel);
    panel->setBounds (10, 10, 588, 90);
    // Scaling by 2 about the panel's top-left corner (10, 10) makes it cover 1176 by 180 pixels.
    // The 1196 by 200 window leaves a 10-pixel margin on every side.
    panel->setTransform (juce::AffineTransform::scale (2.0f, 2.0f, 10.0f, 10.0f));
    GuiTesting::DesktopWindow window (backdrop, { 60, 60, 1196, 200 });
    ASSERT_TRUE (window.isOnScreen());

    const auto folder = juce::File::getCurrentWorkingDirectory();
    // Each shot waits 450 ms for the fades, snapshots the backdrop, writes a PNG into the working
    // directory and returns the image.
    auto shoot = [&] (const char* name)
    {
        pumpFor (450);
        const auto image = GuiTesting::snapshot (backdrop);
        EXPECT_TRUE (GuiTesting::writePng (image, folder.getChildFile (name))) << name;
        return image;
    };

    // Hidden unless hovered: the shot and the check with the pointer away.
    processor->cabinetViewVisible = false;
    EXPECT_TRUE (window.whileAway (
        [&]
        {
            panel->refresh();
            shoot ("editor-cabinet-hidden.png");
        }));
    EXPECT_FALSE (panel->getContainer().isVisible());

    processor->cabinetViewVisible = true;
    panel->refresh();
    shoot ("editor-cabinet-shown.png");
    // The view is shown in mono, so the mix slider is on screen.
    EXPECT_TRUE (panel->getMixSlider().isShowing());

    *processor->stereoCabIrOnParameter = true;
    panel->refresh();
    shoot ("editor-cabinet-stereo.png");
    // Stereo replaces the mix slider with the volume and pan rows.
    EXPECT_TRUE (panel->getCabinetControl (0).getSliderContainer().isShowing());
    EXPECT_FALSE (panel->getMixSlider().isVisible());

    // The panel is removed and destroyed before the look-and-feel is cleared, so it never draws
    // with a dangling one.
    backdrop.removeChildComponent (panel.get());
    panel.reset();
    backdrop.setLookAndFeel (nullptr);
}
} // namespace
