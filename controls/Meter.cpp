#include "controls/Meter.h"

#include "plugin/SharedConstants.h"

#include <cmath>

namespace Morvel
{
void Meter::setLevel (float x)
{
    // The level comes from the audio thread's peak follower: a blown-up
    // signal must not turn into an undefined float-to-int conversion.
    if (std::isnan (x))
        x = 0.0f;
    x = juce::jlimit (-10.0f, 10.0f, x);

    // In double, as the level has always been worked out: a peak of 0.7f
    // (just under 0.7) lights six bars, not seven.
    level = static_cast<int> (static_cast<double> (x) * 10.0);
    repaint();
}

void Meter::paint (juce::Graphics& g)
{
    drawing = std::make_unique<juce::DrawableComposite>();

    const int segments = Shapes::meterSegments.size();
    for (int i = 0; i <= juce::jmin (level, segments - 1); ++i)
    {
        // Entry 0 is the dim outline of all ten bars; it is always drawn, so
        // the bars keep their scale whatever the level.
        auto bar = std::make_unique<juce::DrawablePath>();
        bar->setPath (Shapes::meterSegments[i]);
        bar->setFill (Palette::meterColours[i].withAlpha (i == 0 ? 0.08f : 1.0f));
        drawing->addAndMakeVisible (bar.release());
    }

    const auto area = getLocalBounds().reduced (4, 7).toFloat();
    drawing->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace Morvel
