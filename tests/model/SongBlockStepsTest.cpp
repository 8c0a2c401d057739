// The song block's own steps against values computed from beats and samples alone: live-control
// oscillators per block, rack automation at each block's beat, audio players cued to the play
// position, input routing into monitored tracks, metronome clicks at their samples, the preview
// phrase, the clip's recording end, MIDI gating and frozen files; and no allocation in warm
// blocks with all of them running.

#include "model/SongData.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/Metronome.h"
#include "engine/Particles.h"
#include "model/LiveControlListData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/support/TestEngineHost.h"
#include "app/WorkerThreadPool.h"
#include "tests/model/MixerTestSupport.h"
#include "tests/model/ModelTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

using namespace MixerTest;
using namespace ModelTest;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double framesPerBeat = 22050.0;             // at 120 bpm
// About 0.02322 beats. A beat lasts 43.07 blocks, so apart from beat 0 none of the whole beats
// reached here falls on the start of a block, and expected values have to be worked out block by
// block.
constexpr double blockBeats = blockSize / framesPerBeat;

// Sets the process-wide rate and block size and prepares the particle pools. Tests create it
// before the song, so the song is built with these values and is gone before the destructor runs.
struct Engine
{
    Engine()
    {
        SetEngineSampleRate (rate);
        SetEngineBlockSize (blockSize);
        PreparePools();
    }
    ~Engine() { SetEngineBlockSize (512); }
};

// View 1 is the timeline and 2 the clip grid. The tempo has to stay at 120 wherever framesPerBeat
// or blockBeats is used for the expected values.
SongData::Ptr makeSong (int view)
{
    SongData::Ptr song (new SongData());
    song->SetTrackViewState (view);
    song->SetBpm (120.0);
    return song;
}

double fraction (double v) { return v - std::trunc (v); }

/** Keeps the audio each block brings it (up to 4096 frames a channel), then acts as the test
    processor. Nothing here allocates. */
class CaptureProcessor : public TestProcessor
{
public:
    CaptureProcessor() : TestProcessor (3, 2, 2, 1.0f)
    {
        for (auto& c : heard)
            c.assign (4096, 0.0f);
    }
    // Records before passing on, so heard holds what arrived at the slot and not what the test
    // processor made of it. A channel the buffer lacks is stored as silence, and each block
    // overwrites the one before it.
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        frames = juce::jmin (4096, buffer.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                heard[(size_t) c][(size_t) i] = c < buffer.getNumChannels() ? buffer.getSample (c, i) : 0.0f;
        TestProcessor::ProcessBlockInternal (buffer, midi);
    }
    std::vector<float> heard[2];
    int frames = 0;
};

/** A slot with a newly made processor in the first chain of a track's rack. */
template <typename Processor, typename... Args>
Processor* addSlot (TrackData& track, int kind, juce::ReferenceCountedArray<StreamProcessorData>& keep, Args&&... args)
{
    auto* rack = track.GetOutputRack();
    // Makes a chain only if the rack has none, so several slots added to a track share its first
    // chain. Index -1 lets the chain place the slot by its kind.
    if (rack->GetSignalChain (0) == nullptr)
        rack->AddSignalChain (new SignalChainData (1), -1);
    StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
    rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
    // The caller's array shares ownership of the slot, so it lives at least as long as that array
    // even if the chain lets it go. The returned processor pointer carries no ownership.
    keep.add (slot);
    return AttachNew<Processor> (*slot, std::forward<Args> (args)...);
}

/** A curve of the master rack's automation driving the target through the points. */
AutomationCurveData::Ptr addMasterCurve (SongData& song, ServerObject* target, std::initializer_list<std::pair<double, double>> points)
{
    // The curve gets its target and points before it is added to the set, so no block can meet it
    // half built. Between two points the tests expect a straight line.
    AutomationCurveData::Ptr curve = new AutomationCurveData();
    curve->SetTarget (target, DT_TRACK, DF_POST_GAIN, -1);
    for (const auto& [beat, value] : points)
        curve->AddPoint (beat, value, false, true);
    song.GetRackBank()->GetMasterRack()->GetAutomationSet()->AddCurve (curve.get());
    return curve;
}

/** The play position at the start of block k from 0, with a loop at s..e wrapping where a block
    crosses its end (every block's start is a whole sample). */
double positionAtBlock (int k, bool loop, double s, double e)
{
    double p = 0.0;
    for (int i = 0; i < k; ++i)
    {
        const double next = (double) (i + 1) * blockSize / framesPerBeat;
        const double from = (double) i * blockSize / framesPerBeat;
        // A position already beyond the loop end runs on without wrapping. Otherwise the overshoot
        // is carried to the loop start: with a loop 4..8, a block from 7.99 would end at 8.0132,
        // and the next one starts at 4.0132.
        if (loop && p <= e && p + (next - from) > e)
            p = s + (p + (next - from) - e);
        else
            p += next - from;
    }
    return p;
}
} // namespace

//==================================================================================================

