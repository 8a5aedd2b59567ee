/*
 * Builds little-endian RIFF/WAVE files in memory from small helpers and checks how WavFileReader
 * reads, scales or refuses each one. The helpers nest: put16, put32 and putId write raw fields,
 * chunk wraps a payload with its id and size, and riff wraps chunks after a "WAVE" id in a
 * container header. TableOfFiles runs one reused reader over a table of cases, each pairing a file
 * with the status and samples expected, and then vets the same bytes with readHeaderFromMemory.
 * The other tests cover a declared data size larger than the file, reading only the first frames,
 * and reading from a UTF-8 path on disk.
 */
#include "cabinet/WavFileReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;
using Status = WavFileReader::Status;

// Writes the low 16 bits, low byte first, so 0x1234 becomes 0x34, 0x12; higher bits are dropped.
void put16 (Bytes& b, unsigned v)
{
    b.push_back (static_cast<unsigned char> (v));
    b.push_back (static_cast<unsigned char> (v >> 8));
}

// Little-endian as well: byte i holds bits 8i to 8i+7 of the value.
void put32 (Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back (static_cast<unsigned char> (v >> (8 * i)));
}

void putId (Bytes& b, const char* id)
{
    b.insert (b.end(), id, id + 4);
}

// The size field counts only the payload; the pad byte that keeps the next chunk at an even offset
// comes after it and is not counted, so a 5-byte payload gives size 5 and 14 bytes in all.
Bytes chunk (const char* id, const Bytes& payload, bool pad = true)
{
    Bytes b;
    putId (b, id);
    put32 (b, static_cast<std::uint32_t> (payload.size()));
    b.insert (b.end(), payload.begin(), payload.end());
    if (pad && payload.size() % 2 != 0)
        b.push_back (0);
    return b;
}

// Block align is passed in rather than derived so that a test can make it disagree with channels
// and bits; the byte rate is always rate times block align, and extraBytes zeros lengthen the
// payload past 16 bytes.
Bytes fmtPayload (unsigned tag, unsigned channels, unsigned bits, unsigned blockAlign, std::uint32_t rate = 48000,
                  int extraBytes = 0)
{
    Bytes b;
    put16 (b, tag);
    put16 (b, channels);
    put32 (b, rate);
    put32 (b, rate * blockAlign);
    put16 (b, blockAlign);
    put16 (b, bits);
    b.insert (b.end(), static_cast<size_t> (extraBytes), 0);
    return b;
}

// Block align follows from the layout here, e.g. 2 channels of 24 bits give 6.
Bytes fmtChunk (unsigned tag, unsigned channels, unsigned bits)
{
    return chunk ("fmt ", fmtPayload (tag, channels, bits, channels * bits / 8));
}

// The RIFF size counts the "WAVE" id and every chunk; container lets a test put another id such as
// "RF64" or "RIFX" where "RIFF" goes.
Bytes riff (std::initializer_list<Bytes> chunks, const char* container = "RIFF")
{
    Bytes body;
    putId (body, "WAVE");
    for (const auto& c : chunks)
        body.insert (body.end(), c.begin(), c.end());
    Bytes b;
    putId (b, container);
    put32 (b, static_cast<std::uint32_t> (body.size()));
    b.insert (b.end(), body.begin(), body.end());
    return b;
}

// The mask turns negative codes into their 16-bit two's complement, so -1 is written as 0xFFFF and
// -32768 as 0x8000.
Bytes pcm16 (std::initializer_list<int> codes)
{
    Bytes b;
    for (int c : codes)
        put16 (b, static_cast<unsigned> (c) & 0xFFFFu);
    return b;
}

Bytes float32 (std::initializer_list<float> values)
{
    Bytes b;
    for (float v : values)
        put32 (b, std::bit_cast<std::uint32_t> (v));
    return b;
}

Bytes mono16 (std::initializer_list<int> codes)
{
    return riff ({ fmtChunk (1, 1, 16), chunk ("data", pcm16 (codes)) });
}

