/*
 * Builds the icon buttons declared in IconButtons.h from embedded SVG documents. Each constructor
 * gives its base an empty name and ImageFitted, then passes six documents to setSvgImages.
 * setSvgImages parses each document into a Drawable and hands all six to
 * DrawableButton::setImages, leaving the two disabled slots empty. Buttons whose look does not
 * change with the toggle state pass the same three documents twice.
 */
#include "controls/IconButtons.h"

#include "controls/SvgIcons.h"

#include <array>
#include <memory>

namespace Morvel::Button
{
namespace
{
// Goes from UTF-8 text to an XML tree to an SVG Drawable. A document that does not parse fails the
// assertion in debug builds and gives nullptr in release builds instead of a picture.
std::unique_ptr<juce::Drawable> drawableFromSvg (const char* document)
{
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (document));
    jassert (xml != nullptr);
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

/** Documents in the order off normal, over, down, then on normal, over, down. */
void setSvgImages (juce::DrawableButton& button, const std::array<const char*, 6>& documents)
{
    // Local owners only: they free the parsed pictures when the function returns.
    std::array<std::unique_ptr<juce::Drawable>, 6> pictures;
    for (size_t i = 0; i < documents.size(); ++i)
        pictures[i] = drawableFromSvg (documents[i]);

    // The button keeps copies of the pictures.
    button.setImages (pictures[0].get(), pictures[1].get(), pictures[2].get(), nullptr, pictures[3].get(),
                      pictures[4].get(), pictures[5].get(), nullptr);
}
} // namespace

// ImageFitted scales each picture to fit the button and keeps its proportions.
BypassOrange::BypassOrange() : juce::DrawableButton (juce::String(), ImageFitted)
{
    setSvgImages (*this, { Svg::bypassNormal, Svg::bypassNormalHover, Svg::bypassNormalPressed, Svg::bypassActive,
                           Svg::bypassActiveHover, Svg::bypassActivePressed });
}

BypassOrange::~BypassOrange() = default;

Copy::Copy() : juce::DrawableButton (juce::String(), ImageFitted)
{
    // Copy shows the next triangle while off and the previous triangle while on, so the toggle
    // state picks the arrow's direction.
    setSvgImages (*this, { Svg::navNextNormal, Svg::navNextHover, Svg::navNextPressed, Svg::navPrevNormal,
                           Svg::navPrevHover, Svg::navPrevPressed });
}

Copy::~Copy() = default;

Hamburger::Hamburger() : juce::DrawableButton (juce::String(), ImageFitted)
{
    setSvgImages (*this, { Svg::hamburgerNormal, Svg::hamburgerOver, Svg::hamburgerDown, Svg::hamburgerNormal,
                           Svg::hamburgerOver, Svg::hamburgerDown });
}

Hamburger::~Hamburger() = default;

Kebab::Kebab() : juce::DrawableButton (juce::String(), ImageFitted)
{
    setSvgImages (
        *this, { Svg::kebabNormal, Svg::kebabOver, Svg::kebabDown, Svg::kebabNormal, Svg::kebabOver, Svg::kebabDown });
}

Kebab::~Kebab() = default;

Load::Load() : juce::DrawableButton (juce::String(), ImageFitted)
{
    // Load swaps the folder for the unload pictures while toggled on.
    setSvgImages (*this, { Svg::folder, Svg::folderHover, Svg::folderPressed, Svg::unload, Svg::unloadHover,
                           Svg::unloadPressed });
}

Load::~Load() = default;

Logo::Logo() : juce::DrawableButton (juce::String(), ImageFitted)
{
    setSvgImages (*this, { Svg::morvelNormal, Svg::morvelOver, Svg::morvelDown, Svg::morvelNormal, Svg::morvelOver,
                           Svg::morvelDown });
}

Logo::~Logo() = default;

Next::Next() : juce::DrawableButton (juce::String(), ImageFitted)
{
    setSvgImages (*this, { Svg::navNextNormal, Svg::navNextHover, Svg::navNextPressed, Svg::navNextNormal,
                           Svg::navNextHover, Svg::navNextPressed });
}

Next::~Next() = default;

Prev::Prev() : juce::DrawableButton (juce::String(), ImageFitted)
{
    setSvgImages (*this, { Svg::navPrevNormal, Svg::navPrevHover, Svg::navPrevPressed, Svg::navPrevNormal,
                           Svg::navPrevHover, Svg::navPrevPressed });
}

Prev::~Prev() = default;

Resample::Resample() : juce::DrawableButton (juce::String(), ImageFitted)
{
    setSvgImages (*this, { Svg::resampleNormal, Svg::resampleNormalHover, Svg::resampleNormalPressed,
                           Svg::resampleActive, Svg::resampleActiveHover, Svg::resampleActivePressed });
}

Resample::~Resample() = default;
} // namespace Morvel::Button
