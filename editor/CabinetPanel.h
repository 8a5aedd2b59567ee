#pragma once

#include "controls/CabinetControl.h"
#include "controls/Slider.h"
#include "controls/Toggles.h"
#include "editor/MouseEnterParent.h"
#include "plugin/SharedConstants.h"

namespace Morvel::Panel
{
/*  The strip over the pictured cabinets that edits the dual cabinet
    section: slot A's and slot B's cabinet controls left and right, between
    them the show/hide and mono/stereo toggles and, in mono, the A/B mix
    slider; in stereo the slots show their volume and pan rows instead.

    Everything but the show/hide toggle sits in one container. While
    show/hide is off the container is shown only while the pointer is over
    the panel (fading in over 150 ms, out over 300 ms); starting a drag on
    one of the sliders keeps it shown until the drag ends. The choice is the
    processor's cabinetViewVisible, saved with the host state.

    Every control writes its parameter through the framework's typed
    parameter objects; refresh() reads them all back without notification.
    The processor and the editor outlive the panel.

    Processor: BrasmoriaZorbexAudioProcessor (the cabinet parameters and
    cabinetViewVisible). Editor: anything with
    updateMicPadImage (int micNumber, bool angled, bool sideA).
    Message thread only. */
template <class Processor, class Editor>
class Cabinet : public juce::Component, public Morvel::Mouse::EnterParent
{
public:
    static constexpr int fadeInMs = 150;
    static constexpr int fadeOutMs = 300;
    static constexpr int stereoFadeMs = 150;
    static constexpr int middleWidth = 40;
    static constexpr int rowHeight = 30;

    Cabinet (Processor& processorToUse, Editor& editorToUse)
        : Morvel::Mouse::EnterParent (static_cast<juce::Component&> (*this)),
          processor (&processorToUse),
          editor (&editorToUse)
    {
        setComponentID (Strings::CABINET);

        cabinetControls.add (std::make_unique<Morvel::Control::Cabinet> (
            Morvel::Control::Cabinet::sideA, *processor->cabTypeAParameter, *processor->micTypeAParameter));
        cabinetControls.add (std::make_unique<Morvel::Control::Cabinet> (
            Morvel::Control::Cabinet::sideB, *processor->cabTypeBParameter, *processor->micTypeBParameter));
        for (auto* control : cabinetControls)
            container.addAndMakeVisible (control);

        auto* showHide = buttons.add (std::make_unique<Morvel::Button::ShowHide>());
        showHide->onClick = [this] { showHideClicked(); };
        const bool viewVisible = processor->cabinetViewVisible.load();
        showHide->setToggleState (viewVisible, juce::dontSendNotification);
        container.setVisible (viewVisible);

        auto* channel = buttons.add (std::make_unique<Morvel::Button::Channel>());
        channel->onClick = [this] { channelClicked(); };

        mixSlider = std::make_unique<Morvel::Slider> (Morvel::Slider::mix);
        auto& mix = mixSlider->getSlider();
        mix.setValue (processor->micMixABParameter->get(), juce::dontSendNotification);
        mix.onValueChange = [this]
        {
            *processor->micMixABParameter = static_cast<float> (mixSlider->getSlider().getValue());
            mixSlider->updateLabels();
        };
        mix.onDragStart = [this] { dragStarted(); };
        mix.onDragEnd = [this] { dragEnded(); };
        container.addAndMakeVisible (*mixSlider);

        updateStereoLayout();
        mixSlider->updateLabels();

        container.addAndMakeVisible (channel);
        addChildComponent (container);
        for (auto* button : buttons)
            button->setClickingTogglesState (true);
        addAndMakeVisible (showHide); // stays reachable while the container is hidden

        for (int slot = 0; slot < 2; ++slot)
        {
            auto& control = *cabinetControls[slot];
            const auto& p = slotParameters (slot);

            auto* volume = control.getSlider (0);
            auto* pan = control.getSlider (1);
            volume->setValue (p.volume->get(), juce::sendNotification);
            volume->onValueChange = [this, slot]
            {
                auto& c = *cabinetControls[slot];
                *slotParameters (slot).volume = static_cast<float> (c.getSlider (0)->getValue());
                c.updateSliderLabels (0);
            };
            pan->setValue (p.pan->get(), juce::sendNotification);
            pan->onValueChange = [this, slot]
            {
                auto& c = *cabinetControls[slot];
                *slotParameters (slot).pan = static_cast<float> (c.getSlider (1)->getValue());
                c.updateSliderLabels (1);
            };
            for (auto* slider : { volume, pan })
            {
                slider->onDragStart = [this] { dragStarted(); };
                slider->onDragEnd = [this] { dragEnded(); };
            }
        }

        for (int slot = 0; slot < 2; ++slot)
        {
            auto& control = *cabinetControls[slot];
            const auto& p = slotParameters (slot);

            auto* bypass = control.getButton (0);
            bypass->setToggleState (p.on->get(), juce::dontSendNotification);
            bypass->onClick = [this, slot]
            {
                auto& c = *cabinetControls[slot];
                const bool on = c.getButton (0)->getToggleState();
                *slotParameters (slot).on = on;
                c.setActive (on);
            };
            // The control remembers itself as inactive at first; giving it
            // the opposite of its state makes the first refresh fade it to
            // the true one (0.3 and disabled for a slot that is off).
            control.setActive (!p.on->get());

            auto* phase = control.getButton (1);
            phase->setToggleState (p.phase->get(), juce::dontSendNotification);
            phase->onClick = [this, slot]
            { *slotParameters (slot).phase = cabinetControls[slot]->getButton (1)->getToggleState(); };

            auto* axis = control.getButton (2);
            axis->setToggleState (p.angled->get(), juce::dontSendNotification);
            axis->onClick = [this, slot]
            {
                auto& c = *cabinetControls[slot];
                const bool angled = c.getButton (2)->getToggleState();
                *slotParameters (slot).angled = angled;
                editor->updateMicPadImage (c.getComboBox (1)->getSelectedId(), angled, slot == 0);
            };
        }

        for (int slot = 0; slot < 2; ++slot)
        {
            for (int list = 0; list < 2; ++list)
            {
                auto* box = cabinetControls[slot]->getComboBox (list);
                auto* parameter = listParameter (slot, list);
                box->setSelectedItemIndex (parameter->getIndex(), juce::dontSendNotification);
                listOf (*box).updateButtons (parameter->getIndex());
                box->onChange = [this, slot, list] { listChanged (slot, list); };
            }
        }

        setLookAndFeel (&lookAndFeel);
    }

