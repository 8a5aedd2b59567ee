// zorbex_render: processes a WAV file (or, without one, a few seconds of
// synthesised plucked-string DI guitar) through the plug-in's processor,
// offline, and writes the processed stereo WAV.
//
//   zorbex_render [--in FILE.wav] [--out FILE.wav] [--program N]
//                 [--preset FILE.mzrp] [--seconds S] [--block N]
//                 [name=value ...]
//
// Settings apply in that order: the program, then the preset, then each
// name=value. name=value sets a host parameter by its name: on/off
// parameters take on/off/true/false/1/0, choices their text ("ampType=B",
// "cabTypeA=Heavy Ultra (4 x 12)") or index, knobs a value from 0 to 1.
// --help lists every parameter with its values and the twelve programs.
//
// An input file whose header declares more audio than it holds (a download
// cut off part-way) is rendered for what it holds, with a note on the
// standard error.
//
// Exit status: 0 when the file was written, 1 when rendering failed (a file
// that cannot be read or written, a refused preset, a layout the processor
// refuses, background work that did not finish, output that is not finite),
// 2 for a command line that cannot be used. Every failure is reported on
// the standard error; no output file is left behind by a failed render.

#include "plugin/PatchXml.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace
{
constexpr double synthRate = 48000.0;
constexpr double maxInputSeconds = 600.0;
/** How long a render waits for each kind of background work (responses,
    amplifier preparation) before it gives up. */
constexpr int backgroundWaitMs = 10000;

/** Exit statuses. */
constexpr int renderFailed = 1;
constexpr int badCommandLine = 2;

struct Options
{
    juce::File input;
    juce::File output{ juce::File::getCurrentWorkingDirectory().getChildFile ("zorbex-render.wav") };
    juce::File preset;
    int program = -1;
    double seconds = 4.0;
    int blockSize = 512;
    juce::StringArray settings;
};

void printUsage()
{
    std::cerr << "usage: zorbex_render [--in FILE.wav] [--out FILE.wav] [--program 0-11] [--preset FILE.mzrp]\n"
                 "                     [--seconds S] [--block N] [name=value ...]\n"
                 "       zorbex_render --help   lists every parameter and the twelve programs\n";
}

/** The full help: options, every host parameter with what it takes, and
    the programs of a fresh plug-in. Read from the processor itself, so it
    always matches what applySetting accepts. */
void printHelp (BrasmoriaZorbexAudioProcessor& processor)
{
    std::cout << "zorbex_render: runs a guitar signal through the Brasmoria Zorbex processor offline and\n"
                 "writes the processed stereo WAV (24-bit, at the input's sample rate).\n\n"
                 "usage: zorbex_render [options] [name=value ...]\n\n"
                 "options:\n"
                 "  --in FILE.wav       mono or stereo WAV or AIFF input, 8 to 384 kHz, up to 10 minutes;\n"
                 "                      without it, synthesised DI guitar at 48 kHz\n"
                 "  --out FILE.wav      where to write (default: zorbex-render.wav in the current folder)\n"
                 "  --program N         start from program N, 0 to 11 (default: 0)\n"
                 "  --preset FILE.mzrp  apply a saved preset file (after --program)\n"
                 "  --seconds S         length of the synthesised input, above 0 and up to 600 (default: 4)\n"
                 "  --block N           samples per processing block, 1 to 65536 (default: 512)\n"
                 "  --help, -h          this text\n\n"
                 "name=value sets a parameter, after the program and the preset, in the order given.\n"
                 "Quote values with spaces: \"cabTypeA=Heavy Ultra (4 x 12)\".\n\n"
                 "parameters (name: values; default):\n";
    for (int index = 0; index < numHostParameters; ++index)
    {
        auto* parameter = processor.getHostParameter (index);
        const auto name = processor.getParameterInfoName (index);
        const float normalised = processor.getDefaultNormalisedValue (index);
        juce::String values, defaultText;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            juce::StringArray quoted;
            for (int k = 0; k < choice->choices.size(); ++k)
                quoted.add ("\"" + choice->choices[k] + "\" (" + juce::String (k) + ")");
            values = "one of " + quoted.joinIntoString (", ");
            defaultText = choice->choices[juce::roundToInt (choice->convertFrom0to1 (normalised))];
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            values = "on or off";
            defaultText = normalised >= 0.5f ? "on" : "off";
        }
        else
        {
            values = "0 to 1";
            defaultText = juce::String (normalised, 5).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        }
        std::cout << "  " << name.paddedRight (' ', 14) << " " << values << "; " << defaultText << "\n";
    }
    std::cout << "\nprograms (--program N; a fresh plug-in holds its defaults in all twelve):\n";
    for (int program = 0; program < BrasmoriaZorbexAudioProcessor::numPrograms; ++program)
        std::cout << "  " << juce::String (program).paddedLeft (' ', 2) << "  " << processor.getProgramName (program)
                  << "\n";
    std::cout << "\nexit status: 0 written, 1 rendering failed, 2 unusable command line.\n";
}

