/*
 * Parses each embedded Open Sans file into a typeface the first time any face is requested, then
 * hands out the shared typeface that matches the requested weight.
 */
#include "plugin/SharedConstants.h"

#include "ZorbexFonts.h"

#include <array>

namespace Fonts
{
// The function-local static is built only once, even when two threads call at the same time, so
// every caller shares the same three typefaces.
juce::Typeface::Ptr getEmbeddedTypeface (EmbeddedFace face)
{
    // Built once, by whichever thread asks first; JUCE is initialised by then.
    static const std::array<juce::Typeface::Ptr, 3> faces{
        juce::Typeface::createSystemTypefaceFor (ZorbexFonts::OpenSansRegular_ttf,
                                                 (size_t)ZorbexFonts::OpenSansRegular_ttfSize),
        juce::Typeface::createSystemTypefaceFor (ZorbexFonts::OpenSansSemibold_ttf,
                                                 (size_t)ZorbexFonts::OpenSansSemibold_ttfSize),
        juce::Typeface::createSystemTypefaceFor (ZorbexFonts::OpenSansBold_ttf,
                                                 (size_t)ZorbexFonts::OpenSansBold_ttfSize),
    };

    switch (face)
    {
    case EmbeddedFace::regular:
        return faces[0];
    case EmbeddedFace::semiBold:
        return faces[1];
    case EmbeddedFace::bold:
        return faces[2];
    }
    // Reached only for a value outside the enumeration, which gets the regular face.
    return faces[0];
}
} // namespace Fonts
