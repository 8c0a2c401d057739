// The instruments' threads, run together (the ThreadSanitizer build checks them): an audio
// thread plays while layers render, banks and samples load on the worker pool, states load and
// editor calls run; a held layer never stops a block; renders run on the render thread only;
// pads added, removed and re-pitched while all of that runs.

#include "app/WorkerThreadPool.h"
#include "instruments/DrumLimits.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/ElectroSamplerAP.h"
#include "instruments/ElectroSynth.h"
#include "instruments/VoridovEvavo.h"
#include "platform/Threading.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

using namespace InstrumentTests;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 256;

/** Plays the instruments block by block on a thread marked as the audio thread, with a note
    now and then, until stopped. */
class AudioThread
{
public:
    // Starts playing at once. The plugins aren't owned: they have to outlive this object, and it
    // has to be stopped before one of them is reset.
    explicit AudioThread (std::vector<InternalPlugin*> toPlay, int blockSize = block)
        : plugins (std::move (toPlay)), size (blockSize), thread ([this] { Run(); })
    {
    }

    ~AudioThread() { Stop(); }

    // Can be called again, as the destructor does after a test's own call: once joined, the thread
    // is no longer joinable.
    void Stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int GetBlocks() const noexcept { return blocks.load(); }
    /** Samples of the rendered blocks that were not numbers. */
    int GetNonFinite() const noexcept { return nonFinite.load(); }

private:
    void Run()
    {
        const ScopedAudioThreadMarker marker;
        juce::AudioBuffer<float> buffer (2, size);
        juce::MidiBuffer midi;
        // Reserved up front so that adding a note doesn't allocate on the thread marked as the
        // audio thread.
        midi.ensureSize (2048);
        for (int n = 0; running; ++n)
        {
            midi.clear();
            // One note-on in eight passes, its note-off five passes later. n / 8 is the same for
            // both, so they name the same note: n = 16 starts note 38 at frame 16, n = 21 ends it.
            // The notes run from 36 to 59.
            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (n / 8) % 24, (juce::uint8) 100), n % size);
            if (n % 8 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (n / 8) % 24), 3);
            for (auto* p : plugins)
            {
                buffer.clear();
                p->processBlock (buffer, midi);
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            ++nonFinite;
            }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));   // a device's cadence, roughly
        }
    }

    std::vector<InternalPlugin*> plugins;
    const int size;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    // Has to stay the last member: members are initialised in the order they are declared, and Run
    // uses the plugins, the size and the atomics as soon as the thread starts.
    std::thread thread;
};

/** A pool job running a function once. */
class FunctionJob : public juce::ThreadPoolJob
{
public:
    explicit FunctionJob (std::function<void()> f) : juce::ThreadPoolJob ("test job"), function (std::move (f)) {}
    JobStatus runJob() override
    {
        function();
        return jobHasFinished;
    }

private:
    std::function<void()> function;
};

// Ties the render thread to the test's scope. Declared before the instruments, it is destroyed
// after them, also when an ASSERT leaves the test early.
struct RenderThreadScope
{
    RenderThreadScope() { CreateDrumSamplerRenderThread(); }
    ~RenderThreadScope() { DeleteDrumSamplerRenderThread(); }
};

struct WorkerPoolScope
{
    WorkerPoolScope() { CreateWorkerThreadPools(); }
    ~WorkerPoolScope() { DeleteWorkerThreadPools(); }
};

// A decaying mono sine with f in radians per frame: 0.1 gives about 700 Hz at 44100.
juce::AudioBuffer<float> Tone (int frames, float f)
{
    return MakeBuffer (1, frames, [=] (int, int i) { return 0.3f * std::sin (f * i) * std::exp (-i / 20000.0f); });
}
} // namespace