TEST (SongBlockSteps, OscillatorsFollowTheSongOrRunOnTheirOwnClock)
{
    // The meaning of time hangs on the bpm flag: 0.5 gives a cycle of 4 beats with tempo sync and
    // 5 seconds without.
    struct Case
    {
        const char* name;
        bool play, sequencer, bpm;
        float time, offset;
        double cycle;   // beats (tempo sync) or seconds
    };
    // Saw up between 0 and 1: the value is the phase, and the top where the cycle wraps.
    for (const Case c : { Case { "synced 1/1, offset 0.25", true, true, true, 0.5f, 0.25f, 4.0 },
                          Case { "free 1/16 while playing", true, false, true, 0.2f, 0.0f, 0.25 },
                          Case { "free 5 s while standing", false, false, false, 0.5f, 0.0f, 5.0 } })
    {
        SCOPED_TRACE (c.name);
        Engine engine;
        auto song = makeSong (1);
        song->SetLoop (false, 0.0, 16.0);
        LiveControlData::Ptr control = new LiveControlData();
        control->SetOscillatorUseBpm (c.bpm);
        control->SetOscillatorUseSequencer (c.sequencer);
        control->SetOscillatorTime (c.time);
        control->SetOscillatorOffset (c.offset);
        control->SetOscillatorType (LiveControlData::oscillatorSawUp);
        song->GetLiveControlList()->AddControl (control.get());
        if (c.play)
            song->Play (false);

        double previous = 0.0;
        // 600 blocks are 6.97 s or 13.9 beats, long enough for each case to pass the end of its
        // cycle at least once, the 5 s one included.
        for (int k = 0; k < 600; ++k)
        {
            song->ProcessBlock();
            // Playing, the block runs at its start position; standing, the free clock first
            // counts the block.
            const double f = c.play ? fraction ((double) k * blockBeats / c.cycle + c.offset)
                                    : fraction ((double) (k + 1) * blockSize / rate / c.cycle);
            // A drop from the upper to the lower half of the cycle means that it wrapped. A block
            // moves the phase by at most 0.093 (0.0232 beats of 0.25), so nothing else causes such
            // a drop. That block must report the top, 1, instead of the small new phase.
            const bool wrapped = previous > 0.5 && f < 0.5;
            ASSERT_NEAR (control->GetValueX(), wrapped ? 1.0 : f, 1e-5) << "block " << k;
            previous = f;
        }

        if (c.sequencer)
        {
            // The request takes effect in the next block, so a block has to run before IsPaused
            // and the reset can be checked.
            song->RequestPause();
            song->ProcessBlock();
            EXPECT_TRUE (song->IsPaused());
            EXPECT_EQ (control->GetValueX(), 0.0f) << "a pause resets the oscillator";
            song->StopCommand();
            const float standing = control->GetValueX();
            song->ProcessBlock();
            EXPECT_EQ (control->GetValueX(), standing) << "a synced oscillator stands with the song";
        }
        song->Stop();
    }
}

TEST (SongBlockSteps, RackAutomationPlaysAtEachBlocksBeat)
{
    struct Case
    {
        const char* name;
        int view;
        bool play, loop;
    };
    for (const Case c : { Case { "timeline, loop 4..8", 1, true, true }, Case { "timeline, no loop", 1, true, false },
                          Case { "standing", 1, false, true }, Case { "clip view", 2, true, true } })
    {
        SCOPED_TRACE (c.name);
        Engine engine;
        auto song = makeSong (c.view);
        song->SetLoop (c.loop, 4.0, 8.0);
        juce::ReferenceCountedObjectPtr<ValueTarget> target = new ValueTarget();
        // From 0 at beat 0 to 1 at beat 16 the value is the beat divided by 16. It stays at 1
        // beyond that, which the run without a loop reaches.
        const auto curve = addMasterCurve (*song, target.get(), { { 0.0, 0.0 }, { 16.0, 1.0 } });
        if (c.play)
            song->Play (false);

        int crossings = 0;
        for (int k = 0; k < 900; ++k)
        {
            // Counting the calls shows that nothing was sent at all; the last value alone would
            // look the same if it were sent again.
            const int before = target->sends;
            song->ProcessBlock();
            if (! c.play || c.view != 1)
            {
                ASSERT_EQ (target->sends, before) << "automation plays only while the timeline plays";
                continue;
            }
            const double from = positionAtBlock (k, c.loop, 4.0, 8.0);
            // The block that runs over the loop end must leave the target at the value of the loop
            // start, 4 / 16 = 0.25, and not at the nearly 0.5 of its own first beat.
            const bool crosses = c.loop && from < 8.0 && from + blockBeats > 8.0;
            crossings += crosses ? 1 : 0;
            ASSERT_NEAR (target->last, juce::jmin (1.0, (crosses ? 4.0 : from) / 16.0), 1e-9) << "block " << k << " from " << from;
        }
        if (c.loop && c.play && c.view == 1)
        {
            // 900 blocks cover 20.9 beats, so the loop end is reached near beats 8, 12, 16 and 20
            // of the run. The bound makes sure that the wrap above was really met.
            EXPECT_GE (crossings, 3);
        }
        song->Stop();
        // The target's local reference ends before the song's, so the curves are told to let go of
        // it first.
        song->GetRackBank()->GetMasterRack()->GetAutomationSet()->ClearAllTargets();
    }
}

