#include "editor/PluginEditor.h"

#include "cabinet/WavFileReader.h"
#include "controls/KeyboardFocus.h"
#include "editor/BottomPanel.h"
#include "editor/CabinetPanel.h"
#include "editor/EditorPictures.h"
#include "editor/FactoryPresets.h"
#include "editor/HostWindowState.h"
#include "editor/PictureInventory.h"
#include "editor/Settings.h"
#include "editor/TopPanel.h"
#include "editor/XInputFocus.h"
#include "plugin/MessageBoxes.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PresetSlots.h"

#include <cmath>

// The panels' only instantiation.
template class Morvel::Brasmoria::Panel::Top<BrasmoriaZorbexAudioProcessor, BrasmoriaZorbexAudioProcessorEditor>;
template class Morvel::Panel::Cabinet<BrasmoriaZorbexAudioProcessor, BrasmoriaZorbexAudioProcessorEditor>;
template class Morvel::Panel::Bottom<BrasmoriaZorbexAudioProcessor, BrasmoriaZorbexAudioProcessorEditor>;

namespace
{
namespace Picture
{
constexpr int background = 0;
constexpr int onSwitch = 1;
constexpr int channelSwitchOnA = 2; // 3 and 4 for types B and C
constexpr int channelSwitchOff = 5;
constexpr int tubeGlow = 15;
constexpr int typeSwitchOff = 16;
constexpr int typeSwitchOn = 17;
} // namespace Picture

constexpr int knobFrames = 101;
constexpr int tubeFrames = 15;
constexpr int switchPositions = 3;
constexpr int switchDragDistance = 115;
constexpr int timerIntervalMs = 30;
/** Pad moves of this much or less write nothing. */
constexpr float padWriteThreshold = 0.001f;
/** Paths this long are refused: the limit of the systems the presets travel to. */
constexpr int maxImpulseResponsePathLength = 260;

struct KnobSpec
{
    const char* componentName;
    juce::AudioParameterFloat* BrasmoriaZorbexAudioProcessor::*parameter;
    int picture;
    double doubleClickValue;
    bool plusMinus;
    juce::Rectangle<int> bounds; // in the container's 1300-unit space
};

const KnobSpec knobSpecs[BrasmoriaZorbexAudioProcessorEditor::numKnobs] = {
    { "ampGainKnob_", &BrasmoriaZorbexAudioProcessor::ampGainParameter, 7, 0.5, false, { 428, 311, 101, 125 } },
    { "ampLowKnob_", &BrasmoriaZorbexAudioProcessor::ampLowParameter, 9, 0.5, false, { 531, 311, 101, 125 } },
    { "ampMidKnob_", &BrasmoriaZorbexAudioProcessor::ampMidParameter, 11, 0.5, false, { 634, 311, 101, 125 } },
    { "ampHighKnob_", &BrasmoriaZorbexAudioProcessor::ampHighParameter, 8, 0.5, false, { 736, 311, 101, 125 } },
    { "ampPresenceKnob_", &BrasmoriaZorbexAudioProcessor::ampPresenceParameter, 12, 0.5, false,
      { 839, 311, 101, 125 } },
    { "ampResonanceKnob_", &BrasmoriaZorbexAudioProcessor::ampResonanceParameter, 13, 0.5, false,
      { 942, 311, 101, 125 } },
    { "ampMasterKnob_", &BrasmoriaZorbexAudioProcessor::ampMasterParameter, 10, 0.5, false, { 1045, 311, 102, 125 } },
    { "ampBiasKnob_", &BrasmoriaZorbexAudioProcessor::ampBiasParameter, 6, 0.5, true, { 1166, 321, 41, 40 } },
    { "ampSagKnob_", &BrasmoriaZorbexAudioProcessor::ampSagParameter, 14, 0.0, false, { 1163, 364, 41, 40 } },
};

/** Decoded afresh at each call: the small pictures and those shown once. */
juce::Image decodePicture (int index)
{
    const auto bytes = EditorPictures::picture (index);
    if (bytes.empty())
        return {};
    return juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
}

bool isOn (const juce::AudioParameterBool* parameter)
{
    return parameter != nullptr && parameter->get();
}

int indexOf (const juce::AudioParameterChoice* parameter)
{
    return parameter != nullptr ? parameter->getIndex() : 0;
}

float valueOf (const juce::AudioParameterFloat* parameter)
{
    return parameter != nullptr ? parameter->get() : 0.0f;
}

void writeIfMoved (juce::AudioParameterFloat* parameter, float value)
{
    if (parameter != nullptr && std::abs (parameter->get() - value) > padWriteThreshold)
        *parameter = value;
}

void applyColours (juce::Component& component, const std::map<int, juce::Colour>& colours)
{
    for (auto* child : component.getChildren())
    {
        for (const auto& [id, colour] : colours)
            child->setColour (id, colour);
        applyColours (*child, colours);
    }
}
} // namespace