std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& error)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto next = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--in" || arg == "--out" || arg == "--preset" || arg == "--program" || arg == "--seconds" ||
            arg == "--block")
        {
            const auto value = next();
            if (!value)
                return std::nullopt;
            const auto cwd = juce::File::getCurrentWorkingDirectory();
            if (arg == "--in")
                options.input = cwd.getChildFile (*value);
            else if (arg == "--out")
                options.output = cwd.getChildFile (*value);
            else if (arg == "--preset")
                options.preset = cwd.getChildFile (*value);
            else if (arg == "--program")
                options.program = value->containsOnly ("0123456789") && value->isNotEmpty() ? value->getIntValue() : -1;
            else if (arg == "--seconds")
                options.seconds = value->getDoubleValue();
            else
                options.blockSize = value->containsOnly ("0123456789") ? value->getIntValue() : 0;

            if (arg == "--program" && (options.program < 0 || options.program > 11))
            {
                error = "--program takes 0 to 11";
                return std::nullopt;
            }
            if (arg == "--seconds" && !(options.seconds > 0.0 && options.seconds <= maxInputSeconds))
            {
                error = "--seconds takes a duration above 0 and up to 600";
                return std::nullopt;
            }
            if (arg == "--block" && (options.blockSize < 1 || options.blockSize > 65536))
            {
                error = "--block takes 1 to 65536 samples";
                return std::nullopt;
            }
        }
        else if (arg.contains ("="))
        {
            options.settings.add (arg);
        }
        else
        {
            error = "unknown argument: " + arg;
            return std::nullopt;
        }
    }
    return options;
}

/** Strums and single notes of a guitar DI: Karplus-Strong strings plucked
    with a soft pick (a low-passed noise burst), at DI level (peaks near
    -6 dBFS). The noise is seeded, so every run gives the same signal. */
juce::AudioBuffer<float> synthesiseGuitar (double seconds)
{
    const int total = static_cast<int> (seconds * synthRate);
    juce::AudioBuffer<float> buffer (1, total);
    buffer.clear();
    float* out = buffer.getWritePointer (0);

    struct Note
    {
        double start; // seconds
        double frequency;
    };
    const double chord[] = { 82.41, 123.47, 164.81, 196.00, 246.94, 329.63 }; // E minor, open
    std::vector<Note> notes;
    for (const double strum : { 0.0, 1.0 })
        for (int s = 0; s < 6; ++s)
            notes.push_back ({ strum + 0.012 * s, chord[s] });
    const double riff[] = { 82.41, 98.00, 110.00, 116.54, 110.00, 98.00, 82.41, 73.42 };
    for (int k = 0; k < 8; ++k)
        notes.push_back ({ 2.0 + 0.25 * k, riff[k] });

    juce::Random random (20240613);
    for (const auto& note : notes)
    {
        const int start = static_cast<int> (note.start * synthRate);
        const int period = std::max (2, static_cast<int> (std::lround (synthRate / note.frequency)));
        std::vector<float> line (static_cast<size_t> (period));
        float smoothed = 0.0f;
        for (auto& x : line)
        {
            smoothed += 0.5f * ((random.nextFloat() * 2.0f - 1.0f) - smoothed);
            x = smoothed;
        }
        // A string rings for a couple of seconds; the loop filter's 0.996
        // sets how fast its tone darkens and fades.
        const int length = std::min (total - start, static_cast<int> (2.5 * synthRate));
        size_t position = 0;
        for (int i = 0; i < length; ++i)
        {
            const size_t nextPosition = (position + 1) % line.size();
            const float y = line[position];
            line[position] = 0.996f * 0.5f * (y + line[nextPosition]);
            out[start + i] += y;
            position = nextPosition;
        }
    }
    const float peak = buffer.getMagnitude (0, 0, total);
    if (peak > 0.0f)
        buffer.applyGain (0.5f / peak);
    return buffer;
}

/** How many frames the file really holds. A header can declare more audio
    than follows it (a download cut off part-way, a recorder that stopped
    before it rewrote the header); read as declared, the missing part would
    come out as silence. WAV and AIFF audio lies in the file as it plays, so
    the file's size tells; other formats are taken as declared. */
