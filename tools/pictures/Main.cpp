// Draws the editor's pictures and writes them as PNG files:
//     zorbex_picture_generator --out <dir> [--contact-sheet <file>] [--preview <file>]
//                              [--threads <n>] [--font <ttf>] [--condensed-font <ttf>]
// picture_0.png .. picture_53.png and logo_strip.png go into <dir>. Drawing
// needs no display: everything is rendered in software into juce::Image.

#include "tools/pictures/Art.h"
#include "tools/pictures/Painters.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace
{
// Settings filled by parse. Every path is resolved against the working directory, and a
// default-constructed juce::File means that option was not given.
struct Options
{
    juce::File outDir;
    juce::File contactSheet;
    juce::File preview;
    // Negative values and text that is not a number (getIntValue gives 0) also fall back to the
    // hardware-thread default.
    int threads = 0; // 0: one per hardware thread, at most 8
    juce::File font;
    juce::File condensedFont;
};

// Reads argv strictly as key/value pairs starting at argv[1], and fails on any unknown key. A
// repeated key keeps its last value. For "prog --out x --preview" (argc 4) the loop stops after
// the first pair, and argc % 2 == 0 rejects the dangling key. Success also needs --out.
bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]);
        // Built for every key, including --threads, whose text is read again below as a number.
        const auto value = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        if (key == "--out")
            options.outDir = value;
        else if (key == "--contact-sheet")
            options.contactSheet = value;
        else if (key == "--preview")
            options.preview = value;
        else if (key == "--threads")
            options.threads = juce::String (argv[i + 1]).getIntValue();
        else if (key == "--font")
            options.font = value;
        else if (key == "--condensed-font")
            options.condensedFont = value;
        else
            return false;
    }
    return options.outDir != juce::File() && (argc % 2) == 1;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::TemporaryFile temp (file);
    {
        // The stream lives in this inner block so that it is closed before the temporary file
        // replaces the target. On any early return the TemporaryFile deletes its own file as it
        // goes out of scope, and any earlier PNG at the target is left untouched.
        juce::FileOutputStream out (temp.getFile());
        if (!out.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (!png.writeImageToStream (image, out))
            return false;
        // Flushing before the status check makes buffered write errors show up here instead of
        // being lost when the stream closes.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

// Treats a strip as frames stacked top to bottom, each height / frames rows tall. Integer division
// leaves any leftover rows at the bottom unused. The result is a clipped view sharing the strip's
// pixels. Example: a 3030-row strip with 101 frames gives 30-row frames, and frame 5 starts at row
// 150.
juce::Image frameOf (const juce::Image& strip, int frames, int k)
{
    const int h = strip.getHeight() / frames;
    return strip.getClippedImage ({ 0, k * h, strip.getWidth(), h });
}

// Two pad examples for the preview, with the editor's travel areas.
struct PreviewPad
{
    // Picture number of the pad strip to draw, which is also the strips slot padPair fills for it.
    int picture;
    bool sideA;
    juce::Rectangle<int> travel;
    int handleWidth;
    int offset;
    float x, y; // parameter values
};
// Picture 29 is drawn as a side-A pad and picture 38 as a side-B pad. padPair copies exactly these
// two pictures into strips.
const PreviewPad previewPads[] = { { 29, true, { 65, 128, 475, 250 }, 110, -70, 0.3f, 0.25f },
                                   { 38, false, { 75, 88, 440, 250 }, 150, -40, 0.6f, 0.7f } };

// Where the editor's pad puts a frame for parameter values (x, y): the
// handle follows the values in the travel area, side A mirrors x, and the
// frame is shifted so a mirrored picture keeps the microphone on the handle.
void drawPad (juce::Graphics& g, const juce::Image& strip, const PreviewPad& pad)
{
    // Trace for the first pad: x = 0.3 is stored as 0.7, so hx = ceil(475 × 0.7) + 65 = 398. Then
    // hy = ceil(250 × 0.25) + 128 = 191, and frame = ceil(8) = 8. Side A then shifts hx by 110 −
    // 650 to −142. The frame lands at padA's origin plus (−142, 121).
    const float storedX = pad.sideA ? 1.0f - pad.x : pad.x;
    int hx = (int)std::ceil ((float)pad.travel.getWidth() * storedX) + pad.travel.getX();
    const int hy = (int)std::ceil ((float)pad.travel.getHeight() * pad.y) + pad.travel.getY();
    // The frame grows with y, from 0 at y = 0 to 32 at y = 1.
    const int frame = (int)std::ceil (32.0 * pad.y);
    if (pad.sideA)
        hx += pad.handleWidth - 650;
    const auto origin = pad.sideA ? Art::Layout::padA.getPosition() : Art::Layout::padB.getPosition();
    g.drawImageAt (frameOf (strip, PictureInventory::micPad.frames, frame), origin.x + hx, origin.y + hy + pad.offset);
}

// Frames 0, the middle one and the last, as separate images for the sheet.
std::vector<juce::Image> sampleFrames (const juce::Image& strip, int frames)
{
    // Each sample is copied out of the strip, so it stays valid after padPair redraws its reused
    // thread-local buffers for the next pad. One frame gives {0}, two give {0, 1}, and 101 give
    // {0, 50, 100}.
    const int h = strip.getHeight() / frames;
    std::vector<int> picks{ 0 };
    if (frames > 2)
        picks.push_back (frames / 2);
    if (frames > 1)
        picks.push_back (frames - 1);
    std::vector<juce::Image> out;
    for (int k : picks)
        out.push_back (strip.getClippedImage ({ 0, k * h, strip.getWidth(), h }).createCopy());
    return out;
}

// Runs one generation. run draws the lettered pictures on the calling thread, then hands pad
// drawing and all PNG encoding to worker threads. The contact sheet and preview are written only
// after every worker has joined and succeeded. sheetLock guards sheet, the two pad slots of
// strips, and output to stderr.
class Generator
{
public:
    explicit Generator (const Options& o) : options (o) {}

    bool run()
    {
        // juce::File::createDirectory also reports success when the directory already exists, so
        // reruns into the same folder work.
        if (!options.outDir.createDirectory())
            return fail ("cannot create " + options.outDir.getFullPathName());
        Art::loadFonts (options.font, options.condensedFont);

        // Pictures with lettering are drawn here, one thread owning the glyph
        // cache; their encoding and all the microphone pads go to workers.
        std::vector<std::pair<int, juce::Image>> drawn;
        drawn.emplace_back (0, Painters::background());
        drawn.emplace_back (1, Painters::onSwitch());
        drawn.emplace_back (2, Painters::leverSwitch (Painters::Lamp::typeA));
        drawn.emplace_back (3, Painters::leverSwitch (Painters::Lamp::typeB));
        drawn.emplace_back (4, Painters::leverSwitch (Painters::Lamp::typeC));
        drawn.emplace_back (5, Painters::leverSwitch (Painters::Lamp::off));
        drawn.emplace_back (6, Painters::trimKnob (true));
        drawn.emplace_back (7, Painters::mainKnob ("GAIN", 101));
        drawn.emplace_back (8, Painters::mainKnob ("HIGH", 101));
        drawn.emplace_back (9, Painters::mainKnob ("LOW", 101));
        drawn.emplace_back (10, Painters::mainKnob ("MASTER", 102));
        drawn.emplace_back (11, Painters::mainKnob ("MID", 101));
        drawn.emplace_back (12, Painters::mainKnob ("PRESENCE", 101));
        drawn.emplace_back (13, Painters::mainKnob ("RESONANCE", 101));
        drawn.emplace_back (14, Painters::trimKnob (false));
        drawn.emplace_back (15, Painters::tubeGlow());
        drawn.emplace_back (16, Painters::leverSwitch (Painters::Lamp::off));
        drawn.emplace_back (17, Painters::leverSwitch (Painters::Lamp::warm));
        // Index −1 marks the logo strip, which has its own inventory entry, file name and sheet
        // slot 0.
        drawn.emplace_back (-1, Painters::logoStrip());

        // Indexed by picture number, so it must list pictures 0 to 17 in order. It is read only
        // for non-negative indexes.
        const char* roles[] = { "0 background",
                                "1 on switch",
                                "2 channel, type A",
                                "3 channel, type B",
                                "4 channel, type C",
                                "5 channel, off",
                                "6 bias",
                                "7 gain",
                                "8 high",
                                "9 low",
                                "10 master",
                                "11 mid",
                                "12 presence",
                                "13 resonance",
                                "14 sag",
                                "15 tube glow",
                                "16 type, off",
                                "17 type, on" };
        for (auto& [index, image] : drawn)
        {
            // Puts the logo in sheet slot 0 and picture n in slot n + 1.
            const auto& e = index < 0 ? PictureInventory::logoStrip : PictureInventory::entry (index);
            sheet[index < 0 ? 0 : index + 1] = { index < 0 ? juce::String ("logo strip") : juce::String (roles[index]),
                                                 sampleFrames (image, e.frames) };
        }

        // Each job returns false on failure after printing through fail. Workers record the
        // failure but keep running the remaining jobs.
        std::vector<std::function<bool()>> jobs;
        // The pads are the bulk of the work: start them first.
        for (const auto& mic : PictureInventory::micPads)
            for (bool angled : { false, true })
                jobs.push_back ([this, &mic, angled] { return padPair (mic, angled); });
        for (auto& [index, image] : drawn)
        {
            const auto file = index < 0 ? options.outDir.getChildFile ("logo_strip.png")
                                        : options.outDir.getChildFile ("picture_" + juce::String (index) + ".png");
            // The image is captured by value. Copies of juce::Image share pixel data, so this
            // keeps the drawn picture alive without duplicating it. The || turns a write error
            // into a printed message and a false result.
            jobs.push_back ([image, file, this]
                            { return writePng (image, file) || fail ("cannot write " + file.getFullPathName()); });
        }

        // Filled before any worker starts, so these writes to strips cannot race with padPair's
        // locked writes to the pad slots.
        for (auto& [index, image] : drawn)
            if (index >= 0)
                strips[(size_t)index] = image;

        // Hands out job indexes. Each worker takes the next unclaimed index until the list runs
        // out, so the pad jobs queued first also start first.
        std::atomic<size_t> next{ 0 };
        std::atomic<bool> ok{ true };
        // hardware_concurrency may return 0, and jlimit then gives one worker. An explicit
        // --threads value is not capped.
        const unsigned workers = options.threads > 0 ? (unsigned)options.threads
                                                     : juce::jlimit (1u, 8u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < workers; ++t)
            threads.emplace_back (
                [&]
                {
                    for (size_t j; (j = next++) < jobs.size();)
                        if (!jobs[j]())
                            ok = false;
                });
        for (auto& t : threads)
            t.join();
        // A failed job stops the run here, before the contact sheet and preview would be built
        // from incomplete slots.
        if (!ok)
            return false;

        if (options.contactSheet != juce::File())
        {
            std::vector<Painters::SheetItem> items;
            // Slots that nothing filled have no frames and are skipped. The items are moved out of
            // sheet.
            for (auto& item : sheet)
                if (!item.frames.empty())
                    items.push_back (std::move (item));
            if (!writePng (Painters::contactSheet (items), options.contactSheet))
                return fail ("cannot write " + options.contactSheet.getFullPathName());
        }
        // preview reads pictures 0–17 and the two pad copies, all of which are set by this point.
        if (options.preview != juce::File() && !writePng (preview(), options.preview))
            return fail ("cannot write " + options.preview.getFullPathName());
        return true;
    }

private:
    // The background with every control laid where the editor puts it, for
    // a person to check that art and controls line up.
    juce::Image preview()
    {
        using namespace Art::Layout;
        // Drawn on a copy so the background strip's own pixels are not painted over.
        auto image = strips[0].createCopy();
        juce::Graphics g (image);
        // Picks fixed frames: tube glow frame 10 of 15, on switch frame 1 of 2, type switch frame
        // 1 of 3, and the type-B channel switch at frame 2 of 3.
        g.drawImage (frameOf (strips[15], 15, 10), tubeWindow.toFloat());
        g.drawImage (frameOf (strips[1], 2, 1), onSwitch.toFloat());
        g.drawImageAt (frameOf (strips[17], 3, 1), typeSwitch.getX(), typeSwitch.getY());
        g.drawImageAt (frameOf (strips[3], 3, 2), channelSwitch.getX(), channelSwitch.getY());
        // Knobs from left to right are gain, low, mid, high, presence, resonance and master. Knob
        // i shows frame 15i + 5, from 5 for gain up to 95 for master, so the row shows a spread of
        // positions.
        const int knobs[] = { 7, 9, 11, 8, 12, 13, 10 };
        const int knobX[] = { 428, 531, 634, 736, 839, 942, 1045 };
        for (int i = 0; i < 7; ++i)
            g.drawImage (frameOf (strips[knobs[i]], 101, 15 * i + 5),
                         inContainer (knobX[i], 311, knobs[i] == 10 ? 102 : 101, 125).toFloat());
        g.drawImage (frameOf (strips[6], 101, 50), biasKnob.toFloat());
        g.drawImage (frameOf (strips[14], 101, 30), sagKnob.toFloat());
        // Each pad uses the strip that padPair copied for its picture number.
        for (const auto& pad : previewPads)
            drawPad (g, strips[pad.picture], pad);
        return image;
    }

    // Draws side B into this thread's b buffer, mirrors it into a for side A, records both in the
    // sheet and writes both PNGs. mirror reads b, so micPadB must finish first. Anything kept past
    // this call is a copy, because the next pad on this thread redraws a and b.
    bool padPair (const PictureInventory::MicPad& mic, bool angled)
    {
        const auto& pose = angled ? mic.angled : mic.straight;
        // One pair of strip buffers per worker thread, reused pad after pad.
        thread_local juce::Image a, b;
        Painters::micPadB (mic, angled, b);
        Painters::mirror (b, a);
        const juce::String name = juce::String (mic.name) + (angled ? " angled" : " straight");
        {
            const std::lock_guard<std::mutex> lock (sheetLock);
            sheet[(size_t)pose.picture + 1] = { juce::String (pose.picture) + " A " + name,
                                                sampleFrames (a, PictureInventory::micPad.frames) };
            sheet[(size_t)pose.pictureB + 1] = { juce::String (pose.pictureB) + " B " + name,
                                                 sampleFrames (b, PictureInventory::micPad.frames) };
        }
        // Side A is pose.picture and side B is pose.pictureB. If side A's write fails, side B is
        // never written.
        for (auto [index, image] : { std::pair{ pose.picture, a }, std::pair{ pose.pictureB, b } })
        {
            // Only the two preview pads are copied into strips. All other pads exist only on disk
            // and as sheet samples.
            for (const auto& pad : previewPads)
                if (pad.picture == index)
                {
                    const std::lock_guard<std::mutex> lock (sheetLock);
                    strips[(size_t)index] = image.createCopy();
                }
            const auto file = options.outDir.getChildFile ("picture_" + juce::String (index) + ".png");
            if (!writePng (image, file))
                return fail ("cannot write " + file.getFullPathName());
        }
        return true;
    }

    // Prints under sheetLock so messages from several workers do not interleave, and returns false
    // so callers can return its result directly. Callers must not already hold sheetLock, because
    // std::mutex is not recursive.
    bool fail (const juce::String& message)
    {
        const std::lock_guard<std::mutex> lock (sheetLock);
        std::fprintf (stderr, "zorbex_picture_generator: %s\n", message.toRawUTF8());
        return false;
    }

    Options options;
    // Guards sheet, the pad slots of strips, and stderr writes from the workers.
    std::mutex sheetLock;
    // Slot 0 the logo, slot n + 1 picture n.
    std::array<Painters::SheetItem, PictureInventory::numPictures + 1> sheet;
    // Full pictures kept for the preview; only two pads among them.
    std::array<juce::Image, PictureInventory::numPictures> strips;
};
} // namespace

// Exits with 2 for bad arguments, 1 when any picture fails and 0 on success. The elapsed time is
// printed in both of the last two cases.
int main (int argc, char** argv)
{
    Options options;
    if (!parse (argc, argv, options))
    {
        std::fprintf (
            stderr,
            "usage: %s --out <dir> [--contact-sheet <file>] [--preview <file>] [--threads <n>] [--font <ttf>] "
            "[--condensed-font <ttf>]\n",
            argv[0]);
        return 2;
    }
    const double start = juce::Time::getMillisecondCounterHiRes();
    const bool ok = Generator (options).run();
    std::printf ("zorbex_picture_generator: %s in %.1f s\n", ok ? "pictures written" : "failed",
                 (juce::Time::getMillisecondCounterHiRes() - start) * 0.001);
    return ok ? 0 : 1;
}
