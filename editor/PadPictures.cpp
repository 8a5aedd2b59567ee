#include "editor/PadPictures.h"

#include "editor/EditorPictures.h"
#include "editor/PictureInventory.h"

#include <png.h>

#if JUCE_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace PadPictures
{
namespace
{
using Morvel::Filmstrip::SparseStrip;

/** Transparent pixels kept around a frame's visible ones, so that drawing
    the cut-out scaled blends its edges into transparency as drawing the
    whole frame would. */
constexpr int margin = 2;
/** Larger pictures than this are not ours: refused before any allocation. */
constexpr png_uint_32 maxSide = 1u << 15;

struct MemoryReader
{
    const std::uint8_t* data;
    size_t size;
    size_t position;
};

void readFromMemory (png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*> (png_get_io_ptr (png));
    if (length > reader->size - reader->position)
        png_error (png, "truncated");
    std::memcpy (out, reader->data + reader->position, length);
    reader->position += length;
}

[[noreturn]] void jumpOnError (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignoreWarning (png_structp, png_const_charp) {}

#if JUCE_LINUX
/** A frame's pixels in pages of their own. glibc serves blocks of a frame's
    size (a few hundred kB) from the decoding thread's heap once any larger
    block was freed, and keeps them resident after they are freed until the
    heap is trimmed, a walk of every heap of the host's process under its
    locks that a plug-in has no business starting. Mapped, a strip's memory
    goes back to the system when the strip is let go. */
class MappedPixels final : public juce::ImagePixelData
{
public:
    MappedPixels (int w, int h)
        : ImagePixelData (juce::Image::ARGB, w, h), lineStride (4 * w),
          size (static_cast<size_t> (lineStride) * static_cast<size_t> (h))
    {
        auto* mapped = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        pixels = static_cast<juce::uint8*> (mapped);
    }

    ~MappedPixels() override { munmap (pixels, size); }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = static_cast<size_t> (x) * 4u + static_cast<size_t> (y) * static_cast<size_t> (lineStride);
        bitmap.data = pixels + offset;
        bitmap.size = size - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        juce::Image copy (pixelFormat, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData out (copy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (out.getLinePointer (y), pixels + static_cast<size_t> (y) * static_cast<size_t> (lineStride),
                         static_cast<size_t> (width) * 4u);
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    const int lineStride;
    const size_t size;
    juce::uint8* pixels = nullptr;
};
#endif

/** An uninitialised ARGB picture for a frame's visible pixels. */
juce::Image framePicture (int width, int height)
{
#if JUCE_LINUX
    return juce::Image (new MappedPixels (width, height));
#else
    return juce::Image (juce::Image::ARGB, width, height, false);
#endif
}

/** libpng's read state, released however the decode ends. */
struct ReadState
{
    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;

    ReadState() = default;
    ~ReadState() { png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr); }
    ReadState (const ReadState&) = delete;
    ReadState& operator= (const ReadState&) = delete;
};

// libpng reports an error by a long jump back into the function that called
// setjmp. The two functions below hold nothing with a destructor, so the jump
// leaves nothing undone; their callers only see false.

/** Reads the header and asks for 8-bit RGBA rows whatever the file's form.
    False for an interlaced picture (its rows do not come top to bottom) and
    on any error. */
bool readHeader (png_structp png, png_infop info, MemoryReader* reader, png_uint_32* width, png_uint_32* height)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;
    png_set_read_fn (png, reader, readFromMemory);
    png_read_info (png, info);
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (png, info, width, height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE)
        return false;
    png_set_expand (png);
    png_set_strip_16 (png);
    png_set_gray_to_rgb (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info (png, info);
    return png_get_rowbytes (png, info) == static_cast<size_t> (*width) * 4u;
}

bool readRows (png_structp png, std::uint8_t* first, size_t stride, int rows)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;
    for (int y = 0; y < rows; ++y)
        png_read_row (png, first + stride * static_cast<size_t> (y), nullptr);
    return true;
}

/** The visible part of one frame of straight-alpha RGBA rows, premultiplied
    as the framework's decoder does it. */
SparseStrip::Frame cropFrame (const std::uint8_t* rgba, int width, int height)
{
    const auto alphaAt = [rgba, width] (int x, int y) { return rgba[(static_cast<size_t> (y) * width + x) * 4 + 3]; };

    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
    {
        int x0 = 0;
        while (x0 < width && alphaAt (x0, y) == 0)
            ++x0;
        if (x0 == width)
            continue;
        int x1 = width - 1;
        while (alphaAt (x1, y) == 0)
            --x1;
        left = std::min (left, x0);
        right = std::max (right, x1);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (right < 0)
        return {};

    const auto area = juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1)
                          .expanded (margin)
                          .getIntersection ({ 0, 0, width, height });
    SparseStrip::Frame frame;
    frame.origin = area.getPosition();
    frame.picture = framePicture (area.getWidth(), area.getHeight());
    const juce::Image::BitmapData out (frame.picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* source = rgba + (static_cast<size_t> (area.getY() + y) * width + area.getX()) * 4;
        auto* dest = out.getLinePointer (y);
        for (int x = 0; x < area.getWidth(); ++x, source += 4, dest += out.pixelStride)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (dest);
            pixel->setARGB (source[3], source[0], source[1], source[2]);
            pixel->premultiply();
        }
    }
    return frame;
}
} // namespace

Strip decodeStrip (std::span<const std::uint8_t> bytes, int frameCount, const std::atomic<bool>* abort)
{
    if (frameCount < 1 || bytes.size() < 8 || png_sig_cmp (bytes.data(), 0, 8) != 0)
        return nullptr;
    const ReadState state;
    if (state.info == nullptr)
        return nullptr;

    MemoryReader reader{ bytes.data(), bytes.size(), 0 };
    png_uint_32 width = 0, height = 0;
    if (!readHeader (state.png, state.info, &reader, &width, &height) || width == 0 || width > maxSide ||
        height > maxSide || height < static_cast<png_uint_32> (frameCount))
        return nullptr;

    const int frameWidth = static_cast<int> (width);
    const int frameHeight = static_cast<int> (height) / frameCount;
    const size_t stride = static_cast<size_t> (frameWidth) * 4u;
    std::vector<std::uint8_t> rows (stride * static_cast<size_t> (frameHeight));

    auto strip = std::make_shared<SparseStrip>();
    strip->frameWidth = frameWidth;
    strip->frameHeight = frameHeight;
    strip->frames.reserve (static_cast<size_t> (frameCount));
    for (int k = 0; k < frameCount; ++k)
    {
        if (abort != nullptr && abort->load (std::memory_order_relaxed))
            return nullptr;
        if (!readRows (state.png, rows.data(), stride, frameHeight))
            return nullptr;
        strip->frames.push_back (cropFrame (rows.data(), frameWidth, frameHeight));
    }
    return strip;
}

//==============================================================================
Store::Store (size_t budgetToUse) : budget (budgetToUse)
{
    // Two: the two pads of a preset change or snapshot switch decode side
    // by side.
    for (int i = 0; i < 2; ++i)
        workers.emplace_back ([this] { run(); });
}

Store::~Store()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    abortDecodes.store (true);
    wake.notify_all();
    for (auto& worker : workers)
        worker.join();
}