    ~Cabinet() override
    {
        setLookAndFeel (nullptr);
        auto& animator = juce::Desktop::getInstance().getAnimator();
        animator.cancelAnimation (&container, false);
        if (mixSlider != nullptr)
            animator.cancelAnimation (mixSlider.get(), false);
        for (auto* control : cabinetControls)
            animator.cancelAnimation (&control->getSliderContainer(), false);
        buttons.clear();
        mixSlider.reset();
        cabinetControls.clear();
    }

    /** Re-reads every control from the processor. A change of the stereo
        switch goes through the switch's own click (the rows fade over);
        everything else is set without notification. */
    void refresh()
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            auto& control = *cabinetControls[slot];
            const auto& p = slotParameters (slot);
            control.getButton (0)->setToggleState (p.on->get(), juce::dontSendNotification);
            control.getButton (1)->setToggleState (p.phase->get(), juce::dontSendNotification);
            control.getButton (2)->setToggleState (p.angled->get(), juce::dontSendNotification);
        }
        for (int slot = 0; slot < 2; ++slot)
            cabinetControls[slot]->setActive (slotParameters (slot).on->get());

        const bool viewVisible = processor->cabinetViewVisible.load();
        buttons[0]->setToggleState (viewVisible, juce::dontSendNotification);
        container.setVisible (viewVisible || isMouseInsideParent());

        buttons[1]->setToggleState (processor->stereoCabIrOnParameter->get(), juce::sendNotificationSync);

        for (int slot = 0; slot < 2; ++slot)
        {
            for (int list = 0; list < 2; ++list)
            {
                auto* box = cabinetControls[slot]->getComboBox (list);
                const int index = listParameter (slot, list)->getIndex();
                box->setSelectedItemIndex (index, juce::dontSendNotification);
                listOf (*box).updateButtons (index);
            }
        }

        mixSlider->getSlider().setValue (processor->micMixABParameter->get(), juce::dontSendNotification);
        mixSlider->updateLabels();