// A data chunk whose header claims far more than the file holds.
Bytes hugeDeclaredData()
{
    // The data chunk is appended after riff() has written the RIFF size, so that size covers only
    // the fmt chunk, and the 0x80000000 declared here far exceeds the 56 sample bytes that follow.
    Bytes b = riff ({ fmtChunk (1, 1, 16) });
    putId (b, "data");
    put32 (b, 0x80000000u);
    const Bytes samples = pcm16 (
        { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28 });
    b.insert (b.end(), samples.begin(), samples.end());
    return b;
}

// One row of the table; samples and channels are checked only when status is ok.
struct Case
{
    const char* name;
    Bytes file;
    Status status;
    std::vector<double> samples = {};
    int channels = 1;
};

std::vector<Case> cases()
{
    // Negative 16-bit codes are expected divided by 32768 and positive ones by 32767, so -1 reads
    // as -q15 while 1 reads as 1/32767.
    const double q15 = 1.0 / 32768.0;
    Bytes list; // odd-sized LIST chunk whose text holds the id "data"
    for (const char c : std::string ("INFOICMT data about this response"))
        list.push_back (static_cast<unsigned char> (c));

    // 1001 bytes of mono 16-bit make 500 whole frames plus one byte, which the "partial frame
    // dropped" case expects to be ignored.
    Bytes thousandBytes (1001, 0);
    Bytes brokenList = chunk ("LIST", { 'I', 'N', 'F', 'O', 'x' });
    // Bytes 4 to 7 are the little-endian size field, which now reads 0x7F0000F0.
    brokenList[4] = 0xF0; // size far past the end: the walk gives up, the scan finds the chunks
    brokenList[7] = 0x7F;

    // Cut to 14 bytes, two short of the 16 the fmt fields need.
    Bytes fmtShort = fmtPayload (1, 1, 16, 2);
    fmtShort.resize (14);

    // The whole file is 48 bytes with the fmt chunk at bytes 12 to 35, so keeping 30 cuts it
    // inside the fmt payload.
    Bytes truncated = mono16 ({ 1, 2 });
    truncated.resize (30);

    // Worked values in the table: the 24-bit bytes FF FF 7F, FF FF FF and 00 00 80 are the codes
    // 8388607, -1 and -8388608, giving 1.0, -1/8388608 and -1.0; float samples keep their value,
    // and ±1000 passes while -1000.5 is refused as tooLoud.
    return {
        { "16-bit codes", mono16 ({ 32767, 1, 0, -1, -32768 }), Status::ok, { 1.0, 1.0 / 32767.0, 0.0, -q15, -1.0 } },
        { "24-bit extremes",
          riff ({ fmtChunk (1, 1, 24), chunk ("data", { 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80 }) }),
          Status::ok,
          { 1.0, -1.0 / 8388608.0, -1.0 } },
        { "32-bit integer extremes",
          riff ({ fmtChunk (1, 1, 32), chunk ("data", { 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80 }) }),
          Status::ok,
          { 1.0, -1.0 } },
        { "32-bit float, unscaled",
          riff ({ fmtChunk (3, 1, 32), chunk ("data", float32 ({ 1.5f, -0.25f })) }),
          Status::ok,
          { 1.5, -0.25 } },
        { "stereo interleaved",
          riff ({ fmtChunk (1, 2, 16), chunk ("data", pcm16 ({ 32767, 0, -32768, 16384 })) }),
          Status::ok,
          { 1.0, 0.0, -1.0, 16384.0 / 32767.0 },
          2 },
        { "three channels stay interleaved",
          riff ({ fmtChunk (1, 3, 16), chunk ("data", pcm16 ({ 32767, 0, -32768, -32768, 0, 32767 })) }),
          Status::ok,
          { 1.0, 0.0, -1.0, -1.0, 0.0, 1.0 },
          3 },
        { "odd LIST chunk with the text data stepped over",
          riff ({ fmtChunk (1, 1, 16), chunk ("LIST", list), chunk ("data", pcm16 ({ 32767 })) }),
          Status::ok,
          { 1.0 } },
        { "data before fmt",
          riff ({ chunk ("data", pcm16 ({ -32768, 1 })), fmtChunk (1, 1, 16) }),
          Status::ok,
          { -1.0, 1.0 / 32767.0 } },
        { "fmt of 18 bytes",
          riff ({ chunk ("fmt ", fmtPayload (1, 1, 16, 2, 44100, 2)), chunk ("data", pcm16 ({ -1 })) }),
          Status::ok,
          { -q15 } },
        { "broken chunk size falls back to the scan",
          riff ({ fmtChunk (1, 1, 16), brokenList, chunk ("data", pcm16 ({ 32767 })) }),
          Status::ok,
          { 1.0 } },
        { "partial frame dropped", riff ({ fmtChunk (1, 1, 16), chunk ("data", thousandBytes) }), Status::ok,
          std::vector<double> (500, 0.0) },
        { "8-bit", riff ({ fmtChunk (1, 1, 8), chunk ("data", { 1, 2 }) }), Status::unsupportedBits },
        { "extensible format tag", riff ({ fmtChunk (0xFFFE, 1, 16), chunk ("data", pcm16 ({ 1 })) }),
          Status::unsupportedFormat },
        { "RF64", riff ({ fmtChunk (1, 1, 16), chunk ("data", pcm16 ({ 1 })) }, "RF64"), Status::unsupportedRiff },
        { "RIFX", riff ({ fmtChunk (1, 1, 16), chunk ("data", pcm16 ({ 1 })) }, "RIFX"), Status::unsupportedRiff },
        { "not WAVE", Bytes{ 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ' }, Status::notWave },
        { "shorter than the RIFF header", Bytes{ 'R', 'I', 'F', 'F' }, Status::notWave },
        { "empty", Bytes{}, Status::empty },
        { "no data chunk", riff ({ fmtChunk (1, 1, 16) }), Status::noDataChunk },
        { "no fmt chunk", riff ({ chunk ("data", pcm16 ({ 1 })) }), Status::noFormatChunk },
        { "block align 0", riff ({ chunk ("fmt ", fmtPayload (1, 1, 16, 0)), chunk ("data", pcm16 ({ 1 })) }),
          Status::badLayout },
        { "block align against channels",
          riff ({ chunk ("fmt ", fmtPayload (1, 2, 16, 2)), chunk ("data", pcm16 ({ 1, 2 })) }), Status::badLayout },
        { "no channels", riff ({ chunk ("fmt ", fmtPayload (1, 0, 16, 0)), chunk ("data", pcm16 ({ 1 })) }),
          Status::badLayout },
        { "fmt shorter than 16 bytes", riff ({ chunk ("fmt ", fmtShort), chunk ("data", pcm16 ({ 1 })) }),
          Status::truncatedHeader },
        { "truncated header", truncated, Status::truncatedHeader },
        { "less than one frame", riff ({ fmtChunk (1, 2, 24), chunk ("data", { 1, 2, 3, 4, 5 }) }), Status::noSamples },
        { "float NaN", riff ({ fmtChunk (3, 1, 32), chunk ("data", float32 ({ 0.5f, std::nanf ("") })) }),
          Status::notFinite },
        { "float infinity",
          riff ({ fmtChunk (3, 1, 32), chunk ("data", float32 ({ std::numeric_limits<float>::infinity() })) }),
          Status::notFinite },
        { "float near the largest float", riff ({ fmtChunk (3, 1, 32), chunk ("data", float32 ({ 0.5f, 3.0e38f })) }),
          Status::tooLoud },
        { "float just beyond +60 dBFS", riff ({ fmtChunk (3, 1, 32), chunk ("data", float32 ({ -1000.5f })) }),
          Status::tooLoud },
        { "float at +60 dBFS",
          riff ({ fmtChunk (3, 1, 32), chunk ("data", float32 ({ 1000.0f, -1000.0f })) }),
          Status::ok,
          { 1000.0, -1000.0 } },
    };
}
} // namespace

// One reader serves every case, so each read must clear what the previous case left; a failed read
// is expected to leave no samples, one channel, rate 0 and null data.
TEST (WavFileReader, TableOfFiles)
{
    WavFileReader reader;
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const bool ok = reader.readFromMemory (c.file.data(), c.file.size());
        EXPECT_EQ (reader.getStatus(), c.status);
        EXPECT_EQ (ok, c.status == Status::ok);
        EXPECT_EQ (reader.isLoaded(), ok);
        if (ok)
        {
            ASSERT_EQ (reader.getNumSamples(), static_cast<int> (c.samples.size()));
            EXPECT_EQ (reader.getNumChannels(), c.channels);
            for (size_t i = 0; i < c.samples.size(); ++i)
                EXPECT_EQ (reader.getSample (static_cast<int> (i)), c.samples[i]) << i;
            // Indexes outside 0 to getNumSamples() - 1 are expected to read as 0.0.
            EXPECT_EQ (reader.getSample (-1), 0.0);
            EXPECT_EQ (reader.getSample (reader.getNumSamples()), 0.0);
        }
        else
        {
            EXPECT_EQ (reader.getNumSamples(), 0);
            EXPECT_EQ (reader.getNumChannels(), 1);
            EXPECT_EQ (reader.getSampleRate(), 0);
            EXPECT_EQ (reader.getData(), nullptr);
            EXPECT_NE (std::string (WavFileReader::describe (reader.getStatus())), "");
        }

        // Vetting agrees, except that only reading the samples can find bad floats,
        // and it leaves the reader empty.
        const bool vetted = reader.readHeaderFromMemory (c.file.data(), c.file.size());
        EXPECT_EQ (vetted, c.status == Status::ok || c.status == Status::notFinite || c.status == Status::tooLoud);
        EXPECT_FALSE (reader.isLoaded());
        EXPECT_EQ (reader.getNumSamples(), 0);
        EXPECT_EQ (reader.getSampleRate(), 0);
    }
}

