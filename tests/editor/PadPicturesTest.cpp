// The microphone pads' pictures: the sparse decoder against the framework's
// own PNG decoder, its refusals, the store's worker threads and budget, and
// the window's pads that wait for their strips instead of decoding them.

#include "editor/EditorPictures.h"
#include "editor/PadPictures.h"
#include "editor/PictureInventory.h"
#include "editor/TopPanel.h"
#include "tests/editor/EditorTesting.h"

#include <atomic>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <dlfcn.h>
#endif

using EditorTesting::EditorTest;
using EditorTesting::waitForPadPictures;
using Morvel::Filmstrip::SparseStrip;

namespace
{
std::vector<std::uint8_t> pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return { data, data + out.getDataSize() };
}

std::vector<std::uint8_t> bytesOf (int picture)
{
    const auto span = EditorPictures::picture (picture);
    return { span.begin(), span.end() };
}

/** Every pixel of the strip's frame k, sparse or not, against the decoded
    whole strip: the cut-out equal to the same place in the frame, the rest
    of the frame fully transparent. */
::testing::AssertionResult sameFrame (const SparseStrip& strip, const juce::Image& whole, int k)
{
    const int h = strip.frameHeight;
    const auto& frame = strip.frames[static_cast<size_t> (k)];
    const auto area = frame.picture.isValid() ? frame.picture.getBounds() + frame.origin : juce::Rectangle<int>();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < strip.frameWidth; ++x)
        {
            const auto expected = whole.getPixelAt (x, k * h + y);
            const auto actual = area.contains (x, y) ? frame.picture.getPixelAt (x - area.getX(), y - area.getY())
                                                     : juce::Colours::transparentBlack;
            if (actual.getARGB() != expected.getARGB())
                return ::testing::AssertionFailure() << "frame " << k << " at " << x << ", " << y << ": "
                                                     << actual.toDisplayString (true) << " instead of "
                                                     << expected.toDisplayString (true);
        }
    return ::testing::AssertionSuccess();
}

void setChoice (juce::AudioParameterChoice* parameter, int index)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

std::atomic<int> heapTrims{ 0 };
} // namespace

#if defined(__GLIBC__)
// Every trim of the C library's heap made in this program is counted, then
// done as the library would do it.
extern "C" int malloc_trim (size_t pad) noexcept
{
    heapTrims.fetch_add (1);
    using Trim = int (*) (size_t);
    static const auto next = reinterpret_cast<Trim> (dlsym (RTLD_NEXT, "malloc_trim"));
    return next != nullptr ? next (pad) : 0;
}
#endif

// Two pad strips, one of each side, a slim microphone and one laid across
// the grille: every frame as the framework's decoder gives it.
TEST (PadPictures, SparseStripsDrawEveryFrameAsTheWholeStripWould)
{
    for (int picture : { 49, 28 })
    {
        const auto bytes = bytesOf (picture);
        const auto whole = juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
        ASSERT_TRUE (whole.isValid());
        const auto strip = PadPictures::decodeStrip (bytes, PictureInventory::micPad.frames);
        ASSERT_NE (strip, nullptr) << picture;
        ASSERT_EQ (strip->numFrames(), PictureInventory::micPad.frames);
        EXPECT_EQ (strip->frameWidth, PictureInventory::micPad.width);
        EXPECT_EQ (strip->frameHeight, PictureInventory::micPad.height / PictureInventory::micPad.frames);
        for (int k = 0; k < strip->numFrames(); k += 8)
            EXPECT_TRUE (sameFrame (*strip, whole, k)) << "picture " << picture;
        // Mostly transparent: far less than the whole strip's 42 MB.
        EXPECT_LT (strip->byteSize(), size_t (whole.getWidth()) * size_t (whole.getHeight()) * 4u * 3u / 4u);
    }
}

// A small strip of two frames: an empty frame keeps no picture, a lone
// translucent pixel keeps itself and two transparent pixels around it
// where the frame has room.
TEST (PadPictures, AFrameKeepsItsVisiblePixelsAndATransparentMargin)
{
    juce::Image image (juce::Image::ARGB, 7, 8, true);
    image.setPixelAt (5, 5, juce::Colour (0x80ff4020));
    const auto strip = PadPictures::decodeStrip (pngOf (image), 2);
    ASSERT_NE (strip, nullptr);
    ASSERT_EQ (strip->numFrames(), 2);
    EXPECT_FALSE (strip->frames[0].picture.isValid());
    const auto& frame = strip->frames[1];
    ASSERT_TRUE (frame.picture.isValid());
    EXPECT_EQ (frame.origin, juce::Point<int> (3, 0));
    EXPECT_EQ (frame.picture.getBounds(), juce::Rectangle<int> (0, 0, 4, 4));
    const auto whole = juce::ImageFileFormat::loadFrom (pngOf (image).data(), pngOf (image).size());
    EXPECT_TRUE (sameFrame (*strip, whole, 0));
    EXPECT_TRUE (sameFrame (*strip, whole, 1));
}

