/*
 * Locates the preset folder and its Init preset, writes a settings file when none exists, and
 * turns simple SVG icon text into juce::Path outlines. On the SVG route, parseSvgText feeds
 * buildSvgPath, which gathers shapes from the root and from each direct <g> child through
 * addSvgShapes; there, kind picks every shape type (0) or only paths, ellipses, circles or rects
 * (1 to 4). svgElementToPath then fits the result, centred, from the viewBox (or width and height)
 * into the given bounds, while svgTextToUnscaledPath keeps the SVG's own coordinates. Groups
 * nested inside groups and transform attributes are not read.
 */
#include "plugin/Utilities.h"

#include "plugin/ProductGlobals.h"
#include "plugin/SharedConstants.h"

// With keepSpaces false, the folder name is productFileName with every space removed.
juce::File getPresetFolder (bool keepSpaces)
{
    return presetsFolder.getChildFile (keepSpaces ? productFileName : productFileName.removeCharacters (" "));
}

// The extension is passed without its dot, which is added here, so presetFileExtension fits as it
// stands.
juce::File getInitPresetFile (const juce::String& extension, bool keepSpaces)
{
    return getPresetFolder (keepSpaces).getChildFile ("Init." + extension);
}

// The file reference is set to the settings file in every case, even when nothing gets written,
// and an existing file is never overwritten.
void createSettingsFileIfMissing (const juce::ValueTree& tree, juce::File& file)
{
    file = productAppDataFolder.getChildFile (productFileName + settingsExtension);
    if (file.exists())
        return;

    // createDirectory also succeeds when the folder already exists, so only a real failure stops
    // the write.
    if (productAppDataFolder.createDirectory().failed())
        return;

    // createXml gives null for an invalid tree, and then no file is written.
    if (const auto xml = tree.createXml())
        xml->writeTo (file, {});
}

// Styles 0 and 2 draw only the outline, at the given thickness with mitred joins and butt ends.
// Style 1 fills the shape with no stroke. Any other style keeps the DrawablePath's default fill
// and stroke.
std::unique_ptr<juce::DrawablePath> createDrawablePath (const juce::Path& path, const juce::Colour& colour, int style,
                                                        float thickness)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);

    if (style == 0 || style == 2)
    {
        // A default juce::Colour is fully transparent, so the inside stays unpainted.
        drawable->setFill (juce::Colour());
        drawable->setStrokeType (
            juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        drawable->setStrokeFill (colour);
    }
    else if (style == 1)
    {
        drawable->setFill (colour);
        drawable->setStrokeType (juce::PathStrokeType (0.0f));
    }
    return drawable;
}

namespace
{
// A missing attribute reads as 0.
float attribute (const juce::XmlElement& element, const juce::Identifier& name)
{
    // getDoubleAttribute reads the leading number, so "30px" gives 30.
    return (float)element.getDoubleAttribute (name, 0.0);
}

// Only direct children with a matching tag are visited, in document order; deeper descendants are
// skipped.
template <typename AddShape>
juce::Path collectChildren (const juce::XmlElement& element, const juce::Identifier& tag, AddShape addShape)
{
    juce::Path path;
    for (const auto* child : element.getChildIterator())
        if (child->hasTagName (tag.toString()))
            addShape (path, *child);
    return path;
}

// A <path> without a d attribute parses an empty string and adds nothing.
juce::Path addSvgPaths (const juce::XmlElement& element)
{
    return collectChildren (element, IDs::path,
                            [] (juce::Path& path, const juce::XmlElement& child)
                            { path.addPath (juce::Drawable::parseSVGPath (child.getStringAttribute (IDs::d))); });
}

std::unique_ptr<juce::XmlElement> parseSvgText (const juce::String& svgText)
{
    // Entity definitions can make JUCE's XML reader recurse without bound;
    // the interface's icons never define any.
    if (svgText.containsIgnoreCase ("<!ENTITY"))
        return nullptr;
    // Text that does not parse gives null, which the callers turn into an empty path.
    return juce::parseXML (svgText);
}

// A viewBox takes precedence. Without one, the area starts at 0,0: width="24px" height="16" gives
// 0, 0, 24, 16.
juce::Rectangle<float> sourceArea (const juce::XmlElement& root)
{
    if (root.hasAttribute (IDs::viewBox))
        return parseViewBox (root.getStringAttribute (IDs::viewBox));
    return { 0.0f, 0.0f, attribute (root, IDs::width), attribute (root, IDs::height) };
}
} // namespace