namespace
{
/** An audio track and an 8-beat file of distinct samples for its patterns. */
struct AudioTrackRig
{
    explicit AudioTrackRig (int view) : song (makeSong (view)), track (song->AddNewTrack (3, {}))
    {
        written = WriteFloatWav (temporary.getFile(), DistinctSamples (8 * 22050), rate);
    }
    // Fails when the WAV could not be written, so a test's ASSERT_TRUE on Attach covers both
    // steps.
    bool Attach (PatternData& pattern) const
    {
        return written && pattern.AttachAudioFile (temporary.getFile().getFullPathName(), 120.0, false, true, 120.0, 1.0, true, {});
    }
    // Has to stay the first member. Members are built in the order they are declared, whatever the
    // constructor's list says, so the rate and block size are set before makeSong runs, and they
    // outlast the song on the way out.
    Engine engine;
    const juce::TemporaryFile temporary { ".wav" };
    SongData::Ptr song;
    TrackData* track = nullptr;
    bool written = false;
};
} // namespace

TEST (SongBlockSteps, AudioPlayersAreCuedToThePlayPosition)
{
    AudioTrackRig rig (1);
    auto& song = rig.song;
    PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (rig.Attach (*pattern));
    rig.track->AddPattern (pattern.get());
    pattern->SetEndBeat (6.0);
    pattern->SetStartBeat (2.0);
    // Content beat 0 now lies on song beat 2, so at beat 3.5 the player belongs 1.5 beats into the
    // file: 1.5 * 22050 = frame 33075.
    pattern->SetLoopPlayStart (0.0);
    auto* player = pattern->GetAudioPlayer();
    ASSERT_NE (player, nullptr);
    ASSERT_TRUE (player->IsReady());

    // A player already sounding is not moved; a pattern that has yet to start is cued to where it
    // will be entered. At beat 7 the pattern is over, but with the loop 2.5..8 it is next entered
    // at beat 2.5, 0.5 beats into its content, so the player is put at frame 11025.
    struct Case
    {
        const char* name;
        bool playing, loop;
        double position;
        int frame;   // where the player is afterwards; -1 where it is left alone
    };
    // The pattern plays content 0.. from beat 2 to 6.
    for (const Case c : { Case { "standing inside", false, false, 3.5, (int) (1.5 * framesPerBeat) },
                          Case { "standing before the start", false, false, 1.0, 0 },
                          Case { "on the start", true, false, 2.0, 0 },
                          Case { "playing inside", true, false, 3.5, -1 },
                          Case { "playing past a pattern across the loop start", true, true, 7.0, (int) (0.5 * framesPerBeat) },
                          Case { "playing past it without the loop", true, false, 7.0, -1 },
                          Case { "standing past the end", false, false, 7.0, -1 } })
    {
        SCOPED_TRACE (c.name);
        player->SetPosition (0.75);   // somewhere no case leads
        // Read back instead of computed, so the untouched cases compare against the very frame the
        // player settled on.
        const int parked = player->GetPosition();
        song->SetLoop (c.loop, 2.5, 8.0);
        song->SetPlaying (c.playing);
        song->SetPlayPosition (c.position);
        song->CueAudioPatterns();
        EXPECT_EQ (player->GetPosition(), c.frame < 0 ? parked : c.frame);
    }
    song->SetPlaying (false);
}

TEST (SongBlockSteps, AudioClipsAreCuedToTheClipClock)
{
    AudioTrackRig rig (2);
    auto& song = rig.song;
    auto* clip = rig.track->AddClipPattern (0, 4.0, PatternData::audioPattern);
    ASSERT_TRUE (rig.Attach (*clip));
    song->SetBpm (120.0);
    clip->SetLoop (false);
    clip->SetLoopEnd (4.0);
    clip->Launch (2.0, 2.0);   // content 0.. from clip beat 2 to 6
    // Set after Launch, so that content beat 0 lies on clip beat 2 whatever the launch left there.
    clip->SetLoopPlayStart (0.0);
    auto* player = clip->GetAudioPlayer();
    ASSERT_NE (player, nullptr);
    ASSERT_DOUBLE_EQ (clip->GetStartBeat(), 2.0);

    struct Case
    {
        const char* name;
        bool playing;
        double clock;
        int frame;   // -1: left alone
    };
    for (const Case c : { Case { "queued, before its start", true, 1.0, 0 }, Case { "standing inside", false, 3.5, (int) (1.5 * framesPerBeat) },
                          Case { "playing inside", true, 3.5, -1 } })
    {
        SCOPED_TRACE (c.name);
        player->SetPosition (0.75);
        const int parked = player->GetPosition();
        song->SetPlaying (c.playing);
        // In the clip view the cue follows this clock and not the song's play position, which this
        // test never sets.
        song->SetClipClock (c.clock);
        song->CueAudioPatterns();
        EXPECT_EQ (player->GetPosition(), c.frame < 0 ? parked : c.frame);
    }
    song->SetPlaying (false);
}

