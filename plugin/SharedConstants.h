#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

/*  Constants shared by the plug-in core, the control library and the editor.

    Inline variables: one object per process (not one per source file),
    built during static initialisation in the order written here, so each
    derived constant follows what it is made from. Read-only afterwards and
    safe to read from any thread.

    The typefaces are the exception: they are parsed from the embedded font
    files the first time they are used, not at load: creating a typeface
    goes through JUCE's FreeType singleton, and the embedded data's pointers
    are themselves set during static initialisation, so neither may be
    touched before main. */

namespace Strings
{
inline const juce::String developedBy{ "Developed by :" };

/** The About dialog's scrolling credits, in the order they scroll. */
inline const juce::StringArray creditNames{
    "Contributor 01", "Contributor 02", "Contributor 03", "Contributor 04", "Contributor 05",
    "Contributor 06", "Contributor 07", "Contributor 08", "Contributor 09", "Contributor 10",
    "Contributor 11", "Contributor 12", "Contributor 13", "Contributor 14", "Contributor 15",
};

/** Characters the value editors accept ("0" appears twice; harmless). */
inline const juce::String digits{ "01234567890" };
inline const juce::String numericCharacters{ digits + "-." };
inline const juce::String positiveNumericCharacters{ numericCharacters.removeCharacters ("-") };
} // namespace Strings

/** Element and attribute names of the patch XML and of the SVG reader. */
namespace IDs
{
inline const juce::Identifier value{ "value" };
inline const juce::Identifier id{ "id" };
} // namespace IDs

namespace Strings
{
inline const juce::String SCALE{ "SCALE" };
inline const juce::String MISCELLANEOUS{ "MISCELLANEOUS" };
inline const juce::String VIEW{ "VIEW" };
} // namespace Strings

namespace IDs
{
inline const juce::Identifier viewBox{ "viewBox" };
inline const juce::Identifier g{ "g" };
inline const juce::Identifier d{ "d" };
inline const juce::Identifier r{ "r" };
inline const juce::Identifier rect{ "rect" };
inline const juce::Identifier ellipse{ "ellipse" };
inline const juce::Identifier circle{ "circle" };
inline const juce::Identifier cx{ "cx" };
inline const juce::Identifier cy{ "cy" };
inline const juce::Identifier rx{ "rx" };
inline const juce::Identifier ry{ "ry" };
inline const juce::Identifier x{ "x" };
inline const juce::Identifier y{ "y" };
inline const juce::Identifier width{ "width" };
inline const juce::Identifier height{ "height" };
inline const juce::Identifier path{ "path" };
} // namespace IDs

namespace Strings
{
/** Component IDs of the three panels. */
inline const juce::String TOP{ "TOP" };
inline const juce::String CABINET{ "CABINET" };
inline const juce::String BOTTOM{ "BOTTOM" };
} // namespace Strings

namespace Palette
{
inline const juce::Colour grey{ 0xffa5a4a4 };
inline const juce::Colour green{ 0xff6fbe44 };
inline const juce::Colour yellow{ 0xfffed402 };
inline const juce::Colour red{ 0xffc72026 };
inline const juce::Colour rose{ 0xffeb364b };
inline const juce::Colour skyBlue{ 0xff61d0ff };
inline const juce::Colour orange{ 0xffed562b };

inline const juce::Colour black{ juce::Colours::black };
inline const juce::Colour blackBrighter{ juce::Colours::black.brighter (0.1f) };
inline const juce::Colour greyTranslucent{ grey.withAlpha (0.1f) };
inline const juce::Colour blackAlt{ juce::Colours::black };

/** Level-meter colours by lit segment: entry 0 is the unlit meter, entries
    1 to 6 green, 7 to 9 yellow, 10 red (the last 1/10 of the range). */
inline const juce::Array<juce::Colour> meterColours{
    grey, green, green, green, green, green, green, yellow, yellow, yellow, red,
};
} // namespace Palette

