/*
 * Parses a RIFF WAVE image from a file or a memory block into header fields and, on request,
 * interleaved samples as doubles scaled to about -1 .. +1. Both sources sit behind Source, so read
 * does all the work once. It checks the RIFF and WAVE ids, finds the fmt and data chunks by
 * walking chunk sizes and, failing that, by scanning for their ids. It then validates the format
 * and decodes the data in buffered pieces. Every entry point starts from an emptied state, and
 * each failure goes through fail, which drops any samples and records a Status that describe turns
 * into a message.
 */
#include "cabinet/WavFileReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

/** Random access to the bytes of a file image. read returns how many bytes
    it could copy (fewer at the end). */
class WavFileReader::Source
{
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const noexcept = 0;
    virtual std::size_t read (std::uint64_t offset, unsigned char* dest, std::size_t count) = 0;
};

namespace
{
using Status = WavFileReader::Status;

class MemorySource final : public WavFileReader::Source
{
public:
    // A null pointer counts as an empty image, so read reports it as empty instead of touching
    // memory.
    MemorySource (const void* data, std::size_t size) : bytes (static_cast<const unsigned char*> (data)), length (size)
    {
        if (bytes == nullptr)
            length = 0;
    }

    std::uint64_t size() const noexcept override { return length; }

    std::size_t read (std::uint64_t offset, unsigned char* dest, std::size_t count) override
    {
        if (offset >= length)
            return 0;
        // Clamps to the bytes left: 10 bytes asked for at offset 95 of a 100-byte image copy 5.
        const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (count, length - offset));
        std::memcpy (dest, bytes + offset, n);
        return n;
    }

private:
    const unsigned char* bytes;
    std::size_t length;
};

class FileSource final : public WavFileReader::Source
{
public:
    /** Opens only regular files: a path from a preset may name a FIFO or a
        device, which would block or never end. */
    explicit FileSource (const char* utf8Path)
    {
        // A null or empty path leaves the source closed, which the file entry points report as
        // cannotOpen.
        if (utf8Path == nullptr || *utf8Path == '\0')
            return;
        const std::filesystem::path path (std::u8string (reinterpret_cast<const char8_t*> (utf8Path)));
        std::error_code error;
        if (!std::filesystem::is_regular_file (path, error) || error)
            return;
        const auto bytes = std::filesystem::file_size (path, error);
        if (error)
            return;
        stream.open (path, std::ios::binary);
        if (!stream.is_open())
            return;
        // The size is recorded only once the stream is open, so a closed source always reports
        // size zero.
        length = bytes;
        opened = true;
    }

    bool isOpen() const noexcept { return opened; }

    std::uint64_t size() const noexcept override { return length; }

    std::size_t read (std::uint64_t offset, unsigned char* dest, std::size_t count) override
    {
        if (!opened || offset >= length)
            return 0;
        // A read that reached end of file leaves eofbit and failbit set, which would make this
        // seekg fail; clearing first lets one stream serve reads at any offset.
        stream.clear();
        stream.seekg (static_cast<std::streamoff> (offset));
        if (!stream)
            return 0;
        stream.read (reinterpret_cast<char*> (dest), static_cast<std::streamsize> (count));
        const auto got = stream.gcount();
        // gcount reports a short read at end of file, so callers see how many bytes really
        // arrived.
        return got > 0 ? static_cast<std::size_t> (got) : 0;
    }

private:
    std::ifstream stream;
    std::uint64_t length = 0;
    bool opened = false;
};

// Marks a chunk offset not located yet; walkChunks and scanForIds fill only offsets still at this
// value.
constexpr std::uint64_t notFound = std::numeric_limits<std::uint64_t>::max();

bool idIs (const unsigned char* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}

std::uint16_t le16 (const unsigned char* p) noexcept
{
    return static_cast<std::uint16_t> (p[0] | (p[1] << 8));
}