TEST (PadPictures, BytesThatAreNotAStripOfThoseFramesGiveNothing)
{
    const auto real = bytesOf (49);
    const std::vector<std::uint8_t> firstHalf (real.begin(), real.begin() + static_cast<long> (real.size() / 2));
    const auto threeRows = pngOf (juce::Image (juce::Image::ARGB, 5, 3, true));
    const std::vector<std::uint8_t> text{ 'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e' };
    std::vector<std::uint8_t> badChecksum = threeRows;
    badChecksum[20] ^= 0xff; // inside the header chunk

    struct Case
    {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        int frames;
    };
    const std::vector<std::uint8_t> none;
    const Case cases[] = {
        { "no bytes", none, 33 },
        { "not a PNG", text, 33 },
        { "a strip cut in half", firstHalf, 33 },
        { "fewer rows than frames", threeRows, 4 },
        { "no frames", threeRows, 0 },
        { "a damaged header", badChecksum, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PadPictures::decodeStrip (c.bytes, c.frames), nullptr) << c.name;

    // Stopped from outside (the store going away) between frames.
    std::atomic<bool> abort{ true };
    EXPECT_EQ (PadPictures::decodeStrip (real, 33, &abort), nullptr);
}

TEST (PadPictures, TheStoreDecodesOnItsWorkersAndKeepsWhatIsAskedForOrInUse)
{
    // A budget of one byte: only strips in use or asked for stay.
    PadPictures::Store store (1);
    const int padA = 0, padB = 0;
    EXPECT_EQ (store.get (17, &padA), nullptr) << "not a pad strip";
    EXPECT_EQ (store.get (PictureInventory::numPictures, &padA), nullptr);
    ASSERT_TRUE (store.waitUntilIdle (60000));
    EXPECT_EQ (store.decodes(), 0);

    // Asked for by two pads: not there at once, decoded meanwhile, kept
    // until fetched though far over the budget.
    EXPECT_EQ (store.get (49, &padA), nullptr);
    EXPECT_EQ (store.get (41, &padB), nullptr);
    ASSERT_TRUE (store.waitUntilIdle (60000));
    auto inUse = store.get (49, &padA);
    ASSERT_NE (inUse, nullptr);
    auto second = store.get (41, &padB);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (store.get (49, &padB), inUse) << "decoded once";
    EXPECT_EQ (store.decodes(), 2);

    // Let go of one; a prefetch over the budget then evicts it, and itself,
    // but never the strip still in use.
    second.reset();
    const int likely[] = { 23, 49 };
    store.prefetch (likely);
    ASSERT_TRUE (store.waitUntilIdle (60000));
    EXPECT_EQ (store.decodes(), 3);
    EXPECT_TRUE (store.holds (49));
    EXPECT_FALSE (store.holds (41));
    EXPECT_FALSE (store.holds (23));
    EXPECT_EQ (store.bytesHeld(), inUse->byteSize());
}

// A pad asks only for the microphone it shows now. Stepping on before the
// strip it left is decoded replaces that request: the strips stepped past
// are let go like any other, and their decodes not begun are dropped
// rather than run ahead of the current one.
TEST (PadPictures, APadsNewerRequestReplacesItsOlderOne)
{
    const auto& mics = PictureInventory::micPads;
    const int pad = 0;
    {
        PadPictures::Store store (1);
        const int asked[] = { mics[0].straight.picture, mics[1].straight.picture, mics[2].straight.picture };
        for (int picture : asked)
            EXPECT_EQ (store.get (picture, &pad), nullptr);
        ASSERT_TRUE (store.waitUntilIdle (60000));
        auto shown = store.get (asked[2], &pad);
        ASSERT_NE (shown, nullptr);
        shown.reset();

        // The next decode lets go of everything over the budget.
        const int next[] = { mics[3].straight.picture };
        store.prefetch (next);
        ASSERT_TRUE (store.waitUntilIdle (60000));
        for (int picture : asked)
            EXPECT_FALSE (store.holds (picture)) << picture;
        EXPECT_EQ (store.bytesHeld(), 0u);
    }
    {
        // All nine microphones in a row: decoded are the last and at most
        // the two the workers had already begun.
        PadPictures::Store store (1);
        for (const auto& mic : mics)
            store.get (mic.straight.picture, &pad);
        ASSERT_TRUE (store.waitUntilIdle (60000));
        EXPECT_LE (store.decodes(), 3);
        EXPECT_NE (store.get (mics.back().straight.picture, &pad), nullptr);
    }
}

// Strips over the budget are let go without trimming the C library's heap:
// a trim walks every heap of the host's process with its lock held, and a
// thread allocating meanwhile, the host's audio thread among them, waits.
TEST (PadPictures, TheStoreLetsGoOfStripsWithoutTrimmingTheHeap)
{
    const int trimsBefore = heapTrims.load();
    {
        PadPictures::Store store (1);
        const int likely[] = { 23, 41, 49 };
        store.prefetch (likely);
        ASSERT_TRUE (store.waitUntilIdle (60000));
        EXPECT_EQ (store.decodes(), 3);
        EXPECT_EQ (store.bytesHeld(), 0u);
    }
    EXPECT_EQ (heapTrims.load(), trimsBefore);
}

TEST (PadPictures, WithinItsBudgetTheStoreKeepsTheStripsMostRecentlyUsed)
{
    PadPictures::Store store;
    // Pad A's nine straight microphones, one after the other as a user
    // stepping through the list would see them.
    const int pad = 0;
    std::vector<int> pictures;
    for (const auto& mic : PictureInventory::micPads)
        pictures.push_back (mic.straight.picture);
    PadPictures::Strip shown;
    for (int picture : pictures)
    {
        EXPECT_EQ (store.get (picture, &pad), nullptr);
        ASSERT_TRUE (store.waitUntilIdle (60000));
        shown = store.get (picture, &pad);
        ASSERT_NE (shown, nullptr);
        EXPECT_LE (store.bytesHeld(), PadPictures::Store::byteBudget);
    }
    // The newest are still there: stepping back costs no decode.
    const int decoded = store.decodes();
    EXPECT_NE (store.get (pictures[pictures.size() - 2], &pad), nullptr);
    EXPECT_EQ (store.decodes(), decoded);
}

// The message thread hands the decode to the store and returns: right after
// a microphone change the pad shows nothing (never the old microphone in
// the new one's place), and a later tick gives it the new strip.
TEST_F (EditorTest, AMicrophoneChangeLeavesTheDecodingToTheStore)
{
    auto& editor = openEditor();
    editor.setSize (650, 650);
    ASSERT_TRUE (waitForPadPictures (editor));

    juce::SharedResourcePointer<PadPictures::Store> store;
    ASSERT_TRUE (store->waitUntilIdle (60000));
    const auto& ribbon = PictureInventory::micPads[7]; // "Ribbon 121", on no pad yet
    ASSERT_FALSE (store->holds (ribbon.straight.picture));

    setChoice (processor->micTypeAParameter, 7);
    editor.updateMicPadImage (8, false, true);
    EXPECT_EQ (editor.getMicPadView (true).picture, ribbon.straight.picture);
    EXPECT_FALSE (editor.isMicPadPictureShown (true));
    EXPECT_TRUE (editor.isMicPadPictureShown (false));

    ASSERT_TRUE (waitForPadPictures (editor));
    EXPECT_TRUE (store->holds (ribbon.straight.picture));

    // And the pad draws it: the microphone's body inside its handle box.
    auto& pad = editor.getMicPad (true);
    const auto image = pad.createComponentSnapshot (pad.getLocalBounds(), false, 1.0f);
    const auto handle = pad.getHandleBounds();
    int opaque = 0;
    for (int y = handle.getY(); y < handle.getBottom(); y += 4)
        for (int x = handle.getX(); x < handle.getRight(); x += 4)
            opaque += image.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
    EXPECT_GT (opaque, 20);
}

// The other snapshot's microphones are decoded while this one plays: an A/B
// switch shows them at its first tick.
TEST_F (EditorTest, AfterASnapshotSwitchThePadsShowTheOtherMicrophonesAtOnce)
{
    auto& slot = processor->getPresetSlot (processor->getCurrentProgram());
    const auto store = [&] (juce::AudioProcessorParameter* parameter, float value)
    { slot.channels[1].values[static_cast<size_t> (parameter->getParameterIndex())].store (value); };
    store (processor->micTypeAParameter, processor->micTypeAParameter->convertTo0to1 (5.0f)); // Condenser 103
    store (processor->micAngledOnAParameter, 1.0f);
    store (processor->micTypeBParameter, processor->micTypeBParameter->convertTo0to1 (8.0f)); // Ribbon 353
    store (processor->micAngledOnBParameter, 0.0f);

    auto& editor = openEditor();
    ASSERT_TRUE (waitForPadPictures (editor));
    juce::SharedResourcePointer<PadPictures::Store> pictures;
    ASSERT_TRUE (pictures->waitUntilIdle (60000));

    using Top = Morvel::Brasmoria::Panel::Top<BrasmoriaZorbexAudioProcessor, BrasmoriaZorbexAudioProcessorEditor>;
    Top* top = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* panel = dynamic_cast<Top*> (child))
            top = panel;
    ASSERT_NE (top, nullptr);
    top->switchSnapshot (1, true);
    editor.runRefreshTick();

    EXPECT_EQ (editor.getMicPadView (true).picture, PictureInventory::micPads[5].angled.picture);
    EXPECT_EQ (editor.getMicPadView (false).picture, PictureInventory::micPads[8].straight.pictureB);
    EXPECT_TRUE (editor.isMicPadPictureShown (true));
    EXPECT_TRUE (editor.isMicPadPictureShown (false));
}