TEST (SongBlockSteps, AudioInputReachesTheTracksThatTakeIt)
{
    struct Case
    {
        const char* name;
        bool monitor;
        int left, right;
    };
    for (const Case c : { Case { "monitored, mono", true, 0, 0 }, Case { "monitored, stereo", true, 0, 1 },
                          Case { "monitored, swapped", true, 1, 0 }, Case { "not monitored", false, 0, 1 } })
    {
        SCOPED_TRACE (c.name);
        Engine engine;
        auto song = makeSong (1);
        song->GetIOBox().SetNumAudioInputs (2);
        auto* track = song->AddNewTrack (3, {});
        juce::ReferenceCountedArray<StreamProcessorData> slots;
        auto* capture = addSlot<CaptureProcessor> (*track, StreamProcessorData::audioEffect, slots);
        track->SetMonitor (c.monitor);
        track->SetAudioInputChannelLeft (c.left);
        track->SetAudioInputChannelRight (c.right);

        // The two ramps never share a value, 0.25 to 0.375 against -0.5 to -0.44, and each rises
        // from frame to frame, so a swapped channel or a shifted frame fails the comparison.
        std::vector<float> in0 (blockSize), in1 (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            in0[(size_t) i] = 0.25f + (float) i / 4096.0f;
            in1[(size_t) i] = -0.5f + (float) i / 8192.0f;
        }
        for (int b = 0; b < 3; ++b)
        {
            // New particles for each block, since the song gives back its inputs when the block is
            // done. Only the last of the three blocks is compared, because the capture overwrites
            // the earlier ones.
            song->GetIOBox().PutAudioInput (AcquireAudioParticleWithSamples (in0.data(), blockSize), 0);
            song->GetIOBox().PutAudioInput (AcquireAudioParticleWithSamples (in1.data(), blockSize), 1);
            song->ProcessBlock();
        }
        ASSERT_EQ (capture->frames, blockSize);
        // Left is input "left", right is input "right", or the left one again for a mono track.
        const auto& leftSource = c.left == 0 ? in0 : in1;
        const auto& rightSource = c.left == c.right ? leftSource : (c.right == 0 ? in0 : in1);
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_FLOAT_EQ (capture->heard[0][(size_t) i], c.monitor ? leftSource[(size_t) i] : 0.0f) << i;
            ASSERT_FLOAT_EQ (capture->heard[1][(size_t) i], c.monitor ? rightSource[(size_t) i] : 0.0f) << i;
        }
        EXPECT_EQ (song->GetIOBox().PeekAudioInput (0), nullptr) << "the song releases its inputs";
    }
}

namespace
{
/** A library whose click is a constant 0.5 for 3000 frames at the engine rate: an onset is the
    first loud sample after silence. */
struct ClickLibrary
{
    ClickLibrary()
    {
        // Defaults come first, as they could overwrite the library folder and the metronome option
        // set below. The options are shared by the whole process, which is why the destructor
        // restores them. Tests create this before the song, so that the click file exists when the
        // metronome looks for it.
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders ((temp / "Library").getFullPathName());
        juce::AudioBuffer<float> click (1, 3000);
        for (int i = 0; i < 3000; ++i)
            click.setSample (0, i, 0.5f);
        written = WriteFloatWav (Metronome::GetClickFile(), click, rate);
        GetOptions().metronome_active_on_play = true;
    }
    ~ClickLibrary() { GetOptions().SetDefaults(); }
    TempFolder temp;
    bool written = false;
};

struct Click
{
    juce::int64 sample;
    bool accent;
    // Equality and the stream operator let EXPECT_EQ compare whole click lists and print them when
    // they differ.
    bool operator== (const Click& o) const { return sample == o.sample && accent == o.accent; }
};

std::ostream& operator<< (std::ostream& os, const Click& c) { return os << "{" << c.sample << (c.accent ? " accent}" : "}"); }

/** The clicks the song's outputs carry: an onset is the first loud sample after silence. The
    accent plays two semitones up, so its 3000 frames last 3000 / 2^(2/12), about 2673. */
std::vector<Click> clicksHeard (SongData& song, int blocks)
{
    std::vector<Click> clicks;
    // Lives outside the block loop because a click spans almost six blocks (3000 / 512); reset per
    // block, one click would count as several.
    juce::int64 loudFor = 0;
    for (int b = 0; b < blocks; ++b)
    {
        song.ProcessBlock();
        auto* p = song.GetIOBox().TakeAudioOutput (0);
        ReleaseParticle (song.GetIOBox().TakeAudioOutput (1));
        for (int i = 0; i < blockSize; ++i)
        {
            const bool now = p != nullptr && std::abs (p->GetBuffer().getSample (0, i)) > 0.25f;
            if (now && loudFor == 0)
                clicks.push_back ({ (juce::int64) b * blockSize + i, false });
            // The kind is known only when the click ends: 2900 lies between an accent's 2673
            // frames and the 3000 of a plain click. A click still sounding when the blocks run out
            // keeps accent false, so callers have to stop in a silence.
            if (! now && loudFor > 0)
                clicks.back().accent = loudFor < 2900;
            loudFor = now ? loudFor + 1 : 0;
        }
        ReleaseParticle (p);
    }
    return clicks;
}
} // namespace

