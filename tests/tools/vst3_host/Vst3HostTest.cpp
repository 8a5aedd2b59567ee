#include "support/AllocationGuard.h"
#include "tests/controls/GuiHarness.h" // lets windows open on a bare X server
#include "tests/editor/XHostTesting.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
juce::File bundle()
{
    // .../Brasmoria Zorbex.vst3/Contents/x86_64-linux/Brasmoria Zorbex.so
    return juce::File (ZORBEX_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}
} // namespace

TEST (Vst3Host, DescribesThePlugIn)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Brasmoria Zorbex");
    EXPECT_EQ (types[0]->manufacturerName, "Morvel");
    EXPECT_EQ (types[0]->version, "1.0.3");
    EXPECT_TRUE (types[0]->category.contains ("Distortion"));
    EXPECT_FALSE (types[0]->isInstrument);
}

TEST (Vst3Host, ParametersLayoutsAndLatency)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    // The 46 of the plug-in, then what the VST3 client adds (bypass, program).
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 46);
    EXPECT_EQ (parameters[0]->getName (100), "onBypass");
    EXPECT_EQ (parameters[9]->getName (100), "ampType");
    EXPECT_EQ (parameters[18]->getName (100), "ampBias");
    EXPECT_EQ (parameters[45]->getName (100), "limiterOn");
    EXPECT_NEAR (parameters[10]->getValue(), 1.0f, 1.0e-5f); // "ampChannel" "3"

    using Set = juce::AudioChannelSet;
    const std::tuple<Set, Set, bool> layouts[] = { { Set::mono(), Set::mono(), true },
                                                   { Set::mono(), Set::stereo(), true },
                                                   { Set::stereo(), Set::stereo(), true },
                                                   { Set::stereo(), Set::mono(), false } };
    for (const auto& [in, out, supported] : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), supported)
            << in.getDescription() << " -> " << out.getDescription();
    }

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    plugin->releaseResources();
}

TEST (Vst3Host, ProcessesAtEveryRateWithAutomationAndOddBlocks)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    auto* ampType = parameterNamed (*plugin, "ampType");
    auto* cabOnA = parameterNamed (*plugin, "cabOnA");
    auto* stereoCab = parameterNamed (*plugin, "stereoCabIrOn");
    ASSERT_TRUE (ampType != nullptr && cabOnA != nullptr && stereoCab != nullptr);

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        plugin->setRateAndBufferSizeDetails (rate, 256);
        plugin->prepareToPlay (rate, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        int position = 0;
        std::size_t allocations = 0;
        // Smaller and equal to the announced size: VST3 forbids a host to go
        // above it (JUCE's client sizes its channel scratch by the announced
        // maximum), so longer blocks are tested on the processor directly.
        const int blockSizes[] = { 256, 64, 31, 256, 128, 200, 1 };
        for (int round = 0; round < 4; ++round)
        {
            for (const int n : blockSizes)
            {
                juce::AudioBuffer<float> buffer (2, n);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (channel, i,
                                          0.4f * static_cast<float> (std::sin (0.05 * (position + i) + channel)));
                position += n;

                // Automation reaches the plug-in with the next block, on this
                // (the audio) thread.
                ampType->setValue (static_cast<float> ((round + n) % 3) * 0.5f);
                cabOnA->setValue (round % 2 == 0 ? 0.0f : 1.0f);
                stereoCab->setValue (n % 2 == 0 ? 1.0f : 0.0f);

                AllocationGuard guard;
                plugin->processBlock (buffer, midi);
                allocations += guard.count();
                ASSERT_TRUE (allFinite (buffer)) << "block of " << n;
            }
        }
        // The processor itself never allocates here (the plug-in suite
        // proves it on processBlock); JUCE's VST3 client and hosting layers
        // around it still make about one allocation per block, so the count
        // is reported rather than required to be 0.
        RecordProperty ("allocations_at_" + std::to_string (static_cast<int> (rate)), static_cast<int> (allocations));
        plugin->releaseResources();
    }
}

namespace
{
/** Lets parameter changes reach the processor (they travel with blocks) and
    its background rebuilds finish. */
void deliverChanges (juce::AudioPluginInstance& plugin)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        juce::Thread::sleep (40);
    }
}

/** Renders the same short guitar-like signal through a freshly prepared
    plug-in, so two instances with equal state give equal output. */
std::vector<float> renderAfterPrepare (juce::AudioPluginInstance& plugin)
{
    plugin.releaseResources();
    plugin.prepareToPlay (48000.0, 256);
    // Parameter values the host re-sends after preparation start background
    // rebuilds; the signal starts once they have landed.
    deliverChanges (plugin);
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int block = 0; block < 24; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
            {
                const double t = (block * 256 + i) / 48000.0;
                buffer.setSample (
                    channel, i,
                    static_cast<float> (0.3 * std::sin (2.0 * 3.14159265358979 * 110.0 * t) * std::exp (-3.0 * t)));
            }
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 256);
    }
    return out;
}

} // namespace

// What a host saves with its project comes back whole in a new instance:
// every parameter, the program, and the sound.
TEST (Vst3Host, StateRestoresIntoAFreshInstance)
{
    auto original = loadPlugin (48000.0, 256);
    ASSERT_NE (original, nullptr);
    original->prepareToPlay (48000.0, 256);

    original->setCurrentProgram (3);
    EXPECT_EQ (original->getCurrentProgram(), 3);
    deliverChanges (*original);

    const std::pair<const char*, float> edits[] = {
        { "ampType", 1.0f },  { "ampGain", 0.73f },  { "ampMid", 0.21f },       { "cabOnA", 1.0f },
        { "micAxisA", 0.4f }, { "limiterOn", 1.0f }, { "outputVolume", 0.55f },
    };
    for (const auto& [name, value] : edits)
    {
        auto* parameter = parameterNamed (*original, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValue (value);
    }
    deliverChanges (*original);

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadPlugin (48000.0, 256);
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 256);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    deliverChanges (*restored);

    EXPECT_EQ (restored->getCurrentProgram(), 3);
    const auto& a = original->getParameters();
    const auto& b = restored->getParameters();
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < 46; ++i)
        EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1.0e-5f) << a[i]->getName (100);

    // The same sound: background rebuilds may land a block apart in the two
    // instances, which leaves only settling residue far below hearing.
    const auto heard = renderAfterPrepare (*original);
    const auto heardAgain = renderAfterPrepare (*restored);
    ASSERT_EQ (heard.size(), heardAgain.size());
    float peak = 0.0f, difference = 0.0f;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        peak = std::max (peak, std::abs (heard[i]));
        difference = std::max (difference, std::abs (heard[i] - heardAgain[i]));
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (difference, 1.0e-4f * peak) << "peak " << peak;
}

namespace juce
{
// Defined by juce_events: dispatches one queued message, or returns false
// when nothing is queued and asked not to wait.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

/** Dispatches messages until `done` holds; false after `milliseconds`. */
bool waitFor (const std::function<bool()>& done, int milliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    }
    return true;
}

/** True once the plug-in's own window is there inside the one the host
    made for it, with a size. */
bool plugInWindowIsIn (juce::AudioProcessorEditor& editor)
{
#if JUCE_LINUX
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return false;
    const auto display = XHostTesting::plugInDisplay(); // the host's own connection here
    const auto hostWindow = reinterpret_cast<XHostTesting::Window> (peer->getNativeHandle());
    const auto inside = XHostTesting::innermostWindow (display, hostWindow);
    return inside != hostWindow && XHostTesting::width (display, inside) > 0;
#else
    return editor.isShowing();
#endif
}
} // namespace

