// zorbex_render: processes a WAV file (or, without one, a few seconds of
// synthesised plucked-string DI guitar) through the plug-in's processor,
// offline, and writes the processed stereo WAV.
//
//   zorbex_render [--in FILE.wav] [--out FILE.wav] [--program N]
//                 [--seconds S] [--block N] [name=value ...]
//
// name=value sets a host parameter by its name: on/off parameters take
// on/off/true/false/1/0, choices their text ("ampType=B", "cabTypeA=Heavy
// Ultra (4 x 12)") or index, knobs a value from 0 to 1.

#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

namespace
{
constexpr double synthRate = 48000.0;
constexpr double maxInputSeconds = 600.0;

struct Options
{
    juce::File input;
    juce::File output{ juce::File::getCurrentWorkingDirectory().getChildFile ("zorbex-render.wav") };
    int program = -1;
    double seconds = 4.0;
    int blockSize = 512;
    juce::StringArray settings;
};

void printUsage()
{
    std::cerr << "usage: zorbex_render [--in FILE.wav] [--out FILE.wav] [--program 0-11] [--seconds S]\n"
                 "                     [--block N] [name=value ...]\n";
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
        if (arg == "--in" || arg == "--out" || arg == "--program" || arg == "--seconds" || arg == "--block")
        {
            const auto value = next();
            if (!value)
                return std::nullopt;
            const auto cwd = juce::File::getCurrentWorkingDirectory();
            if (arg == "--in")
                options.input = cwd.getChildFile (*value);
            else if (arg == "--out")
                options.output = cwd.getChildFile (*value);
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
    if (reader->lengthInSamples <= 0 ||
        reader->lengthInSamples > static_cast<juce::int64> (maxInputSeconds * reader->sampleRate))
    {
        error = file.getFullPathName() + " is empty or longer than 10 minutes";
        return false;
    }
    sampleRate = reader->sampleRate;
    buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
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
            return false;
        }
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        {
            error = "writing " + temporary.getFullPathName() + " failed";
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

int render (BrasmoriaZorbexAudioProcessor& processor, const Options& options)
{
    juce::String error;
    juce::AudioBuffer<float> input;
    double sampleRate = synthRate;
    if (options.input != juce::File())
    {
        if (!readWav (options.input, input, sampleRate, error))
        {
            std::cerr << "zorbex_render: " << error << "\n";
            return 1;
        }
    }
    else
    {
        input = synthesiseGuitar (options.seconds);
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (input.getNumChannels()));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);

    if (options.program >= 0)
        processor.setCurrentProgram (options.program);
    for (const auto& setting : options.settings)
    {
        if (!applySetting (processor, setting, error))
        {
            std::cerr << "zorbex_render: " << error << "\n";
            return 2;
        }
    }

    processor.prepareToPlay (sampleRate, options.blockSize);
    // The responses are built off the audio thread; a host would hear the
    // first blocks without them, a render waits.
    processor.getCabinet().waitForPendingWork (10000);
    processor.getIRLoader().waitForPendingWork (10000);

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

    if (!writeWav (options.output, output, sampleRate, error))
    {
        std::cerr << "zorbex_render: " << error << "\n";
        return 1;
    }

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
    if (args.contains ("--help") || args.contains ("-h"))
    {
        printUsage();
        return 0;
    }

    juce::String error;
    const auto options = parseArguments (args, error);
    if (!options)
    {
        std::cerr << "zorbex_render: " << error << "\n";
        printUsage();
        return 2;
    }

    // As in a host: the audio work on its own thread, the message thread
    // free for the modules' timers and notifications.
    // The processor is made and destroyed on the message thread (the
    // amplifiers' timers belong to it).
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<BrasmoriaZorbexAudioProcessor>();
    int result = 1;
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