//==============================================================================
BrasmoriaZorbexAudioProcessorEditor::BrasmoriaZorbexAudioProcessorEditor (BrasmoriaZorbexAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (&p)
{
    const float storedScale = processor->uiScale.load();

    buttonColours = { { juce::TextButton::buttonColourId, juce::Colour (0x223d3d3du) },
                      { juce::TextButton::buttonOnColourId, juce::Colour (0xffffffffu) },
                      { juce::TextButton::textColourOffId, juce::Colour (0xff2b2b2bu) },
                      { juce::TextButton::textColourOnId, juce::Colour (0xffcacacau) } };

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    setLookAndFeel (&lookAndFeel.get());

    defaultWidth = defaultHeight = designSize;
    loadSettings();
    installDefaultPresets (false);

    // The pictures come with the window's first showing (prepareForScreen).
    background = std::make_unique<juce::ImageComponent>();
    addAndMakeVisible (*background);

    ampContainer = std::make_unique<juce::ImageComponent> ("ampContainer_");
    addAndMakeVisible (*ampContainer);

    ampOnSwitch = std::make_unique<Morvel2StateButton> ("ampOnSwitch_");
    ampContainer->addAndMakeVisible (*ampOnSwitch);
    ampOnSwitch->setClickingTogglesState (true);
    ampOnSwitch->setToggleState (isOn (processor->ampOnParameter), juce::dontSendNotification);
    ampOnSwitch->onClick = [this]
    {
        if (auto* parameter = processor->ampOnParameter)
            *parameter = ampOnSwitch->getToggleState();
    };

    ampTube = std::make_unique<MorvelImage> ("ampTubeLeft_");
    ampContainer->addAndMakeVisible (*ampTube);

    ampTypeSwitch = std::make_unique<MorvelVerticalSwitchJ5> ("ampTypeSwitch_");
    ampContainer->addAndMakeVisible (*ampTypeSwitch);
    ampTypeSwitch->setIndex (indexOf (processor->ampTypeParameter), juce::dontSendNotification);
    ampTypeSwitch->onValueChange = [this]
    {
        if (auto* parameter = processor->ampTypeParameter)
            *parameter = ampTypeSwitch->getIndex();
    };

    ampChannelSwitch = std::make_unique<MorvelVerticalSwitchJ5> ("ampChannelSwitch_");
    ampContainer->addAndMakeVisible (*ampChannelSwitch);
    ampChannelSwitch->setIndex (indexOf (processor->ampChannelParameter), juce::dontSendNotification);
    ampChannelSwitch->onValueChange = [this]
    {
        if (auto* parameter = processor->ampChannelParameter)
            *parameter = ampChannelSwitch->getIndex();
    };

    updateSwitchImages();

    for (size_t k = 0; k < ampKnobs.size(); ++k)
    {
        const auto& spec = knobSpecs[k];
        if (spec.plusMinus)
            ampKnobs[k] = std::make_unique<MorvelKnobPlusMin10> (spec.componentName);
        else
            ampKnobs[k] = std::make_unique<MorvelKnob10> (spec.componentName);
        auto& knob = *ampKnobs[k];
        ampContainer->addAndMakeVisible (knob);
        knob.setDoubleClickReturnValue (true, spec.doubleClickValue, juce::ModifierKeys::altModifier);
        auto* parameter = processor->*spec.parameter;
        knob.setValue (valueOf (parameter), juce::dontSendNotification);
        knob.onValueChange = [parameter, &knob]
        {
            if (parameter != nullptr)
                *parameter = static_cast<float> (knob.getValue());
        };
        knob.onDragStart = [parameter]
        {
            if (parameter != nullptr)
                parameter->beginChangeGesture();
        };
        knob.onDragEnd = [parameter]
        {
            if (parameter != nullptr)
                parameter->endChangeGesture();
        };
    }

    // Pad A faces pad B: its horizontal axis is mirrored, and its getters
    // and setters speak the parameter's value.
    micPadA = std::make_unique<MorvelMicSliderJ5> ("micAxisDistancePadA_");
    addAndMakeVisible (*micPadA);
    micPadA->xDirect = false;
    micPadA->yDirect = true;
    micPadA->setXValue (valueOf (processor->micAxisAParameter), MorvelMicSliderJ5::dontNotify);
    micPadA->setYValue (valueOf (processor->micDistanceAParameter), MorvelMicSliderJ5::dontNotify);
    updateMicPadImage (indexOf (processor->micTypeAParameter) + 1, isOn (processor->micAngledOnAParameter), true);
    micPadA->onValueChange = [this]
    {
        writeIfMoved (processor->micAxisAParameter, micPadA->getXValue());
        writeIfMoved (processor->micDistanceAParameter, micPadA->getYValue());
    };

    micPadB = std::make_unique<MorvelMicSliderJ5> ("micAxisDistancePadB_");
    addAndMakeVisible (*micPadB);
    micPadB->xDirect = true;
    micPadB->yDirect = true;
    micPadB->setXValue (valueOf (processor->micAxisBParameter), MorvelMicSliderJ5::dontNotify);
    micPadB->setYValue (valueOf (processor->micDistanceBParameter), MorvelMicSliderJ5::dontNotify);
    updateMicPadImage (indexOf (processor->micTypeBParameter) + 1, isOn (processor->micAngledOnBParameter), false);
    micPadB->onValueChange = [this]
    {
        writeIfMoved (processor->micAxisBParameter, micPadB->getXValue());
        writeIfMoved (processor->micDistanceBParameter, micPadB->getYValue());
    };

    updateMicPadVisibility();

    skipImpulseResponseRefresh = false;
    processor->guiNeedsRefresh = true;
    processor->presetNameChanged = true;
    processor->cabinetAChanged = true;
    processor->cabinetBChanged = true;
    processor->microphoneAChanged = true;
    processor->microphoneBChanged = true;
    processor->impulseResponseChanged = true;
    processor->presetStateChanged = true;

    topPanel = std::make_unique<Morvel::Brasmoria::Panel::Top<Processor, Editor>> (*processor, *this);
    addAndMakeVisible (*topPanel);
    bottomPanel = std::make_unique<Morvel::Panel::Bottom<Processor, Editor>> (*processor, *this);
    addAndMakeVisible (*bottomPanel);
    cabinetPanel = std::make_unique<Morvel::Panel::Cabinet<Processor, Editor>> (*processor, *this);
    addAndMakeVisible (*cabinetPanel);

    // The corner resizer is the editor's own: the framework's is 18 pixels
    // at every size and at 650 lay over the Bottom panel's OUT label.
    setResizable (true, false);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (1.0);
    resizeGrip = std::make_unique<juce::ResizableCornerComponent> (this, getConstrainer());
    resizeGrip->setAlwaysOnTop (true);
    addAndMakeVisible (*resizeGrip);
    firstLayout = true;

    // A stored scale comes from a host project and the default size from a
    // file a user can edit: both are brought inside the limits before any
    // size is computed from them. A size the screen it opens on does not
    // take is then fitted to it, as the editor's own fit: the stored scale
    // stays for the screen the project goes back to.
    const int side = openingSide (storedScale, defaultWidth, defaultHeight);
    setSize (side, side);
    fitSizeToDisplay();
    screenWatcher = std::make_unique<ScreenWatcher> (*this);

    // The controls take the processor's values now; the timer starts with
    // the window's first showing.
    timerCallback();

    applyButtonColours();

    // Keys stay with the host: no control takes the keyboard focus on a
    // click, and a click never hands it to a text field as the default.
    Morvel::KeyboardFocus::leaveWithHost (*this);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // A click would also move the X input focus into the plug-in's window
    // (a standalone window is the user's to focus). The menus and dialogs
    // it opens have it while they are up: Escape and clicks elsewhere close
    // them.
    if (processor->wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        inputFocus = std::make_unique<XInputFocus::Lender> (*this);
        openedWindows.onWindowKept = [this] (juce::Component& window) { inputFocus->opened (window); };
    }
    // From here on every size the window is given is someone else's.
    sizingItself = false;
}

void BrasmoriaZorbexAudioProcessorEditor::prepareForScreen()
{
    if (preparedForScreen)
        return;
    preparedForScreen = true;

    // About 60 MB of pixels, with the pads' strips: nothing a host pays for
    // an editor it only asks about.
    background->setImage (decodePicture (Picture::background));
    ampOnSwitch->setImage (decodePicture (Picture::onSwitch));
    ampTube->setImage (decodePicture (Picture::tubeGlow), tubeFrames);
    for (size_t k = 0; k < ampKnobs.size(); ++k)
        ampKnobs[k]->setImage (decodePicture (knobSpecs[k].picture), knobFrames);
    updateSwitchImages();

    padPictures = std::make_unique<juce::SharedResourcePointer<PadPictures::Store>>();
    for (bool sideA : { true, false })
        if (const int picture = getMicPadView (sideA).picture; picture >= 0)
            setPadImage (getMicPad (sideA), picture);
    prefetchOtherSnapshotPictures();

    startTimer (timerIntervalMs);
}

std::unique_ptr<juce::ComponentTraverser> BrasmoriaZorbexAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return Morvel::KeyboardFocus::makeTraverserWithoutDefault();
}

void BrasmoriaZorbexAudioProcessorEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    // In a host the editor lies in the format's own component, on the desktop
    // inside the host's window. That component comes to the front on a
    // click, which on X takes the input focus from the host's window: the
    // host's own window is brought forward by the window manager anyway.
    if (auto* holder = getParentComponent(); holder != nullptr && holder->isOnDesktop())
    {
        holder->setBroughtToFrontOnMouseClick (false);
        holder->setWantsKeyboardFocus (false);
        holder->setMouseClickGrabsKeyboardFocus (false);
    }
}

BrasmoriaZorbexAudioProcessorEditor::~BrasmoriaZorbexAudioProcessorEditor()
{
    screenWatcher.reset();
    saveSettings();
    stopTimer();
    setLookAndFeel (nullptr);
    closeOwnWindows();
    openedWindows.onWindowKept = nullptr;
    // Strips the pads still wait for are left to the store's budget.
    if (padPictures != nullptr)
    {
        (*padPictures)->withdraw (micPadA.get());
        (*padPictures)->withdraw (micPadB.get());
    }
}

//==============================================================================
float BrasmoriaZorbexAudioProcessorEditor::clampScale (float scale) noexcept
{
    if (!std::isfinite (scale))
        return 1.0f;
    return juce::jlimit (1.0f, 2.0f, scale);
}

