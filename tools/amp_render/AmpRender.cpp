// amp_render: one WAV file through one amplifier module.
//
//   zorbex_amp_render <A|B|C> <input.wav> <output.wav> [Name=value ...]
//
// Names are the module's parameter names (OnBypass, Channel, Gain, Low, Mid,
// High, Presence, Resonance, Master, Bias, Sag, Oversampling) with their
// normalised 0..1 values: Channel 0, 0.5, 1 select channels 1, 2, 3;
// Oversampling 0, 1/3, 2/3, 1 select off, 2x, 4x, 8x. Unset parameters keep
// their defaults. The output is 24-bit PCM at the input's rate, mono for a
// mono input and stereo otherwise (the first two channels).

#include "amps/AmpModules.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Samples handed to the module per call; render also passes this to prepare as the block size, and
// the last, shorter block stays within it.
constexpr int blockSize = 512;
// Upper bound on input length in seconds; main multiplies it by the whole-number sample rate, so
// even at the highest accepted rate of 768 kHz the limit is 1,382,400,000 samples, which still
// fits in the int length used for the buffer.
constexpr juce::int64 maxSeconds = 30 * 60;

// Prints the message on standard error after the tool's prefix and returns 1, so main can return
// its result directly as the exit status.
int fail (const std::string& message)
{
    std::cerr << "amp_render: " << message << "\n";
    return 1;
}

// One parsed command-line setting: the module's parameter index and a value that main has already
// checked lies within 0..1.
struct Setting
{
    int index;
    float value;
};

// Builds a fresh module of the chosen type and processes the buffer in place. The order is: sample
// rate, prepare, init, every parameter reset to its default, then the user's settings on top. A
// setting named twice therefore ends with its last value, and applyParametersImmediately runs
// after the last setting and before the first sample.
template <typename Amp> void render (juce::AudioBuffer<float>& audio, double rate, const std::vector<Setting>& settings)
{
    auto amp = std::make_unique<Amp>();
    amp->setSampleRate (static_cast<float> (rate));
    amp->prepare (blockSize, true);
    amp->init();
    for (int i = 0; i < amp->getNumParameters(); ++i)
        amp->setParameter (i, amp->getDefaultParameter (i));
    for (const auto& s : settings)
        amp->setParameter (s.index, s.value);
    amp->applyParametersImmediately();

    // Only a two-channel buffer takes the stereo path, because main never builds a buffer with
    // more than two channels.
    const bool stereo = audio.getNumChannels() > 1;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The final block carries the remainder; for example, 1000 samples give blocks of 512 and
        // 488.
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        float* left = audio.getWritePointer (0, start);
        if (stereo)
            amp->processStereo (left, audio.getWritePointer (1, start), n);
        else
            amp->processMono (left, n);
    }
}

// Looks the name up on a throwaway Mark1Amp, ignoring case, so the same index is used whichever
// model is rendered; an unknown name gives nullopt.
std::optional<int> parameterIndex (const juce::String& name)
{
    auto probe = std::make_unique<Mark1Amp>();
    for (int i = 0; i < probe->getNumParameters(); ++i)
        if (name.equalsIgnoreCase (probe->getParameterName (i)))
            return i;
    return std::nullopt;
}
} // namespace

int main (int argc, char* argv[])
{
    // The model, input and output are required; settings are optional.
    if (argc < 4)
        return fail ("usage: zorbex_amp_render <A|B|C> <input.wav> <output.wav> [Name=value ...]");

    // Keeps the JUCE runtime alive for the rest of main, which covers all file and audio-format
    // use below.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Upper-casing lets "a", "b" and "c" select the same models as the capitals.
    const juce::String model = juce::String (argv[1]).toUpperCase();
    if (model != "A" && model != "B" && model != "C")
        return fail ("the amplifier must be A, B or C, not \"" + std::string (argv[1]) + "\"");

    std::vector<Setting> settings;
    // Settings start after the three fixed arguments.
    for (int a = 4; a < argc; ++a)
    {
        const juce::String arg (argv[a]);
        // Text before the first '=' is the name and text after it is the value; both are trimmed,
        // so spaces around '=' are ignored.
        const auto index = parameterIndex (arg.upToFirstOccurrenceOf ("=", false, false).trim());
        const juce::String valueText = arg.fromFirstOccurrenceOf ("=", false, false).trim();
        // The character filter rejects values such as "max", which getFloatValue would otherwise
        // read as 0.
        if (!arg.contains ("=") || !index || !valueText.containsOnly ("0123456789.+-eE"))
            return fail ("cannot read the setting \"" + arg.toStdString() + "\" (expected Name=value)");
        const float value = valueText.getFloatValue();
        // Written as a negated range test so that a NaN value is also rejected.
        if (!(value >= 0.0f && value <= 1.0f))
            return fail ("the value of " + arg.toStdString() + " lies outside 0..1");
        settings.push_back ({ *index, value });
    }

    // Relative paths resolve against the working directory; absolute paths are used as they are.
    const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const juce::File outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]);
    if (!inputFile.existsAsFile())
        return fail ("no such file: " + inputFile.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (inputFile.createInputStream().release(), true));
    if (reader == nullptr)
        return fail ("not a readable WAV file: " + inputFile.getFullPathName().toStdString());

    const double rate = reader->sampleRate;
    // Only the first two channels are used; for example, a six-channel file is read as stereo.
    const int channels = static_cast<int> (std::min<unsigned int> (reader->numChannels, 2));
    // The negated rate test also rejects a NaN rate.
    if (channels < 1 || !(rate >= 8000.0 && rate <= 768000.0))
        return fail ("unsupported WAV file (channels or sample rate)");
    if (reader->lengthInSamples > static_cast<juce::int64> (rate) * maxSeconds)
        return fail ("the file is longer than 30 minutes");

    const int length = static_cast<int> (reader->lengthInSamples);
    // An empty file still gets a one-sample, cleared buffer. The module then processes that one
    // silent sample, but the writer writes zero samples.
    juce::AudioBuffer<float> audio (channels, std::max (length, 1));
    audio.clear();
    // The last two flags ask JUCE to fill the left channel and, for a stereo buffer, the right
    // one.
    if (length > 0 && !reader->read (&audio, 0, length, 0, true, channels > 1))
        return fail ("reading the samples failed");
    // Closes the input file now that all the samples are in memory.
    reader.reset();

    if (model == "A")
        render<Mark1Amp> (audio, rate, settings);
    else if (model == "B")
        render<Mark2Amp> (audio, rate, settings);
    else
        render<Mark3Amp> (audio, rate, settings);

    // Write beside the target first so a failed write leaves no half file.
    const juce::File temporary = outputFile.getSiblingFile (outputFile.getFileName() + ".partial");
    {
        auto stream = temporary.createOutputStream();
        if (stream == nullptr)
            return fail ("cannot write " + temporary.getFullPathName().toStdString());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), 24, {}, 0));
        if (writer == nullptr)
            return fail ("cannot create a WAV writer for this format");
        stream.release(); // the writer owns it now
        // Writes exactly length samples, so the placeholder sample of an empty input is left out.
        if (!writer->writeFromAudioSampleBuffer (audio, 0, length))
        {
            writer.reset();
            // The writer is reset first so it flushes and closes its stream before the file is
            // deleted.
            temporary.deleteFile();
            return fail ("writing the samples failed");
        }
    }
    // Moving the finished file replaces any existing output file.
    if (!temporary.moveFileTo (outputFile))
        return fail ("cannot move the result to " + outputFile.getFullPathName().toStdString());
    return 0;
}
