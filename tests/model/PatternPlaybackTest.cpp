// Pattern playback driven the way a track's block step drives it: one ProcessBlock call per
// audio block for a pattern that overlaps the block, the notes captured from the rack's MIDI
// input jack (real particle pools) and placed on a global sample line. The expected events are
// worked out here from the pattern's figures alone: where each note sounds on the song's time
// line, converted to samples as beats x 60 / tempo x rate, rounded to nearest.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "model/RackData.h"
#include "model/TrackData.h"
#include "tests/common/AllocationCounter.h"
#include "tests/model/ModelTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

using namespace ModelTest;

namespace
{
struct Event
{
    long long sample = 0;
    bool on = false;
    int pitch = 0;
    int velocity = 0;

    bool operator< (const Event& o) const { return std::tie (sample, on, pitch) < std::tie (o.sample, o.on, o.pitch); }
    bool operator== (const Event& o) const { return sample == o.sample && on == o.on && pitch == o.pitch; }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << (e.on ? "on " : "off ") << e.pitch << " @" << e.sample;
}

struct EngineSettings
{
    EngineSettings (double rate, int block) : oldRate (GetEngineSampleRate()), oldBlock (GetEngineBlockSize())
    {
        SetEngineSampleRate (rate);
        SetEngineBlockSize (block);
    }
    ~EngineSettings()
    {
        SetEngineSampleRate (oldRate);
        SetEngineBlockSize (oldBlock);
    }
    double oldRate;
    int oldBlock;
};

struct NoteSpec
{
    int pitch;
    double start, end;
};

struct PatternShape
{
    const char* name;
    double start, end;
    bool loop;
    double loopStart, loopEnd, loopPlayStart;
    std::vector<NoteSpec> notes;
};

/** A track with an instrument rack whose MIDI input collects what the pattern plays. */
struct Rig
{
    Rig()
    {
        rack = new RackData (RackData::instrumentRack);
        track = new TrackData (1);
        track->SetOutputRack (rack.get());
    }

    ~Rig()
    {
        ReleaseParticle (rack->GetIOBox().TakeMidiInput (0));
        track->PrepareForDeletion();
    }

    /** Moves what the rack received in block i onto the global sample line. */
    void Drain (long long blockIndex, int blockSize, std::vector<Event>& into)
    {
        auto* chain = rack->GetIOBox().TakeMidiInput (0);
        auto& pool = GetMidiParticlePool();
        for (auto* p = chain; p != nullptr; p = AsMidiParticle (pool.GetNextParticle (p)))
        {
            const auto* message = p->GetEvent().GetMessage();
            if (message == nullptr || ! (message->isNoteOn (true) || message->isNoteOff (true)))
                continue;
            into.push_back ({ blockIndex * blockSize + (long long) message->getTimeStamp(), message->isNoteOn(),
                              message->getNoteNumber(), message->getVelocity() });
        }
        ReleaseParticle (chain);
    }

