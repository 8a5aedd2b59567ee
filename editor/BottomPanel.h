#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The Bottom panel (650 x 30 in the editor's space): logo, impulse-response
    list, output filter, limiter and output volume. This version is an empty
    black bar with the interface the editor calls, so the window can be
    built and laid out around it. */

namespace Morvel::List
{
template <class Processor, class Editor>
class Impulse : public juce::Component
{
public:
    Impulse (Processor& p, Editor& e) : processor (p), editor (e) {}
    ~Impulse() override = default;

    void setLoaded (bool isLoaded) { loaded = isLoaded; }
    void unload() { loaded = false; }

private:
    Processor& processor;
    Editor& editor;
    bool loaded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impulse)
};
} // namespace Morvel::List

namespace Morvel::Panel
{
template <class Processor, class Editor>
class Bottom : public juce::Component
{
public:
    Bottom (Processor& p, Editor& e) : processor (p), editor (e), impulseList (p, e) { setOpaque (true); }
    ~Bottom() override = default;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** Re-reads every control from the parameters. */
    void refresh() {}

    /** Lists the folder of that impulse response and shows it. */
    void showImpulseResponse (const juce::String& path) { impulseList.setLoaded (path.isNotEmpty()); }

    Morvel::List::Impulse<Processor, Editor>& getImpulseList() { return impulseList; }

private:
    Processor& processor;
    Editor& editor;
    Morvel::List::Impulse<Processor, Editor> impulseList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bottom)
};
} // namespace Morvel::Panel