// The host opens the product's window (not a generic parameter list) at its
// default size, shows it, and closes it again. Runs under xvfb-run.
TEST (Vst3Host, OpensTheProductWindow)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no X server: run under xvfb-run -a";

    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 256);

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (waitFor ([&] { return plugInWindowIsIn (*editor); })) << "the plug-in's window did not open";
        EXPECT_EQ (editor->getWidth(), 650);
        EXPECT_EQ (editor->getHeight(), 650);
        editor.reset();
    }
    plugin->releaseResources();
}

#if JUCE_LINUX
namespace
{
namespace X = XHostTesting;

/** This program is the host, on the framework: it has the framework's own
    handler for the errors the framework meets on its connection, as the
    framework's applications do; the plug-in's errors go on to Xlib's, which
    ends the program. */
struct FrameworkHost : ::testing::Environment
{
    void SetUp() override { X::installFrameworkHostsHandler(); }
};
[[maybe_unused]] auto* const frameworkHost = ::testing::AddGlobalTestEnvironment (new FrameworkHost);

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** An instance with its window open on the desktop, as a host shows it. */
struct OpenWindow
{
    std::unique_ptr<juce::AudioPluginInstance> plugin = loadPlugin (48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit OpenWindow (int left)
    {
        if (plugin == nullptr)
            return;
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (left, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (waitFor ([this] { return plugInWindowIsIn (*editor); })) << "the plug-in's window did not open";
    }

    ~OpenWindow()
    {
        editor.reset();
        plugin.reset();
    }
};
} // namespace

// A host hands every view the same run loop. With two instances' windows
// open, one goes (its window closed and its instance deleted; the one opened
// first, then the one opened last): the other window keeps receiving its X
// events, so a click on its bypass button, as the X server delivers it,
// reaches the plug-in.
TEST (Vst3Host, AWindowKeepsItsEventsWhenAnotherInstanceGoes)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X server: run under xvfb-run -a";
    const auto host = X::openDisplay();
    ASSERT_NE (host, nullptr);

    for (const int going : { 0, 1 })
    {
        SCOPED_TRACE (going == 0 ? "the window opened first goes" : "the window opened last goes");
        std::unique_ptr<OpenWindow> windows[] = { std::make_unique<OpenWindow> (40),
                                                  std::make_unique<OpenWindow> (100) };
        for (const auto& window : windows)
            ASSERT_TRUE (window->plugin != nullptr && window->editor != nullptr);
        windows[going].reset();
        ASSERT_TRUE (X::waitUntilHandled (host));

        auto& staying = *windows[1 - going];
        auto* peer = staying.editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The plug-in's own window, inside the one the host made for it.
        const auto plugInWindow = X::innermostWindow (host, reinterpret_cast<X::Window> (peer->getNativeHandle()));
        const int width = X::width (host, plugInWindow);
        ASSERT_GT (width, 0);
        auto* bypass = parameterNamed (*staying.plugin, "onBypass");
        ASSERT_NE (bypass, nullptr);
        const auto before = bypass->getValue();

        // The bypass button's centre, at 633, 15 of the window's 650 design
        // pixels across.
        X::click (host, plugInWindow, width * 633 / 650, width * 15 / 650);
        for (int waited = 0; waited < 3000 && bypass->getValue() == before; waited += 50)
            pumpMessages (50);
        EXPECT_NE (bypass->getValue(), before) << "the click never reached the plug-in";
    }
    X::closeDisplay (host);
}

// A host unloads the plug-in's module after its last instance while a
// handler installed after the plug-in's X error handler (a toolkit's trap,
// another plug-in's) still passes errors on to the one it found: a later X
// error on any of the host's connections must still reach the host's own
// handler, once, instead of code that went with the module. Unloading takes
// the host's whole plug-in cache down, so it runs in a child process.
TEST (Vst3Host, XErrorsReachTheHostAfterTheModuleIsUnloaded)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X server: run under xvfb-run -a";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            X::install (X::Handler::host);
            {
                OpenWindow window (40);
                if (window.editor == nullptr)
                    std::_Exit (2);
                X::install (X::Handler::passingOn);
            }
            if (!X::waitUntilHandled (nullptr))
                std::_Exit (3);
            // What a host's shutdown deletes, the cache of loaded modules
            // with them: the module is closed.
            juce::DeletedAtShutdown::deleteAll();
            X::reloadXlib();

            const auto host = X::openDisplay();
            const auto gone = X::createWindow (host, 10, 10, false);
            X::destroyWindow (host, gone);
            const auto seen = X::errorsAfterQuery (host, gone);
            std::fprintf (stderr, "the host's handler saw %d error(s)\n", static_cast<int> (seen.size()));
            std::_Exit (seen.size() == 1 && seen[0] == host ? 0 : 1);
        },
        testing::ExitedWithCode (0), "saw 1 error");
}
#endif

//==============================================================================
// The plug-in as a host drives it through the VST3 interfaces themselves: bus
// activation, bus arrangements, setupProcessing, setActive and setProcessing
// in the host's own order, then process() with the host's own buffers.
namespace
{
namespace Vst = Steinberg::Vst;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;
using Steinberg::tresult;

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 1024;

/** The plug-in's module opened as a host opens it: its entry point first, then
    its factory. */
class RawModule
{
public:
    RawModule()
    {
        handle = dlopen (ZORBEX_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || !entry (handle))
            return;
        entered = true;
        factory = getFactory();
    }

    ~RawModule()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    /** A new instance of the plug-in's audio component, not yet initialised. */
    Vst::IComponent* createComponent() const
    {
        return static_cast<Vst::IComponent*> (create (kVstAudioEffectClass, Vst::IComponent_iid));
    }