std::uint32_t le32 (const unsigned char* p) noexcept
{
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8) |
           (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

/** Follows the chunk sizes (odd sizes padded to even) from the first chunk
    after "WAVE". Ids that only occur as text inside another chunk, such as
    "data" in a LIST chunk's comment, are never mistaken for chunks here. */
void walkChunks (WavFileReader::Source& source, std::uint64_t& fmtAt, std::uint64_t& dataAt)
{
    const std::uint64_t end = source.size();
    // Starts past the 12-byte RIFF header (id, size, WAVE); each chunk header is a 4-byte id and a
    // 32-bit little-endian size.
    std::uint64_t pos = 12;
    unsigned char chunk[8];
    // Stops once both chunks are located or no full chunk header fits; the first fmt and the first
    // data chunk win.
    while (pos + 8 <= end && (fmtAt == notFound || dataAt == notFound))
    {
        if (source.read (pos, chunk, 8) < 8)
            return;
        if (fmtAt == notFound && idIs (chunk, "fmt "))
            fmtAt = pos;
        else if (dataAt == notFound && idIs (chunk, "data"))
            dataAt = pos;
        const std::uint64_t size = le32 (chunk + 4);
        // Example: a chunk of size 5 at offset 36 moves pos to 36 + 8 + 5 + 1 = 50.
        pos += 8 + size + (size & 1);
    }
}

/** Fallback for files whose chunk sizes are broken: the first offset at
    which each still missing id occurs. */
void scanForIds (WavFileReader::Source& source, std::uint64_t& fmtAt, std::uint64_t& dataAt)
{
    const std::uint64_t end = source.size();
    // The window is at most 64 KiB and no larger than the image itself.
    const auto window = static_cast<std::size_t> (std::min<std::uint64_t> (65536, end));
    std::vector<unsigned char> buffer (window);
    std::uint64_t pos = 12;
    while (pos + 4 <= end && (fmtAt == notFound || dataAt == notFound))
    {
        const std::size_t got = source.read (pos, buffer.data(), window);
        if (got < 4)
            return;
        // Each id is tested at every byte offset and the first match per id is kept; an offset
        // matched as fmt is not also tested as data.
        for (std::size_t i = 0; i + 4 <= got; ++i)
        {
            if (fmtAt == notFound && idIs (buffer.data() + i, "fmt "))
                fmtAt = pos + i;
            else if (dataAt == notFound && idIs (buffer.data() + i, "data"))
                dataAt = pos + i;
        }
        // Overlap by three bytes so an id across the window edge is seen.
        pos += got - 3;
        // A short read means the end of the image was reached, so no later window can hold more.
        if (got < window)
            return;
    }
}

double decode (const unsigned char* p, int bytes, bool isFloat) noexcept
{
    // Positive codes divide by the largest positive code and the others
    // scale by the most negative one, so both full scales read as exactly
    // +1 and -1.
    switch (bytes)
    {
    case 2:
    {
        const auto m = static_cast<std::int16_t> (le16 (p));
        // Example: 32767 reads as 1.0, -32768 as -1.0 and -16384 as -0.5.
        return m > 0 ? m / 32767.0 : m * (1.0 / 32768.0);
    }
    case 3:
    {
        // Example: bytes 00 00 80 give 0x800000, sign-extended to -8388608, which reads as -1.0.
        std::int32_t m = static_cast<std::int32_t> (p[0] | (p[1] << 8) | (p[2] << 16));
        if ((m & 0x800000) != 0)
            m -= 0x1000000;
        return m > 0 ? m / 8388607.0 : m * (1.0 / 8388608.0);
    }
    default:
    {
        const std::uint32_t u = le32 (p);
        // Float samples are taken bit for bit with no scaling, so values beyond ±1 and non-finite
        // values reach the checks in read.
        if (isFloat)
            return static_cast<double> (std::bit_cast<float> (u));
        const auto m = static_cast<std::int32_t> (u);
        return m > 0 ? m / 2147483647.0 : m * (1.0 / 2147483648.0);
    }
    }
}
} // namespace

// Always returns false so callers can return fail (s) directly; the header keeps whatever was
// parsed before the failure.
bool WavFileReader::fail (Status s)
{
    freeSamples();
    status = s;
    return false;
}

void WavFileReader::freeSamples() noexcept
{
    loaded = false;
    numSamples = 0;
    framesInFile = 0;
    fileSampleRate = 0;
    // Swapping with an empty vector also releases the capacity, which clear would keep.
    std::vector<double>().swap (samples);
}

double WavFileReader::getSample (int index) const noexcept
{
    // Any index outside 0 .. numSamples - 1, or no loaded file, reads as silence.
    if (!loaded || index < 0 || index >= numSamples)
        return 0.0;
    return samples[static_cast<std::size_t> (index)];
}

bool WavFileReader::readHeader (const char* path)
{
    // A closed source gives cannotOpen with an emptied header, because read, which resets it, is
    // never reached.
    FileSource source (path);
    if (!source.isOpen())
    {
        header = Header{};
        return fail (Status::cannotOpen);
    }
    return read (source, false, 0);
}