    TrackData::Ptr track;
    RackData::Ptr rack;
};

PatternData::Ptr MakePattern (const PatternShape& shape, double bpm, int type = PatternData::midiPattern)
{
    PatternData::Ptr p = new PatternData (type);
    p->SetTempo (bpm);
    p->SetViewportUpperBound (64.0);
    p->SetEndBeat (shape.end);
    p->SetStartBeat (shape.start);
    p->SetLoop (shape.loop);
    if (shape.loop)
    {
        p->SetLoopEnd (shape.loopEnd);
        p->SetLoopStart (shape.loopStart);
    }
    p->SetLoopPlayStart (shape.loopPlayStart);
    for (const auto& n : shape.notes)
        p->AddNote (n.pitch, n.start, n.end)->SetVelocity (100);
    return p;
}

struct Span
{
    int pitch;
    double on, off; // song beats
};

/** Where each note sounds on the song's time line: the pattern's content passes (one, or one
    per loop turn) placed from its start beat, cut at its end beat. */
std::vector<Span> SoundingSpans (const PatternShape& shape)
{
    std::vector<Span> spans;
    double content = shape.loopPlayStart, song = shape.start;
    while (song < shape.end - 1e-9)
    {
        const double to = shape.loop ? shape.loopEnd : content + (shape.end - song);
        const double length = std::min (to - content, shape.end - song);
        for (const auto& n : shape.notes)
        {
            const double on = std::max (n.start, content), off = std::min (n.end, content + length);
            if (off - on > 0.00001 && on < content + length)
                spans.push_back ({ n.pitch, song + on - content, song + off - content });
        }
        song += length;
        content = shape.loopStart;
    }
    return spans;
}

/** The events of the spans that fall in [from, to) of the song, played at output beat
    song + shift. A note-off on the pattern's end at a block boundary is clamped into the block
    in which the pattern ended. */
void AddEvents (const PatternShape& shape, const std::vector<Span>& spans, double from, double to, double shift,
                double bpm, double rate, int blockSize, std::vector<Event>& events)
{
    const auto toSample = [&] (double beat) { return (long long) std::llround (beat * 60.0 / bpm * rate); };
    for (const auto& span : spans)
    {
        const double on = std::max (span.on, from), off = std::min (span.off, to);
        if (! (off - on > 0.00001) || ! (on < to))
            continue;
        long long offSample = toSample (off + shift);
        if (std::abs (off - shape.end) < 1e-9 && offSample % blockSize == 0)
            offSample -= 1;
        events.push_back ({ toSample (on + shift), true, span.pitch, 100 });
        events.push_back ({ offSample, false, span.pitch, 0 });
    }
}

std::vector<Event> Expected (const PatternShape& shape, double bpm, double rate, int blockSize)
{
    std::vector<Event> events;
    AddEvents (shape, SoundingSpans (shape), 0.0, 1.0e9, 0.0, bpm, rate, blockSize, events);
    return events;
}

/** Runs blocks over the song until the pattern has passed; returns the events in emitted order. */
std::vector<Event> Play (Rig& rig, PatternData& pattern, double bpm, double rate, int blockSize, double untilBeat)
{
    std::vector<Event> events;
    const double blockBeats = blockSize * bpm / (60.0 * rate);
    const auto blocks = (long long) std::ceil (untilBeat / blockBeats) + 1;
    for (long long i = 0; i < blocks; ++i)
    {
        const double position = (double) i * blockBeats;
        if (pattern.GetStartBeat() < position + blockBeats && pattern.GetEndBeat() > position)
            pattern.ProcessBlock (rig.track.get(), position, blockBeats, 0.0);
        rig.Drain (i, blockSize, events);
    }
    return events;
}

/** The same with the song looping at from..to, split at the wrap as the track splits it: the
    span before the wrap, the note-offs at the wrap, the span after it at its block offset. */
std::vector<Event> PlayLooped (Rig& rig, PatternData& pattern, double bpm, double rate, int blockSize, double loopFrom,
                               double loopTo, int passes)
{
    std::vector<Event> events;
    const double blockBeats = blockSize * bpm / (60.0 * rate);
    const auto overlaps = [&] (double from, double length)
    { return pattern.GetStartBeat() < from + length && pattern.GetEndBeat() > from; };
    const bool atWrap = pattern.GetStartBeat() < loopTo && loopTo <= pattern.GetEndBeat();

    // The song stops at the wrap that ends the last pass.
    double position = 0.0;
    int wraps = 0;
    for (long long i = 0; wraps < passes; ++i)
    {
        const double first = loopTo - position;
        if (first >= 0.0 && first < blockBeats)
        {
            if (overlaps (position, first) || atWrap)
                pattern.ProcessBlock (rig.track.get(), position, first, 0.0);
            if (atWrap)
                pattern.StopNotesAt (pattern.GetContentPosition (loopTo, true));
            if (++wraps == passes)
            {
                rig.Drain (i, blockSize, events);
                break;
            }
            const double rest = blockBeats - first;
            if (overlaps (loopFrom, rest))
                pattern.ProcessBlock (rig.track.get(), loopFrom, rest, first);
            position = loopFrom + rest;
        }
        else
        {
            if (overlaps (position, blockBeats))
                pattern.ProcessBlock (rig.track.get(), position, blockBeats, 0.0);
            position += blockBeats;
        }
        rig.Drain (i, blockSize, events);
    }
    return events;
}

// Note positions are multiples of 0.04 beat: a whole number of samples at both rates and tempi,
// so rounding never meets a tie.
const std::vector<PatternShape>& Patterns()
{
    static const std::vector<PatternShape> shapes {
        { "plain", 2.0, 10.0, false, 0.0, 16.0, 0.0,
          { { 60, 0.0, 1.0 }, { 60, 1.0, 2.0 }, { 64, 0.52, 0.56 }, { 67, 3.04, 9.0 } } },
        { "start-trimmed", 2.0, 10.0, false, 0.0, 16.0, 1.2,
          { { 60, 0.0, 1.6 }, { 62, 1.2, 2.0 }, { 64, 2.48, 3.0 }, { 65, 8.8, 12.0 } } },
        // Four beats of content looping at 4..8: the seam falls inside blocks and on them.
        { "loop 4..8", 1.0, 13.0, true, 4.0, 8.0, 4.0,
          { { 60, 4.0, 4.52 }, { 62, 5.0, 6.0 }, { 64, 7.6, 8.4 }, { 65, 7.96, 8.0 }, { 60, 7.0, 8.0 } } },
        // Four beats long, its content at 4..8: its content beats are past its own length.
        { "4-beat pattern looping at 4..8", 1.0, 5.0, true, 4.0, 8.0, 6.0,
          { { 60, 4.0, 4.52 }, { 62, 5.0, 7.0 }, { 64, 6.2, 9.0 }, { 65, 7.6, 7.96 } } },
        { "loop 4..8 from 6", 0.52, 9.0, true, 4.0, 8.0, 6.0,
          { { 60, 4.0, 4.52 }, { 62, 5.0, 7.0 }, { 64, 6.2, 9.0 } } },
        // A loop shorter than the longest blocks: several seams in one block.
        { "short loop", 0.0, 3.0, true, 0.0, 0.2, 0.0, { { 60, 0.0, 0.12 }, { 62, 0.12, 0.2 }, { 64, 0.04, 0.4 } } },
    };
    return shapes;
}

::testing::AssertionResult WellFormed (const std::vector<Event>& events, const std::vector<double>& seamSamples)
{
    // Per pitch: on, off, on, off ..., ending silent.
    std::map<int, bool> sounding;
    for (const auto& e : events)
    {
        if (e.on == sounding[e.pitch])
            return ::testing::AssertionFailure() << (e.on ? "second note-on " : "note-off without note-on ") << e;
        sounding[e.pitch] = e.on;
    }
    for (const auto& [pitch, on] : sounding)
        if (on)
            return ::testing::AssertionFailure() << "pitch " << pitch << " still sounding";

    // At a seam every note-off of that sample comes before every note-on.
    for (const double seam : seamSamples)
    {
        bool seenOn = false;
        for (const auto& e : events)
            if ((double) e.sample == seam)
            {
                if (! e.on && seenOn)
                    return ::testing::AssertionFailure() << "note-off after a note-on at seam " << seam;
                seenOn = seenOn || e.on;
            }
    }
    return ::testing::AssertionSuccess();
}

/** Renders blocks of a track's audio buffer through the pattern until the sample, handing
    each output frame (both channels) with its global index to the check. */
template <typename Check>
void RenderAudioBlocks (Rig& rig, PatternData& pattern, double bpm, double rate, int blockSize, long long until, Check&& check)
{
    auto& buffer = rig.track->GetAudioBuffer();
    buffer.setSize (2, blockSize);
    const double blockBeats = blockSize * bpm / (60.0 * rate);
    for (long long i = 0; i * blockSize < until + blockSize; ++i)
    {
        buffer.clear();
        const double position = (double) i * blockBeats;
        if (pattern.GetStartBeat() < position + blockBeats && pattern.GetEndBeat() > position)
            pattern.ProcessBlock (rig.track.get(), position, blockBeats, 0.0);

        for (int j = 0; j < blockSize; ++j)
        {
            const float out[2] = { buffer.getSample (0, j), buffer.getSample (1, j) };
            check (i * blockSize + j, out);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}
} // namespace

class PatternPlaybackGrid : public ::testing::TestWithParam<std::tuple<double, int, double>>
{
};

TEST_P (PatternPlaybackGrid, NotesLandOnTheirSamplesAcrossSeams)
{
    const auto [rate, blockSize, bpm] = GetParam();
    const EngineSettings settings (rate, blockSize);

    for (const auto& shape : Patterns())
    {
        SCOPED_TRACE (shape.name);
        Rig rig;
        auto pattern = MakePattern (shape, bpm);
        rig.track->AddPattern (pattern.get());

        const auto events = Play (rig, *pattern, bpm, rate, blockSize, shape.end + 1.0);

        std::vector<double> seams;
        if (shape.loop)
            for (double song = shape.start + shape.loopEnd - shape.loopPlayStart; song < shape.end;
                 song += shape.loopEnd - shape.loopStart)
                seams.push_back ((double) std::llround (song * 60.0 / bpm * rate));
        EXPECT_TRUE (WellFormed (events, seams));

        auto sorted = events;
        std::sort (sorted.begin(), sorted.end());
        auto expected = Expected (shape, bpm, rate, blockSize);
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (sorted, expected);

        for (const auto& e : events)
        {
            if (e.on)
                EXPECT_EQ (e.velocity, 100) << e;
        }
        EXPECT_EQ (pattern->GetNumSoundingNotes(), 0);
        EXPECT_FALSE (pattern->IsPlaying()) << "the end beat stopped it";
    }
}

TEST_P (PatternPlaybackGrid, ASongLoopWrapEndsAndRestartsTheNotes)
{
    const auto [rate, blockSize, bpm] = GetParam();
    const EngineSettings settings (rate, blockSize);
    // The wrap falls inside a block at every rate, block size and tempo here.
    const double loopFrom = 2.0, loopTo = 6.012;
    const int passes = 3;

    for (const auto* name : { "plain", "loop 4..8" })
    {
        const auto& shape = *std::find_if (Patterns().begin(), Patterns().end(),
                                          [name] (const PatternShape& p) { return std::string (p.name) == name; });
        SCOPED_TRACE (shape.name);
        Rig rig;
        auto pattern = MakePattern (shape, bpm);
        rig.track->AddPattern (pattern.get());

        const auto events = PlayLooped (rig, *pattern, bpm, rate, blockSize, loopFrom, loopTo, passes);

        std::vector<Event> expected;
        const auto spans = SoundingSpans (shape);
        for (int k = 0; k < passes; ++k)
            AddEvents (shape, spans, k == 0 ? 0.0 : loopFrom, loopTo, k == 0 ? 0.0 : loopTo + (k - 1) * (loopTo - loopFrom) - loopFrom,
                       bpm, rate, blockSize, expected);

        std::vector<double> wraps;
        for (int k = 1; k < passes; ++k)
            wraps.push_back ((double) std::llround ((loopTo + (k - 1) * (loopTo - loopFrom)) * 60.0 / bpm * rate));
        EXPECT_TRUE (WellFormed (events, wraps)) << "the notes sounding at the wrap end there";

        auto sorted = events;
        std::sort (sorted.begin(), sorted.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (sorted, expected);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesBlocksTempi, PatternPlaybackGrid,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0), ::testing::Values (64, 441, 512, 4096),
                                              ::testing::Values (120.0, 240.0)),
                          [] (const auto& info)
                          {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_"
                                     + std::to_string (std::get<1> (info.param)) + "_"
                                     + std::to_string ((int) std::get<2> (info.param)) + "bpm";
                          });

TEST (PatternPlayback, APatternThatStartsAndEndsInOneBlockPlaysOnlyItsBeats)
{
    const double rate = 44100.0, bpm = 120.0;
    const int blockSize = 4096; // 0.186 beat
    const EngineSettings settings (rate, blockSize);
    const PatternShape shape { "inside one block", 0.04, 0.16, false, 0.0, 16.0, 0.0,
                             { { 60, 0.0, 1.0 }, { 62, 0.04, 0.08 }, { 64, 0.2, 0.3 } } };

    Rig rig;
    auto pattern = MakePattern (shape, bpm);
    rig.track->AddPattern (pattern.get());
    pattern->Launch (0.04, 0.0);
    EXPECT_TRUE (pattern->IsStartQueued());

    std::vector<Event> events;
    const double blockBeats = blockSize * bpm / (60.0 * rate);
    EXPECT_TRUE (pattern->ProcessBlock (rig.track.get(), 0.0, blockBeats, 0.0)) << "its end fell in the block";
    rig.Drain (0, blockSize, events);

    EXPECT_FALSE (pattern->IsPlaying());
    EXPECT_FALSE (pattern->IsStartQueued());
    std::sort (events.begin(), events.end());
    // Content 0 plays at the start beat 0.04: pitch 60 sounds from there to the pattern's end at
    // 0.16, pitch 62 (content 0.04..0.08) from 0.08 to 0.12; pitch 64 lies after the end.
    const std::vector<Event> expected { { 882, true, 60 }, { 1764, true, 62 }, { 2646, false, 62 }, { 3528, false, 60 } };
    EXPECT_EQ (events, expected);
}

TEST (PatternPlayback, StopEndsEverySoundingNoteAtItsEndClampedIntoTheBlock)
{
    const double rate = 48000.0, bpm = 120.0;
    const int blockSize = 512; // 0.0213 beat
    const EngineSettings settings (rate, blockSize);
    const PatternShape shape { "long notes", 0.0, 16.0, false, 0.0, 16.0, 0.0,
                             { { 60, 0.0, 0.01 + 0.002 }, { 62, 0.0, 4.0 }, { 64, 0.004, 0.02 } } };

    Rig rig;
    auto pattern = MakePattern (shape, bpm);
    rig.track->AddPattern (pattern.get());

    std::vector<Event> events;
    pattern->ProcessBlock (rig.track.get(), 0.0, 0.008, 0.0); // 192 samples: every note has begun
    rig.Drain (0, blockSize, events);
    EXPECT_EQ (pattern->GetNumSoundingNotes(), 3);

    pattern->Stop();
    rig.Drain (0, blockSize, events);
    EXPECT_EQ (pattern->GetNumSoundingNotes(), 0);
    EXPECT_TRUE (WellFormed (events, {}));

    std::map<int, long long> offs;
    for (const auto& e : events)
        if (! e.on)
            offs[e.pitch] = e.sample;
    // Each note-off at the note's own end, clamped into the last segment (0 .. 0.008 beat).
    EXPECT_EQ (offs[60], 192);
    EXPECT_EQ (offs[62], 192);
    EXPECT_EQ (offs[64], 192);
    EXPECT_EQ (pattern->GetPlayPosition(), pattern->GetLoopPlayStart());
}

TEST (PatternPlayback, ATooShortSwungNoteGetsNoNoteOn)
{
    const double rate = 44100.0, bpm = 120.0;
    const EngineSettings settings (rate, 512);
    Rig rig;
    auto pattern = MakePattern ({ "short", 0.0, 4.0, false, 0.0, 16.0, 0.0, {} }, bpm);
    rig.track->AddPattern (pattern.get());
    auto* shortNote = pattern->AddNote (60, 1.0, 1.2).get();
    shortNote->SetEndAdjustment (-0.2 + 0.000005); // swung length below 0.00001
    auto* longer = pattern->AddNote (62, 1.0, 1.2).get();
    longer->SetEndAdjustment (-0.2 + 0.00004);

    const auto events = Play (rig, *pattern, bpm, rate, 512, 5.0);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].pitch, 62);
}