juce::Path addSvgEllipses (const juce::XmlElement& element)
{
    return collectChildren (element, IDs::ellipse,
                            [] (juce::Path& path, const juce::XmlElement& child)
                            {
                                const float cx = attribute (child, IDs::cx), cy = attribute (child, IDs::cy);
                                const float rx = attribute (child, IDs::rx), ry = attribute (child, IDs::ry);
                                // addEllipse takes the bounding box: cx 10 with rx 4 gives a left
                                // edge of 6 and a width of 8.
                                path.addEllipse (cx - rx, cy - ry, 2.0f * rx, 2.0f * ry);
                            });
}

juce::Path addSvgCircles (const juce::XmlElement& element)
{
    return collectChildren (element, IDs::circle,
                            [] (juce::Path& path, const juce::XmlElement& child)
                            {
                                const float cx = attribute (child, IDs::cx), cy = attribute (child, IDs::cy);
                                const float r = attribute (child, IDs::r);
                                path.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
                            });
}

juce::Path addSvgRects (const juce::XmlElement& element)
{
    return collectChildren (element, IDs::rect,
                            [] (juce::Path& path, const juce::XmlElement& child)
                            {
                                path.addRectangle (attribute (child, IDs::x), attribute (child, IDs::y),
                                                   attribute (child, IDs::width), attribute (child, IDs::height));
                            });
}

// Kind 0 adds paths, ellipses, circles, then rects; kinds 1 to 4 pick one type each; any other
// kind gives an empty path.
juce::Path addSvgShapes (const juce::XmlElement& element, int kind)
{
    juce::Path path;
    switch (kind)
    {
    case 0:
        path.addPath (addSvgPaths (element));
        path.addPath (addSvgEllipses (element));
        path.addPath (addSvgCircles (element));
        path.addPath (addSvgRects (element));
        break;
    case 1:
        path.addPath (addSvgPaths (element));
        break;
    case 2:
        path.addPath (addSvgEllipses (element));
        break;
    case 3:
        path.addPath (addSvgCircles (element));
        break;
    case 4:
        path.addPath (addSvgRects (element));
        break;
    default:
        break;
    }
    return path;
}

juce::Path buildSvgPath (const juce::XmlElement* root, int kind)
{
    juce::Path path;
    if (root == nullptr)
        return path;

    for (const auto* child : root->getChildIterator())
        if (child->hasTagName (IDs::g.toString()))
            path.addPath (addSvgShapes (*child, kind));
    // The root's own shapes come after those of its groups in the combined path.
    path.addPath (addSvgShapes (*root, kind));
    return path;
}

juce::Path svgElementToPath (const juce::XmlElement& root, juce::Rectangle<float> bounds, int kind)
{
    auto path = buildSvgPath (&root, kind);
    // Centred placement scales uniformly and keeps the aspect ratio: a 0 0 24 24 viewBox fitted
    // into 48 by 32 bounds scales by 4/3 and shifts right by 8.
    path.applyTransform (
        juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (sourceArea (root), bounds));
    return path;
}

juce::Path svgTextToPath (const juce::String& svgText, juce::Rectangle<int> bounds, int kind)
{
    const auto root = parseSvgText (svgText);
    if (root == nullptr)
        return {};
    return svgElementToPath (*root, bounds.toFloat(), kind);
}

juce::Path svgTextToUnscaledPath (const juce::String& svgText, int kind)
{
    // A null parse result is accepted by buildSvgPath, and the XML is freed once the path is
    // built.
    return buildSvgPath (parseSvgText (svgText).get(), kind);
}

float parseSvgNumber (const juce::String& text)
{
    // The leading number is read after any leading whitespace; text with no number gives 0.
    return (float)text.trimStart().getDoubleValue();
}

juce::Rectangle<float> parseViewBox (const juce::String& text)
{
    juce::StringArray pieces;
    // Commas, semicolons and whitespace all separate pieces; runs of separators leave empty
    // tokens, which are then dropped.
    pieces.addTokens (text.trimStart(), ",; \t\r\n", "");
    pieces.removeEmptyStrings();
    // Missing pieces read as empty strings and so as 0: "0 0 24" gives a height of 0.
    return { parseSvgNumber (pieces[0]), parseSvgNumber (pieces[1]), parseSvgNumber (pieces[2]),
             parseSvgNumber (pieces[3]) };
}