TEST (WavFileReader, HugeDeclaredDataReadsOnlyTheBytesPresent)
{
    const Bytes file = hugeDeclaredData();
    // Confirms the file holds far fewer bytes than the 0x80000000 it declares, so only the bytes
    // present can be read.
    ASSERT_LE (file.size(), 100u);
    WavFileReader reader;
    ASSERT_TRUE (reader.readFromMemory (file.data(), file.size()));
    // The header keeps the declared size even though only 56 bytes follow.
    EXPECT_EQ (reader.getHeader().dataSize, 0x80000000u);
    ASSERT_EQ (reader.getNumSamples(), 28);
    EXPECT_EQ (reader.getSample (27), 28.0 / 32767.0);
}

TEST (WavFileReader, ReadsOnlyTheFramesAskedForAndCountsTheRest)
{
    // Stereo: frames (1, -1), (2, -2), ... in 16-bit codes.
    Bytes samples;
    for (int i = 1; i <= 1000; ++i)
    {
        put16 (samples, static_cast<unsigned> (i));
        put16 (samples, static_cast<unsigned> (-i) & 0xFFFFu);
    }
    const Bytes file = riff ({ fmtChunk (1, 2, 16), chunk ("data", samples) });
    WavFileReader reader;
    // The third argument caps the frames read: 10 stereo frames give 20 samples, while
    // getNumFramesInFile still reports all 1000.
    ASSERT_TRUE (reader.readFromMemory (file.data(), file.size(), 10));
    EXPECT_EQ (reader.getNumFramesInFile(), 1000);
    ASSERT_EQ (reader.getNumSamples(), 20);
    // Sample 18 is the left channel of frame 10, code 10 over 32767; sample 19 is its right
    // channel, code -10 over 32768.
    EXPECT_EQ (reader.getSample (18), 10.0 / 32767.0);
    EXPECT_EQ (reader.getSample (19), -10.0 / 32768.0);

    // A cap above the frame count reads all 1000 frames of two channels.
    ASSERT_TRUE (reader.readFromMemory (file.data(), file.size(), 5000)); // more than there is
    EXPECT_EQ (reader.getNumSamples(), 2000);

    // A tail that would be refused if it were read is never seen.
    Bytes loudTail = float32 ({ 0.5f, 0.25f });
    const Bytes tail = float32 ({ std::numeric_limits<float>::infinity(), 3.0e38f });
    loudTail.insert (loudTail.end(), tail.begin(), tail.end());
    const Bytes floats = riff ({ fmtChunk (3, 1, 32), chunk ("data", loudTail) });
    // With a cap of 2 only 0.5 and 0.25 are read, so the infinity and 3.0e38 in the last two
    // frames are never checked.
    ASSERT_TRUE (reader.readFromMemory (floats.data(), floats.size(), 2));
    EXPECT_EQ (reader.getNumFramesInFile(), 4);
    // Without a cap the infinity is reached, the read fails with notFinite and the frame count
    // drops back to 0.
    EXPECT_FALSE (reader.readFromMemory (floats.data(), floats.size()));
    EXPECT_EQ (reader.getStatus(), Status::notFinite);
    EXPECT_EQ (reader.getNumFramesInFile(), 0);
}