    /** A new instance of the plug-in's edit controller, not yet initialised. */
    Vst::IEditController* createController() const
    {
        return static_cast<Vst::IEditController*> (create (kVstComponentControllerClass, Vst::IEditController_iid));
    }

private:
    void* create (const char* category, const Steinberg::TUID iid) const
    {
        if (factory == nullptr)
            return nullptr;
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info{};
            if (factory->getClassInfo (i, &info) != kResultTrue || std::strcmp (info.category, category) != 0)
                continue;
            void* object = nullptr;
            if (factory->createInstance (info.cid, iid, &object) == kResultTrue)
                return object;
        }
        return nullptr;
    }

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

/** Hands one block to process() as a host does: 32-bit samples in real
    time, one input bus and one output bus, the block's parameter changes. */
tresult hostProcess (Vst::IAudioProcessor& processor, Vst::AudioBusBuffers& inputs, Vst::AudioBusBuffers& outputs,
                     int numSamples, Vst::IParameterChanges* changes = nullptr,
                     Vst::IParameterChanges* outputChanges = nullptr, Vst::ProcessModes mode = Vst::kRealtime)
{
    Vst::ProcessData data;
    data.processMode = mode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outputChanges;
    return processor.process (data);
}

/** One call a host makes on the plug-in before it processes. */
struct HostCall
{
    enum Kind
    {
        setupProcessing,
        activateInput,
        activateOutput,
        arrange,
        activate,
        deactivate,
        startProcessing,
        stopProcessing
    };
    Kind kind;
    Vst::SpeakerArrangement in = 0, out = 0;
    tresult expected = kResultTrue; // of an arrangement
};

constexpr HostCall call (HostCall::Kind kind)
{
    return { kind };
}
constexpr HostCall arrange (Vst::SpeakerArrangement in, Vst::SpeakerArrangement out, tresult expected = kResultTrue)
{
    return { HostCall::arrange, in, out, expected };
}

/** What a host's input bus carries on its second channel. */
enum class SecondInput
{
    none,    // the bus has one channel
    silence, // a track of one channel feeding a plug-in input of two
    same,    // the one channel copied to both
    own      // a second signal
};

struct HostSetup
{
    const char* name;
    std::vector<HostCall> calls;
    int inputChannels, outputChannels; // of the buffers the host hands to process()
    SecondInput second;
    std::vector<int> heardOutputs; // the output channels the host plays on
};

float testSignal (int channel, int64_t sample)
{
    const double frequency = channel == 0 ? 110.0 : 165.0;
    return static_cast<float> (0.25 *
                               std::sin (2.0 * 3.14159265358979 * frequency * static_cast<double> (sample) / hostRate));
}

std::string callName (const HostCall& step)
{
    const char* names[] = {
        "setupProcessing",  "activateBus (input)", "activateBus (output)", "setBusArrangements",
        "setActive (true)", "setActive (false)",   "setProcessing (true)", "setProcessing (false)"
    };
    std::string name = names[step.kind];
    if (step.kind == HostCall::arrange)
        name += " (" + std::to_string (Vst::SpeakerArr::getChannelCount (step.in)) + " in, " +
                std::to_string (Vst::SpeakerArr::getChannelCount (step.out)) + " out)";
    return name;
}

/** Runs the host's calls on a fresh instance, then processes blocks of the
    test signal as the host hands them over until every channel the host plays
    on carries sound (the processor is silent only until its amplifier has
    settled, once), and returns the RMS of each heard channel over the
    following second. */
std::vector<float> heardLevels (const RawModule& module, const HostSetup& host)
{
    std::vector<float> levels (host.heardOutputs.size(), 0.0f);
    auto* component = module.createComponent();
    EXPECT_NE (component, nullptr);
    if (component == nullptr)
        return levels;
    Vst::IAudioProcessor* processor = nullptr;
    component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    EXPECT_NE (processor, nullptr);
    if (processor == nullptr || component->initialize (nullptr) != kResultTrue)
    {
        ADD_FAILURE() << "the component does not initialise";
        component->release();
        return levels;
    }

    for (const auto& step : host.calls)
    {
        SCOPED_TRACE (callName (step));
        switch (step.kind)
        {
        case HostCall::setupProcessing:
        {
            Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, hostBlock, hostRate };
            EXPECT_EQ (processor->setupProcessing (setup), kResultTrue);
            break;
        }
        case HostCall::activateInput:
            EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
            break;
        case HostCall::activateOutput:
            EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
            break;
        case HostCall::arrange:
        {
            auto in = step.in;
            auto out = step.out;
            EXPECT_EQ (processor->setBusArrangements (&in, 1, &out, 1), step.expected);
            break;
        }
        case HostCall::activate:
            EXPECT_EQ (component->setActive (true), kResultTrue);
            break;
        case HostCall::deactivate:
            EXPECT_EQ (component->setActive (false), kResultTrue);
            break;
        case HostCall::startProcessing:
            processor->setProcessing (true);
            break;
        case HostCall::stopProcessing:
            processor->setProcessing (false);
            break;
        }
    }

    // The arrangement the plug-in reports is the one it is handed.
    Vst::SpeakerArrangement in = 0, out = 0;
    EXPECT_EQ (processor->getBusArrangement (Vst::kInput, 0, in), kResultTrue);
    EXPECT_EQ (processor->getBusArrangement (Vst::kOutput, 0, out), kResultTrue);
    EXPECT_EQ (Vst::SpeakerArr::getChannelCount (in), host.inputChannels) << "input arrangement " << in;
    EXPECT_EQ (Vst::SpeakerArr::getChannelCount (out), host.outputChannels) << "output arrangement " << out;

    std::vector<std::vector<float>> inputs (static_cast<size_t> (host.inputChannels), std::vector<float> (hostBlock));
    std::vector<std::vector<float>> outputs (static_cast<size_t> (host.outputChannels), std::vector<float> (hostBlock));
    std::vector<float*> inputPointers, outputPointers;
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());
    Vst::AudioBusBuffers inputBus{}, outputBus{};
    inputBus.numChannels = host.inputChannels;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = host.outputChannels;
    outputBus.channelBuffers32 = outputPointers.data();

    int64_t position = 0;
    std::vector<double> sums (host.heardOutputs.size(), 0.0);
    bool finite = true;
    const auto processBlock = [&]
    {
        for (int i = 0; i < hostBlock; ++i)
        {
            inputs[0][static_cast<size_t> (i)] = testSignal (0, position + i);
            if (host.inputChannels > 1)
                inputs[1][static_cast<size_t> (i)] = host.second == SecondInput::silence ? 0.0f
                                                     : host.second == SecondInput::same  ? testSignal (0, position + i)
                                                                                         : testSignal (1, position + i);
        }
        position += hostBlock;
        for (auto& channel : outputs)
            std::fill (channel.begin(), channel.end(), 0.0f);
        EXPECT_EQ (hostProcess (*processor, inputBus, outputBus, hostBlock), kResultTrue);
        std::vector<double> blockSums;
        for (const int channel : host.heardOutputs)
        {
            double sum = 0.0;
            for (const float x : outputs[static_cast<size_t> (channel)])
            {
                finite = finite && std::isfinite (x);
                sum += static_cast<double> (x) * x;
            }
            blockSums.push_back (sum);
        }
        return blockSums;
    };

    // The first sound: a deadline only ends a wait for what never comes.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000u;
    bool sounding = false;
    while (!sounding && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto blockSums = processBlock();
        sounding = std::all_of (blockSums.begin(), blockSums.end(), [] (double sum) { return sum > 0.0; });
    }
    if (sounding)
    {
        const int blocks = static_cast<int> (hostRate) / hostBlock;
        for (int block = 0; block < blocks; ++block)
        {
            const auto blockSums = processBlock();
            for (size_t i = 0; i < sums.size(); ++i)
                sums[i] += blockSums[i];
        }
        for (size_t i = 0; i < sums.size(); ++i)
            levels[i] = static_cast<float> (std::sqrt (sums[i] / (blocks * hostBlock)));
    }
    EXPECT_TRUE (finite);

    processor->setProcessing (false);
    component->setActive (false);
    component->terminate();
    processor->release();
    component->release();
    return levels;
}

void expectHeard (const HostSetup& host)
{
    SCOPED_TRACE (host.name);
    RawModule module;
    const auto levels = heardLevels (module, host);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_GT (levels[i], 0.01f) << "output channel " << host.heardOutputs[i] << " is silent";
}

using HC = HostCall;
constexpr auto mono = Vst::SpeakerArr::kMono;
constexpr auto stereo = Vst::SpeakerArr::kStereo;
} // namespace

// Ardour 7.3's calls, as a debugger on its session tool saw them, for the
// plug-in with its default settings on each kind of audio track. Ardour hands
// process() the plug-in's two input and two output channels whatever it
// arranged; on a mono track with Strict I/O (its default) it asks for one
// output channel once the plug-in is in place, is refused, plays the first
// output channel and feeds the second input channel silence.
TEST (Vst3Host, PlaysOnEveryKindOfArdourTrack)
{
    const std::vector<HostCall> insert = { call (HC::setupProcessing), call (HC::activateInput),
                                           call (HC::activateOutput),  arrange (stereo, stereo),
                                           call (HC::activate),        call (HC::startProcessing) };
    auto strict = insert;
    for (const auto& step :
         { call (HC::stopProcessing), call (HC::deactivate), call (HC::activateInput), call (HC::activateOutput),
           arrange (stereo, mono, kResultFalse), call (HC::activate), call (HC::startProcessing) })
        strict.push_back (step);

    const HostSetup tracks[] = {
        { "mono track with Strict I/O", strict, 2, 2, SecondInput::silence, { 0 } },
        { "mono track without Strict I/O", insert, 2, 2, SecondInput::same, { 0, 1 } },
        { "stereo track", insert, 2, 2, SecondInput::own, { 0, 1 } },
    };
    for (const auto& track : tracks)
        expectHeard (track);
}