namespace Fonts
{
enum class EmbeddedFace
{
    regular,
    semiBold,
    bold
};

/** The typeface made from one embedded Open Sans file, parsed on first use
    and kept until the process ends. The first use belongs on the message
    thread (JUCE's font machinery is not thread-safe); after that any thread
    may read it. */
juce::Typeface::Ptr getEmbeddedTypeface (EmbeddedFace face);

/** Names one embedded typeface. Converts to juce::Typeface::Ptr, so
    juce::Font (Fonts::openSansBold) builds a font on it. */
struct EmbeddedTypeface
{
    EmbeddedFace face;

    juce::Typeface::Ptr get() const { return getEmbeddedTypeface (face); }
    operator juce::Typeface::Ptr() const { return get(); }
    juce::Typeface* operator->() const { return get().get(); }
};

inline constexpr EmbeddedTypeface openSansRegular{ EmbeddedFace::regular };
inline constexpr EmbeddedTypeface openSansSemiBold{ EmbeddedFace::semiBold };
inline constexpr EmbeddedTypeface openSansBold{ EmbeddedFace::bold };
} // namespace Fonts

namespace Shapes
{
/** The black bands behind the Top and Bottom panels, in the editor's
    650-unit design space. */
inline const juce::Array<juce::Rectangle<int>> topBarRectangles{
    juce::Rectangle<int>{ 0, 0, 650, 30 },
    juce::Rectangle<int>{ 197, 3, 256, 24 },
};

/** The level meter's ten slanted bars in a 58 x 30 frame, 16 units high
    (y 7 to 23): entry k (1 to 10) is bar k from the left, entry 0 all ten
    in one path for the unlit meter. */
inline const juce::Array<juce::Path> meterSegments = []
{
    const char* const bars[] = {
        "M7.77,23L4,23L7.77,7L11.55,7L7.77,23Z",        "M12.49,23L8.72,23L12.49,7L16.26,7L12.49,23Z",
        "M17.21,23L13.43,23L17.21,7L20.98,7L17.21,23Z", "M21.92,23L18.15,23L21.92,7L25.7,7L21.92,23Z",
        "M26.64,23L22.87,23L26.64,7L30.42,7L26.64,23Z", "M31.36,23L27.58,23L31.36,7L35.13,7L31.36,23Z",
        "M36.08,23L32.3,23L36.08,7L39.85,7L36.08,23Z",  "M40.79,23L37.02,23L40.79,7L44.57,7L40.79,23Z",
        "M45.51,23L41.74,23L45.51,7L49.28,7L45.51,23Z", "M50.23,23L46.45,23L50.23,7L54,7L50.23,23Z",
    };

    juce::String allBars;
    for (int bar : { 1, 9, 2, 4, 6, 8, 10, 3, 5, 7 })
        allBars << bars[bar - 1];

    juce::Array<juce::Path> segments;
    segments.add (juce::Drawable::parseSVGPath (allBars));
    for (const char* bar : bars)
        segments.add (juce::Drawable::parseSVGPath (bar));
    return segments;
}();
} // namespace Shapes

namespace Choices
{
struct ChoiceList
{
    juce::StringArray labels;
    juce::String title;
};

/** Labels by oversampling index 0 to 3. */
inline const ChoiceList oversampling{ { "OFF", "2x", "4x", "8x" }, "OVERSAMPLING" };
} // namespace Choices

namespace Strings
{
/** Output meter caption: normal, then after a clip. */
inline const juce::StringArray outputLabels{ "OUT", "CLIP" };
inline const juce::String selectImpulseResponse{ "Select Impulse Response to load" };
inline const juce::StringArray impulseResponseLabels{ "Impulse Response", "Load Impulse Response" };
inline const juce::String GATE{ "GATE" };
inline const juce::String FILTER{ "FILTER" };
inline const juce::String LIMITER{ "LIMITER" };

/** Slider captions by slider kind (0 volume, 1 pan, 2 A/B mix); the empty
    entries are filled in by the slider at run time. */
inline const juce::Array<juce::StringArray> sliderLabelSets{
    juce::StringArray{ "VOL", "" },
    juce::StringArray{ "PAN", "", "" },
    juce::StringArray{ "A", "B", "MIX", "", "" },
};
inline const juce::StringArray panLabels{ "L", "R", "CENTER" };
} // namespace Strings
