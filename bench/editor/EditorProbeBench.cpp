// What an editor costs that is made and dropped without being shown, as a
// host does when it asks whether the plug-in has an editor (Ardour: twice
// per instance while a session loads, and again before it opens a window),
// against the same editor prepared as its window's first showing prepares it.
//
//     xvfb-run -a build/bench/zorbex_editor_bench --benchmark_filter=EditorMadeAndDropped
//
// Argument 0: made and dropped; 1: prepared for the screen in between (the
// pictures decoded, the pads' strips asked for). Each iteration is one
// editor; its wall time is the reported time. Counters:
//   heap_MB   the C library's heap in use (small blocks and mapped large
//             ones) while the editor lives, above what was in use before
//             it was made: the memory a host's process takes for it;
//   rss_MB    the process's resident memory at the end.

#include "editor/EditorFactory.h"
#include "editor/PluginEditor.h"
#include "editor/Settings.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <malloc.h>
#include <memory>

namespace
{
double heapInUseMB()
{
    const auto info = mallinfo2();
    return static_cast<double> (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double processResidentMB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

void EditorMadeAndDropped (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no X display: run under xvfb-run -a");
        return;
    }
    const bool prepared = state.range (0) != 0;
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("zorbex-probe-bench-" + juce::Uuid().toString());
    scratch.createDirectory();
    EditorSettings::overrideLocations (
        EditorSettings::Locations::under (scratch.getChildFile ("Documents"), scratch.getChildFile ("common")));

    BrasmoriaZorbexPlugin processor;
    double heapTotal = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        const double heapBefore = heapInUseMB();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        if (prepared)
            dynamic_cast<BrasmoriaZorbexAudioProcessorEditor&> (*editor).prepareForScreen();
        heapTotal += std::max (0.0, heapInUseMB() - heapBefore);
        editor.reset();
        ++count;
    }
    state.counters["heap_MB"] = count > 0 ? heapTotal / count : 0.0;
    state.counters["rss_MB"] = processResidentMB();

    EditorSettings::overrideLocations (std::nullopt);
    scratch.deleteRecursively();
}

BENCHMARK (EditorMadeAndDropped)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