// Other hosts' orders of the same calls, for every layout the plug-in accepts
// (one in and one out, one in and two out, two in and two out), also after
// another layout was set; and layouts it refuses: the host is told
// (kResultFalse), the arrangement the plug-in then reports is one it plays,
// and a host that takes it hears the plug-in.
TEST (Vst3Host, PlaysEveryAcceptedLayoutInAnyOrderAndReportsWhatItRefuses)
{
    const auto k51 = Vst::SpeakerArr::k51;
    const HostSetup hosts[] = {
        { "one in, one out, arranged before the buses are activated",
          { arrange (mono, mono), call (HC::activateInput), call (HC::activateOutput), call (HC::setupProcessing),
            call (HC::activate), call (HC::startProcessing) },
          1,
          1,
          SecondInput::none,
          { 0 } },
        { "one in, two out, arranged between two activations",
          { call (HC::activateInput), call (HC::activateOutput), call (HC::setupProcessing), call (HC::activate),
            call (HC::deactivate), arrange (mono, stereo), call (HC::activate), call (HC::startProcessing) },
          1,
          2,
          SecondInput::none,
          { 0, 1 } },
        { "two in, two out after one in and one out",
          { call (HC::setupProcessing), arrange (mono, mono), call (HC::activateInput), call (HC::activateOutput),
            call (HC::activate), call (HC::startProcessing), call (HC::stopProcessing), call (HC::deactivate),
            arrange (stereo, stereo), call (HC::setupProcessing), call (HC::activate), call (HC::startProcessing) },
          2,
          2,
          SecondInput::own,
          { 0, 1 } },
        { "one in, one out after two in and two out",
          { call (HC::activateInput), call (HC::activateOutput), arrange (stereo, stereo), call (HC::setupProcessing),
            call (HC::activate), call (HC::deactivate), arrange (mono, mono), call (HC::activate),
            call (HC::startProcessing) },
          1,
          1,
          SecondInput::none,
          { 0 } },
        { "two in, one out refused after one in and one out: two in, two out",
          { call (HC::setupProcessing), arrange (mono, mono), call (HC::activateInput), call (HC::activateOutput),
            arrange (stereo, mono, kResultFalse), call (HC::activate), call (HC::startProcessing) },
          2,
          2,
          SecondInput::silence,
          { 0 } },
        { "one in, six out refused: one in, two out",
          { call (HC::setupProcessing), call (HC::activateInput), call (HC::activateOutput),
            arrange (mono, k51, kResultFalse), call (HC::activate), call (HC::startProcessing) },
          1,
          2,
          SecondInput::none,
          { 0, 1 } },
        { "six in, two out refused: two in, two out",
          { call (HC::setupProcessing), call (HC::activateInput), call (HC::activateOutput),
            arrange (k51, stereo, kResultFalse), call (HC::activate), call (HC::startProcessing) },
          2,
          2,
          SecondInput::own,
          { 0, 1 } },
    };
    for (const auto& host : hosts)
        expectHeard (host);
}

//==============================================================================
// Ardour 7.3 turns the plug-in off and on again from its audio thread when an
// export starts (setProcessing (false), setActive (false), setActive (true),
// setProcessing (true)) and off when the insert is bypassed; other hosts change
// the layout and the block size in between. Whatever the order, and while the
// plug-in's own threads (the amplifier worker, the response workers) have work,
// the plug-in answers every call as the host expects (the arrangement it
// accepts or refuses, the set-up, the activation, each process()) and plays
// finite output. What touches the host's buffers is the VST3 client: it copies
// the host's input channels into a scratch buffer of its own, runs the
// processor on that and copies the block's samples back. The guard samples
// after each host channel show that the client reads and writes only the
// channels and samples the host gives, and the fresh buffers of every block
// that it keeps no pointer to them. A sample the processor reads or writes
// past the block lands in the client's scratch buffer, out of their sight:
// ProcessorHostBuffers (tests/plugin) checks that on the processor itself.
namespace
{
/** Parameter changes as a host hands them to process(): one value per
    parameter at the block's start. */
class BlockChanges final : public Vst::IParameterChanges
{
public:
    void set (Vst::ParamID id, double value) { queues.push_back ({ id, value }); }
    void clear() { queues.clear(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }
    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue final : public Vst::IParamValueQueue
    {
        Queue (Vst::ParamID idToUse, double valueToUse) : id (idToUse), value (valueToUse) {}
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Vst::ParamValue& v) override
        {
            if (index != 0)
                return kResultFalse;
            offset = 0;
            v = value;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (Steinberg::int32, Vst::ParamValue, Steinberg::int32&) override
        {
            return kResultFalse;
        }
        tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        double value;
    };
    std::vector<Queue> queues;
};

/** A parameter's title as a host reads it. */
std::string titleOf (const Vst::ParameterInfo& info)
{
    std::string title;
    for (const auto c : info.title)
    {
        if (c == 0)
            break;
        title += static_cast<char> (c);
    }
    return title;
}

/** The VST3 ids of the plug-in's parameters by name, as its edit controller
    lists them once connected to the component, as a host connects them. */
std::map<std::string, Vst::ParamID> parameterIds (const RawModule& module, Vst::IComponent& component)
{
    std::map<std::string, Vst::ParamID> ids;
    auto* controller = module.createController();
    if (controller == nullptr)
        return ids;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    component.queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
    controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));
    if (controller->initialize (nullptr) == kResultTrue && componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo (i, info) != kResultTrue)
                continue;
            ids[titleOf (info)] = info.id;
        }
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        controller->terminate();
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    controller->release();
    return ids;
}

/** Host channel buffers of exactly one block, with guard samples after the
    block's end that the VST3 client, copying the block in and out, must
    leave alone. Each block gets buffers of its own, so a write through a
    pointer kept from an earlier block lands in freed memory. */
struct HostChannels
{
    static constexpr int guard = 64;
    static constexpr float guardValue = 12345.0f;

    HostChannels (int channels, int samples) : numSamples (samples)
    {
        for (int c = 0; c < channels; ++c)
            data.emplace_back (static_cast<size_t> (samples + guard), guardValue);
        for (auto& channel : data)
            pointers.push_back (channel.data());
        bus.numChannels = channels;
        bus.channelBuffers32 = pointers.data();
    }

    bool guardsIntact() const
    {
        for (const auto& channel : data)
            for (size_t i = static_cast<size_t> (numSamples); i < channel.size(); ++i)
                if (channel[i] != guardValue)
                    return false;
        return true;
    }

    int numSamples;
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    Vst::AudioBusBuffers bus{};
};

/** One layout and block size a host sets between a deactivation and the
    next activation, and the blocks it then hands over. */
struct Configuration
{
    const char* name;
    Vst::SpeakerArrangement in, out;
    tresult expected;
    int hostInputs, hostOutputs; // the channels of the buffers handed to process()
    int maxBlock;
    std::vector<int> blocks;
};
} // namespace

