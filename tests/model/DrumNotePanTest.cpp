// A drum pattern on a track whose rack holds the real drum sampler: each drum note hands its
// pan to its pad before the note plays, and the pad's hits come out panned by the pad's rule,
// worked out here from the sample and the pan alone.

#include "app/EngineGlobals.h"
#include "engine/Particles.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/TestSupport.h"
#include "tests/model/ModelTestHelpers.h"

#include <gtest/gtest.h>

using namespace ModelTest;

namespace
{
constexpr double rate = 44100.0, bpm = 120.0;
constexpr int blockSize = 512;
constexpr int hitFrames = 20000;
constexpr float level = 0.5f;   // the pads' samples: a constant, so the pan gains show directly

/** Left and right gains of a pad at pan p: the side away from the pan is turned down by |p|. */
std::pair<float, float> PanGains (double p)
{
    return { p < 0.0 ? 1.0f : (float) (1.0 - p), p > 0.0 ? 1.0f : (float) (1.0 + p) };
}

struct Note
{
    int pitch;
    double start, pan;
};

/** A drum track whose rack's first chain holds a drum sampler with two pads (notes 36 and 37),
    the render thread running. */
struct DrumRig
{
    DrumRig()
    {
        oldRate = GetEngineSampleRate();
        oldBlock = GetEngineBlockSize();
        SetEngineSampleRate (rate);
        SetEngineBlockSize (blockSize);
        GetAudioParticlePool().Rebuild();
        GetMidiParticlePool().Rebuild();
        CreateDrumSamplerRenderThread();
        RegisterModelClasses();
        RegisterInstrumentPlugins();
        RegisterMidiEffectPlugins (nullptr);

        rack = new RackData (RackData::instrumentRack);
        rack->AddSignalChain (new SignalChainData (1), -1);
        slot = new StreamProcessorData (4);
        slot->CreateDrumSampler();
        rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
        sampler = slot->GetDrumSampler();

        track = new TrackData();
        track->SetTempo (bpm);
        track->SetOutputRack (rack.get());
        EXPECT_TRUE (track->IsDrumTrack() && track->UsesDrumSampler());
    }

    ~DrumRig()
    {
        ReleaseParticle (rack->GetIOBox().TakeMidiInput (0));
        track->PrepareForDeletion();
        track = nullptr;
        rack = nullptr;
        slot = nullptr;
        DeleteDrumSamplerRenderThread();
        SetEngineSampleRate (oldRate);
        SetEngineBlockSize (oldBlock);
    }

    void AddPads (int n)
    {
        juce::AudioBuffer<float> constant (1, hitFrames);
        for (int i = 0; i < hitFrames; ++i)
            constant.setSample (0, i, level);
        for (int i = 0; i < n; ++i)
        {
            const auto file = folder / ("pad" + juce::String (i) + ".wav");
            ASSERT_TRUE (WriteFloatWav (file, constant, rate));
            sampler->AddSound();
            sampler->LoadSoundFile (file.getFullPathName());
        }
        ASSERT_EQ (sampler->GetNumSounds(), n);
        sampler->prepareToPlay (rate, blockSize);
        Settle();
    }

    /** Waits for the render thread, then lets a block swap its renders in. */
    void Settle()
    {
        ASSERT_TRUE (GetDrumSamplerRenderThread()->WaitUntilIdle (30000));
        juce::AudioBuffer<float> scratch (2, blockSize);
        juce::MidiBuffer none;
        sampler->processBlock (scratch, none);
    }

    TempFolder folder;
    RackData::Ptr rack;
    StreamProcessorData::Ptr slot;
    DrumSampler* sampler = nullptr;
    TrackData::Ptr track;
    double oldRate = 0.0;
    int oldBlock = 0;
};
} // namespace

