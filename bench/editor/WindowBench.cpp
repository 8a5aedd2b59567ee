// The plug-in window on an X display (xvfb-run -a): what a preset change,
// an A/B switch and a microphone change cost the message thread, at the
// three window sizes, and how long until both microphone pads show their
// pictures.
//
//     xvfb-run -a -s "-screen 0 1600x1400x24" build/bench/zorbex_editor_bench
//
// Each iteration is one operation as the window runs it: the handler the
// click runs (the preset list's load after Prev/Next, the snapshot switch
// of A/B, the parameter write of the microphone list), the refresh tick
// that follows, and the repaint of the window on the screen. Its wall time
// is the reported time (manual time, in ms). Counters:
//   shown_ms  from the start of the operation until both pads show the
//             pictures of their microphones, with the message loop running;
//   max_ms    the slowest operation of the run;
//   rss_MB    the process's resident memory at the end.
// The processor is not prepared (as in a Standalone without an audio
// device); the second argument 1 prepares it first (48 kHz, 128 samples),
// so a rewrite then also prepares the amplifier before playback.
//
// Without a display the program says so and exits with 0.

#include "editor/EditorFactory.h"
#include "editor/PluginEditor.h"
#include "editor/PresetList.h"
#include "editor/Settings.h"
#include "editor/TopPanel.h"
#include "tests/controls/GuiHarness.h" // lets windows open on a bare X server

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Editor = BrasmoriaZorbexAudioProcessorEditor;
using Processor = BrasmoriaZorbexAudioProcessor;
using TopPanel = Morvel::Brasmoria::Panel::Top<Processor, Editor>;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double residentMB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

void pump (int milliseconds)
{
    const double end = nowMs() + milliseconds;
    while (nowMs() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void setChoice (juce::AudioParameterChoice* parameter, int index)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

/** True when both pads draw the picture of the microphone they were given. */
bool padsShowTheirPictures (Editor& editor)
{
    return editor.isMicPadPictureShown (true) && editor.isMicPadPictureShown (false);
}

/** A plug-in with its window on the screen, the factory presets as the
    preset folder, and the editor's files in a scratch folder. */
struct Window
{
    juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("zorbex-window-bench-" + juce::Uuid().toString());
    BrasmoriaZorbexPlugin processor;
    std::unique_ptr<juce::AudioProcessorEditor> owned;
    Editor* editor = nullptr;
    TopPanel* top = nullptr;

    Window (int side, bool prepared)
    {
        scratch.createDirectory();
        EditorSettings::overrideLocations (
            EditorSettings::Locations::under (scratch.getChildFile ("Documents"), scratch.getChildFile ("common")));
        Morvel::List::presetFolderOverride() = juce::File (ZORBEX_FACTORY_PRESET_DIR);
        if (prepared)
            processor.prepareToPlay (48000.0, 128);

        owned.reset (processor.createEditorIfNeeded());
        editor = dynamic_cast<Editor*> (owned.get());
        for (auto* child : editor->getChildren())
            if (auto* panel = dynamic_cast<TopPanel*> (child))
                top = panel;
        editor->setTopLeftPosition ({ 20, 20 });
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->setSize (side, side);
        settle();
    }

    ~Window()
    {
        owned.reset();
        pump (50);
        Morvel::List::presetFolderOverride() = juce::File();
        EditorSettings::overrideLocations (std::nullopt);
        scratch.deleteRecursively();
    }

    /** Lets everything queued run and the pads receive their pictures. */
    void settle()
    {
        const double end = nowMs() + 10000.0;
        do
            pump (30);
        while (!padsShowTheirPictures (*editor) && nowMs() < end);
        pump (200);
    }

    /** The refresh tick that follows a change, and the repaint on screen. */
    void showChange()
    {
        editor->runRefreshTick();
        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    /** Runs the message loop until both pads show their pictures. */
    void waitForPictures()
    {
        const double end = nowMs() + 10000.0;
        while (!padsShowTheirPictures (*editor) && nowMs() < end)
            if (!juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();
    }
};

bool haveDisplay = false;

template <class Operation>
void runOperation (benchmark::State& state, Operation&& operation, const std::function<void (Window&)>& setUp = {})
{
    if (!haveDisplay)
    {
        state.SkipWithError ("no X display: run under xvfb-run -a");
        return;
    }
    Window window (static_cast<int> (state.range (0)), state.range (1) != 0);
    if (setUp != nullptr)
    {
        setUp (window);
        window.showChange();
        window.settle();
    }
    double shownTotal = 0.0, slowest = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        const double start = nowMs();
        operation (window, count);
        window.showChange();
        const double busy = nowMs() - start;
        window.waitForPictures();
        shownTotal += nowMs() - start;
        slowest = std::max (slowest, busy);
        state.SetIterationTime (busy * 1.0e-3);
        ++count;
        // The user's next click comes a moment later.
        pump (40);
    }
    state.counters["shown_ms"] = count > 0 ? shownTotal / count : 0.0;
    state.counters["max_ms"] = slowest;
    state.counters["rss_MB"] = residentMB();
}

/** Next through the factory presets, as the preset list loads each. */
void PresetChange (benchmark::State& state)
{
    runOperation (state,
                  [] (Window& w, int n)
                  {
                      auto& list = w.top->getPresetList();
                      list.loadPreset (n % list.getFiles().size());
                  });
}

/** The index in the preset list of the preset of that name. */
int presetIndex (Window& w, const juce::String& name)
{
    const auto& files = w.top->getPresetList().getFiles();
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFileNameWithoutExtension() == name)
            return i;
    return 0;
}

/** A and B in turn: A holds "Clean Sparkle" (Condenser 103, Ribbon 121),
    B "Crunch Rhythm" (Dynamic 57, Dynamic 421) on another channel. */
void SnapshotSwitch (benchmark::State& state)
{
    runOperation (
        state, [] (Window& w, int n) { w.top->switchSnapshot ((n + 1) % 2, true); },
        [] (Window& w)
        {
            auto& list = w.top->getPresetList();
            w.top->switchSnapshot (1, true);
            list.loadPreset (presetIndex (w, "Crunch Rhythm"));
            w.top->switchSnapshot (0, true);
            list.loadPreset (presetIndex (w, "Clean Sparkle"));
        });
}

/** Pad A steps through the nine microphones, as its list's Next does: the
    parameter, then the pad. */
void MicrophoneChange (benchmark::State& state)
{
    runOperation (state,
                  [] (Window& w, int n)
                  {
                      auto* type = w.processor.micTypeAParameter;
                      const int next = (n + 1) % type->choices.size();
                      setChoice (type, next);
                      w.editor->updateMicPadImage (next + 1, w.processor.micAngledOnAParameter->get(), true);
                  });
}

void sizes (benchmark::internal::Benchmark* b)
{
    b->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (18);
    for (int side : { 650, 975, 1300 })
        b->Args ({ side, 0 });
    b->Args ({ 650, 1 });
}

BENCHMARK (PresetChange)->Apply (sizes);
BENCHMARK (SnapshotSwitch)->Apply (sizes);
BENCHMARK (MicrophoneChange)->Apply (sizes);
} // namespace

int main (int argc, char** argv)
{
#if JUCE_LINUX
    haveDisplay = std::getenv ("DISPLAY") != nullptr && GuiTesting::detail::windowManagerAtomsInterned;
#else
    haveDisplay = true;
#endif
    if (!haveDisplay)
    {
        std::printf ("zorbex_editor_bench: no X display, nothing measured (run under xvfb-run -a)\n");
        return 0;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