int BrasmoriaZorbexAudioProcessorEditor::openingSide (float storedScale, int width, int height) noexcept
{
    const float scale = clampScale (storedScale);
    // The fixed aspect ratio follows the width, as the window's constrainer does.
    const int side = scale > 1.0f ? static_cast<int> (scale * static_cast<float> (designSize)) : width;
    juce::ignoreUnused (height);
    return juce::jlimit (designSize, maximumSize, side);
}

int BrasmoriaZorbexAudioProcessorEditor::largestFittingSide (juce::Rectangle<int> usableArea,
                                                             juce::BorderSize<int> frame) noexcept
{
    const int width = usableArea.getWidth() - frame.getLeftAndRight();
    const int height = usableArea.getHeight() - juce::jmax (frame.getTop(), windowFrameAllowance) - frame.getBottom();
    return juce::jlimit (designSize, maximumSize, juce::jmin (width, height));
}

int BrasmoriaZorbexAudioProcessorEditor::largestFittingSide() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : nullptr;
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return maximumSize;

    // What surrounds the editor in its window (a standalone window's title
    // bar and its own frame, as far as the window system tells it). A host's
    // frame and controls are not seen from here: the allowance stands for them.
    juce::BorderSize<int> frame;
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
    {
        const auto inside = window->getLocalArea (this, getLocalBounds());
        frame = { inside.getY(), inside.getX(), juce::jmax (0, window->getHeight() - inside.getBottom()),
                  juce::jmax (0, window->getWidth() - inside.getRight()) };
    }
    if (auto* peer = getPeer())
        if (const auto border = peer->getFrameSizeIfPresent())
            frame = { frame.getTop() + border->getTop(), frame.getLeft() + border->getLeft(),
                      frame.getBottom() + border->getBottom(), frame.getRight() + border->getRight() };
    return largestFittingSide (display->userArea, frame);
}

void BrasmoriaZorbexAudioProcessorEditor::fitSizeToDisplay()
{
    const int side = largestFittingSide();
    // The one place the editor fits itself to the screen. A holder (a
    // plug-in format's wrapper) sees its child shrink and asks the host for
    // the smaller window; the host's answer with that size (after a passing
    // 1 x 1, in Ardour) is known as the echo of this fit and not stored.
    if (getWidth() > side || getHeight() > side)
    {
        const juce::ScopedValueSetter<bool> itself (sizingItself, true);
        // A size from outside is fitted once: given again on this screen it
        // is kept (a host imposing its window). The editor's own opening
        // size is no host's.
        fittedFrom = sizeFromOutside ? juce::jmax (getWidth(), getHeight()) : 0;
        fittedTo = side;
        setSize (side, side);
    }

    // The resize limits (the corner drag's and the host's) follow the
    // display; the window is inside them already, so the constrainer the
    // framework applies them with changes no size here.
    auto* constrainer = getConstrainer();
    if (constrainer == nullptr || constrainer->getMaximumWidth() != side ||
        constrainer->getMinimumWidth() != designSize)
    {
        const juce::ScopedValueSetter<bool> itself (sizingItself, true);
        setResizeLimits (designSize, designSize, side, side);
    }
}