juce::int64 framesHeld (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                        const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format->getFormatName() != reader.getFormatName())
            continue;
        // The mapped section ends where the file does.
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped != nullptr && mapped->mapEntireFile())
            return std::min (reader.lengthInSamples, mapped->getMappedSection().getEnd());
    }
    return reader.lengthInSamples;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + " as an audio file";
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFullPathName() + " has " + juce::String (reader->numChannels) +
                " channels; the plug-in takes mono or stereo";
        return false;
    }
    if (!(reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
    {
        error = "unsupported sample rate " + juce::String (reader->sampleRate);
        return false;
    }
    const auto frames = reader->lengthInSamples > 0 ? framesHeld (formats, *reader, file) : 0;
    if (frames <= 0 || frames > static_cast<juce::int64> (maxInputSeconds * reader->sampleRate))
    {
        error = file.getFullPathName() + " is empty or longer than 10 minutes";
        return false;
    }
    if (frames < reader->lengthInSamples)
        std::cerr << "zorbex_render: " << file.getFullPathName() << " is cut short: its header declares "
                  << juce::String (static_cast<double> (reader->lengthInSamples) / reader->sampleRate, 2)
                  << " s of audio, the file holds "
                  << juce::String (static_cast<double> (frames) / reader->sampleRate, 2)
                  << " s; rendering what it holds\n";
    sampleRate = reader->sampleRate;
    buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (frames));
    if (!reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true))
    {
        error = "reading " + file.getFullPathName() + " failed";
        return false;
    }
    return true;
}

bool applySetting (BrasmoriaZorbexAudioProcessor& processor, const juce::String& setting, juce::String& error)
{
    const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    for (int index = 0; index < numHostParameters; ++index)
    {
        if (processor.getParameterInfoName (index) != name)
            continue;
        auto* parameter = processor.getHostParameter (index);
        float normalised = -1.0f;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            int chosen = choice->choices.indexOf (text, true);
            if (chosen < 0 && text.containsOnly ("0123456789") && text.isNotEmpty())
                chosen = text.getIntValue();
            if (chosen >= 0 && chosen < choice->choices.size())
                normalised = choice->convertTo0to1 (static_cast<float> (chosen));
            else
                error = name + " takes one of: " + choice->choices.joinIntoString (", ");
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            if (text == "on" || text == "true" || text == "1")
                normalised = 1.0f;
            else if (text == "off" || text == "false" || text == "0")
                normalised = 0.0f;
            else
                error = name + " takes on or off";
        }
        else
        {
            const double v = text.getDoubleValue();
            if (text.containsOnly ("0123456789.") && text.isNotEmpty() && v >= 0.0 && v <= 1.0)
                normalised = static_cast<float> (v);
            else
                error = name + " takes a value from 0 to 1";
        }
        if (normalised < 0.0f)
            return false;
        parameter->setValueNotifyingHost (normalised);
        return true;
    }
    error = "no parameter named \"" + name + "\"";
    return false;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
{
    const auto temporary = file.getSiblingFile (file.getFileName() + ".part");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (!stream->openedOk() || !stream->setPosition (0) || !stream->truncate().wasOk())
        {
            error = "cannot write " + temporary.getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), 24, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file at " + juce::String (sampleRate) + " Hz";
            stream.reset();
            temporary.deleteFile();
            return false;
        }
        stream.release(); // the writer owns it now
        const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        writer.reset(); // finishes the header and closes the file
        if (!written)
        {
            error = "writing " + temporary.getFullPathName() + " failed";
            temporary.deleteFile();
            return false;
        }
    }
    if (!temporary.moveFileTo (file))
    {
        error = "cannot move the result to " + file.getFullPathName();
        temporary.deleteFile();
        return false;
    }
    return true;
}

/** Applies a preset file through the plug-in's own guarded reader: the
    same size limit, hostile-XML refusals and product check as a preset the
    user loads in the editor. */
bool applyPreset (BrasmoriaZorbexAudioProcessor& processor, const juce::File& file, juce::String& error)
{
    const auto xml = PatchXml::readPresetFile (file);
    if (xml == nullptr)
    {
        error = "cannot read " + file.getFullPathName() +
                " as a preset (missing, not a regular file, larger than 1 MB, or not patch XML)";
        return false;
    }
    const int result = processor.loadPatchXml (xml.get(), true);
    if (result == PatchXml::otherProduct)
    {
        error = file.getFullPathName() + " is a preset of another product";
        return false;
    }
    if (result != PatchXml::presetApplied && result != PatchXml::newerPresetApplied)
    {
        error = file.getFullPathName() + " is not a Brasmoria Zorbex preset";
        return false;
    }
    if (result == PatchXml::newerPresetApplied)
        std::cerr << "zorbex_render: note: " << file.getFullPathName()
                  << " was saved by a newer version; what this version knows of it was applied\n";
    return true;
}

int fail (const juce::String& error)
{
    std::cerr << "zorbex_render: " << error << "\n";
    return renderFailed;
}

