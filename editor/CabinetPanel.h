#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The Cabinet panel (588 x 90 in the editor's space): cabinet and
    microphone controls of both slots. This version is an empty panel with
    the panel's interface, so the window can be built and laid out around
    it. */

namespace Morvel::Panel
{
template <class Processor, class Editor>
class Cabinet : public juce::Component
{
public:
    Cabinet (Processor& p, Editor& e) : processor (p), editor (e) {}
    ~Cabinet() override = default;

    /** Re-reads every control from the parameters. */
    void refresh() {}

private:
    Processor& processor;
    Editor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cabinet)
};
} // namespace Morvel::Panel