TEST (PatternPlayback, LaunchQuantises)
{
    struct Case
    {
        bool loop;
        double beat, quantum, expected;
    };
    const Case cases[] { { false, 8.0, 4.0, 12.0 }, { false, 5.0, 4.0, 8.0 }, { false, 5.0, 0.0, 5.0 },
                         { false, 0.0, 4.0, 0.0 }, { true, 5.0, 4.0, 2.0 } };
    for (const auto& c : cases)
    {
        PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
        pattern->SetStartBeat (2.0);
        pattern->SetLoop (c.loop);
        EXPECT_DOUBLE_EQ (pattern->Launch (c.beat, c.quantum), c.expected) << c.beat << " / " << c.quantum;
        EXPECT_TRUE (pattern->IsStartQueued());
    }
}

TEST (PatternPlayback, SteadyPlaybackAllocatesNothing)
{
    const double rate = 44100.0, bpm = 120.0;
    const int blockSize = 512;
    const EngineSettings settings (rate, blockSize);
    const auto& shape = Patterns()[2]; // looping 4..8
    Rig rig;
    auto pattern = MakePattern ({ shape.name, 0.0, 400.0, true, 4.0, 8.0, 4.0, shape.notes }, bpm);
    rig.track->AddPattern (pattern.get());

    const double blockBeats = blockSize * bpm / (60.0 * rate);
    auto& pool = GetMidiParticlePool();
    int events = 0;
    const auto run = [&] (int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            pattern->ProcessBlock (rig.track.get(), i * blockBeats, blockBeats, 0.0);
            auto* chain = rig.rack->GetIOBox().TakeMidiInput (0);
            for (auto* p = chain; p != nullptr; p = AsMidiParticle (pool.GetNextParticle (p)))
                ++events;
            ReleaseParticle (chain);
        }
    };

    run (0, 400); // two passes of the loop: every list has its room
    events = 0;
    ScopedAllocationCounter counter;
    run (400, 2000);
    EXPECT_EQ (counter.GetTotal(), 0);
    EXPECT_GT (events, 50);
}

