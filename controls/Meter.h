#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Morvel
{
/*  Input level meter: ten slanted bars lit from the left (six green, three
    yellow, one red) over a dim outline of all ten. The editor's timer pushes
    the peak level; 1.0 (full scale) lights every bar. Message thread only. */
class Meter : public juce::Component
{
public:
    Meter() = default;

    /** Peak level, 1.0 = full scale: each 0.1 lights one more bar. A level
        below -0.1 blanks the meter; non-finite or huge levels are clamped
        first, a NaN reads as silence. */
    void setLevel (float x);

    /** Lit bars: 0 to 10, more than 10 above full scale (drawn as 10), below
        0 for a blank meter. */
    int getLevel() const noexcept { return level; }

    void paint (juce::Graphics&) override;

private:
    int level = 0;
    std::unique_ptr<juce::DrawableComposite> drawing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
} // namespace Morvel