void BrasmoriaZorbexAudioProcessorEditor::resizeByUser (int side)
{
    side = juce::jlimit (designSize, juce::jmax (designSize, largestFittingSide()), side);
    setSize (side, side);
    // Stored even when the window had that size already, or the size the
    // editor fitted itself to.
    processor->uiScale = layoutScale;
    fittedFrom = fittedTo = 0;
}

class BrasmoriaZorbexAudioProcessorEditor::ScreenWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit ScreenWatcher (BrasmoriaZorbexAudioProcessorEditor& editorToWatch)
        : juce::ComponentMovementWatcher (&editorToWatch), editor (editorToWatch)
    {
    }

    void componentMovedOrResized (bool wasMoved, bool) override
    {
        if (wasMoved && editor.isShowing())
            editor.fitSizeToDisplay();
    }

    void componentPeerChanged() override { editor.followScreen(); }
    void componentVisibilityChanged() override { editor.followScreen(); }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    BrasmoriaZorbexAudioProcessorEditor& editor;
};

bool BrasmoriaZorbexAudioProcessorEditor::isOnScreen()
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;
    // Asked of the window system only while something opened is there to close.
    if (juce::Component::getCurrentlyModalComponent() == nullptr && openedWindows.getNumShowing() == 0)
        return true;
    return !HostWindowState::isHiddenByHost (*peer);
}

void BrasmoriaZorbexAudioProcessorEditor::followScreen()
{
    const bool showing = isOnScreen();
    // Back from being minimised, the window (or the host's around it) is in
    // front of the dialog it opened, which keeps the keys.
    const bool keptAside =
        openedWindows.getNumShowing() > 0 && getPeer() != nullptr && HostWindowState::isKeptAside (*getPeer());
    if (std::exchange (wasKeptAside, keptAside) && !keptAside && showing)
        openedWindows.bringToFront();
    if (showing == wasShowing)
        return;
    wasShowing = showing;
    // A plug-in format's wrapper (or the host through it) hides the window
    // or takes it off the desktop and may keep the editor for the next
    // opening: a chooser or dialog left open would stay on the screen
    // without its window and, being modal, would come back in place of
    // whatever the next click on the window asks for.
    if (!showing)
        closeOwnWindows();
    else
    {
        // Before the window's first frame is painted.
        prepareForScreen();
        fitSizeToDisplay();
    }
}

float BrasmoriaZorbexAudioProcessorEditor::getUiScale() const
{
    return layoutScale;
}

bool BrasmoriaZorbexAudioProcessorEditor::ownsModalComponent (const juce::Component& component) const
{
    if (&component == this || isParentOf (&component) || openedWindows.contains (&component))
        return true;
    // Menus and call-outs shown on the window that holds the editor (the
    // standalone window, or the editor itself in a host).
    auto* window = getTopLevelComponent();
    return window != nullptr && window != &component && window->isParentOf (&component);
}

void BrasmoriaZorbexAudioProcessorEditor::closeOwnWindows()
{
    // Modal components inside the window (a call-out on the window that
    // holds the editor, a menu shown inside it), collected first: leaving
    // the modal state renumbers the modal components.
    juce::Array<juce::Component::SafePointer<juce::Component>> inside;
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* component = modal.getModalComponent (i))
            if (!openedWindows.contains (component) && ownsModalComponent (*component))
                inside.add (component);
    for (auto& component : inside)
        if (component != nullptr)
            component->exitModalState (0);

    // The desktop windows it opened; another plug-in instance's stay open.
    openedWindows.closeAll();
}

//==============================================================================
void BrasmoriaZorbexAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Painted before the editor hears that its window came on the screen
    // (on Linux a window already visible when it is put on the desktop is
    // painted there at once, before the hierarchy callbacks), or without a
    // window (drawn into an image): the children's pictures are set before
    // they paint.
    prepareForScreen();
    g.fillAll (juce::Colours::black);
}