TEST (PatternPlayback, AnAudioPatternCopiesItsFileAcrossTheLoopSeam)
{
    const double rate = 44100.0, bpm = 120.0;
    const int blockSize = 512;
    const EngineSettings settings (rate, blockSize);

    const int frames = 4 * 22050;
    const auto source = DistinctSamples (frames);
    const juce::TemporaryFile temporary (".wav");
    ASSERT_TRUE (WriteFloatWav (temporary.getFile(), source, rate));

    Rig rig;
    PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (pattern->AttachAudioFile (temporary.getFile().getFullPathName(), bpm, false, true, bpm, 1.0, true, {}));
    ASSERT_NE (pattern->GetAudioPlayer(), nullptr);
    ASSERT_EQ (pattern->GetAudioPlayer()->GetKind(), BaseAudioPlayer::memoryPlayer);
    ASSERT_TRUE (pattern->GetLoop());
    rig.track->AddPattern (pattern.get());

    // On the song from beat 2.04 to 10, content from 1.2, looping at 1..3.
    pattern->SetEndBeat (10.0);
    pattern->SetStartBeat (2.04);
    pattern->SetLoopEnd (3.0);
    pattern->SetLoopStart (1.0);
    pattern->SetLoopPlayStart (1.2);

    const auto at = [] (double beat) { return (long long) std::llround (beat * 60.0 / 120.0 * 44100.0); };
    const long long first = at (2.04), last = at (10.0);
    const long long loopStartFrame = at (1.0), loopEndFrame = at (3.0), playFrame = at (1.2);
    std::vector<long long> seams;
    for (long long g = first + (loopEndFrame - playFrame); g < last; g += loopEndFrame - loopStartFrame)
        seams.push_back (g);
    const long long crossfade = std::llround (1.0 / 512.0 * 44100.0 / 2.0) + 2; // 1/512 beat at 120 bpm, and a margin

    int checked = 0, faded = 0;
    RenderAudioBlocks (rig, *pattern, bpm, rate, blockSize, last, [&] (long long g, const float* out)
    {
        float expected[2] = { 0.0f, 0.0f };
        if (g >= first && g < last)
        {
            long long f = playFrame + (g - first);
            if (f >= loopEndFrame)
                f = loopStartFrame + (f - loopEndFrame) % (loopEndFrame - loopStartFrame);
            expected[0] = source.getSample (0, (int) f);
            expected[1] = source.getSample (1, (int) f);
        }
        const bool nearSeam = std::any_of (seams.begin(), seams.end(), [&] (long long s) { return std::abs (g - s) <= crossfade; });
        for (int ch = 0; ch < 2; ++ch)
        {
            if (nearSeam)
            {
                EXPECT_LE (std::abs (out[ch]), std::abs (expected[ch]) + 1e-6f) << g;
                faded += std::abs (out[ch]) < std::abs (expected[ch]) - 1e-4f ? 1 : 0;
            }
            else
            {
                ASSERT_EQ (out[ch], expected[ch]) << "sample " << g << " channel " << ch;
                ++checked;
            }
        }
    });
    EXPECT_GT (checked, 2 * (int) (last - first) - 4000);
    EXPECT_GT (faded, (int) seams.size() * 20) << "the seams are crossfaded";
    EXPECT_FALSE (pattern->IsPlaying());
}