TEST (SongBlockSteps, MetronomeClicksLandOnTheirBeatsWithAccentsOnTheBars)
{
    struct Case
    {
        const char* name;
        bool preRoll;
        int numerator;
    };
    for (const Case c : { Case { "playback in 4/4", false, 4 }, Case { "count-in, then playback in 4/4", true, 4 },
                          Case { "playback in 3/4", false, 3 } })
    {
        SCOPED_TRACE (c.name);
        Engine engine;
        ClickLibrary library;
        ASSERT_TRUE (library.written);
        auto song = makeSong (1);
        song->SetLoop (false, 0.0, 16.0);
        song->SetTimeSignature (c.numerator, 4);
        song->GetIOBox().SetNumAudioOutputs (2);
        ASSERT_TRUE (song->GetMetronome()->IsLoaded());
        song->Play (c.preRoll);

        // The count-in is a bar rounded up to whole blocks; its clicks fall on its whole beats
        // (counted up to 0), and playback clicks beat 0 on its first sample. Accents fall on
        // whole bars.
        const double bar = c.numerator;
        const juce::int64 countIn = c.preRoll ? (juce::int64) std::ceil (bar / blockBeats) : 0;
        std::vector<Click> want;
        if (c.preRoll)
        {
            // In 4/4 the bar of 172.27 blocks becomes 173 blocks or 4.0171 beats, so the count-in
            // starts a little before beat -4, whose click falls on sample 88576 - 88200 = 376. In
            // C++ -4 % 4 is 0, so the negative beats get their accents right as well.
            const double counter = -(double) countIn * blockBeats;
            for (int beat = -c.numerator; beat < 0; ++beat)
                want.push_back ({ std::llround ((beat - counter) * framesPerBeat), beat % c.numerator == 0 });
        }
        for (int beat = 0; beat < 7; ++beat)
            want.push_back ({ countIn * blockSize + std::llround (beat * framesPerBeat), beat % c.numerator == 0 });

        // Ends one block short of the one that holds beat 7: 7 beats are 301.46 blocks, so 301 are
        // run after the count-in. The click of beat 6 is over by then and that of beat 7 has not
        // begun.
        const auto heard = clicksHeard (*song, (int) countIn + (int) std::ceil (7.0 / blockBeats) - 1);
        EXPECT_EQ (heard, want);
        song->Stop();
        song->ProcessBlock();
        song->GetIOBox().ReleaseAllParticles();
    }
}

TEST (SongBlockSteps, PreviewPhrasePlaysThreeNotesAndStops)
{
    Engine engine;
    auto song = makeSong (1);
    auto* track = song->AddNewTrack (1, {});
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    auto* instrument = addSlot<TestProcessor> (*track, StreamProcessorData::instrument, slots, 3, 2, 2, 1.0f);
    track->GetOutputRack()->GetSignalChain (0)->StartAudition (DT_INSTRUMENT_PLUGIN, nullptr);
    ASSERT_TRUE (track->GetOutputRack()->GetSignalChain (0)->IsAuditioning());
    song->StartInstrumentPreview();

    std::vector<std::tuple<int, int, int>> heard;
    // Nine beats, three more than the phrase needs, so a fourth note would be caught.
    const int blocks = (int) std::ceil (9.0 / blockBeats);
    for (int k = 0; k < blocks; ++k)
    {
        // Cleared before each block, so the events found afterwards belong to block k.
        instrument->numEvents = 0;
        song->ProcessBlock();
        for (int i = 0; i < instrument->numEvents; ++i)
        {
            const auto& e = instrument->events[(size_t) i];
            // A note-on with velocity 0 is a note-off in MIDI and is counted as one.
            const bool on = (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0;
            heard.emplace_back (k, on ? 0x90 : 0x80, e.bytes[1]);
        }
    }
    // A message in the block that holds each whole beat: 48 on, off, 55 on, off, 60 on, off.
    std::vector<std::tuple<int, int, int>> want;
    // Odd beats start a note and even beats end it. Beat 1 lies at 43.07 blocks, so the first note
    // starts in block 43, and its end at beat 2 falls into block 86.
    const int notes[] = { 48, 48, 55, 55, 60, 60 };
    for (int beat = 1; beat <= 6; ++beat)
        want.emplace_back ((int) std::floor (beat / blockBeats), beat % 2 == 1 ? 0x90 : 0x80, notes[beat - 1]);
    EXPECT_EQ (heard, want);
    track->GetOutputRack()->GetSignalChain (0)->ClearAudition();
}

namespace
{
/** Asks, from another thread, whether the song's lock is free while its block runs the racks. */
class LockProbe : public TestProcessor
{
public:
    LockProbe() : TestProcessor (3, 2, 2, 1.0f) {}
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (song != nullptr)
        {
            // Needs a thread of its own: a JUCE CriticalSection lets the thread that holds it
            // enter again, so tryEnter from the block itself would succeed. The join makes the
            // result ready before it is read, and tryEnter does not wait, so the join cannot
            // deadlock.
            std::thread other ([this] {
                auto& lock = song->GetSongLock();
                freeDuringBlock = lock.tryEnter();
                if (freeDuringBlock)
                    lock.exit();
            });
            other.join();
            ++probes;
        }
        TestProcessor::ProcessBlockInternal (buffer, midi);
    }
    SongData* song = nullptr;
    // Starts as true so that a probe that never ran fails the test.
    bool freeDuringBlock = true;
    int probes = 0;
};
} // namespace

