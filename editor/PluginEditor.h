#pragma once

#include "controls/FilmstripControls.h"
#include "controls/FilmstripKnob.h"
#include "controls/FilmstripMicSlider.h"
#include "controls/LookAndFeel.h"
#include "controls/OpenedWindows.h"
#include "editor/PadPictures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <memory>

class BrasmoriaZorbexAudioProcessor;
class BrasmoriaZorbexAudioProcessorEditor;

namespace XInputFocus
{
class Lender;
}

namespace Morvel::Brasmoria::Panel
{
template <class Processor, class Editor> class Top;
}
namespace Morvel::Panel
{
template <class Processor, class Editor> class Cabinet;
template <class Processor, class Editor> class Bottom;
} // namespace Morvel::Panel

/*  The plug-in window: a square of 650 to 1300 pixels drawn from the
    embedded pictures. Its own space is 650 x 650; every child is scaled by
    uiScale (width / 650), and the amplifier display and the two microphone
    pads, laid out once in a 1300-unit space, by half of that.

    On top of the background lie the amplifier display (on switch, tube
    glow, type and channel levers, nine knobs), the two microphone pads over
    the pictured cabinets, and the Top, Cabinet and Bottom panels. A 30 ms
    timer shows the input level and the tube glow at every tick and re-reads
    every control only when the processor raises guiNeedsRefresh.

    The pads' microphone strips come from the process's PadPictures::Store,
    decoded on its worker threads: a pad whose strip is not decoded yet shows
    no microphone until a tick finds it there, and every full refresh asks
    the store to have the other snapshot's microphones ready.

    A host may make an editor only to learn that there is one and drop it
    unshown (Ardour does so twice per instance while a session loads). Made,
    the editor holds its children, their places and the processor's values,
    but no picture: the pictures are decoded, the pads ask the store for
    their strips and the timer starts when the window first comes on the
    screen (prepareForScreen), before its first frame is painted.

    Message thread only. */