        for (int slot = 0; slot < 2; ++slot)
        {
            auto& control = *cabinetControls[slot];
            const auto& p = slotParameters (slot);
            control.getSlider (0)->setValue (p.volume->get(), juce::dontSendNotification);
            control.updateSliderLabels (0);
            control.getSlider (1)->setValue (p.pan->get(), juce::dontSendNotification);
            control.updateSliderLabels (1);
        }
    }

    /** Stereo: each slot's volume and pan rows, no mix slider; mono: the
        reverse. Each fades over 150 ms. */
    void updateStereoLayout()
    {
        const bool stereo = processor->stereoCabIrOnParameter->get();
        auto& animator = juce::Desktop::getInstance().getAnimator();
        for (auto* control : cabinetControls)
            fade (animator, control->getSliderContainer(), stereo, stereoFadeMs, stereoFadeMs);
        fade (animator, *mixSlider, !stereo, stereoFadeMs, stereoFadeMs);
    }

    void resized() override
    {
        container.setBounds (getLocalBounds());

        auto strip = getLocalBounds();
        // Never below 0: a panel narrower than the middle strip gives the
        // slots no width rather than bounds outside itself.
        const int d = juce::jmax (0, (getWidth() - middleWidth) / 2);
        cabinetControls[0]->setBounds (strip.removeFromLeft (d));
        cabinetControls[1]->setBounds (strip.removeFromRight (d));

        for (auto* button : buttons)
        {
            const auto row = strip.removeFromTop (rowHeight);
            const int indent = juce::jmin (row.getWidth(), 5);
            button->setBounds (row.getX() + indent + 2, row.getY() + 2,
                               juce::jmax (0, juce::jmin (row.getWidth() - indent, 30) - 4),
                               juce::jmax (0, row.getHeight() - 4));
        }

        mixSlider->setBounds (getLocalBounds().removeFromBottom (rowHeight).reduced (d / 2, 0));
    }

    void mouseEnterParent (const juce::MouseEvent&) override
    {
        if (buttons[0]->getToggleState())
            return;
        juce::Desktop::getInstance().getAnimator().fadeIn (&container, fadeInMs);
        container.setVisible (true);
    }

    void mouseExitParent (const juce::MouseEvent&) override
    {
        if (buttons[0]->getToggleState())
            return;
        juce::Desktop::getInstance().getAnimator().fadeOut (&container, fadeOutMs);
        container.setVisible (false);
    }

    // For the editor's colour pass and for tests.
    Morvel::Control::Cabinet& getCabinetControl (int slot) noexcept { return *cabinetControls[slot]; }
    Morvel::Slider& getMixSlider() noexcept { return *mixSlider; }
    /** 0 show/hide, 1 mono/stereo. */
    juce::Button& getButton (int index) noexcept { return *buttons[index]; }
    juce::Component& getContainer() noexcept { return container; }
    bool isShownForDrag() const noexcept { return shownForDrag; }

private:
    struct SlotParameters
    {
        juce::AudioParameterBool* on;
        juce::AudioParameterBool* phase;
        juce::AudioParameterBool* angled;
        juce::AudioParameterFloat* volume;
        juce::AudioParameterFloat* pan;
    };

    SlotParameters slotParameters (int slot) const
    {
        if (slot == 0)
            return { processor->cabOnAParameter, processor->micPhaseOnAParameter, processor->micAngledOnAParameter,
                     processor->micVolumeAParameter, processor->micPanningAParameter };
        return { processor->cabOnBParameter, processor->micPhaseOnBParameter, processor->micAngledOnBParameter,
                 processor->micVolumeBParameter, processor->micPanningBParameter };
    }

    juce::AudioParameterChoice* listParameter (int slot, int list) const
    {
        if (slot == 0)
            return list == 0 ? processor->cabTypeAParameter : processor->micTypeAParameter;
        return list == 0 ? processor->cabTypeBParameter : processor->micTypeBParameter;
    }

    static Morvel::List::Cabinet& listOf (juce::ComboBox& box)
    {
        auto* list = dynamic_cast<Morvel::List::Cabinet*> (box.getParentComponent());
        jassert (list != nullptr);
        return *list;
    }

    static void fade (juce::ComponentAnimator& animator, juce::Component& component, bool show, int inMs, int outMs)
    {
        if (show)
            animator.fadeIn (&component, inMs);
        else
            animator.fadeOut (&component, outMs);
        component.setVisible (show);
    }

    void showHideClicked()
    {
        const bool visible = buttons[0]->getToggleState();
        processor->cabinetViewVisible.store (visible);
        fade (juce::Desktop::getInstance().getAnimator(), container, visible, fadeInMs, fadeOutMs);
    }

    void channelClicked()
    {
        *processor->stereoCabIrOnParameter = buttons[1]->getToggleState();
        updateStereoLayout();
    }

    void listChanged (int slot, int list)
    {
        auto& control = *cabinetControls[slot];
        auto* box = control.getComboBox (list);
        auto* parameter = listParameter (slot, list);
        *parameter = box->getSelectedItemIndex();
        if (list == 1)
            editor->updateMicPadImage (box->getSelectedId(), control.getButton (2)->getToggleState(), slot == 0);
        listOf (*box).updateButtons (parameter->getIndex());
    }

    // A slider drag with the view hidden shows it until the drag ends.
    void dragStarted()
    {
        if (processor->cabinetViewVisible.load())
            return;
        shownForDrag = true;
        buttons[0]->setToggleState (true, juce::dontSendNotification);
        processor->cabinetViewVisible.store (buttons[0]->getToggleState());
    }

    void dragEnded()
    {
        if (shownForDrag != processor->cabinetViewVisible.load())
            return;
        shownForDrag = false;
        buttons[0]->setToggleState (false, juce::dontSendNotification);
        processor->cabinetViewVisible.store (buttons[0]->getToggleState());
    }

    Processor* processor;
    Editor* editor;
    Morvel::LookAndFeel lookAndFeel;
    juce::Component container;
    juce::OwnedArray<Morvel::Control::Cabinet> cabinetControls;
    std::unique_ptr<Morvel::Slider> mixSlider;
    juce::OwnedArray<juce::Button> buttons;
    bool shownForDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cabinet)
};
} // namespace Morvel::Panel
