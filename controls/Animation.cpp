#include "controls/Animation.h"

#include "plugin/SystemOpen.h"

#include <cmath>
#include <limits>

namespace Morvel::Animation
{
Strip::Strip (const juce::Image& filmstrip, int frameHeightInPixels)
    : image (filmstrip), imageWidth (filmstrip.getWidth()), frameHeight (frameHeightInPixels),
      frameCount (frameHeightInPixels > 0 ? filmstrip.getHeight() / frameHeightInPixels : 0)
{
    startTimer (interval);
}

Strip::~Strip()
{
    stopTimer();
}

void Strip::setLink (const juce::String& address)
{
    link = address;
}

void Strip::setHoldFactor (int factor)
{
    holdFactor = factor;
}

void Strip::mouseDown (const juce::MouseEvent&)
{
    // Through the project's opener: the address goes to the browser as one
    // argument, never through a shell; a refused address is ignored.
    if (link.isNotEmpty())
        openWithDefaultApplication (juce::URL (link));
}

void Strip::paint (juce::Graphics& g)
{
    if (frame < 0 || frame >= frameCount)
        return;

    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, imageWidth, frameHeight, false);
}

void Strip::timerCallback()
{
    if (frameCount <= 0)
        return;

    const int lastFrame = frameCount - 1;
    if (!holding)
    {
        ++frame;
        holdTicks = 0;
        if (frame >= lastFrame)
        {
            frame = lastFrame;
            holding = true;
        }
    }
    else
    {
        // The interval in milliseconds counts ticks here: 9 x 24 = 216 ticks.
        const auto holdLimit =
            juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), (juce::int64)holdFactor * interval);
        holdTicks = (int)juce::jmin<juce::int64> ((juce::int64)holdTicks + 1, holdLimit);
        if (holdTicks >= holdLimit)
        {
            --frame;
            if (frame <= 1)
            {
                frame = 1;
                holding = false;
            }
        }
    }
    repaint();
}

ScrollingString::ScrollingString (const juce::StringArray* linesToShow) : lines (linesToShow)
{
    startTimer (12);
}

ScrollingString::~ScrollingString()
{
    stopTimer();
}

void ScrollingString::setScale (float newScale)
{
    scale = newScale;
    font.setHeight (16.0f * scale);
    const int lineTotal = lines != nullptr ? lines->size() : 0;
    textHeight = juce::roundToInt ((float)lineTotal * font.getHeight());
}

void ScrollingString::setFont (const juce::Font& newFont)
{
    font = newFont;
}

void ScrollingString::paint (juce::Graphics& g)
{
    if (lines == nullptr)
        return;

    g.setFont (font);
    g.setColour (juce::Colours::white.darker (0.1f));

    const int lineHeight = (int)font.getHeight();
    int y = offset, used = 0;
    for (const auto& line : *lines)
    {
        const int h = juce::jmin (textHeight - used, lineHeight);
        if (h <= 0)
            break;
        g.drawText (line, juce::Rectangle<int> (0, y, getWidth(), h), juce::Justification::centred, true);
        y += h;
        used += h;
    }
}

void ScrollingString::timerCallback()
{
    if (offset > -textHeight)
        --offset;
    else
        offset = getHeight();
    repaint();
}

ScrambledString::ScrambledString (const juce::StringArray* linesToShow) : lines (linesToShow)
{
    currentIndex = lineCount() - 1;
    startTimer (interval);
}

ScrambledString::~ScrambledString()
{
    stopTimer();
}

void ScrambledString::setColour (juce::Colour newColour)
{
    colour = newColour;
}

void ScrambledString::setFont (const juce::Font& newFont)
{
    font = newFont;
}

int ScrambledString::lineCount() const noexcept
{
    return lines != nullptr ? lines->size() : 0;
}

ScrambledString::CodePoints ScrambledString::lineAt (int index) const
{
    CodePoints text;
    if (index < 0 || index >= lineCount())
        return text;

    for (auto p = (*lines)[index].getCharPointer(); !p.isEmpty();)
        text.push_back (p.getAndAdvance());
    return text;
}

juce::String ScrambledString::getShownText() const
{
    // A zero code point (not yet typed in) ends the text, as it would a C string.
    juce::String text;
    for (const auto c : shownText)
    {
        if (c == 0)
            break;
        text += juce::String::charToString (c);
    }
    return text;
}

void ScrambledString::paint (juce::Graphics& g)
{
    g.setFont (font);
    // The fade scales the colour's own alpha, so the transparent colour of a
    // fresh component shows nothing until the owner sets one.
    g.setColour (colour.withMultipliedAlpha (alpha));
    g.drawText (getShownText(), getLocalBounds(), juce::Justification::centred, true);
}

void ScrambledString::timerCallback()
{
    if (tick == 0)
    {
        currentText = lineAt (currentIndex);
        targetText = lineAt (nextIndex);
        shownText = currentText;
        scrambleEnd = (int)targetText.size() - 1;
        position = (int)shownText.size() - 1;
        repaint();
    }

    const int targetLength = (int)targetText.size();

    // The line changes at scrambleEnd. An empty or one-character target
    // changes at once, and a target too long for one cycle changes on its
    // last tick, so that the cycle always moves on to the next line.
    const int switchTick = juce::jlimit (0, cycleLength - 1, scrambleEnd);

    if (tick < switchTick)
    {
        const float progress = (float)tick / (float)switchTick;
        alpha = juce::jlimit (0.444f, 1.0f, 1.0f - std::pow (progress, 1.618034f) * 0.556f);

        // With nothing shown there is no letter to scramble.
        if (!shownText.empty())
        {
            shownText[(size_t)position] = (juce::juce_wchar) ('A' + random.nextInt (26));
            position = position > 0 ? position - 1 : (int)shownText.size() - 1;
        }
        repaint();
    }
    else
    {
        alpha = 1.0f;
    }

    if (tick == juce::jmax (switchTick - 1, 0))
    {
        shownText.resize ((size_t)targetLength, 0);
        position = 0;
    }

    if (switchTick < tick && tick < 2 * targetLength)
    {
        shownText[(size_t)position] = targetText[(size_t)position];
        position = (position + 1) % targetLength;
        repaint();
    }

    if (tick == switchTick && lineCount() > 0)
    {
        currentIndex = (currentIndex + 1) % lineCount();
        nextIndex = (currentIndex + 1) % lineCount();
        repaint();
    }

    tick = (tick + 1) % cycleLength;
}
} // namespace Morvel::Animation