TEST (Vst3Host, HandlesTheHostsCallsAcrossReconfigurationsWhileItsThreadsWork)
{
    RawModule module;
    auto* component = module.createComponent();
    ASSERT_NE (component, nullptr);
    Vst::IAudioProcessor* processor = nullptr;
    component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    ASSERT_NE (processor, nullptr);
    ASSERT_EQ (component->initialize (nullptr), kResultTrue);

    const auto ids = parameterIds (module, *component);
    const char* const changing[] = { "ampType",  "ampChannel", "oversampling",  "cabTypeA",
                                     "micTypeA", "cabTypeB",   "stereoCabIrOn", "inputChannel" };
    for (const auto* name : changing)
        ASSERT_EQ (ids.count (name), 1u) << name;

    const Configuration configurations[] = {
        { "one in, two out, 1024", mono, stereo, kResultTrue, 1, 2, 1024, { 1024, 1024, 512, 1000, 1, 1024 } },
        { "two in, two out, 512", stereo, stereo, kResultTrue, 2, 2, 512, { 512, 256, 511, 512 } },
        { "one in, one out, 2048", mono, mono, kResultTrue, 1, 1, 2048, { 2048, 1500, 2048 } },
        { "two in, one out refused, 256", stereo, mono, kResultFalse, 2, 2, 256, { 256, 128, 255 } },
        { "one in, two out, 4096", mono, stereo, kResultTrue, 1, 2, 4096, { 4096, 3000, 4096 } },
        { "two in, two out, 64", stereo, stereo, kResultTrue, 2, 2, 64, { 64, 64, 17, 64 } },
        { "one in, two out, 1024 again", mono, stereo, kResultTrue, 1, 2, 1024, { 1024, 1024, 1024 } },
    };

    EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
    EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);

    BlockChanges changes;
    int64_t position = 0;
    int step = 0;
    bool active = false;
    const auto deactivate = [&]
    {
        if (!active)
            return;
        processor->setProcessing (false);
        EXPECT_EQ (component->setActive (false), kResultTrue);
        active = false;
    };
    const auto activate = [&]
    {
        EXPECT_EQ (component->setActive (true), kResultTrue);
        processor->setProcessing (true);
        active = true;
    };

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& configuration : configurations)
        {
            SCOPED_TRACE (std::string (configuration.name) + ", round " + std::to_string (round));
            deactivate();
            auto in = configuration.in;
            auto out = configuration.out;
            EXPECT_EQ (processor->setBusArrangements (&in, 1, &out, 1), configuration.expected);
            Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, configuration.maxBlock, hostRate };
            EXPECT_EQ (processor->setupProcessing (setup), kResultTrue);
            activate();

            for (const int n : configuration.blocks)
            {
                // Every block changes something the plug-in's threads work on:
                // another amplifier or channel to prepare, another oversampling,
                // cabinet or microphone responses to rebuild.
                changes.clear();
                const auto id = ids.at (changing[step % std::size (changing)]);
                changes.set (id, static_cast<double> ((step / std::size (changing)) % 3) * 0.5);
                ++step;

                HostChannels inputs (configuration.hostInputs, n);
                HostChannels outputs (configuration.hostOutputs, n);
                for (auto& channel : inputs.data)
                    for (int i = 0; i < n; ++i)
                        channel[static_cast<size_t> (i)] = testSignal (0, position + i);
                for (auto& channel : outputs.data)
                    std::fill (channel.begin(), channel.begin() + n, 0.0f);
                position += n;

                EXPECT_EQ (hostProcess (*processor, inputs.bus, outputs.bus, n, &changes), kResultTrue)
                    << "block of " << n;
                EXPECT_TRUE (inputs.guardsIntact()) << "written past an input's " << n << " samples";
                EXPECT_TRUE (outputs.guardsIntact()) << "written past an output's " << n << " samples";
                for (const auto& channel : outputs.data)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (channel[static_cast<size_t> (i)])) << "block of " << n;
            }

            // Ardour around an export: off and on again with nothing between.
            deactivate();
            activate();
        }
    }
    deactivate();
    component->terminate();
    processor->release();
    component->release();
}

//==============================================================================
// A host saves the plug-in's state with its session and gives it back while
// the plug-in is switched off: the user loads a session, or the host puts an
// idle plug-in to sleep and the user opens another song (setProcessing
// (false), setActive (false), setState, setActive (true), setProcessing
// (true), and no parameter changes with the blocks that follow).
namespace
{
/** A host's stream: the bytes a component's getState writes, read back by
    setState from the start. */
class HostStream final : public Steinberg::IBStream
{
public:
    tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto n = std::max<Steinberg::int64> (
            0, std::min<Steinberg::int64> (numBytes, static_cast<Steinberg::int64> (bytes.size()) - position));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (n));
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<Steinberg::int32> (n);
        return kResultTrue;
    }
    tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kResultFalse;
        const auto end = static_cast<size_t> (position + numBytes);
        if (bytes.size() < end)
            bytes.resize (end);
        std::memcpy (bytes.data() + position, buffer, static_cast<size_t> (numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultTrue;
    }
    tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const Steinberg::int64 from = mode == kIBSeekSet   ? 0
                                      : mode == kIBSeekCur ? position
                                                           : static_cast<Steinberg::int64> (bytes.size());
        if (from + pos < 0)
            return kResultFalse;
        position = from + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return kResultFalse;
        *pos = position;
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    void rewind() { position = 0; }
    size_t size() const { return bytes.size(); }
    const std::vector<char>& contents() const { return bytes; }

private:
    std::vector<char> bytes;
    Steinberg::int64 position = 0;
};

/** The set-up the hosted instances below play with: stereo in and out,
    48 kHz, blocks of `hostBlock`. */
void setUpStereo (Vst::IComponent& component, Vst::IAudioProcessor& processor)
{
    auto in = stereo;
    auto out = stereo;
    processor.setBusArrangements (&in, 1, &out, 1);
    component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, hostBlock, hostRate };
    processor.setupProcessing (setup);
}

/** One block of the test signal from `position` handed to process(); its
    left output is appended to `heard`. */
void playTestBlock (Vst::IAudioProcessor& processor, int64_t& position, std::vector<float>& heard,
                    Vst::IParameterChanges* changes, Vst::IParameterChanges* outputChanges = nullptr,
                    Vst::ProcessModes mode = Vst::kRealtime)
{
    HostChannels inputs (2, hostBlock);
    HostChannels outputs (2, hostBlock);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < hostBlock; ++i)
            inputs.data[static_cast<size_t> (c)][static_cast<size_t> (i)] = testSignal (c, position + i);
    position += hostBlock;
    EXPECT_EQ (hostProcess (processor, inputs.bus, outputs.bus, hostBlock, changes, outputChanges, mode), kResultTrue);
    heard.insert (heard.end(), outputs.data[0].begin(), outputs.data[0].begin() + hostBlock);
}

/** One instance as a host drives it: stereo in and out, 48 kHz, blocks of
    `hostBlock`, parameter changes only where the host hands them over. */
class HostedInstance
{
public:
    explicit HostedInstance (const RawModule& module) : component (module.createComponent())
    {
        if (component == nullptr)
            return;
        component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
        if (processor == nullptr || component->initialize (nullptr) != kResultTrue)
            return;
        ids = parameterIds (module, *component);
        setUpStereo (*component, *processor);
        ready = true;
    }

    ~HostedInstance()
    {
        switchOff();
        if (component != nullptr)
            component->terminate();
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
            component->release();
    }

    bool isReady() const { return ready; }

    void switchOn()
    {
        EXPECT_EQ (component->setActive (true), kResultTrue);
        processor->setProcessing (true);
        on = true;
    }

    void switchOff()
    {
        if (!on)
            return;
        processor->setProcessing (false);
        EXPECT_EQ (component->setActive (false), kResultTrue);
        on = false;
    }