TEST (DrumNotePan, ADrumNoteGivesItsPadItsPanBeforeItPlays)
{
    // Pad 0 is hit at beats 0 and 2, pad 1 at 1 and 3; notes below the first pad and past the
    // last have no pad, and must not touch the selected one.
    const std::vector<Note> notes { { 36, 0.0, -0.5 }, { 37, 1.0, 0.75 }, { 36, 2.0, -0.5 }, { 37, 3.0, 0.75 },
                                    { 35, 3.5, 1.0 }, { 38, 3.6, -1.0 } };
    // The track's kind follows its instrument: with the drum sampler it is a drum track, whose
    // patterns play its drum sounds whether they were handed the link or not.
    struct Case
    {
        const char* name;
        bool link;
    };
    const double pan0 = -0.5, pan1 = 0.75;   // what the pads hold once the notes played
    for (const auto& c : { Case { "not linked", false }, Case { "linked", true } })
    {
        SCOPED_TRACE (c.name);
        DrumRig rig;
        rig.AddPads (2);

        PatternData::Ptr pattern = new PatternData (PatternData::drumPattern);
        pattern->SetViewportUpperBound (16.0);
        pattern->SetEndBeat (8.0);
        pattern->SetLoop (false);
        for (const auto& n : notes)
            pattern->AddNote (n.pitch, n.start, n.start + 0.25)->SetPan (n.pan);
        rig.track->AddPattern (pattern.get());
        pattern->SetDrumKitLink (c.link);

        const double blockBeats = blockSize * bpm / (60.0 * rate);
        const int blocks = (int) std::ceil (4.0 * 60.0 / bpm * rate / blockSize) + 40;
        juce::AudioBuffer<float> out (2, blocks * blockSize), block (2, blockSize);
        juce::MidiBuffer midi;
        int noteOns = 0, allocations = 0;
        for (int k = 0; k < blocks; ++k)
        {
            {
                const ScopedAllocationCounter counter;
                pattern->ProcessBlock (rig.track.get(), k * blockBeats, blockBeats, 0.0);
                allocations += counter.GetTotal();
            }

            midi.clear();
            auto* chain = rig.rack->GetIOBox().TakeMidiInput (0);
            auto& pool = GetMidiParticlePool();
            for (auto* p = chain; p != nullptr; p = AsMidiParticle (pool.GetNextParticle (p)))
                if (const auto* m = p->GetEvent().GetMessage())
                {
                    midi.addEvent (*m, (int) m->getTimeStamp());
                    if (m->isNoteOn() && m->getNoteNumber() >= 36 && m->getNoteNumber() <= 37)
                    {
                        // At note time, before the sampler plays it, the pad holds the note's pan.
                        ++noteOns;
                        const double expected = m->getNoteNumber() == 36 ? pan0 : pan1;
                        EXPECT_DOUBLE_EQ (rig.sampler->GetSound (m->getNoteNumber() - 36)->GetPan(), expected)
                            << "note " << m->getNoteNumber() << " in block " << k;
                    }
                }
            ReleaseParticle (chain);

            // A fast render thread: each render is done before the block plays.
            ASSERT_TRUE (GetDrumSamplerRenderThread()->WaitUntilIdle (30000));
            block.clear();
            rig.sampler->processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, k * blockSize, block, ch, 0, blockSize);
        }

        EXPECT_EQ (noteOns, 4);
        EXPECT_EQ (allocations, 0) << "the playback passes the pans on without allocating";
        EXPECT_DOUBLE_EQ (rig.sampler->GetSound (0)->GetPan(), pan0);
        EXPECT_DOUBLE_EQ (rig.sampler->GetSound (1)->GetPan(), pan1) << "the selected pad kept its pan";

        // The first hit of a pad with a new pan plays until the new render swaps in; the second
        // plays that render whole: the sample times the pan's gains (its ends are de-clicked).
        for (const auto& [beat, pan] : { std::pair { 2.0, pan0 }, std::pair { 3.0, pan1 } })
        {
            const int start = (int) std::llround (beat * 60.0 / bpm * rate);
            const auto [left, right] = PanGains (pan);
            for (int i = 100; i < hitFrames - 100; ++i)
            {
                ASSERT_NEAR (out.getSample (0, start + i), level * left, 1.0e-6f) << "beat " << beat << " frame " << i;
                ASSERT_NEAR (out.getSample (1, start + i), level * right, 1.0e-6f) << "beat " << beat << " frame " << i;
            }
        }
    }
}