bool Store::isPadStrip (int picture) const noexcept
{
    return picture >= PictureInventory::firstMicPad && picture < PictureInventory::numPictures;
}

Strip Store::get (int picture, const void* pad)
{
    const std::lock_guard<std::mutex> guard (lock);
    withdrawLocked (pad);
    if (!isPadStrip (picture))
        return nullptr;
    if (auto it = held.find (picture); it != held.end())
    {
        it->second.lastUse = ++useClock;
        return it->second.strip;
    }
    if (std::find (failed.begin(), failed.end(), picture) != failed.end())
        return nullptr;
    waiting[pad] = picture;
    queueLocked (picture, true);
    return nullptr;
}

void Store::withdraw (const void* pad)
{
    const std::lock_guard<std::mutex> guard (lock);
    withdrawLocked (pad);
}

void Store::withdrawLocked (const void* pad)
{
    const auto it = waiting.find (pad);
    if (it == waiting.end())
        return;
    const int picture = it->second;
    waiting.erase (it);
    // Nobody waits for it any more: a decode not begun would only hold up
    // the pads' current ones.
    if (!isWaitedForLocked (picture))
        urgent.erase (std::remove (urgent.begin(), urgent.end(), picture), urgent.end());
}

bool Store::isWaitedForLocked (int picture) const
{
    return std::any_of (waiting.begin(), waiting.end(),
                        [picture] (const auto& entry) { return entry.second == picture; });
}

