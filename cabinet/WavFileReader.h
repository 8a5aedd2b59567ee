#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Reads a user impulse-response file (RIFF/WAVE: integer PCM of 16, 24 or
    32 bits, or 32-bit IEEE float, any number of channels) into doubles,
    integer full scale becoming -1 .. 1.

    The file comes from outside, so nothing in it is trusted: the chunk list
    is walked by its sizes (a byte scan for the ids is only the fallback for
    files whose sizes are broken), every field must lie inside the file and
    agree with the others, counts are computed in 64 bits, memory is sized
    from the bytes actually present (never from a declared size) and capped,
    and float files holding NaN or infinity are refused. Each refusal leaves
    the reader empty and names its cause in getStatus(), for the caller to
    word a message.

    A reader is used by one thread at a time. It never runs on the audio
    thread: it opens files and allocates. */
class WavFileReader
{
public:
    /** Why the last read failed, or ok. */
    enum class Status
    {
        ok,
        cannotOpen,        ///< missing, unreadable, or not a regular file
        empty,             ///< 0 bytes
        notWave,           ///< does not begin with "RIFF" .. "WAVE"
        unsupportedRiff,   ///< RF64, BW64 or big-endian RIFX
        noFormatChunk,     ///< no "fmt " chunk
        noDataChunk,       ///< no "data" chunk
        truncatedHeader,   ///< a chunk header or the format fields lie past the end
        unsupportedFormat, ///< format tag other than 1 (PCM) or 3 (float)
        unsupportedBits,   ///< bits per sample other than 16, 24 or 32
        badLayout,         ///< no channels, or block align != channels x bytes per sample
        noSamples,         ///< less than one whole frame of data
        tooLong,           ///< more than maxSamples samples
        notFinite,         ///< a float sample is NaN or infinite
        tooLoud            ///< a float sample's magnitude is above maxMagnitude
    };

    /** Largest float sample accepted, +60 dBFS. Measured responses stay
        within a few times full scale; far beyond it a convolution's sums
        leave the float range and the sound is lost. */
    static constexpr double maxMagnitude = 1000.0;

    /** Upper bound on samples of all channels together: far beyond any
        impulse response (16.7 M samples is 87 s of 192 kHz stereo) and
        small enough that a hostile file cannot exhaust memory. */
    static constexpr std::int64_t maxSamples = std::int64_t{ 1 } << 24;

    /** The header fields as found in the file, host byte order. */
    struct Header
    {
        char riffId[4]{};
        std::uint32_t riffSize = 0;
        char waveId[4]{};
        char fmtId[4]{};
        std::uint32_t fmtSize = 0;
        std::uint16_t formatTag = 0;
        std::uint16_t numChannels = 0;
        std::uint32_t sampleRate = 0;
        std::uint32_t byteRate = 0;
        std::uint16_t blockAlign = 0;
        std::uint16_t bitsPerSample = 0;
        char dataId[4]{};
        std::uint32_t dataSize = 0;
    };

    WavFileReader() = default;

    /** Validates the file at a UTF-8 path and fills the header; reads no
        samples, so the accessors still answer as for an empty reader. */
    bool readHeader (const char* path);

    /** Validates as readHeader does and reads the samples of the first
        maxFrames frames (all of them by default): memory is taken only for
        what is read. */
    bool readFile (const char* path, std::int64_t maxFrames = allFrames);

    /** The same two operations on a file image already in memory. */
    bool readHeaderFromMemory (const void* data, std::size_t size);
    bool readFromMemory (const void* data, std::size_t size, std::int64_t maxFrames = allFrames);

    static constexpr std::int64_t allFrames = std::int64_t{ 1 } << 62;

    /** Releases the samples; the reader is empty again. */
    void freeSamples() noexcept;

    Status getStatus() const noexcept { return status; }

    /** A short English description of a status, for messages. */
    static const char* describe (Status s) noexcept;

    const Header& getHeader() const noexcept { return header; }

    /** Sample index of the interleaved array, or 0.0 outside it or when empty. */
    double getSample (int index) const noexcept;

    /** The interleaved samples (frame 0 channel 0, frame 0 channel 1, ...),
        lent until freeSamples or the next read; null when empty. */
    const double* getData() const noexcept { return loaded ? samples.data() : nullptr; }

    bool isLoaded() const noexcept { return loaded; }
    int getNumSamples() const noexcept { return loaded ? numSamples : 0; }
    int getNumChannels() const noexcept { return loaded ? static_cast<int> (header.numChannels) : 1; }
    int getSampleRate() const noexcept { return loaded ? fileSampleRate : 0; }

    /** Whole frames the file holds, read or not; 0 when the last read or
        vetting failed. */
    std::int64_t getNumFramesInFile() const noexcept { return framesInFile; }

    /** Samples are assembled byte by byte from little-endian data, which is
        correct on any host, so there is no byte-order state to detect; kept
        for callers that reset it. */
    void resetByteOrder() noexcept {}

    class Source;

private:
    bool read (Source& source, bool withSamples, std::int64_t maxFrames);
    bool fail (Status s);

    Header header;
    Status status = Status::ok;
    bool loaded = false;
    int numSamples = 0;
    std::int64_t framesInFile = 0;
    std::vector<double> samples;
    int fileSampleRate = 0;
};