bool WavFileReader::readFile (const char* path, std::int64_t maxFrames)
{
    FileSource source (path);
    if (!source.isOpen())
    {
        header = Header{};
        return fail (Status::cannotOpen);
    }
    return read (source, true, maxFrames);
}

bool WavFileReader::readHeaderFromMemory (const void* data, std::size_t size)
{
    // Memory images skip the open check: a null or empty block reaches read and fails there as
    // empty.
    MemorySource source (data, size);
    return read (source, false, 0);
}

bool WavFileReader::readFromMemory (const void* data, std::size_t size, std::int64_t maxFrames)
{
    MemorySource source (data, size);
    return read (source, true, maxFrames);
}

bool WavFileReader::read (Source& source, bool withSamples, std::int64_t maxFrames)
{
    // Each call starts from nothing, so a failed read never leaves an earlier file's samples or
    // header behind.
    freeSamples();
    header = Header{};
    status = Status::ok;

    const std::uint64_t fileSize = source.size();
    if (fileSize == 0)
        return fail (Status::empty);

    unsigned char riff[12];
    // Fewer than 12 bytes cannot hold the RIFF id, its size and the WAVE id.
    if (source.read (0, riff, 12) < 12)
        return fail (Status::notWave);
    // These forms get their own status instead of notWave.
    if (idIs (riff, "RF64") || idIs (riff, "BW64") || idIs (riff, "RIFX"))
        return fail (Status::unsupportedRiff);
    if (!idIs (riff, "RIFF") || !idIs (riff + 8, "WAVE"))
        return fail (Status::notWave);
    std::memcpy (header.riffId, riff, 4);
    header.riffSize = le32 (riff + 4);
    std::memcpy (header.waveId, riff + 8, 4);

    std::uint64_t fmtAt = notFound, dataAt = notFound;
    // Walking sizes comes first; the byte scan runs only when a chunk is still missing and fills
    // only that one.
    walkChunks (source, fmtAt, dataAt);
    if (fmtAt == notFound || dataAt == notFound)
        scanForIds (source, fmtAt, dataAt);
    if (fmtAt == notFound)
        return fail (Status::noFormatChunk);

    unsigned char fmt[24];
    // 24 bytes cover the chunk header and the 16 bytes of basic format fields.
    if (source.read (fmtAt, fmt, 24) < 24)
        return fail (Status::truncatedHeader);
    std::memcpy (header.fmtId, fmt, 4);
    header.fmtSize = le32 (fmt + 4);
    header.formatTag = le16 (fmt + 8);
    header.numChannels = le16 (fmt + 10);
    header.sampleRate = le32 (fmt + 12);
    header.byteRate = le32 (fmt + 16);
    header.blockAlign = le16 (fmt + 20);
    header.bitsPerSample = le16 (fmt + 22);
    // The fields are stored before this check, so they stay readable in header after this failure.
    if (header.fmtSize < 16)
        return fail (Status::truncatedHeader);

    if (dataAt == notFound)
        return fail (Status::noDataChunk);
    unsigned char data[8];
    if (source.read (dataAt, data, 8) < 8)
        return fail (Status::truncatedHeader);
    std::memcpy (header.dataId, data, 4);
    header.dataSize = le32 (data + 4);

    // WAVE_FORMAT_EXTENSIBLE (0xFFFE) and compressed formats are refused.
    if (header.formatTag != 1 && header.formatTag != 3)
        return fail (Status::unsupportedFormat);
    const int bits = header.bitsPerSample;
    if (bits != 16 && bits != 24 && bits != 32)
        return fail (Status::unsupportedBits);
    const int bytesPerSample = bits / 8;
    const std::uint64_t channels = header.numChannels;
    // Example: stereo 24-bit needs blockAlign 6; a zero channel count is refused here, before it
    // is used as a divisor below.
    if (channels == 0 || header.blockAlign != channels * static_cast<std::uint64_t> (bytesPerSample))
        return fail (Status::badLayout);

    // Only the bytes really present count: a short file that declares a
    // huge data chunk allocates nothing large. A trailing partial frame is
    // dropped.
    const std::uint64_t dataStart = dataAt + 8;
    // dataStart never exceeds fileSize, since 8 bytes were read at dataAt. Example: a 1000-byte
    // file with data at 36 declaring 1 GB gives present = 956, which at blockAlign 4 is 239
    // frames, 478 samples.
    const std::uint64_t present = std::min<std::uint64_t> (header.dataSize, fileSize - dataStart);
    const std::uint64_t frames = present / header.blockAlign;
    const std::uint64_t total = frames * channels;
    if (total == 0)
        return fail (Status::noSamples);
    // maxSamples bounds the whole file's sample count, not only the part maxFrames asks for.
    if (total > static_cast<std::uint64_t> (maxSamples))
        return fail (Status::tooLong);

    // Set before the early return, so a header-only read still reports the frame count.
    framesInFile = static_cast<std::int64_t> (frames);
    if (!withSamples)
        return true;

    // A maxFrames below 1 still reads one frame; zero does not mean the whole file.
    const std::uint64_t framesToRead =
        std::min<std::uint64_t> (frames, static_cast<std::uint64_t> (std::max<std::int64_t> (maxFrames, 1)));
    const std::uint64_t toRead = framesToRead * channels;
    // Float decoding applies only to format tag 3 at 32 bits; every other accepted combination
    // decodes as signed integers.
    const bool isFloat = header.formatTag == 3 && bits == 32;
    // Zero-filled first, so samples a short read never reaches stay silent.
    samples.assign (static_cast<std::size_t> (toRead), 0.0);
    // Samples lie back to back whatever the channel count, so the buffer
    // holds whole samples, never a size taken from the header.
    const auto bufferBytes = std::min<std::uint64_t> (65536 / bytesPerSample, toRead) * bytesPerSample;
    // Example: 24-bit samples give 21845 per buffer, 65535 bytes.
    std::vector<unsigned char> buffer (static_cast<std::size_t> (bufferBytes));
    std::uint64_t done = 0;
    std::uint64_t offset = dataStart;
    while (done < toRead)
    {
        const std::uint64_t wanted =
            std::min<std::uint64_t> (buffer.size(), (toRead - done) * static_cast<std::uint64_t> (bytesPerSample));
        // A read ending mid-sample counts only whole samples, and offset advances by those, so the
        // cut sample is read again on the next pass.
        const std::size_t got = source.read (offset, buffer.data(), static_cast<std::size_t> (wanted));
        const std::size_t count = got / static_cast<std::size_t> (bytesPerSample);
        if (count == 0)
            break; // the file shrank under us; the rest stays silent
        for (std::size_t i = 0; i < count; ++i)
        {
            const double value =
                decode (buffer.data() + i * static_cast<std::size_t> (bytesPerSample), bytesPerSample, isFloat);
            // A failure here discards everything decoded so far through fail.
            if (!std::isfinite (value))
                return fail (Status::notFinite);
            if (std::fabs (value) > maxMagnitude)
                return fail (Status::tooLoud);
            samples[static_cast<std::size_t> (done + i)] = value;
        }
        done += count;
        offset += count * static_cast<std::uint64_t> (bytesPerSample);
    }

    // numSamples counts interleaved values, frames times channels, limited by maxFrames.
    numSamples = static_cast<int> (toRead);
    // A rate beyond the int range is reported as 0.
    fileSampleRate = header.sampleRate <= static_cast<std::uint32_t> (std::numeric_limits<int>::max())
                         ? static_cast<int> (header.sampleRate)
                         : 0;
    // Set only after the loop ends without a failing sample, so getSample returns data only from a
    // finished decode.
    loaded = true;
    return true;
}