class BrasmoriaZorbexAudioProcessorEditor : public juce::AudioProcessorEditor,
                                            public Morvel::OpenedWindows::Owner,
                                            private juce::Timer
{
public:
    using Processor = BrasmoriaZorbexAudioProcessor;
    using Editor = BrasmoriaZorbexAudioProcessorEditor;

    explicit BrasmoriaZorbexAudioProcessorEditor (BrasmoriaZorbexAudioProcessor&);
    ~BrasmoriaZorbexAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    //==========================================================================
    // What the panels call.

    /** The size the editor opens with when no scale above 1 is stored;
        written by the main menu's "Set current as default". */
    int defaultWidth = 650, defaultHeight = 650;

    void loadSettings();
    void saveSettings();
    /** Copies the factory presets the user does not have yet, once. */
    void installDefaultPresets (bool force);
    static void createPresetFolder();

    /** The scale the window is laid out at (its width / 650), within 1 to 2. */
    float getUiScale() const;

    /** A size chosen from the main menu: the window takes it, within the
        screen, and the processor stores its scale for the next opening,
        even when the window had that size already. Every other size the
        window is given is stored too (the corner drag, a standalone
        window's frame, a host's resizable window), except the size it
        opens at, the shrink the editor makes itself to fit the screen
        (wherever it makes it: when it is made from a project saved on a
        larger screen, when its window comes on a smaller display, after a
        host restored a window larger than the screen) and a host's echo of
        that fit: the user's size stays for the screen the project goes
        back to. */
    void resizeByUser (int side);

    void refreshCabinetPanel();
    /** Rebuilds the preset list, shows that preset, refreshes the cabinets. */
    void presetFileSaved (const juce::String& path);
    /** Vets a user impulse-response file and makes it the current
        snapshot's; a path of 260 characters or more and a file that is not
        a readable WAV file are refused with a message, a path that names no
        file is ignored. */
    void acceptImpulseResponseFile (const juce::String& path);
    void skipNextImpulseResponseRefresh();

    /** micNumber is the microphone choice plus 1 (1 to 9); any other number
        leaves the pad as it is. */
    void updateMicPadImage (int micNumber, bool angled, bool sideA);
    void updateSwitchImages();
    void updateMicPadVisibility();
    void setMicPadAVisible (bool);
    void setMicPadBVisible (bool);
    void applyButtonColours();

    //==========================================================================
    // For the layout and the tests.

    static constexpr int designSize = 650;
    static constexpr int maximumSize = 1300;
    static constexpr int numKnobs = 9;
    /** The corner resizer's side in pixels, at every size: its grip stays
        clear of the OUT label even at 650. */
    static constexpr int resizeGripSize = 12;
    /** Room kept on the screen above the editor for what frames it there: a
        title bar, and the strip of controls a host puts above a plug-in. */
    static constexpr int windowFrameAllowance = 80;

    /** What a pad was last given by updateMicPadImage. */
    struct MicPadView
    {
        int picture = -1;
        juce::Rectangle<int> bounds, handle, travel;
        int offset = 0;
    };
    const MicPadView& getMicPadView (bool sideA) const noexcept { return padViews[sideA ? 0 : 1]; }

    MorvelMicSliderJ5& getMicPad (bool sideA) noexcept { return sideA ? *micPadA : *micPadB; }
    /** True when the pad draws the strip it was last given (false while the
        strip is being decoded). */
    bool isMicPadPictureShown (bool sideA) const noexcept;
    Morvel2StateButton& getAmpOnSwitch() noexcept { return *ampOnSwitch; }
    MorvelVerticalSwitchJ5& getAmpTypeSwitch() noexcept { return *ampTypeSwitch; }
    MorvelVerticalSwitchJ5& getAmpChannelSwitch() noexcept { return *ampChannelSwitch; }
    MorvelImage& getAmpTube() noexcept { return *ampTube; }
    MorvelKnob& getAmpKnob (int index) noexcept { return *ampKnobs[static_cast<size_t> (index)]; }
    juce::Component& getAmpContainer() noexcept { return *ampContainer; }
    Morvel::Panel::Bottom<Processor, Editor>& getBottomPanel() noexcept { return *bottomPanel; }
    Morvel::Brasmoria::Panel::Top<Processor, Editor>& getTopPanel() noexcept { return *topPanel; }
    juce::ResizableCornerComponent& getResizeGrip() noexcept { return *resizeGrip; }

    /** The picture numbers the type and channel switches show. */
    int getTypeSwitchPicture() const noexcept { return typeSwitchPicture; }
    int getChannelSwitchPicture() const noexcept { return channelSwitchPicture; }

    bool isSkippingImpulseResponseRefresh() const noexcept { return skipImpulseResponseRefresh; }
    /** How often a refresh tick has handed the impulse response to the
        Bottom panel. */
    int getImpulseResponseRefreshCount() const noexcept { return impulseResponseRefreshes; }
    bool haveFactoryPresetsBeenCopied() const noexcept { return v100Copied; }

    /** The refresh tick, as the timer runs it. */
    void runRefreshTick() { timerCallback(); }

    /** What the window's first coming on the screen does, once: decodes
        the pictures, has the pads ask for their strips, starts the refresh
        timer. Tests call it for an editor they do not show. */
    void prepareForScreen();
    bool isPreparedForScreen() const noexcept { return preparedForScreen; }

    /** A scale from a host state or the settings, held finite within 1 to 2
        before anything is sized from it (NaN and infinities give 1). */
    static float clampScale (float scale) noexcept;
    /** The square side the editor opens at: the stored scale when above 1,
        else the default size, inside 650 to 1300. */
    static int openingSide (float storedScale, int defaultWidth, int defaultHeight) noexcept;

    /** The largest side, within 650 to 1300, at which the window fits the
        usable area of the display the editor is on (the main display while
        it is on none), with its frame and the allowance above it. */
    int largestFittingSide() const;
    static int largestFittingSide (juce::Rectangle<int> usableArea, juce::BorderSize<int> frame) noexcept;

    /** True when a modal component belongs to this editor: it lies inside
        the editor or inside the window that holds it, or it is a desktop
        window opened from the editor (a menu, pop-up, message box or dialog). */
    bool ownsModalComponent (const juce::Component& component) const;

    /** What the editor opened on the desktop and closes on a resize, when
        its window leaves the screen and when it goes. */
    Morvel::OpenedWindows& getOpenedWindows() noexcept override { return openedWindows; }

private:
    void timerCallback() override;
    /** Closes every menu, pop-up, message box, dialog, call-out and chooser
        this editor opened, and nothing another instance opened. */
    void closeOwnWindows();
    /** The editor's fit to the screen, the one place it is made: a window
        larger than largestFittingSide() takes that side (its opening size
        from a larger screen's project, a window that came on a smaller
        display, a host's size beyond the limits), and the resize limits
        (the corner drag's and the host's) become 650 to that side. The fit
        is noted as the editor's own (fittedTo, with the size from outside
        it replaced in fittedFrom): neither is ever stored as the user's. */
    void fitSizeToDisplay();
    /** Follows the window on the screen: when a host hides it or takes it
        off the desktop and keeps the editor, what it opened closes; when it
        comes on a display, the size limits follow that display. */
    class ScreenWatcher;
    /** Closes what the window opened when it leaves the screen and fits the
        size limits when it comes on it; the watcher and the refresh tick call it. */
    void followScreen();
    /** Visible with every parent, on a window, and that window not hidden by
        the host's window around it. */
    bool isOnScreen();
    void setPadImage (MorvelMicSliderJ5& pad, int picture);
    /** Gives a waiting pad its strip once the store has decoded it. */
    void showArrivedPadPictures();
    /** Asks the store to decode the inactive snapshot's microphones. */
    void prefetchOtherSnapshotPictures();

    BrasmoriaZorbexAudioProcessor* processor;
    // Before the panels: what they open is kept here until they are gone.
    Morvel::OpenedWindows openedWindows;
    // In a host: the X input focus for what the window opens (null in the
    // standalone window, which the user focuses).
    std::unique_ptr<XInputFocus::Lender> inputFocus;
    // One look-and-feel for every editor of the process, made the default
    // look-and-feel: closing one editor never pulls it from another
    // instance's menus and dialogs.
    juce::SharedResourcePointer<Morvel::LookAndFeel> lookAndFeel;
    // The pad strips of every editor of the process, decoded off this
    // thread; taken when the window first comes on the screen, so that an
    // editor never shown starts no decoding thread.
    std::unique_ptr<juce::SharedResourcePointer<PadPictures::Store>> padPictures;
    bool preparedForScreen = false;
    bool v100Copied = false;

    std::unique_ptr<juce::ImageComponent> background;
    bool firstLayout = true;
    std::unique_ptr<juce::ImageComponent> ampContainer;
    std::unique_ptr<Morvel2StateButton> ampOnSwitch;
    std::unique_ptr<MorvelImage> ampTube;
    std::unique_ptr<MorvelVerticalSwitchJ5> ampTypeSwitch;
    std::unique_ptr<MorvelVerticalSwitchJ5> ampChannelSwitch;
    std::array<std::unique_ptr<MorvelKnob>, numKnobs> ampKnobs;
    std::unique_ptr<MorvelMicSliderJ5> micPadA;
    std::unique_ptr<MorvelMicSliderJ5> micPadB;
    bool skipImpulseResponseRefresh = false;
    std::unique_ptr<Morvel::Brasmoria::Panel::Top<Processor, Editor>> topPanel;
    std::unique_ptr<Morvel::Panel::Cabinet<Processor, Editor>> cabinetPanel;
    std::unique_ptr<Morvel::Panel::Bottom<Processor, Editor>> bottomPanel;
    std::map<int, juce::Colour> buttonColours;
    std::unique_ptr<juce::ResizableCornerComponent> resizeGrip;
    std::unique_ptr<ScreenWatcher> screenWatcher;
    bool wasShowing = false;
    bool wasKeptAside = false;
    /** The window's own scale, from its width at the last layout. */
    float layoutScale = 1.0f;
    /** Set while the editor sizes itself (its opening size, its fit to the
        screen): those sizes are not stored. */
    bool sizingItself = true;
    /** True when the window's size came from outside (a host, a holder, the
        user), false when it is the editor's own. */
    bool sizeFromOutside = false;
    bool fitPending = false;
    /** The side of the editor's last fit to the screen, until the user sets
        a size: a host's echo of it (after a passing 1 x 1, in Ardour) is not
        stored. With it the size from outside that fit replaced (0 for the
        editor's own size): a host that gives the window that size again on
        the same screen keeps it, so the editor and the host do not resize
        each other without end. */
    int fittedFrom = 0, fittedTo = 0;

    std::array<MicPadView, 2> padViews;
    int typeSwitchPicture = -1;
    int channelSwitchPicture = -1;
    int impulseResponseRefreshes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrasmoriaZorbexAudioProcessorEditor)
};