TEST (SongBlockSteps, TheBlockHoldsTheSongLockAndRemovalsWaitForIt)
{
    Engine engine;
    auto song = makeSong (1);
    auto* track = song->AddNewTrack (1, {});
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    auto* probe = addSlot<LockProbe> (*track, StreamProcessorData::audioEffect, slots);
    probe->song = song.get();
    song->Play (false);
    song->ProcessBlock();
    EXPECT_EQ (probe->probes, 1);
    EXPECT_FALSE (probe->freeDuringBlock) << "another thread cannot take the song lock during the block";
    probe->song = nullptr;

    // A removal from another thread waits while something holds the lock, and goes on after.
    juce::ReferenceCountedObjectPtr<ValueTarget> target = new ValueTarget();
    const auto curve = addMasterCurve (*song, target.get(), { { 0.0, 0.5 } });
    auto* set = song->GetRackBank()->GetMasterRack()->GetAutomationSet();
    std::atomic<bool> removed { false };
    // Declared outside the locked scope because it must be joined after the lock is released; a
    // join inside would wait forever for a removal that waits for the lock.
    std::thread remover;
    {
        const juce::ScopedLock held (song->GetSongLock());
        remover = std::thread ([&] {
            song->RemoveReferencesTo (target.get());
            removed = true;
        });
        EXPECT_EQ (set->GetNumCurves(), 1) << "nothing goes while the lock is held";
        EXPECT_FALSE (removed.load());
    }
    remover.join();
    EXPECT_TRUE (removed.load());
    EXPECT_EQ (set->GetNumCurves(), 0);
    song->Stop();
}

//==================================================================================================
// Clips.

TEST (SongBlockSteps, ARecordingClipTakesMidiOnlyWhilePlayingOrQueued)
{
    struct Case
    {
        const char* name;
        bool launch, play;
        int held;
    };
    for (const Case c : { Case { "stopped", false, false, 0 }, Case { "start queued", true, false, 1 },
                          Case { "playing", true, true, 1 } })
    {
        SCOPED_TRACE (c.name);
        ClipPatternData::Ptr clip = new ClipPatternData (PatternData::midiPattern);
        clip->SetLoopEnd (4.0);
        if (c.launch)
            clip->Launch (0.0, 4.0);
        clip->SetPlayingFlag (c.play);
        clip->SetRecordingFlag (true);
        // The note-on has no note-off, so an accepted event stays as one held note.
        clip->RecordMidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.5);
        EXPECT_EQ (clip->GetNumHeldNotes(), c.held);
    }
}

TEST (SongBlockSteps, AClipRecordingEndsInTheBlockThatHoldsItsEnd)
{
    Engine engine;
    auto song = makeSong (2);
    auto* track = song->AddNewTrack (1, {});
    auto* clip = track->AddClipPattern (0, 4.0, PatternData::midiPattern);
    ASSERT_NE (clip, nullptr);
    song->SetBpm (120.0);   // as every block does: the track and its clips follow the tempo
    clip->Launch (0.0, 4.0);
    clip->SetRecordingFlag (true);
    clip->SetRecordedLength (8.0);
    EXPECT_EQ (clip->GetRemainingRecordSamples(), (int) (4.0 * framesPerBeat)) << "the loop end, nothing recorded yet";

    const int endBlock = (int) std::floor (8.0 / blockBeats);
    for (int k = 0; k <= endBlock + 1; ++k)
    {
        // Checked before the block runs, so the block that holds the end still counts as
        // recording. Beat 8 is 344.53 blocks in: block 344 covers beats 7.988 to 8.011 and stops
        // the recording, and k = 345 finds it ended. The recorded length of 8 decides, not the
        // loop end of 4.
        EXPECT_EQ (clip->IsRecording(), k <= endBlock) << "block " << k;
        clip->ProcessBlock (track, k * blockBeats, blockBeats, 0.0);
    }
    EXPECT_FALSE (clip->IsRecording());
    EXPECT_EQ (clip->GetRemainingRecordSamples(), -1);
}

