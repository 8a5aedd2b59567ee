#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/*  Self-timed decorative components. Each starts its timer when constructed
    and stops it when destroyed; none pauses while hidden. Message thread
    only. Text lines belong to the owner and must outlive the component. */

namespace Morvel::Animation
{
/** Plays a vertical filmstrip (frames of equal height stacked top to bottom)
    from frame 1 to the last, holds the last frame, and plays it back down to
    frame 1, one frame every 24 ms; frame 0 is never shown. A click opens the
    link, if one is set, in the desktop's web browser. */
class Strip : public juce::Component, public juce::Timer
{
public:
    /** A frame height of 0 or less gives an empty strip that draws nothing. */
    Strip (const juce::Image& filmstrip, int frameHeightInPixels);
    ~Strip() override;

    /** An http or https address; empty means clicks do nothing. */
    void setLink (const juce::String& address);

    /** The hold on the last frame lasts factor x 24 ticks (about 5.2 s for 9). */
    void setHoldFactor (int factor);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    static constexpr int interval = 24; // ms

    juce::Image image;
    int imageWidth = 0;
    int frameHeight = 0;
    int frameCount = 0;
    int frame = 1;
    int holdTicks = 0;
    bool holding = false;
    int holdFactor = 9;
    juce::String link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Strip)
};

/** Scrolls a block of centred text lines upwards by one pixel every 12 ms and
    brings it back in from the bottom edge once it has left the top. */
class ScrollingString : public juce::Component, public juce::Timer
{
public:
    /** Call setScale before the block is first shown: it sets the line height. */
    explicit ScrollingString (const juce::StringArray* linesToShow);
    ~ScrollingString() override;

    /** Line height 16 x scale; the block height follows the number of lines. */
    void setScale (float newScale);

    /** Changes the drawing font, height included; the block height is only
        recomputed by the next setScale. */
    void setFont (const juce::Font& newFont);

    /** The y of the first line. */
    int getOffset() const noexcept { return offset; }

    /** The height of the whole block of lines. */
    int getTextHeight() const noexcept { return textHeight; }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

private:
    const juce::StringArray* lines;
    juce::Font font;
    float scale = 1.0f;
    int offset = 0;
    int textHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingString)
};

/** Cycles through text lines every 144 ticks of 24 ms: the shown line is
    scrambled into random capitals from its end while it fades to 44 %, then
    the next line is typed in from the left at full opacity and held. Nothing
    shows until a colour is set. */
class ScrambledString : public juce::Component, public juce::Timer
{
public:
    /** The lines must already be filled; the cycle starts with the last line
        turning into the first. */
    explicit ScrambledString (const juce::StringArray* linesToShow);
    ~ScrambledString() override;

    void setColour (juce::Colour newColour);
    void setFont (const juce::Font& newFont);

    juce::String getShownText() const;
    float getAlpha() const noexcept { return alpha; }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

private:
    using CodePoints = std::vector<juce::juce_wchar>;

    static constexpr int interval = 24;     // ms
    static constexpr int cycleLength = 144; // ticks per line change

    int lineCount() const noexcept;
    CodePoints lineAt (int index) const;

    const juce::StringArray* lines;
    float alpha = 1.0f;
    int currentIndex = 0;
    int nextIndex = 0;
    int tick = 0;
    int scrambleEnd = 0;
    int position = 0;
    juce::Colour colour{ 0x00000000 };
    juce::Font font;
    CodePoints currentText, targetText, shownText;
    juce::Random random; // its own generator: the host's rand() is left alone

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrambledString)
};
} // namespace Morvel::Animation