void BrasmoriaZorbexAudioProcessorEditor::resized()
{
    if (firstLayout)
    {
        background->setBounds (0, 0, designSize, designSize);
        ampContainer->setBounds (0, 60, 1300, 500);
        ampTube->setBounds (54, 38, 1192, 250);
        ampOnSwitch->setBounds (94, 326, 137, 99);
        ampTypeSwitch->setBounds (235, 314, 62, 112);
        ampChannelSwitch->setBounds (344, 314, 62, 112);
        for (size_t k = 0; k < ampKnobs.size(); ++k)
            ampKnobs[k]->setBounds (knobSpecs[k].bounds);
        ampTypeSwitch->setDragDistance (switchDragDistance);
        ampChannelSwitch->setDragDistance (switchDragDistance);
        firstLayout = false;
    }

    const float scale = clampScale (static_cast<float> (getWidth()) / static_cast<float> (designSize));
    layoutScale = scale;
    sizeFromOutside = !sizingItself;
    // Every size the window is given is the user's (the corner drag, the
    // menu's sizes, a standalone window's frame, a host's resizable window)
    // and is stored for the next opening, except the editor's own: the
    // size it opens at and its fit to the screen (fitSizeToDisplay). A size
    // too large for the screen (a host restoring the window it stored on a
    // larger screen) is fitted below and not stored: the user's choice
    // stays for the screen the project goes back to.
    // Neither is a host's passing size below the limits (Ardour sizes the
    // window to 1 x 1 while it shows it again), nor the host's echo of any
    // fit the editor made: when it was made, when its window came on the
    // screen or after a host's size.
    const int side = juce::jmax (getWidth(), getHeight());
    const int fitting = largestFittingSide();
    const bool tooLarge = side > fitting;
    const bool belowLimits = juce::jmin (getWidth(), getHeight()) < designSize;
    const bool echoOfFit = fittedTo > 0 && side == fittedTo;
    if (!sizingItself && !tooLarge && !belowLimits && !echoOfFit)
    {
        processor->uiScale = scale;
        fittedFrom = fittedTo = 0;
    }

    const auto half = juce::AffineTransform::scale (scale * 0.5f);
    ampContainer->setTransform (half);
    micPadA->setTransform (half);
    micPadB->setTransform (half);
    for (auto& knob : ampKnobs)
        knob->setScale (scale);

    const auto whole = juce::AffineTransform::scale (scale);
    background->setTransform (whole);
    topPanel->setBounds (0, 0, designSize, 30);
    topPanel->setTransform (whole);
    cabinetPanel->setBounds (31, 315, 588, 90);
    cabinetPanel->setTransform (whole);
    bottomPanel->toFront (false); // above the others; the keyboard focus stays where it is
    bottomPanel->setBounds (0, 620, designSize, 30);
    bottomPanel->setTransform (whole);
    resizeGrip->setBounds (getLocalBounds().removeFromBottom (resizeGripSize).removeFromRight (resizeGripSize));

    closeOwnWindows();

    // A holder (a plug-in format's wrapper) gives the editor the size of the
    // host's window without asking the constrainer: a host restoring the
    // window it stored on a larger screen. The window is brought inside the
    // screen once the holder is done: while it sets this size itself it
    // does not hear of a change made meanwhile, and afterwards it asks the
    // host for the smaller window. A host that answers with its larger size
    // again keeps it: fitted once more, the two would resize each other
    // without end. A new size from the host or another screen is fitted
    // again; the fit's own size is not (its holder, not resized yet, would
    // count as a frame around it).
    if (!fitPending && !sizingItself && tooLarge && getParentComponent() != nullptr && getPeer() != nullptr &&
        !(side == fittedFrom && fitting == fittedTo))
    {
        fitPending = true;
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<BrasmoriaZorbexAudioProcessorEditor> (this)]
            {
                if (safe == nullptr)
                    return;
                safe->fitPending = false;
                safe->fitSizeToDisplay();
            });
    }
}