TEST (SongBlockSteps, OpenEndedRecordingEndsWithTheRecordedLength)
{
    ClipPatternData::Ptr clip = new ClipPatternData (PatternData::midiPattern);
    clip->SetOpenEndedRecording (true);
    clip->Launch (4.0, 4.0);
    ASSERT_DOUBLE_EQ (clip->GetStartBeat(), 4.0);
    clip->SetRecordedLength (10.0);
    // Clearing the flag closes the recording. The clip started at beat 4 and the length was set to
    // 10, so the loop runs from 0 to 10 - 4 = 6.
    clip->SetOpenEndedRecording (false);
    EXPECT_DOUBLE_EQ (clip->GetLoopStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ (clip->GetLoopEndBeat(), 6.0);
    EXPECT_DOUBLE_EQ (clip->GetLoopPlayStart(), 0.0);
    EXPECT_TRUE (clip->GetLoop());
    EXPECT_DOUBLE_EQ (clip->GetEndBeat(), 3000000.0) << "the clip plays on";
}

TEST (SongBlockSteps, AFrozenClipPlaysItsFrozenFile)
{
    // A clip has no tempo until a track hands it one: frozen before that, its file must still
    // play at the song's tempo once the clip joins a track, and not at the player's default.
    const struct { bool tempoKnownAtFreeze; double bpm; } cases[] = { { true, 120.0 }, { false, 120.0 }, { false, 90.0 } };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.tempoKnownAtFreeze ? "tempo known at freeze, " : "no tempo at freeze, ")
                      + juce::String (tc.bpm) + " bpm");
        Engine engine;
        TestEngineHost host;
        // The host is installed before the worker pools are made, and the end of the loop undoes
        // this backwards: song and clip go first, then the pools, then the host.
        SetEngineHost (&host);
        CreateWorkerThreadPools();
        const juce::TemporaryFile temporary (".wav");
        // 22050 frames a beat at 120 bpm, 29400 at 90; framesPerBeat would be wrong for the second
        // tempo.
        const double beatFrames = rate * 60.0 / tc.bpm;
        const int frames = (int) (8 * beatFrames);   // two passes of a 4-beat loop
        const auto source = DistinctSamples (frames);
        ASSERT_TRUE (WriteFloatWav (temporary.getFile(), source, rate));

        auto song = makeSong (2);
        song->SetBpm (tc.bpm);
        auto* track = song->AddNewTrack (1, {});
        ClipPatternData::Ptr clip;
        if (tc.tempoKnownAtFreeze)
        {
            clip = track->AddClipPattern (0, 4.0, PatternData::midiPattern);
            ASSERT_EQ (clip->GetTempo(), tc.bpm) << "a clip takes the track's tempo";
        }
        else
        {
            // Set up as a new clip slot is, but frozen before any track gives it a tempo.
            clip = new ClipPatternData (PatternData::midiPattern);
            clip->SetViewportUpperBound (4.0);
            clip->SetLoopEnd (4.0);
            clip->SetEndBeat (4.0);
            clip->SetViewportEnd (4.0);
            clip->SetLoop (true);
            ASSERT_EQ (clip->GetTempo(), 0.0);
        }
        clip->AddNote (60, 0.0, 1.0);
        clip->Freeze (temporary.getFile(), false);
        ASSERT_TRUE (clip->IsFrozen());
        // Joining the track is what brings the tempo here: the clip was frozen at 0 and now has to
        // take over the song's.
        if (! tc.tempoKnownAtFreeze)
            track->SetClipPattern (0, clip.get(), true);
        ASSERT_EQ (clip->GetTempo(), tc.bpm);
        // A tempo change restarts the render, which may end before the file has loaded.
        auto* player = clip->GetFrozenPlayer();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady() && player->GetRenderedBuffer() != nullptr; }, 20000));
        EXPECT_DOUBLE_EQ (player->GetSongTempo(), tc.bpm);
        EXPECT_DOUBLE_EQ (player->GetStretchRatio(), 1.0) << "the file was rendered at this tempo";

        juce::ReferenceCountedArray<StreamProcessorData> slots;
        auto* instrument = addSlot<TestProcessor> (*track, StreamProcessorData::audioEffect, slots, 3, 2, 2, 1.0f);
        song->ToggleClip (track->GetTrackIndex(), 0);
        ASSERT_TRUE (song->IsPlaying());

        // The file holds a pass before the one that plays: content 4..8 again and again.
        const auto loopStart = (juce::int64) (4 * beatFrames), loopEnd = (juce::int64) frames;
        const int blocks = (int) std::ceil (14.0 * beatFrames / blockSize);
        int checked = 0, notes = 0;
        for (int k = 0; k < blocks; ++k)
        {
            instrument->numEvents = 0;
            song->ProcessBlock();
            notes += instrument->numEvents;
            const auto& buffer = track->GetWorkBuffer();
            ASSERT_EQ (buffer.getNumSamples(), blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const juce::int64 g = (juce::int64) k * blockSize + i;
                // The file is played from its second pass on, wrapping within its own second half.
                // At 120 bpm output frame 200000 is 23600 frames into the third round of 88200,
                // which is file frame 111800.
                const juce::int64 f = loopStart + g % (loopEnd - loopStart);
                // The loader fades the file's last rate / 512 frames in and out.
                if (f >= frames - (int) (rate / 512.0))
                    continue;
                ASSERT_FLOAT_EQ (buffer.getSample (0, i), source.getSample (0, (int) f)) << "frame " << g;
                ASSERT_FLOAT_EQ (buffer.getSample (1, i), source.getSample (1, (int) f)) << "frame " << g;
                ++checked;
            }
        }
        // About 14 beats are played and only 86 frames are left out at each loop end. Without this
        // bound a run that skipped its comparisons would pass.
        EXPECT_GT (checked, 13 * beatFrames);
        EXPECT_EQ (notes, 0) << "a frozen clip plays no notes";
        song->Stop();
        song = nullptr;
        clip = nullptr;
        DeleteWorkerThreadPools();
        SetEngineHost (nullptr);
    }
}