    /** Plays `blocks` blocks of the test signal from `position`, handing
        `changes` (name, value) to the first; returns the left output. */
    std::vector<float> play (int64_t& position, int blocks,
                             const std::vector<std::pair<const char*, double>>& changes = {})
    {
        std::vector<float> heard;
        BlockChanges blockChanges;
        for (const auto& [name, value] : changes)
        {
            EXPECT_EQ (ids.count (name), 1u) << name;
            blockChanges.set (ids.at (name), value);
        }
        for (int block = 0; block < blocks; ++block)
        {
            playTestBlock (*processor, position, heard, &blockChanges);
            blockChanges.clear();
            // The amplifier worker and the response workers keep pace with
            // the blocks as they would in real time.
            juce::Thread::sleep (1000 * hostBlock / static_cast<int> (hostRate));
        }
        return heard;
    }

    void saveTo (HostStream& stream) { EXPECT_EQ (component->getState (&stream), kResultTrue); }

    void restoreFrom (HostStream& stream)
    {
        stream.rewind();
        EXPECT_EQ (component->setState (&stream), kResultTrue);
    }

private:
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    std::map<std::string, Vst::ParamID> ids;
    bool ready = false, on = false;
};
} // namespace

TEST (Vst3Host, ASessionGivenBackWhileSwitchedOffPlaysAsTheSessionReopenedDoes)
{
    RawModule module;
    const std::vector<std::pair<const char*, double>> session{
        { "ampHigh", 1.0 }, { "ampGain", 0.9 }, { "ampChannel", 0.0 }, { "outputLowpass", 0.3 }
    };
    const std::vector<std::pair<const char*, double>> before{
        { "ampHigh", 0.0 }, { "ampGain", 0.3 }, { "ampChannel", 1.0 }, { "outputLowpass", 1.0 }
    };
    const int second = static_cast<int> (hostRate) / hostBlock;

    HostStream saved;
    {
        HostedInstance writer (module);
        ASSERT_TRUE (writer.isReady());
        writer.switchOn();
        int64_t position = 0;
        writer.play (position, second / 4, session);
        writer.saveTo (saved);
        ASSERT_GT (saved.size(), 0u);
    }

    HostedInstance playing (module);
    ASSERT_TRUE (playing.isReady());
    playing.switchOn();
    int64_t position = 0;
    playing.play (position, second / 2, before);
    playing.switchOff();
    playing.restoreFrom (saved);
    playing.switchOn();

    HostedInstance reopened (module);
    ASSERT_TRUE (reopened.isReady());
    reopened.restoreFrom (saved);
    reopened.switchOn();

    // Two seconds of each from the same point of the signal; the second one,
    // once the amplifiers have settled, is compared.
    int64_t reopenedPosition = position;
    const auto heard = playing.play (position, 2 * second);
    const auto expected = reopened.play (reopenedPosition, 2 * second);
    float peak = 0.0f, difference = 0.0f;
    for (size_t i = heard.size() / 2; i < heard.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        difference = std::max (difference, std::abs (heard[i] - expected[i]));
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (difference, 1.0e-3f * peak) << "peak " << peak;
}

//==============================================================================
// A host that changes the program or values through the edit controller and
// then restores a state (a session, a preset) before the next block. Ardour
// reopens a session so: it sets the program parameter from the session's
// last preset, then gives the state to the component and the controller,
// then plays. Off the plug-in's message thread (every host thread until its
// window is attached to the host's run loop) the client queues what such a
// change does for the host, which the host gets with the next block's output
// parameter changes and gives back to the controller.
namespace
{
/** Output parameter changes as a host collects them from process(). */
class OutputChanges final : public Vst::IParameterChanges
{
public:
    OutputChanges() { queues.reserve (256); }

    /** The last point of each parameter's queue. */
    std::vector<std::pair<Vst::ParamID, double>> lastValues() const
    {
        std::vector<std::pair<Vst::ParamID, double>> values;
        for (const auto& queue : queues)
            if (!queue.points.empty())
                values.emplace_back (queue.id, queue.points.back());
        return values;
    }
    void clear() { queues.clear(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id)
            {
                index = static_cast<Steinberg::int32> (i);
                return &queues[i];
            }
        if (queues.size() == queues.capacity())
            return nullptr; // a host's queues have a fixed capacity
        index = static_cast<Steinberg::int32> (queues.size());
        queues.emplace_back (id);
        return &queues.back();
    }
    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue final : public Vst::IParamValueQueue
    {
        explicit Queue (Vst::ParamID idToUse) : id (idToUse) { points.reserve (64); }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }
        tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Vst::ParamValue& v) override
        {
            if (index < 0 || index >= getPointCount())
                return kResultFalse;
            offset = 0;
            v = points[static_cast<size_t> (index)];
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (Steinberg::int32, Vst::ParamValue v, Steinberg::int32& index) override
        {
            index = static_cast<Steinberg::int32> (points.size());
            points.push_back (v);
            return kResultTrue;
        }
        tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        std::vector<double> points;
    };
    std::vector<Queue> queues;
};

/** The host's side of the controller: an edit the plug-in performs (on its
    message thread) reaches the host, which hands it to the processor with
    the next block, as Ardour does. */
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultTrue; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        edits.emplace_back (id, value);
        return kResultTrue;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultTrue; }
    tresult PLUGIN_API restartComponent (Steinberg::int32) override { return kResultTrue; }
    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<std::pair<Vst::ParamID, double>> takeEdits()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (edits, {});
    }

private:
    std::mutex mutex;
    std::vector<std::pair<Vst::ParamID, double>> edits;
};

/** One instance as a host with its controller drives it: the component and
    the controller connected, stereo in and out at 48 kHz in blocks of
    `hostBlock`, and every value the plug-in tells the host (output
    parameter changes, performed edits) given back to the controller and
    noted, as a host keeps what it shows and saves. */