//==============================================================================
void BrasmoriaZorbexAudioProcessorEditor::timerCallback()
{
    // A window taken off the desktop tells its children nothing, and a host
    // hiding its own window tells the framework nothing.
    followScreen();
    topPanel->setInputLevel (processor->getInputLevel());
    ampTube->setValue (processor->getTubeGlowLevel());
    showArrivedPadPictures();
    // A user response that did not load is named so in its box.
    bottomPanel->getImpulseList().showLoadResult();

    // Lowered before anything is read: a refresh asked for by another
    // thread while this one runs stays asked for, and the next tick does it.
    if (!processor->guiNeedsRefresh.exchange (false))
        return;

    if (processor->impulseResponseChanged.exchange (false))
    {
        if (!skipImpulseResponseRefresh)
        {
            juce::String path;
            {
                const juce::ScopedLock lock (processor->presetTextLock);
                path = processor->getActiveSnapshot().texts[0];
            }
            bottomPanel->showImpulseResponse (path);
            ++impulseResponseRefreshes;
        }
        skipImpulseResponseRefresh = false;
    }
    if (processor->microphoneAChanged.exchange (false))
        updateMicPadImage (indexOf (processor->micTypeAParameter) + 1, isOn (processor->micAngledOnAParameter), true);
    if (processor->microphoneBChanged.exchange (false))
        updateMicPadImage (indexOf (processor->micTypeBParameter) + 1, isOn (processor->micAngledOnBParameter), false);
    if (processor->cabinetAChanged.exchange (false))
        setMicPadAVisible (isOn (processor->cabOnAParameter));
    if (processor->cabinetBChanged.exchange (false))
        setMicPadBVisible (isOn (processor->cabOnBParameter));

    ampOnSwitch->setToggleState (isOn (processor->ampOnParameter), juce::dontSendNotification);
    ampTypeSwitch->setIndex (indexOf (processor->ampTypeParameter), juce::dontSendNotification);
    ampChannelSwitch->setIndex (indexOf (processor->ampChannelParameter), juce::dontSendNotification);
    updateSwitchImages();

    for (size_t k = 0; k < ampKnobs.size(); ++k)
        ampKnobs[k]->setValue (valueOf (processor->*knobSpecs[k].parameter), juce::dontSendNotification);

    micPadA->setXValue (valueOf (processor->micAxisAParameter), MorvelMicSliderJ5::dontNotify);
    micPadA->setYValue (valueOf (processor->micDistanceAParameter), MorvelMicSliderJ5::dontNotify);
    micPadB->setXValue (valueOf (processor->micAxisBParameter), MorvelMicSliderJ5::dontNotify);
    micPadB->setYValue (valueOf (processor->micDistanceBParameter), MorvelMicSliderJ5::dontNotify);

    topPanel->refresh();
    cabinetPanel->refresh();
    bottomPanel->refresh();
    prefetchOtherSnapshotPictures();
}

//==============================================================================
void BrasmoriaZorbexAudioProcessorEditor::updateSwitchImages()
{
    if (isOn (processor->ampOnParameter))
    {
        typeSwitchPicture = Picture::typeSwitchOn;
        channelSwitchPicture = Picture::channelSwitchOnA + juce::jlimit (0, 2, indexOf (processor->ampTypeParameter));
    }
    else
    {
        typeSwitchPicture = Picture::typeSwitchOff;
        channelSwitchPicture = Picture::channelSwitchOff;
    }
    // Before the window is first shown the switches take their positions only.
    const auto picture = [this] (int index) { return preparedForScreen ? decodePicture (index) : juce::Image(); };
    ampTypeSwitch->setImage (picture (typeSwitchPicture), switchPositions);
    ampChannelSwitch->setImage (picture (channelSwitchPicture), switchPositions);
}

void BrasmoriaZorbexAudioProcessorEditor::setPadImage (MorvelMicSliderJ5& pad, int picture)
{
    // Until the store has the strip the pad shows no microphone: the
    // picture of the one before would stand in the new one's place. Before
    // the window is first shown the pad only notes its picture
    // (prepareForScreen asks for it).
    if (padPictures == nullptr)
    {
        pad.setStrip (nullptr);
        return;
    }
    pad.setStrip ((*padPictures)->get (picture, &pad));
}

bool BrasmoriaZorbexAudioProcessorEditor::isMicPadPictureShown (bool sideA) const noexcept
{
    return (sideA ? micPadA : micPadB)->hasPicture();
}

void BrasmoriaZorbexAudioProcessorEditor::showArrivedPadPictures()
{
    if (padPictures == nullptr)
        return;
    for (bool sideA : { true, false })
    {
        auto& pad = getMicPad (sideA);
        const int picture = getMicPadView (sideA).picture;
        if (!pad.hasPicture() && picture >= 0)
            if (auto strip = (*padPictures)->get (picture, &pad))
                pad.setStrip (std::move (strip));
    }
}

void BrasmoriaZorbexAudioProcessorEditor::prefetchOtherSnapshotPictures()
{
    if (padPictures == nullptr)
        return;
    auto& slot = processor->getPresetSlot (processor->getCurrentProgram());
    const auto& values = slot.channels[slot.activeChannel.load() == 1 ? 0 : 1].values;
    const auto valueOf = [&values] (const juce::AudioProcessorParameter* parameter)
    {
        const int index = juce::jlimit (0, numHostParameters - 1, parameter->getParameterIndex());
        return values[static_cast<size_t> (index)].load();
    };

    const auto pictureOf = [&] (juce::AudioParameterChoice* type, juce::AudioParameterBool* angled, bool sideA)
    {
        if (type == nullptr || angled == nullptr)
            return -1;
        const int mic = juce::roundToInt (type->convertFrom0to1 (valueOf (type)));
        if (mic < 0 || mic >= static_cast<int> (PictureInventory::micPads.size()))
            return -1;
        const auto& pad = PictureInventory::micPads[static_cast<size_t> (mic)];
        const auto& pose = valueOf (angled) >= 0.5f ? pad.angled : pad.straight;
        return sideA ? pose.picture : pose.pictureB;
    };
    const int pictures[] = { pictureOf (processor->micTypeAParameter, processor->micAngledOnAParameter, true),
                             pictureOf (processor->micTypeBParameter, processor->micAngledOnBParameter, false) };
    (*padPictures)->prefetch (pictures);
}