TEST (InstrumentThreads, AHeldLayerNeverStopsABlock)
{
    RenderThreadScope renderThread;
    TempFolder folder;
    WriteAudioFile (folder / "long.wav", Tone (44100 * 9, 0.03f), rate);

    auto p = Create (0, rate, block);
    auto& drums = dynamic_cast<DrumSampler&> (*p);
    drums.AddSound();
    drums.LoadSoundFile ((folder / "long.wav").getFullPathName());
    auto layer = drums.GetSound (0)->GetFirstSample();
    ASSERT_NE (layer, nullptr);

    // A stretched render of nine seconds holds the layer's lock for a long while.
    drums.SetSoundPitch (0.9);
    // NeedsRender turns false when the render thread picks the layer up. Starting the count before
    // that would include blocks that had no render to compete with.
    while (layer->NeedsRender())
        std::this_thread::yield();

    AudioThread audio ({ p.get() });
    int blocksWhileRendering = 0;
    const int before = audio.GetBlocks();
    while (! layer->IsRenderSettled())
    {
        // Read inside the loop, so that blocks played after the render has ended aren't counted.
        blocksWhileRendering = audio.GetBlocks() - before;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.Stop();
    EXPECT_GT (blocksWhileRendering, 20) << "blocks ran on while the layer was locked";
    p.reset();
}

TEST (InstrumentThreads, RendersRunOnTheRenderThreadOnly)
{
    RenderThreadScope renderThread;
    TempFolder folder;
    WriteAudioFile (folder / "hit.wav", Tone (20000, 0.1f), rate);

    auto p = Create (0, rate, block);
    auto& drums = dynamic_cast<DrumSampler&> (*p);
    drums.AddSound();
    drums.LoadSoundFile ((folder / "hit.wav").getFullPathName());
    auto layer = drums.GetSound (0)->GetFirstSample();
    // The baseline: loading has rendered the layer once, on this thread. The renders after it are
    // to come from the render thread.
    const int built = layer->GetNumRenders();
    EXPECT_EQ (built, 1) << "the constructor renders once";
    EXPECT_EQ (layer->GetLastRenderThread(), juce::Thread::getCurrentThreadId());

    AudioThread audio ({ p.get() });
    for (int i = 0; i < 30; ++i)
    {
        // Two changes per pass, 60 in all, which is where the limit below comes from. Changes that
        // arrive close together may share a render, so the count can be lower.
        drums.SetSoundPitch (0.3 + 0.01 * i);
        drums.SetSoundGain (1.0 - 0.01 * i);
        // A setter only marks the layer: no render ever runs on the calling thread.
        EXPECT_TRUE (layer->GetNumRenders() == built || layer->GetLastRenderThread() != juce::Thread::getCurrentThreadId());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    while (! layer->IsRenderSettled())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    audio.Stop();

    EXPECT_GT (layer->GetNumRenders(), built);
    EXPECT_LE (layer->GetNumRenders(), built + 60) << "at most one render per change";
    EXPECT_NE (layer->GetLastRenderThread(), juce::Thread::getCurrentThreadId()) << "not the thread that changed the settings";
    EXPECT_NE (layer->GetLastRenderThread(), nullptr);
    p.reset();
}

TEST (InstrumentThreads, ImportsAndDrumJobsRunOnTheWorkerPoolWhileAudioPlays)
{
    WorkerPoolScope pools;
    RenderThreadScope renderThread;
    TempFolder folder;
    WriteAudioFile (folder / "tone.wav", Tone (44100, 0.05f), rate);
    (folder / "a.sfz").replaceWithText ("<region> sample=tone.wav lokey=0 hikey=127 loop_mode=loop_continuous\n");
    (folder / "b.sfz").replaceWithText ("<region> sample=tone.wav lokey=0 hikey=60\n<region> sample=tone.wav lokey=61 hikey=127 transpose=3\n");

    auto sampler = Create (11, rate, block);
    auto drumsPlugin = Create (0, rate, block);
    auto& drums = dynamic_cast<DrumSampler&> (*drumsPlugin);
    auto& electro = dynamic_cast<ElectroSamplerAP&> (*sampler);

    AudioThread audio ({ sampler.get(), drumsPlugin.get() });

    std::atomic<int> imports { 0 };
    // i is captured by value, as the loop may have moved on by the time a job runs. Even jobs load
    // a bank of one region, odd ones a bank of two, so the bank keeps changing under the playing
    // thread.
    for (int i = 0; i < 6; ++i)
        GetWorkerThreadPool()->AddJob (new FunctionJob ([&, i] {
            electro.LoadSampleBank (folder / (i % 2 == 0 ? "a.sfz" : "b.sfz"));
            ++imports;
        }), {}, false, false, true);

    for (int i = 0; i < 6; ++i)
    {
        drums.AddSound();
        drums.LoadSoundFile ((folder / "tone.wav").getFullPathName());
        drums.PreviewSoundFile ((folder / "tone.wav").getFullPathName(), i % 2 == 0);
    }

    // The jobs refer to locals of this test, so they have to be done before it ends. Messages are
    // pumped meanwhile, which a plain sleep would not do.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return imports == 6 && ! drums.IsJobPending(); }, 20000));
    audio.Stop();
    EXPECT_GE (drums.GetNumSounds(), 6);
    EXPECT_GE (electro.GetNumSounds(), 1);
    sampler.reset();
    drumsPlugin.reset();
}

TEST (InstrumentThreads, StateLoadsAndEditorCallsDuringPlayback)
{
    auto es = Create (10, rate, block);
    auto ve = Create (23, rate, block);
    auto& electro = dynamic_cast<ElectroSynth&> (*es);
    auto& pulse = dynamic_cast<VoridovEvavo&> (*ve);
    // Taken before playback and before any change, so loading them returns both instruments to
    // their initial settings.
    const auto esState = es->CreateStateXml(), veState = ve->CreateStateXml();

    AudioThread audio ({ es.get(), ve.get() });
    for (int i = 0; i < 40; ++i)
    {
        electro.SetOscillatorWaveType (i % 3, i % 5);
        electro.SetVoiceLFOTarget (i % 4, 12.0f);
        electro.UpdateOscillatorPitch (i % 3);
        pulse.SetOscillatorWaveform (i % 3, (i + 1) % 5);
        pulse.SetDelaySync (i % 2 == 0);
        // Switches the mode during playback, so the voice pool is rebuilt while the audio thread
        // plays it.
        es->GetManagedParameter (ElectroSynth::monoPoly)->SetValue (i % 3 == 0 ? 0.0 : 1.0, ParameterValueObject::notifyAll);
        ve->GetManagedParameter (VoridovEvavo::monoPoly)->SetValue (i % 4 == 0 ? 0.0 : 1.0, ParameterValueObject::notifyAll);
        ve->GetManagedParameter (VoridovEvavo::oscillatorA + 6)->SetValue (1.0 + i, ParameterValueObject::notifyAll);
        if (i % 5 == 0)
        {
            es->LoadStateXml (*esState);
            ve->LoadStateXml (*veState);
        }
        juce::ignoreUnused (electro.GetOscillatorWaveType (0), pulse.GetOscillatorWaveform (1), es->CreateStateXml());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.Stop();
    // The sound isn't checked, as it depends on timing; the test is about the calls running side
    // by side.
    EXPECT_GT (audio.GetBlocks(), 0);
}

TEST (InstrumentThreads, PadsChangeWhileRendersAndAudioRun)
{
    RenderThreadScope renderThread;
    TempFolder folder;
    WriteAudioFile (folder / "hit.wav", Tone (8000, 0.2f), rate);
    auto p = Create (0, rate, block);
    auto& drums = dynamic_cast<DrumSampler&> (*p);

    // The pads as the changes leave them, kept beside the sampler.
    std::vector<DrumSound*> expected;
    AudioThread audio ({ p.get() });
    // A fixed seed gives the same sequence of edits in each run; only the timing of the threads
    // differs.
    juce::Random random (7);
    for (int i = 0; i < 120; ++i)
    {
        const int count = (int) expected.size();
        // Two of the five cases add a pad, one removes one and the default may add one, so the
        // list tends to grow, past the ten pads required at the end.
        switch (random.nextInt (5))
        {
            case 0:
            case 1:
                if (auto pad = drums.AddSound())
                {
                    pad->LoadSampleFile ((folder / "hit.wav").getFullPathName());
                    expected.push_back (pad.get());
                }
                break;
            case 2:
            {
                // nextInt needs a bound of at least 1. On an empty sampler the index is 0 and the
                // removal has to change nothing, like the list.
                const int index = random.nextInt (juce::jmax (1, count));
                drums.RemoveSound (index);
                if (index < count)
                    expected.erase (expected.begin() + index);
                break;
            }
            case 3:
                drums.SetSelectedSoundIndex (random.nextInt (juce::jmax (1, count)));
                drums.SetSoundPitch (random.nextDouble());
                drums.SetSoundHighCut (0.5 + 0.5 * random.nextDouble());
                break;
            default:
                drums.MoveSound (0, count - 1);
                // Moving the first pad to the end is a rotation by one: A B C becomes B C A. With
                // fewer than two pads the order stays.
                if (count > 1)
                    std::rotate (expected.begin(), expected.begin() + 1, expected.end());
                // The copy is expected right behind its original, at index 1. count was taken
                // before the move, which doesn't change it; at maxPads the list isn't extended.
                if (auto copy = drums.DuplicateSound (0); copy != nullptr && count < DrumLimits::maxPads)
                    expected.insert (expected.begin() + 1, copy.get());
                break;
        }
    }
    // Read after the last edit, so the wait below shows blocks rendered since then.
    const int blocks = audio.GetBlocks();

    // Every pad of the last change is there, in its place and on its note, and the audio
    // thread went on rendering numbers throughout.
    ASSERT_GT (expected.size(), 10u);
    ASSERT_EQ (drums.GetNumSounds(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
    {
        EXPECT_EQ (drums.GetSound (i).get(), expected[(size_t) i]) << "pad " << i;
        // The note follows the position, so pads behind a removed or moved one have to be
        // renumbered.
        EXPECT_EQ (drums.GetSound (i)->GetNote(), DrumSampler::baseNote + i) << "pad " << i;
    }
    EXPECT_TRUE (WaitUntil ([&] { return audio.GetBlocks() > blocks; })) << "the audio thread runs on";
    // Done with the audio thread still running, so pads also vanish while they may be sounding.
    drums.RemoveAllSounds();
    audio.Stop();
    EXPECT_EQ (drums.GetNumSounds(), 0);
    EXPECT_EQ (audio.GetNonFinite(), 0);
    p.reset();
}

TEST (InstrumentThreads, BlocksShorterThanTheEngineBlock)
{
    RenderThreadScope renderThread;
    TempFolder folder;
    WriteAudioFile (folder / "hit.wav", Tone (5000, 0.2f), rate);
    (folder / "s.sfz").replaceWithText ("<region> sample=hit.wav loop_mode=loop_continuous loop_start=10 loop_end=20\n");

    std::vector<std::unique_ptr<InternalPlugin>> plugins;
    // The order matters: the casts below take index 0 for the drums and index 2 for the sampler.
    for (int type : { 0, 10, 11, 23 })
        plugins.push_back (Create (type, rate, 512));
    auto& drums = dynamic_cast<DrumSampler&> (*plugins[0]);
    drums.AddSound();
    drums.LoadSoundFile ((folder / "hit.wav").getFullPathName());
    dynamic_cast<ElectroSamplerAP&> (*plugins[2]).LoadSampleBank (folder / "s.sfz");

    juce::Random random (3);
    for (auto& p : plugins)
    {
        std::vector<TimedMessage> m;
        // Notes start 301 frames apart and last 700, so up to three overlap. The last ends at
        // 12439, before the 15000 frames are over.
        for (int i = 0; i < 40; ++i)
            AddNote (m, i * 301, 36 + i % 30, 100, 700);
        int done = 0;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (done < 15000)
        {
            // From 1 to 511 frames, so below the 512 the instruments were created for.
            const int n = 1 + random.nextInt (511);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            midi.clear();
            // Picks the events of this block and counts them from its start: with done = 300 and n
            // = 50, frame 301 goes in at offset 1.
            for (const auto& e : m)
                if (e.frame >= done && e.frame < done + n)
                    midi.addEvent (e.message, e.frame - done);
            p->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
            done += n;
        }
    }
    plugins.clear();
}