TEST (WavFileReader, ReadsFilesByUtf8PathAndRefusesWhatIsNotAFile)
{
    const auto folder = std::filesystem::temp_directory_path() / "zorbex-wav-reader-test";
    std::filesystem::create_directories (folder);
    // The accented letter makes the name non-ASCII, so the reader has to open it through its UTF-8
    // bytes.
    const auto path = folder / std::filesystem::path (u8"r\u00e9ponse.wav");
    {
        const Bytes file =
            riff ({ chunk ("fmt ", fmtPayload (1, 2, 16, 4, 44100)), chunk ("data", pcm16 ({ 32767, -32768, 0, 1 })) });
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (file.data()), static_cast<std::streamsize> (file.size()));
    }
    const auto utf8 = path.u8string();
    const char* name = reinterpret_cast<const char*> (utf8.c_str());

    WavFileReader reader;
    ASSERT_TRUE (reader.readHeader (name));
    EXPECT_EQ (reader.getHeader().sampleRate, 44100u);
    EXPECT_EQ (reader.getHeader().numChannels, 2u);
    // getNumChannels reports 1 until samples are loaded, although the header already says 2.
    EXPECT_EQ (reader.getNumChannels(), 1); // nothing loaded yet

    ASSERT_TRUE (reader.readFile (name));
    EXPECT_EQ (reader.getSampleRate(), 44100);
    EXPECT_EQ (reader.getNumChannels(), 2);
    ASSERT_EQ (reader.getNumSamples(), 4);
    EXPECT_EQ (reader.getData()[1], -1.0);
    reader.freeSamples();
    EXPECT_FALSE (reader.isLoaded());
    EXPECT_EQ (reader.getData(), nullptr);

    const auto folderName = folder.u8string();
    const auto missing = (folder / "missing.wav").u8string();
    // A folder, a missing file, an empty name and a null pointer each make readFile fail with
    // cannotOpen, and readHeader fail as well.
    for (const auto* bad : { reinterpret_cast<const char*> (folderName.c_str()),
                             reinterpret_cast<const char*> (missing.c_str()), "", static_cast<const char*> (nullptr) })
    {
        EXPECT_FALSE (reader.readFile (bad));
        EXPECT_EQ (reader.getStatus(), Status::cannotOpen);
        EXPECT_FALSE (reader.readHeader (bad));
    }
    std::filesystem::remove_all (folder);
}
