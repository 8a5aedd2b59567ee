#include "controls/LockIcons.h"

#include "plugin/SharedConstants.h"
#include "plugin/Utilities.h"

namespace Morvel
{
namespace
{
// Open padlock: body with rounded corners from x 1.4 to 19.029 and y 15.326
// to 29, shackle swung open to the right (x 14.386 to 28.62, top at y 1), and
// a keyhole (a round hole of radius 1.9 at (10.2, 20.8) with a slot down to
// y 25.99) wound the other way so that it stays open.
const char* const unlockedOutline =
    "M3.4,15.326L17.029,15.326C18.134,15.326 19.029,16.221 19.029,17.326L19.029,27"
    "C19.029,28.105 18.134,29 17.029,29L3.4,29C2.295,29 1.4,28.105 1.4,27L1.4,17.326"
    "C1.4,16.221 2.295,15.326 3.4,15.326ZM14.386,16.3L14.386,8.117C14.386,4.186 17.572,1 21.503,1"
    "C25.434,1 28.62,4.186 28.62,8.117L28.62,11.5L26.42,11.5L26.42,8.117"
    "C26.42,5.401 24.219,3.2 21.503,3.2C18.787,3.2 16.586,5.401 16.586,8.117L16.586,16.3ZM11,25.99"
    "L11,22.523C11.671,22.212 12.1,21.54 12.1,20.8C12.1,19.751 11.249,18.9 10.2,18.9"
    "C9.151,18.9 8.3,19.751 8.3,20.8C8.3,21.54 8.729,22.212 9.4,22.523L9.4,25.99Z";

// Shut padlock: body from x 1.4 to 19 and y 15.349 to 29, shackle closed
// above it (x 3.095 to 17.305, top at y 6.101), the same keyhole.
const char* const lockedOutline =
    "M3.4,15.349L17,15.349C18.105,15.349 19,16.244 19,17.349L19,27C19,28.105 18.105,29 17,29L3.4,29"
    "C2.295,29 1.4,28.105 1.4,27L1.4,17.349C1.4,16.244 2.295,15.349 3.4,15.349ZM3.095,16.3L3.095,13.206"
    "C3.095,9.282 6.276,6.101 10.2,6.101C14.124,6.101 17.305,9.282 17.305,13.206L17.305,16.3L15.105,16.3"
    "L15.105,13.206C15.105,10.497 12.909,8.301 10.2,8.301C7.491,8.301 5.295,10.497 5.295,13.206"
    "L5.295,16.3ZM11,25.99L11,22.523C11.671,22.212 12.1,21.54 12.1,20.8C12.1,19.751 11.249,18.9 10.2,18.9"
    "C9.151,18.9 8.3,19.751 8.3,20.8C8.3,21.54 8.729,22.212 9.4,22.523L9.4,25.99Z";

constexpr int filled = 1;
} // namespace

LockIcons::LockIcons()
{
    colours.add (Palette::greyTranslucent, Palette::orange);
    bounds.add (juce::Rectangle<float> (1.4f, 1.0f, 27.22f, 28.0f),
                juce::Rectangle<float> (1.4f, 6.101f, 17.6f, 22.899f));
    paths.add (juce::Drawable::parseSVGPath (unlockedOutline), juce::Drawable::parseSVGPath (lockedOutline));

    for (int i = 0; i < paths.size(); ++i)
        drawables.push_back (createDrawablePath (paths.getReference (i), colours[i], filled, 1.0f));
}
} // namespace Morvel