// Maps each Status to a fixed sentence; the string after the switch covers values outside the
// enumeration.
const char* WavFileReader::describe (Status s) noexcept
{
    switch (s)
    {
    case Status::ok:
        return "The file was read.";
    case Status::cannotOpen:
        return "The file cannot be opened.";
    case Status::empty:
        return "The file is empty.";
    case Status::notWave:
        return "The file is not a WAV file.";
    case Status::unsupportedRiff:
        return "RF64 and big-endian WAV files are not supported.";
    case Status::noFormatChunk:
        return "The WAV file has no format chunk.";
    case Status::noDataChunk:
        return "The WAV file has no data chunk.";
    case Status::truncatedHeader:
        return "The WAV file's header is incomplete.";
    case Status::unsupportedFormat:
        return "Only PCM and 32-bit float WAV files are supported.";
    case Status::unsupportedBits:
        return "Only 16-, 24- and 32-bit WAV files are supported.";
    case Status::badLayout:
        return "The WAV file's channel layout is inconsistent.";
    case Status::noSamples:
        return "The WAV file holds no samples.";
    case Status::tooLong:
        return "The WAV file is too long for an impulse response.";
    case Status::notFinite:
        return "The WAV file holds invalid float samples.";
    case Status::tooLoud:
        return "The WAV file holds float samples far above full scale (beyond +60 dBFS).";
    }
    return "The file cannot be read.";
}