class ControlledInstance
{
public:
    explicit ControlledInstance (const RawModule& module)
        : component (module.createComponent()), controller (module.createController())
    {
        if (component == nullptr || controller == nullptr)
            return;
        component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
        component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));
        if (processor == nullptr || componentPoint == nullptr || controllerPoint == nullptr ||
            component->initialize (nullptr) != kResultTrue || controller->initialize (nullptr) != kResultTrue)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (&handler);
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo (i, info) != kResultTrue)
                continue;
            ids[titleOf (info)] = info.id;
            allIds.push_back (info.id);
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            {
                programId = info.id;
                programSteps = info.stepCount;
            }
        }
        setUpStereo (*component, *processor);
        ready = programSteps > 0;
    }

    ~ControlledInstance()
    {
        switchOff();
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
        }
        if (component != nullptr)
            component->terminate();
        for (Steinberg::FUnknown* object : std::initializer_list<Steinberg::FUnknown*>{
                 componentPoint, controllerPoint, processor, controller, component })
            if (object != nullptr)
                object->release();
    }

    bool isReady() const { return ready; }

    void switchOn()
    {
        EXPECT_EQ (component->setActive (true), kResultTrue);
        processor->setProcessing (true);
        on = true;
    }

    void switchOff()
    {
        if (!on)
            return;
        processor->setProcessing (false);
        EXPECT_EQ (component->setActive (false), kResultTrue);
        on = false;
    }

    /** Processing started again after a deactivation without activating
        (no prepareToPlay), as a host that only restarts processing does; the
        blocks follow. */
    void restartProcessingOnly()
    {
        processor->setProcessing (true);
        on = true;
    }

    /** Blocks handed over as a host's export does (kOffline), as fast as
        they come, or in real time. */
    void renderOffline (bool shouldRenderOffline) { offline = shouldRenderOffline; }

    /** The program parameter set as Ardour sets it from a preset: on the
        controller, and again with the next block. */
    void chooseProgram (int program)
    {
        const double value = static_cast<double> (program) / programSteps;
        controller->setParamNormalized (programId, value);
        const std::lock_guard<std::mutex> lock (inputMutex);
        nextInput.emplace_back (programId, value);
    }

    /** A value the host sets through the controller, as its generic editor does. */
    void setThroughController (const char* name, double value)
    {
        ASSERT_EQ (ids.count (name), 1u) << name;
        controller->setParamNormalized (ids.at (name), value);
    }

    /** A state given back as a host gives it: to the component, then to the
        controller (unless `toController` is false, as some hosts do, which
        learn the values from the blocks that follow). */
    void restore (HostStream& stream, bool toController = true)
    {
        stream.rewind();
        EXPECT_EQ (component->setState (&stream), kResultTrue);
        if (!toController)
            return;
        stream.rewind();
        // The client's controller reads what it needs from the component it
        // is connected to; the base class it answers with has nothing to read.
        controller->setComponentState (&stream);
    }

    void saveTo (HostStream& stream) { EXPECT_EQ (component->getState (&stream), kResultTrue); }

    /** Plays `blocks` blocks of the test signal from `position`, handing
        `changes` (name, value) to the first; returns the left output. */
    std::vector<float> play (int64_t& position, int blocks,
                             const std::vector<std::pair<const char*, double>>& changes = {})
    {
        std::vector<float> heard;
        {
            const std::lock_guard<std::mutex> lock (inputMutex);
            for (const auto& [name, value] : changes)
            {
                EXPECT_EQ (ids.count (name), 1u) << name;
                nextInput.emplace_back (ids.at (name), value);
            }
        }
        for (int block = 0; block < blocks; ++block)
        {
            BlockChanges input;
            {
                const std::lock_guard<std::mutex> lock (inputMutex);
                for (const auto& [id, value] : nextInput)
                    input.set (id, value);
                nextInput.clear();
            }
            OutputChanges output;
            playTestBlock (*processor, position, heard, &input, &output, offline ? Vst::kOffline : Vst::kRealtime);
            // What the plug-in tells the host, the host shows and gives back
            // to the controller (Ardour on its process thread).
            for (const auto& [id, value] : output.lastValues())
            {
                told.push_back ({ blocksPlayed, id, value });
                controller->setParamNormalized (id, value);
            }
            for (const auto& [id, value] : handler.takeEdits())
            {
                told.push_back ({ blocksPlayed, id, value });
                const std::lock_guard<std::mutex> lock (inputMutex);
                nextInput.emplace_back (id, value);
            }
            ++blocksPlayed;
            if (!offline)
                juce::Thread::sleep (1000 * hostBlock / static_cast<int> (hostRate));
        }
        return heard;
    }

    /** The controller's value of every parameter, by id. */
    std::map<Vst::ParamID, double> shownValues() const
    {
        std::map<Vst::ParamID, double> values;
        for (const auto id : allIds)
            values[id] = controller->getParamNormalized (id);
        return values;
    }

    struct Told
    {
        int block;
        Vst::ParamID id;
        double value;
    };
    std::vector<Told> toldFrom (int block) const
    {
        std::vector<Told> from;
        for (const auto& t : told)
            if (t.block >= block)
                from.push_back (t);
        return from;
    }
    int blocksSoFar() const { return blocksPlayed; }
    std::string nameOf (Vst::ParamID id) const
    {
        for (const auto& [name, parameterId] : ids)
            if (parameterId == id)
                return name;
        return std::to_string (id);
    }
    Vst::ParamID program() const { return programId; }
    double programValue (int program) const { return static_cast<double> (program) / programSteps; }

private:
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ComponentHandler handler;
    std::map<std::string, Vst::ParamID> ids;
    std::vector<Vst::ParamID> allIds;
    Vst::ParamID programId = Vst::kNoParamId;
    Steinberg::int32 programSteps = 0;
    std::mutex inputMutex;
    std::vector<std::pair<Vst::ParamID, double>> nextInput;
    std::vector<Told> told;
    int blocksPlayed = 0;
    bool ready = false, on = false, offline = false;
};

constexpr int sessionProgram = 9;
const std::vector<std::pair<const char*, double>> sessionEdits{
    { "ampGain", 0.93 }, { "ampHigh", 0.07 }, { "ampMaster", 0.81 }, { "outputLowpass", 0.31 }, { "gateThr", 0.66 }
};

/** A session saved on `program` with `edits` made to it. */
void saveSession (const RawModule& module, int program, const std::vector<std::pair<const char*, double>>& edits,
                  HostStream& saved)
{
    ControlledInstance writer (module);
    ASSERT_TRUE (writer.isReady());
    writer.switchOn();
    int64_t position = 0;
    writer.chooseProgram (program);
    writer.play (position, 4);
    writer.play (position, 8, edits);
    writer.saveTo (saved);
    ASSERT_GT (saved.size(), 0u);
}

/** Compares `playing` with `reopened` (the same state opened in a fresh
    instance): what the plug-in told the host from block `fromBlock` on, what
    the controller shows, what the component saves and, over the second
    half of a second's playing from the same point of the signal, the
    sound. */
void expectAsReopened (ControlledInstance& playing, int fromBlock, int64_t& position, ControlledInstance& reopened,
                       const HostStream* session)
{
    const int second = static_cast<int> (hostRate) / hostBlock;
    int64_t reopenedPosition = position;
    const auto heard = playing.play (position, 2 * second);
    const auto expected = reopened.play (reopenedPosition, 2 * second);

    const auto shown = reopened.shownValues();
    int staleTold = 0;
    for (const auto& told : playing.toldFrom (fromBlock))
        if (std::abs (told.value - shown.at (told.id)) > 1.0e-6 && ++staleTold <= 8)
            ADD_FAILURE() << "block " << told.block << " told the host " << playing.nameOf (told.id) << " = "
                          << told.value << " where the state holds " << shown.at (told.id);
    EXPECT_EQ (staleTold, 0) << "values told the host that are not the state's";

    int differing = 0;
    for (const auto& [id, value] : playing.shownValues())
        if (std::abs (value - shown.at (id)) > 1.0e-6 && ++differing <= 8)
            ADD_FAILURE() << "the controller shows " << playing.nameOf (id) << " = " << value << ", the state holds "
                          << shown.at (id);
    EXPECT_EQ (differing, 0) << "values the controller shows apart from the state's";

    HostStream savedAgain, reopenedSaved;
    playing.saveTo (savedAgain);
    reopened.saveTo (reopenedSaved);
    EXPECT_TRUE (savedAgain.contents() == reopenedSaved.contents())
        << "saved again, the state is not the one reopened saves";
    if (session != nullptr)
    {
        EXPECT_TRUE (savedAgain.contents() == session->contents()) << "saved again, the session changed";
    }

    float peak = 0.0f, difference = 0.0f;
    for (size_t i = heard.size() / 2; i < heard.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        difference = std::max (difference, std::abs (heard[i] - expected[i]));
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (difference, 1.0e-3f * peak) << "peak " << peak;
}
} // namespace

TEST (Vst3Host, ASessionReopensInArdoursOrderAsItWasSaved)
{
    RawModule module;
    HostStream session;
    saveSession (module, sessionProgram, sessionEdits, session);

    // Ardour: a fresh instance, the program parameter from the session's last
    // preset, the state, then activation and blocks.
    ControlledInstance playing (module);
    ASSERT_TRUE (playing.isReady());
    playing.chooseProgram (sessionProgram);
    playing.restore (session);
    playing.switchOn();

    ControlledInstance reopened (module);
    ASSERT_TRUE (reopened.isReady());
    reopened.restore (session);
    reopened.switchOn();

    int64_t position = 0;
    expectAsReopened (playing, 0, position, reopened, &session);
}

