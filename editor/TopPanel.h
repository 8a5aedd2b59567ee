#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The Top panel (650 x 30 in the editor's space): menus, input, preset
    list, snapshot page, gate and on/bypass. This version is an empty black
    bar with the panel's interface, so the window can be built and laid out
    around it. */

namespace Morvel::Brasmoria::Panel
{
template <class Processor, class Editor>
class Top : public juce::Component
{
public:
    Top (Processor& p, Editor& e) : processor (p), editor (e) { setOpaque (true); }
    ~Top() override = default;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** The editor's refresh tick. */
    void refresh() {}
    /** A/B switch. */
    void switchSnapshot (int channel, bool apply) { juce::ignoreUnused (channel, apply); }
    /** The editor's tick: the input meter. */
    void setInputLevel (float level) { juce::ignoreUnused (level); }
    /** Rebuilds the preset list and shows that preset. */
    void presetFileSaved (const juce::String& path) { juce::ignoreUnused (path); }

private:
    Processor& processor;
    Editor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Top)
};
} // namespace Morvel::Brasmoria::Panel