void Store::prefetch (std::span<const int> pictures)
{
    const std::lock_guard<std::mutex> guard (lock);
    likely.clear();
    for (int picture : pictures)
    {
        if (!isPadStrip (picture))
            continue;
        if (auto it = held.find (picture); it != held.end())
            it->second.lastUse = ++useClock;
        else
            queueLocked (picture, false);
    }
}

void Store::queueLocked (int picture, bool first)
{
    const auto contains = [picture] (const auto& list)
    { return std::find (list.begin(), list.end(), picture) != list.end(); };
    if (contains (decoding) || contains (failed) || contains (urgent))
        return;
    if (first)
    {
        likely.erase (std::remove (likely.begin(), likely.end(), picture), likely.end());
        urgent.push_back (picture);
    }
    else if (!contains (likely))
        likely.push_back (picture);
    else
        return;
    wake.notify_one();
}

void Store::run()
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        wake.wait (guard, [this] { return stopping || !urgent.empty() || !likely.empty(); });
        if (stopping)
            return;
        auto& queue = !urgent.empty() ? urgent : likely;
        const int picture = queue.front();
        queue.pop_front();
        decoding.push_back (picture);

        guard.unlock();
        auto strip = decodeStrip (EditorPictures::picture (picture), PictureInventory::micPad.frames, &abortDecodes);
        guard.lock();

        decoding.erase (std::find (decoding.begin(), decoding.end(), picture));
        std::vector<Strip> released;
        if (strip != nullptr)
        {
            decodeCount.fetch_add (1);
            auto& entry = held[picture];
            entry.strip = std::move (strip);
            entry.bytes = entry.strip->byteSize();
            entry.lastUse = ++useClock;
            bytes += entry.bytes;
            released = evictLocked();
        }
        else if (!stopping)
        {
            failed.push_back (picture); // asked again, it would fail again
            for (auto it = waiting.begin(); it != waiting.end();)
                it = it->second == picture ? waiting.erase (it) : std::next (it);
        }

        if (urgent.empty() && likely.empty() && decoding.empty())
            idle.notify_all();

        // Let the evicted strips' memory go outside the lock.
        if (!released.empty())
        {
            guard.unlock();
            released.clear();
            guard.lock();
        }
    }
}

std::vector<Strip> Store::evictLocked()
{
    // Least recently used first; never a strip a pad still holds or one a
    // pad waits for.
    std::vector<Strip> released;
    while (bytes > budget)
    {
        auto victim = held.end();
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->second.strip.use_count() == 1 && !isWaitedForLocked (it->first) &&
                (victim == held.end() || it->second.lastUse < victim->second.lastUse))
                victim = it;
        if (victim == held.end())
            break;
        bytes -= victim->second.bytes;
        released.push_back (std::move (victim->second.strip));
        held.erase (victim);
    }
    return released;
}

bool Store::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return idle.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                          [this] { return urgent.empty() && likely.empty() && decoding.empty(); });
}

size_t Store::bytesHeld() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return bytes;
}

bool Store::holds (int picture) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return held.count (picture) != 0;
}
} // namespace PadPictures