namespace
{
/** Where the plug-in stands when the host's calls come. */
enum class Standing
{
    playing,           // processing; the calls come between two blocks
    deactivatedAround, // playing, then deactivated; activated again after the calls
    beforeFirstBlock   // a fresh instance, active, no block yet
};

struct RestoreCase
{
    const char* name;
    Standing standing;
    int chosenProgram; // the program parameter set first
    int restoredFrom;  // the program the restored state was saved on (-1: no restore)
    bool stateToController = true;
};

void PrintTo (const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class HostCallsBeforeABlock : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P (HostCallsBeforeABlock, EndInWhatTheLastCallMadeWhicheverThreadMadeThem)
{
    const auto& c = GetParam();
    RawModule module;
    HostStream state;
    if (c.restoredFrom >= 0)
        saveSession (module, c.restoredFrom, sessionEdits, state);

    // Both instances start alike; `playing` then gets the host's calls, from
    // a thread of its own (a program, values through the controller, then
    // the state), and `reference` reaches the same end by calls that each
    // come with a block of their own.
    ControlledInstance playing (module), reference (module);
    ASSERT_TRUE (playing.isReady() && reference.isReady());
    int64_t position = 0;
    for (auto* instance : { &playing, &reference })
    {
        instance->switchOn();
        int64_t from = 0;
        if (c.standing != Standing::beforeFirstBlock)
            instance->play (from, 8);
        if (c.standing == Standing::deactivatedAround)
            instance->switchOff();
        position = from;
    }
    const int fromBlock = playing.blocksSoFar();

    const std::vector<std::pair<const char*, double>> setValues{ { "ampGain", 0.21 },
                                                                 { "ampMaster", 0.14 },
                                                                 { "gateOn", 1.0 } };
    std::thread host (
        [&]
        {
            playing.chooseProgram (c.chosenProgram);
            for (const auto& [name, value] : setValues)
                playing.setThroughController (name, value);
            if (c.restoredFrom >= 0)
                playing.restore (state, c.stateToController);
        });
    host.join();

    if (c.restoredFrom >= 0)
    {
        reference.restore (state);
        if (c.standing == Standing::deactivatedAround)
            reference.switchOn();
    }
    else
    {
        if (c.standing == Standing::deactivatedAround)
            reference.switchOn();
        int64_t referencePosition = position;
        reference.chooseProgram (c.chosenProgram);
        reference.play (referencePosition, 1);
        for (const auto& [name, value] : setValues)
            reference.setThroughController (name, value);
    }
    if (c.standing == Standing::deactivatedAround)
        playing.switchOn();

    expectAsReopened (playing, fromBlock, position, reference, c.restoredFrom >= 0 ? &state : nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    Vst3Host, HostCallsBeforeABlock,
    ::testing::Values (
        RestoreCase{ "SessionOfAnotherProgramWhilePlaying", Standing::playing, 5, sessionProgram },
        RestoreCase{ "PresetOfTheChosenProgramWhilePlaying", Standing::playing, 3, 3 },
        RestoreCase{ "SessionOfAnotherProgramWhileDeactivated", Standing::deactivatedAround, 5, sessionProgram },
        RestoreCase{ "PresetOfTheChosenProgramWhileDeactivated", Standing::deactivatedAround, 3, 3 },
        RestoreCase{ "SessionOfAnotherProgramBeforeTheFirstBlock", Standing::beforeFirstBlock, 5, sessionProgram },
        RestoreCase{ "SessionGivenToTheComponentOnly", Standing::playing, 5, sessionProgram, false },
        RestoreCase{ "ValuesSetAfterAProgramWhilePlaying", Standing::playing, sessionProgram, -1 },
        RestoreCase{ "ValuesSetAfterAProgramWhileDeactivated", Standing::deactivatedAround, sessionProgram, -1 }),
    [] (const ::testing::TestParamInfo<RestoreCase>& info) { return std::string (info.param.name); });

//==============================================================================
// A host that deactivates the plug-in and then restarts processing without
// activating it again: its blocks come after releaseResources with no
// prepareToPlay between, while a program change may still be writing.
namespace
{
/** Program 5 edited to another amplifier than program 0's (whose values are
    the defaults), then program 0 played: the instance stands on program 0
    with program 5 one program change away. */
void playProgramZeroWithAnotherAmplifierOnFive (ControlledInstance& instance, int64_t& position)
{
    instance.switchOn();
    instance.chooseProgram (5);
    instance.play (position, 1);
    instance.play (position, 2, { { "ampType", 1.0 }, { "ampChannel", 0.5 }, { "ampGain", 0.8 } });
    instance.chooseProgram (0);
    instance.play (position, 8);
}

double secondsOf (const std::function<void()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

class BlockAfterADeactivation : public ::testing::TestWithParam<bool>
{
};

TEST_P (BlockAfterADeactivation, WaitsForNoRewriteAndPlaysAsAfterAnActivation)
{
    const bool offline = GetParam();
    RawModule module;

    // A program change from another thread while the first block after the
    // deactivation runs: neither waits for the other beyond the work itself
    // (before, both waited until a 10 s bound ran out).
    {
        ControlledInstance instance (module);
        ASSERT_TRUE (instance.isReady());
        int64_t position = 0;
        playProgramZeroWithAnotherAmplifierOnFive (instance, position);
        instance.renderOffline (offline);
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE (round);
            instance.switchOff();
            double changeSeconds = 0.0;
            std::thread host (
                [&] { changeSeconds = secondsOf ([&] { instance.chooseProgram (round % 2 == 0 ? 5 : 0); }); });
            instance.restartProcessingOnly();
            const double blockSeconds = secondsOf ([&] { instance.play (position, 1); });
            host.join();
            EXPECT_LT (changeSeconds, 5.0);
            EXPECT_LT (blockSeconds, 5.0);
            instance.play (position, 2);
        }
    }

    // The same steps with the program change made before the blocks, against
    // an instance that is activated (prepared) again first.
    ControlledInstance restarted (module), activated (module);
    ASSERT_TRUE (restarted.isReady() && activated.isReady());
    int64_t position = 0, activatedPosition = 0;
    playProgramZeroWithAnotherAmplifierOnFive (restarted, position);
    playProgramZeroWithAnotherAmplifierOnFive (activated, activatedPosition);
    for (auto* instance : { &restarted, &activated })
    {
        instance->switchOff();
        std::thread host ([instance] { instance->chooseProgram (5); });
        host.join();
        instance->renderOffline (offline);
    }
    restarted.restartProcessingOnly();
    activated.switchOn();
    if (!offline)
        juce::Thread::sleep (500); // real time: the workers are done before the first block, as a prepare leaves them

    const int second = static_cast<int> (hostRate) / hostBlock;
    const auto heard = restarted.play (position, second);
    const auto expected = activated.play (activatedPosition, second);
    float peak = 0.0f, difference = 0.0f, firstDifference = 0.0f;
    const size_t first50ms = static_cast<size_t> (hostRate / 20.0);
    for (size_t i = 0; i < heard.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        difference = std::max (difference, std::abs (heard[i] - expected[i]));
        if (i < first50ms)
            firstDifference = std::max (firstDifference, difference);
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LE (firstDifference, 1.0e-5f * peak) << "the first 50 ms, peak " << peak;
    EXPECT_LE (difference, 1.0e-5f * peak) << "peak " << peak;
}

INSTANTIATE_TEST_SUITE_P (Vst3Host, BlockAfterADeactivation, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& info)
                          { return std::string (info.param ? "Offline" : "RealTime"); });