int render (BrasmoriaZorbexAudioProcessor& processor, const Options& options)
{
    juce::String error;
    juce::AudioBuffer<float> input;
    double sampleRate = synthRate;
    if (options.input != juce::File())
    {
        if (!readWav (options.input, input, sampleRate, error))
            return fail (error);
    }
    else
    {
        input = synthesiseGuitar (options.seconds);
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (input.getNumChannels()));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (!processor.setBusesLayout (layout))
        return fail ("the processor refuses " + juce::String (input.getNumChannels()) +
                     " input channel(s) with a "
                     "stereo output");

    if (options.program >= 0)
        processor.setCurrentProgram (options.program);
    if (options.preset != juce::File() && !applyPreset (processor, options.preset, error))
        return fail (error);
    for (const auto& setting : options.settings)
    {
        if (!applySetting (processor, setting, error))
        {
            std::cerr << "zorbex_render: " << error << "\n";
            return badCommandLine;
        }
    }

    // Faster than real time, as a host's export: before each block the
    // processor finishes what its workers owe, so a render sounds the same
    // however fast it runs.
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, options.blockSize);
    // The responses and amplifiers are prepared off the audio thread; the
    // first block would wait for them, but a render that would not sound as
    // asked is a failure, not a file: they are waited for here.
    const struct
    {
        const char* what;
        std::function<bool()> wait;
    } pending[] = {
        { "the cabinet responses", [&] { return processor.getCabinet().waitForPendingWork (backgroundWaitMs); } },
        { "the user impulse response", [&] { return processor.getIRLoader().waitForPendingWork (backgroundWaitMs); } },
        { "the amplifier", [&] { return processor.waitForPendingAmpWork (backgroundWaitMs); } },
    };
    for (const auto& work : pending)
        if (!work.wait())
            return fail ("preparing " + juce::String (work.what) + " did not finish within " +
                         juce::String (backgroundWaitMs / 1000) + " s");
    if (processor.getIRLoader().isIrActive())
    {
        const auto loadError = processor.getIRLoader().getLastLoadError();
        if (loadError.isNotEmpty())
            return fail ("the user impulse response " + processor.getIRLoader().getText (0).quoted() +
                         " did not load: " + loadError);
    }

    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (2, total);
    output.clear();
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        output.copyFrom (channel, 0, input, channel, 0, total);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += options.blockSize)
    {
        const int n = std::min (options.blockSize, total - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
    }

    for (int channel = 0; channel < output.getNumChannels(); ++channel)
    {
        const float* samples = output.getReadPointer (channel);
        for (int i = 0; i < total; ++i)
            if (!std::isfinite (samples[i]))
                return fail ("the output holds a non-finite sample (channel " + juce::String (channel) + ", sample " +
                             juce::String (i) + ")");
    }

    if (!writeWav (options.output, output, sampleRate, error))
        return fail (error);

    const float peak = output.getMagnitude (0, total);
    std::cout << "Rendered " << juce::String (total / sampleRate, 2) << " s at " << sampleRate << " Hz from "
              << (options.input != juce::File() ? options.input.getFullPathName()
                                                : juce::String ("synthesised DI guitar"))
              << "\n  output: " << options.output.getFullPathName() << " (peak "
              << juce::String (juce::Decibels::gainToDecibels (peak), 1) << " dBFS)\n";

    const juce::File vst3Binary (ZORBEX_VST3_BINARY);
    const juce::File standalone (ZORBEX_STANDALONE_BINARY);
    const auto bundle = vst3Binary.getParentDirectory().getParentDirectory().getParentDirectory();
    std::cout << "  VST3 bundle:    " << bundle.getFullPathName() << (bundle.isDirectory() ? "" : " (not built)")
              << "\n  Standalone app: " << standalone.getFullPathName()
              << (standalone.existsAsFile() ? "" : " (not built)") << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    juce::String error;
    const auto options =
        args.contains ("--help") || args.contains ("-h") ? std::optional<Options>{} : parseArguments (args, error);
    if (!options && error.isNotEmpty())
    {
        std::cerr << "zorbex_render: " << error << "\n";
        printUsage();
        return badCommandLine;
    }

    // As in a host: the audio work on its own thread, the message thread
    // free for the modules' timers and notifications.
    // The processor is made and destroyed on the message thread (the
    // amplifiers' timers belong to it).
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<BrasmoriaZorbexAudioProcessor>();
    if (!options)
    {
        printHelp (*processor);
        processor.reset();
        return 0;
    }
    int result = renderFailed;
    std::thread worker (
        [&]
        {
            result = render (*processor, *options);
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    worker.join();
    processor.reset();
    return result;
}