void BrasmoriaZorbexAudioProcessorEditor::updateMicPadImage (int micNumber, bool angled, bool sideA)
{
    if (micNumber < 1 || micNumber > static_cast<int> (PictureInventory::micPads.size()))
        return;
    const auto& mic = PictureInventory::micPads[static_cast<size_t> (micNumber - 1)];
    const auto& pose = angled ? mic.angled : mic.straight;
    const auto& travel = sideA ? pose.travelA : pose.travelB;

    auto& pad = sideA ? *micPadA : *micPadB;
    auto& view = padViews[sideA ? 0 : 1];
    view.picture = sideA ? pose.picture : pose.pictureB;
    view.bounds = { sideA ? 0 : 650, 752, 650, 490 };
    view.handle = { 0, 0, pose.handleWidth, pose.handleHeight };
    view.travel = { travel.x, travel.y, travel.width, travel.height };
    view.offset = pose.offset;

    pad.setBounds (view.bounds);
    setPadImage (pad, view.picture);
    pad.setHandleSize (pose.handleWidth, pose.handleHeight);
    pad.setTravelArea (travel.x, travel.y, travel.width, travel.height);
    pad.setImageOffset (0, pose.offset);
    pad.updateHandlePosition();
    pad.repaint();
}

void BrasmoriaZorbexAudioProcessorEditor::updateMicPadVisibility()
{
    setMicPadAVisible (isOn (processor->cabOnAParameter));
    setMicPadBVisible (isOn (processor->cabOnBParameter));
}

void BrasmoriaZorbexAudioProcessorEditor::setMicPadAVisible (bool visible)
{
    micPadA->setVisible (visible);
}

void BrasmoriaZorbexAudioProcessorEditor::setMicPadBVisible (bool visible)
{
    micPadB->setVisible (visible);
}

void BrasmoriaZorbexAudioProcessorEditor::applyButtonColours()
{
    if (cabinetPanel != nullptr)
        applyColours (*cabinetPanel, buttonColours);
    repaint();
}

void BrasmoriaZorbexAudioProcessorEditor::refreshCabinetPanel()
{
    cabinetPanel->refresh();
}

void BrasmoriaZorbexAudioProcessorEditor::presetFileSaved (const juce::String& path)
{
    topPanel->presetFileSaved (path);
    refreshCabinetPanel();
}

void BrasmoriaZorbexAudioProcessorEditor::skipNextImpulseResponseRefresh()
{
    skipImpulseResponseRefresh = true;
}

void BrasmoriaZorbexAudioProcessorEditor::acceptImpulseResponseFile (const juce::String& path)
{
    if (path.length() >= maxImpulseResponsePathLength)
    {
        showImpulseResponsePathTooLongMessage (this);
        return;
    }
    // Vetted before juce::File sees it, which would read a relative path
    // against the host's working folder and "~" as a home folder.
    if (!isFullPath (path) || !juce::File (path).existsAsFile())
        return;

    WavFileReader reader;
    if (!reader.readHeader (path.toRawUTF8()))
    {
        showImpulseResponseNotRecognisedMessage (this);
        return;
    }

    // setText stores the path in the active snapshot and hands it to the
    // impulse-response loader.
    processor->setText (0, path);
    bottomPanel->showImpulseResponse (path);
    skipImpulseResponseRefresh = true;
    processor->impulseResponseChanged = true;
    processor->guiNeedsRefresh = true;
}

//==============================================================================
void BrasmoriaZorbexAudioProcessorEditor::loadSettings()
{
    const auto values = EditorSettings::read (EditorSettings::current().settingsFile);
    defaultWidth = values.defaultWidth;
    defaultHeight = values.defaultHeight;
    v100Copied = values.v100Copied;
}

void BrasmoriaZorbexAudioProcessorEditor::saveSettings()
{
    EditorSettings::write (EditorSettings::current().settingsFile, { defaultWidth, defaultHeight, v100Copied });
}

void BrasmoriaZorbexAudioProcessorEditor::installDefaultPresets (bool force)
{
    v100Copied = FactoryPresets::install (force, v100Copied, EditorSettings::current());
}

void BrasmoriaZorbexAudioProcessorEditor::createPresetFolder()
{
    FactoryPresets::createPresetFolder (EditorSettings::current());
}