TEST (PatternPlayback, AnAudioPatternFadesInFromItsStartAndOutToItsEnd)
{
    const double rate = 44100.0, bpm = 240.0;
    const int blockSize = 512;
    const EngineSettings settings (rate, blockSize);
    const auto source = DistinctSamples (4 * 11025);
    const juce::TemporaryFile temporary (".wav");
    ASSERT_TRUE (WriteFloatWav (temporary.getFile(), source, rate));

    Rig rig;
    PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (pattern->AttachAudioFile (temporary.getFile().getFullPathName(), bpm, false, true, bpm, 1.0, true, {}));
    rig.track->AddPattern (pattern.get());
    pattern->SetLoop (false);
    // Beats 1.04 .. 4.64 play content 0.2 .. 3.8, clear of the player's own fades at the ends
    // of its file.
    pattern->MoveTo (1.04, true);
    pattern->SetEndBeat (4.64);
    pattern->SetLoopPlayStart (0.2);
    // Fade lengths count at 120 bpm: 0.5 lasts a quarter second, a whole beat at 240 bpm.
    pattern->SetFadeIn (0.5);
    pattern->SetFadeOut (0.25);

    const long long first = std::llround (1.04 * 11025.0), last = std::llround (4.64 * 11025.0);
    const int contentFrame = 2205;
    const double fadeInFrames = 0.25 * rate, fadeOutFrames = 0.125 * rate;

    RenderAudioBlocks (rig, *pattern, bpm, rate, blockSize, last, [&] (long long g, const float* out)
    {
        double gain = 0.0;
        if (g >= first && g < last)
            gain = std::min ({ 1.0, (double) (g - first) / fadeInFrames, (double) (last - g) / fadeOutFrames });
        const float reference = g >= first && g < last ? source.getSample (0, (int) (g - first) + contentFrame) : 0.0f;
        // Ramps run block by block; a sample or two of slack covers their rounding.
        ASSERT_NEAR (out[0], reference * gain, 2.5e-4) << "sample " << g;
    });
}
