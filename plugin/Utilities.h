#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  Folder helpers and a small SVG reader for the interface's vector icons.

    The SVG reader understands only what the icons use: path elements with
    path data, ellipse, circle and rect elements, directly under the root or
    inside top-level g groups (groups inside groups are not entered). Styles,
    transforms and every other element are ignored. Text that does not parse
    gives an empty path.

    Shape kinds: 0 everything (paths, then ellipses, circles, rectangles),
    1 paths, 2 ellipses, 3 circles, 4 rectangles; any other kind nothing.

    The folder helpers may be called from any thread; the drawables are for
    the message thread. */

/** The user's preset folder: Documents/Morvel/Presets/BrasmoriaZorbex. Blanks
    in the product name are dropped unless keepSpaces is set. */
juce::File getPresetFolder (bool keepSpaces);

/** "Init." + extension in the preset folder: the preset the preset list
    falls back to when a program's preset is not among the listed files. */
juce::File getInitPresetFile (const juce::String& extension, bool keepSpaces);

/** Sets file to ~/.config/BrasmoriaZorbex/BrasmoriaZorbex.settings and writes
    the tree's XML there when no such file exists yet; an existing file is
    left untouched. Failures to write are silent. */
void createSettingsFileIfMissing (const juce::ValueTree& tree, juce::File& file);

/** A drawable of the path. Style 0 and 2: stroked in colour with mitred
    joints and butt ends, unfilled; style 1: filled in colour, no stroke;
    any other style: the drawable's default fill. */
std::unique_ptr<juce::DrawablePath> createDrawablePath (const juce::Path& path, const juce::Colour& colour, int style,
                                                        float thickness);

juce::Path addSvgEllipses (const juce::XmlElement& element);
juce::Path addSvgCircles (const juce::XmlElement& element);
juce::Path addSvgRects (const juce::XmlElement& element);

/** The shapes of one kind among the element's direct children. */
juce::Path addSvgShapes (const juce::XmlElement& element, int kind);

/** The shapes of a whole document in its own coordinates: those of each
    top-level g, then those directly under the root. Null gives an empty path. */
juce::Path buildSvgPath (const juce::XmlElement* root, int kind);

/** The document's shapes, scaled uniformly and centred to fit bounds. The
    source area is the viewBox, else (0, 0, width, height); an empty source
    leaves the path unscaled. */
juce::Path svgTextToPath (const juce::String& svgText, juce::Rectangle<int> bounds, int kind);
juce::Path svgTextToUnscaledPath (const juce::String& svgText, int kind);
juce::Path svgElementToPath (const juce::XmlElement& root, juce::Rectangle<float> bounds, int kind);

/** The leading number of the text ("30px" gives 30); no number gives 0. */
float parseSvgNumber (const juce::String& text);

/** x, y, width and height separated by commas, semicolons or white space
    (a run of separators, as in "0, 0, 24, 24", counts as one); missing
    numbers read as 0. */
juce::Rectangle<float> parseViewBox (const juce::String& text);