//==================================================================================================

TEST (SongBlockSteps, WarmBlocksWithEveryStepDoNotAllocate)
{
    for (int view : { 1, 2 })
    {
        SCOPED_TRACE (view == 1 ? "timeline with a loop" : "clip grid with scene follow");
        Engine engine;
        ClickLibrary library;
        auto song = makeSong (view);
        song->GetIOBox().SetNumAudioOutputs (2);
        song->GetIOBox().SetNumAudioInputs (2);
        song->SetLoop (true, 4.0, 8.0);
        auto* track = song->AddNewTrack (1, {});
        auto* audio = song->AddNewTrack (3, {});
        audio->SetMonitor (true);
        juce::ReferenceCountedArray<StreamProcessorData> slots;
        addSlot<TestProcessor> (*track, StreamProcessorData::audioEffect, slots, 3, 2, 2, 1.0f);

        PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
        pattern->MoveTo (0.0, true);
        pattern->SetEndBeat (16.0);
        track->AddPattern (pattern.get());
        // Four scenes with a 2-beat clip each; with follow on, playback goes on from scene to
        // scene, so clip changes happen during the counted blocks too.
        for (int s = 0; s < 4; ++s)
        {
            auto* clip = track->AddClipPattern (s, 2.0, PatternData::midiPattern);
            for (double b = 0.0; b < 2.0; b += 0.5)
                clip->AddNote (60 + s, b, b + 0.25);
            song->GetClipSceneList()->GetScene (s)->SetFollowActive (1);
        }
        for (double b = 0.0; b < 16.0; b += 0.5)
            pattern->AddNote (48 + (int) b, b, b + 0.3);

        juce::ReferenceCountedArray<LiveControlData> controls;
        for (int type : { LiveControlData::oscillatorSine, LiveControlData::oscillatorRandom, LiveControlData::oscillatorSquare })
        {
            LiveControlData::Ptr control = new LiveControlData();
            // Only the sine is tied to the sequencer; the other two run on their own clock, so
            // both ways are covered.
            control->SetOscillatorUseSequencer (type == LiveControlData::oscillatorSine);
            control->SetOscillatorTime (0.2f);
            control->SetOscillatorType (type);
            song->GetLiveControlList()->AddControl (control.get());
            controls.add (control);
        }

        juce::ReferenceCountedObjectPtr<ValueTarget> target = new ValueTarget();
        const auto curve = addMasterCurve (*song, target.get(), { { 0.0, 0.0 }, { 16.0, 1.0 } });
        track->GetOutputRack()->GetSignalChain (0)->StartAudition (DT_INSTRUMENT_PLUGIN, nullptr);
        song->StartInstrumentPreview();

        if (view == 1)
            song->Play (false);
        else
            song->LaunchScene (0, true);
        ASSERT_TRUE (song->IsPlaying());
        // Playback starts with the racks at their automation's value, in the timeline view only.
        const int sentAtPlay = target->sends;
        EXPECT_EQ (sentAtPlay, view == 1 ? 1 : 0);

        std::vector<float> input (blockSize, 0.125f);
        // Outputs go back to the pool after every block, so that the 2400 blocks do not use it up.
        auto block = [&]
        {
            song->GetIOBox().PutAudioInput (AcquireAudioParticleWithSamples (input.data(), blockSize), 0);
            song->ProcessBlock();
            song->GetIOBox().ReleaseOutputParticles();
        };
        // 400 blocks are 9.3 beats, past the loop end at 8 and several lengths of a 2-beat clip,
        // so work done only on a first pass is over before the count begins.
        for (int b = 0; b < 400; ++b)
            block();
        {
            const ScopedAudioThreadMarker audioThread;
            ScopedAllocationCounter counter;
            for (int b = 0; b < 2000; ++b)
                block();
            EXPECT_EQ (counter.GetTotal(), 0);
        }
        EXPECT_TRUE (song->IsPlaying());
        if (view == 1)
        {
            // One send for each of the 400 + 2000 blocks; the one sent by Play is subtracted.
            EXPECT_EQ (target->sends - sentAtPlay, 2400) << "the rack automation played in every block";
        }
        song->Stop();
        song->ProcessBlock();
        song->GetIOBox().ReleaseAllParticles();
        track->GetOutputRack()->GetSignalChain (0)->ClearAudition();
    }
}
