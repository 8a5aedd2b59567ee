/*
 * Builds one cabinet slot and lays it out mirrored by side. The constructor fills three owned
 * arrays in a fixed order that the index accessors and resized() depend on: toggles bypass, phase
 * and axis; lists cabinet then microphone; faders volume then pan. Every child except the bypass
 * toggle goes into the container, with the faders in sliderContainer inside it, so setActive()
 * fades and disables them as one unit.
 */
#include "controls/CabinetControl.h"

#include "controls/Toggles.h"

namespace Morvel::Control
{
namespace
{
// In pixels. The toggle column is 30 wide, and each toggle cell and each list row is 30 high, so
// three toggles take 90 px.
constexpr int columnWidth = 30;
constexpr int rowHeight = 30;
constexpr int buttonInset = 4;
constexpr int fadeInMs = 150;
constexpr int fadeOutMs = 300;
constexpr float inactiveAlpha = 0.3f;
} // namespace

Cabinet::Cabinet (int sideIndex, juce::AudioParameterChoice& cabinetParameter,
                  juce::AudioParameterChoice& microphoneParameter)
    : side (sideIndex)
{
    // Bypass must stay at index 0. The constructor's last step adds it outside the container, and
    // getButton(0) returns it.
    buttons.add (std::make_unique<Morvel::Button::BypassWhite>());
    buttons.add (std::make_unique<Morvel::Button::Phase>());
    // For any other side only two toggles exist, so the phase toggle becomes the last one.
    if (side == sideA)
        buttons.add (std::make_unique<Morvel::Button::AxisLeft>());
    else if (side == sideB)
        buttons.add (std::make_unique<Morvel::Button::AxisRight>());

    lists.add (std::make_unique<Morvel::List::Cabinet> (cabinetParameter));
    lists.add (std::make_unique<Morvel::List::Cabinet> (microphoneParameter));

    sliders.add (std::make_unique<Morvel::Slider> (Morvel::Slider::volume));
    sliders.add (std::make_unique<Morvel::Slider> (Morvel::Slider::pan));

    // Each toggle flips its own state when clicked, including bypass. The owner only reads that
    // state.
    for (auto* button : buttons)
        button->setClickingTogglesState (true);

    for (auto* list : lists)
        container.addAndMakeVisible (list);
    for (auto* slider : sliders)
        sliderContainer.addAndMakeVisible (slider);
    // Starts at 1 to skip bypass.
    for (int i = 1; i < buttons.size(); ++i)
        container.addAndMakeVisible (buttons[i]);
    container.addAndMakeVisible (sliderContainer);
    addAndMakeVisible (container);
    // Above the container, so it never fades and stays clickable.
    addAndMakeVisible (buttons[0]);
}

Cabinet::~Cabinet()
{
    // Stops a running fade so the animator no longer touches the container once the slot is
    // destroyed.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&container, false);
}

void Cabinet::setActive (bool shouldBeActive)
{
    if (buttons.isEmpty() || shouldBeActive == active)
        return;

    // The bounds passed are the current ones, so only the opacity changes.
    juce::Desktop::getInstance().getAnimator().animateComponent (&container, container.getBounds(),
                                                                 shouldBeActive ? 1.0f : inactiveAlpha,
                                                                 shouldBeActive ? fadeInMs : fadeOutMs, true, 1.0, 1.0);
    // Enablement changes immediately, not when the fade ends. A slot being switched off stops
    // taking clicks while it is still fading.
    container.setEnabled (shouldBeActive);
    active = shouldBeActive;
}

juce::ComboBox* Cabinet::getComboBox (int index) const noexcept
{
    // OwnedArray's operator[] returns null out of range, so a bad index yields null instead of
    // reading past the end.
    auto* list = lists[index];
    return list != nullptr ? &list->getComboBox() : nullptr;
}

juce::Slider* Cabinet::getSlider (int index) const noexcept
{
    auto* slider = sliders[index];
    return slider != nullptr ? &slider->getSlider() : nullptr;
}

void Cabinet::updateSliderLabels (int index)
{
    if (auto* slider = sliders[index])
        slider->updateLabels();
}

void Cabinet::resized()
{
    // The container covers the whole slot, so the faded, disabled area is everything except the
    // bypass toggle above it.
    container.setBounds (getLocalBounds());

    auto work = getLocalBounds();
    juce::Rectangle<int> column;
    // For side A and a width of 200, the toggle column is x 0–30 and the lists and faders share x
    // 30–200.
    if (side == sideA)
        column = work.removeFromLeft (columnWidth);
    else if (side == sideB)
        column = work.removeFromRight (columnWidth);

    // The last toggle (the axis microphone) fills its cell; the smaller
    // symbols above it are inset.
    for (int i = 0; i < buttons.size(); ++i)
    {
        // Cells stack down the column at y 0–30, 30–60 and 60–90. A 30×30 cell reduced by 4 leaves
        // 22×22. jmin stops a tiny cell from shrinking below zero.
        const auto cell = column.removeFromTop (rowHeight);
        buttons[i]->setBounds (i + 1 < buttons.size() ? cell.reduced (juce::jmin (buttonInset, cell.getWidth() / 2),
                                                                      juce::jmin (buttonInset, cell.getHeight() / 2))
                                                      : cell);
    }

    // The cabinet list fills y 0–30 and the microphone list y 30–60. The faders take the rest.
    for (auto* list : lists)
        list->setBounds (work.removeFromTop (rowHeight));

    sliderContainer.setBounds (work);
    if (side != sideA && side != sideB)
        return;

    auto faders = sliderContainer.getLocalBounds();
    // Integer halving. At width 171 each fader gets 85 px, and the spare pixel stays on the side
    // away from the toggles.
    const int half = faders.getWidth() / 2;
    auto* volume = sliders[0];
    auto* pan = sliders[1];
    if (side == sideA)
    {
        volume->setBounds (faders.removeFromLeft (half));
        pan->setBounds (faders.removeFromLeft (half));
    }
    else
    {
        volume->setBounds (faders.removeFromRight (half));
        pan->setBounds (faders.removeFromRight (half));
    }
}
} // namespace Morvel::Control
