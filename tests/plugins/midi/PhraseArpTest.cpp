/*
 * Holds keys down, lets the runner move time forward and checks which notes the arpeggiator plays
 * from its cells, to the exact block and sample. A cell belongs to a lane, and the lane picks the
 * held key by its rank from the lowest. The tests set up cells first and then run blocks, changing
 * transport or settings from the callback where needed. The last tests leave playing aside for the
 * pattern editing calls, row labels and saved state.
 */
#include "plugins/midi/PhraseArpPlugin.h"
#include "tests/plugins/midi/MidiEffectTestSupport.h"

#include <set>

using namespace MidiEffectTest;

// At 120 BPM and 48 kHz a beat is 24000 samples; a 512-sample block is 1/46.875 beat. So beat 1
// falls in block 46 at offset 448, beat 2 in block 93 at 384, beat 4 in block 187 at 256.
namespace
{
// Shares one arpeggiator and one runner per test. Since the scale lock and its reader are global,
// they are set up anew before each test.
class PhraseArpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lock is a static that keeps what an earlier test wrote, so it goes back to its
        // defaults.
        TestScaleLock() = {};
        SetSongScaleLockReader (&ReadTestScaleLock);
        arp.SetClock (&FakeClock);
        // With the pattern emptied, only cells that a test adds can play.
        arp.ClearPattern();
    }

    void TearDown() override { SetSongScaleLockReader (nullptr); }

    /** Plays from beat 0 with the keys pressed in block 0. */
    std::vector<Event> Play (int blocks, std::vector<Event> input, std::function<void (int)> beforeBlock = {})
    {
        runner.head.playing = true;
        return Notes (runner.Run (blocks, input, std::move (beforeBlock)));
    }

    // Declared before the runner and so destroyed after it, because the runner keeps a pointer to
    // it.
    PhraseArpPlugin arp;
    Runner runner { 48000.0, 512 };
};

// The keys have velocity 100 while the expected notes have 127: the cell's velocity is sent, not
// the key's.
std::vector<Event> Chord (std::initializer_list<int> notes)
{
    std::vector<Event> result;
    for (int n : notes)
        result.push_back (On (0, 0, n, 100));
    return result;
}
} // namespace

// The keys arrive as 64, 60, 67, yet lane 0 plays 60, so the rank comes from pitch and not from
// the order of pressing. The 200 blocks end at about beat 4.27, before the last note's end at 4.5,
// which is why it has no note-off.
TEST_F (PhraseArpTest, PlaysEachRankOnItsBeatEveryPhrase)
{
    arp.AddCell (0, 0.0, 0.5);
    arp.AddCell (1, 1.0, 1.5);
    arp.AddCell (2, 2.0, 2.5);
    runner.Add (arp);

    const auto out = Play (200, Chord ({ 64, 60, 67 }));
    const std::vector<Event> expected {
        On (0, 0, 60, 127), Off (23, 224, 60),        // 0.5 beat = 12000 samples
        On (46, 448, 64, 127), Off (70, 160, 64),     // 1.5 beats = 36000
        On (93, 384, 67, 127), Off (117, 96, 67),     // 2.5 beats = 60000
        On (187, 256, 60, 127),                       // the next phrase at beat 4
    };
    EXPECT_EQ (out, expected);
}

// Three keys are held, but with a chord size of 2 lane 2 is skipped. Its cell would start in block
// 93, well within the 150 blocks, so its absence counts.
TEST_F (PhraseArpTest, RanksFromTheChordSizeOnStaySilent)
{
    arp.AddCell (0, 0.0, 0.5);
    arp.AddCell (1, 1.0, 1.5);
    arp.AddCell (2, 2.0, 2.5);
    arp.SetChordNoteCount (2);
    runner.Add (arp);

    const auto out = Play (150, Chord ({ 60, 64, 67 }));
    EXPECT_EQ (out, (std::vector<Event> { On (0, 0, 60, 127), Off (23, 224, 60), On (46, 448, 64, 127), Off (70, 160, 64) }));
}

// Steps along the scale are taken only if both the song's lock and the plugin's own switch are on.
// From D (62), two major steps pass E and reach F# (66), while two semitones give 64. Three
// pentatonic steps go 64, 66, 69.
TEST_F (PhraseArpTest, DegreeOffsetsFollowTheScaleOnlyWithKeyLock)
{
    struct Row
    {
        const char* what;
        bool scaleLock, keyLock;
        int mode, degrees, expected;
    };
    const Row rows[] = {
        { "D major, key lock on: two degrees above D is F#", true, true, 0, 2, 66 },
        { "D major, three degrees: G", true, true, 0, 3, 67 },
        { "D pentatonic, three degrees: A", true, true, 3, 3, 69 },
        { "key lock off: semitones", true, false, 0, 2, 64 },
        { "no scale lock: semitones", false, true, 0, 2, 64 },
        { "semitones stop at 127", false, true, 0, 24, 127 },
        { "scale steps stop at 127", true, true, 0, 24, 127 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The lock must be written before UpdateScaleLock, which has the new plugin take it over.
        TestScaleLock() = { row.scaleLock, 2, row.mode };
        PhraseArpPlugin local;
        local.SetClock (&FakeClock);
        local.UpdateScaleLock();
        local.SetUseScaleLock (row.keyLock);
        local.AddCell (0, 0.0, 1.0);
        auto cell = local.GetCell (0, 0);
        cell.degreeOffset = row.degrees;
        local.SetCell (0, 0, cell);

        // The rows with 24 degrees start from 120, where either kind of step runs past the top:
        // 120 + 24 would be 144.
        const int held = row.degrees == 24 ? 120 : 62;
        Runner r;
        r.Add (local);
        r.head.playing = true;
        const auto out = Notes (r.Run (2, { On (0, 0, held, 100) }));
        ASSERT_FALSE (out.empty());
        EXPECT_EQ (out[0], On (0, 0, row.expected, 127));
    }
}

// The second cell starts at beat 2.5, in block 117, when no key is held any more, so it stays
// silent within the 200 blocks. The first note keeps its full length although its key went up long
// before.
TEST_F (PhraseArpTest, ReleasedKeysStopNewNotesButNotTheSoundingOnes)
{
    arp.AddCell (0, 0.0, 2.0);
    arp.AddCell (0, 2.5, 3.0);
    runner.Add (arp);

    // The key goes at block 10: its note-off is consumed, the cell's note ends at beat 2.
    const auto out = Play (200, { On (0, 0, 60, 100), Off (10, 5, 60) });
    EXPECT_EQ (out, (std::vector<Event> { On (0, 0, 60, 127), Off (93, 384, 60) }));
    EXPECT_EQ (arp.GetHeldNoteCount(), 0);
}

// Beat 4 is sample 96000, block 187 at offset 256. Lane 0 plays the same note on both sides of the
// boundary, so a note-off sent after the new note-on would cut the new note. The exact list also
// fixes the order of the two note-offs.
TEST_F (PhraseArpTest, APhraseEndReleasesAtTheBoundaryBeforeTheNextTurn)
{
    arp.AddCell (0, 0.0, 4.0);
    arp.AddCell (1, 3.0, 4.0);
    runner.Add (arp);

    const auto out = Play (190, Chord ({ 60, 64 }));
    const std::vector<Event> expected {
        On (0, 0, 60, 127), On (140, 320, 64, 127), // beat 3 = 72000 samples
        // Both end at the boundary, the turn's first note starts there after them.
        Off (187, 256, 64), Off (187, 256, 60), On (187, 256, 60, 127),
    };
    EXPECT_EQ (out, expected);
}

// The cells start at samples 0 and 120, both inside block 0. The second start is put off to block
// 1, where the first note's end comes before it at the same offset, although 0.01 beat is only 240
// samples.
TEST_F (PhraseArpTest, OnlyTheFirstOfTwoCellsStartingInOneBlockPlaysThere)
{
    arp.AddCell (0, 0.0, 0.01);
    arp.AddCell (0, 0.005, 0.5);
    runner.Add (arp);

    const auto out = Play (3, Chord ({ 60 }));
    EXPECT_EQ (out, (std::vector<Event> { On (0, 0, 60, 127), Off (1, 0, 60), On (1, 0, 60, 127) }));
}

// The cell would end by itself at beat 3.5, in block 164, so a note-off in block 50 can only come
// from the change. At that block the position is about beat 1.07, and the jump to 0.25 lands
// before the cell's start.
TEST_F (PhraseArpTest, StopsJumpsAndLengthChangesEndNotesAtTheBlockStart)
{
    struct Row
    {
        const char* what;
        std::function<void (PhraseArpPlugin&, FakePlayHead&)> change;
        Event expectedOff;
    };
    const Row rows[] = {
        { "the transport stops", [] (PhraseArpPlugin&, FakePlayHead& h) { h.playing = false; }, Off (50, 0, 60) },
        { "the position jumps back", [] (PhraseArpPlugin&, FakePlayHead& h) { h.ppq = 0.25; }, Off (50, 0, 60) },
        { "the phrase length changes", [] (PhraseArpPlugin& a, FakePlayHead&) { a.SetPhraseLength (8.0); }, Off (50, 0, 60) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        PhraseArpPlugin local;
        local.SetClock (&FakeClock);
        local.AddCell (0, 0.5, 3.5);
        Runner r;
        r.Add (local);
        r.head.playing = true;
        // The change is made before block 50 is processed, so the note-off is due at its offset 0.
        // Only the first two events are compared, as the key stays down and the cases may go on
        // differently.
        const auto out = Notes (r.Run (60, { On (0, 0, 60, 100) }, [&] (int block)
        {
            if (block == 50)
                row.change (local, r.head);
        }));
        ASSERT_GE (out.size(), 2u);
        EXPECT_EQ (out[0], On (23, 224, 60, 127));
        EXPECT_EQ (out[1], row.expectedOff);
    }
}

// The cell is 3 beats long in a 2-beat loop, so its own end is not reached and the wrap has to
// send the note-off.
TEST_F (PhraseArpTest, ALoopWrapOfTheTransportEndsNotesBeforeTheyRestart)
{
    arp.AddCell (0, 0.0, 3.0);
    runner.Add (arp);

    // The song loops over beats 0..2: the cell's note has to end before the next turn starts it.
    const auto out = Play (120, Chord ({ 60 }), [&] (int)
    {
        // The head passes 2.0 before block 94, at about 2.0053, and becomes 0.0053. The note is
        // still expected to restart at offset 0, although the position is already a little past
        // the cell's start.
        if (runner.head.ppq >= 2.0)
            runner.head.ppq -= 2.0;
    });
    ASSERT_GE (out.size(), 3u);
    EXPECT_EQ (out[0], On (0, 0, 60, 127));
    EXPECT_EQ (out[1].status, 0x80);
    EXPECT_EQ (out[1].block, out[2].block);
    EXPECT_EQ (out[1].offset, 0);
    EXPECT_EQ (out[2], On (out[1].block, 0, 60, 127));
}

// The keys go down at offset 100 of block 3, but the phrase counts from the start of that block.
// Half a beat later is 23 blocks and 224 samples on, block 26, and beat 1 falls in block 49, the
// last one run.
TEST_F (PhraseArpTest, RunsFreeFromTheFirstKeyWithoutAPosition)
{
    arp.AddCell (0, 0.0, 0.5);
    arp.AddCell (1, 1.0, 1.5);
    runner.Add (arp);
    runner.head.hasTempo = false; // counts as no play head: 120 BPM from the key press

    const auto out = Notes (runner.Run (50, { On (3, 100, 60, 100), On (3, 100, 64, 100) }));
    EXPECT_EQ (out, (std::vector<Event> { On (3, 0, 60, 127), Off (26, 224, 60), On (49, 448, 64, 127) }));
}

// 3740 blocks are nearly 20 phrases of 4 beats, each with one note end around beat 1. At least 18
// ends must come, which leaves room for one lost at the edge of the run.
TEST_F (PhraseArpTest, EndJitterStaysWithinHalfTheJitterLength)
{
    arp.AddCell (0, 0.0, 1.0);
    arp.SetEndJitter (0.5); // L = 0.5 beat: ends within 0.75 .. 1.25 beats
    runner.Add (arp);

    const auto out = Play (187 * 20, Chord ({ 60 }));
    int offs = 0;
    std::set<int> distinct;
    for (const auto& e : out)
        if (e.status == 0x80)
        {
            const double phrase = 96000.0;
            // Taking the remainder by the phrase length of 4 * 24000 samples lays all ends over
            // one another. The limits are samples 18000 and 30000, with up to one block of delay
            // allowed at the late side.
            const double sample = std::fmod (e.block * 512.0 + e.offset, phrase);
            EXPECT_GE (sample, 0.75 * 24000 - 1);
            EXPECT_LT (sample, 1.25 * 24000 + 512);
            distinct.insert ((int) sample);
            ++offs;
        }
    EXPECT_GE (offs, 18);
    EXPECT_GT (distinct.size(), 5u) << "the ends vary";
}

// Covers the editing calls without playing anything: where new cells and bend points are inserted,
// what is clamped, and how cells react to overlaps and to a new phrase length.
TEST_F (PhraseArpTest, PatternOperations)
{
    // There are five lanes, 0 to 4; another lane number is refused with -1 instead of an index.
    EXPECT_EQ (arp.AddCell (5, 0.0, 1.0), -1);
    EXPECT_EQ (arp.AddCell (0, 2.0, 3.0), 0);
    EXPECT_EQ (arp.AddCell (0, 0.0, 1.0), 0) << "a beat or more earlier goes first";
    EXPECT_EQ (arp.AddCell (0, 0.5, 0.8), 1) << "less than a beat apart: after the ones it equals";
    EXPECT_EQ (arp.GetCell (0, 0).velocity, 127);
    // The order is now 0..1, 0.5..0.8, 2..3, so beat 2.5 lies in index 2, and beat 1.5 lies in no
    // cell.
    EXPECT_EQ (arp.FindCellAt (0, 2.5), 2);
    EXPECT_EQ (arp.FindCellAt (0, 1.5), -1);

    // All three values are out of range and are limited on writing: the start to 0, the end to the
    // phrase length of 4 and the velocity to 127.
    ArpCell cell = arp.GetCell (0, 2);
    cell.start = -1.0;
    cell.end = 9.0;
    cell.velocity = 300;
    arp.SetCell (0, 2, cell);
    EXPECT_EQ (arp.GetCell (0, 2).start, 0.0);
    EXPECT_EQ (arp.GetCell (0, 2).end, 4.0);
    EXPECT_EQ (arp.GetCell (0, 2).velocity, 127);

    // Overlaps: the edited cell 1..3 removes 1.5..2.5 inside it, trims 0..1.5 to end at 1 and
    // 2.5..3.5 to start at 3.
    arp.ClearPattern();
    arp.AddCell (1, 0.0, 1.5);
    arp.AddCell (1, 1.5, 2.5);
    arp.AddCell (1, 2.5, 3.5);
    const int edited = arp.AddCell (1, 1.0, 3.0);
    // Removing a cell can shift the others, so the edited cell must be looked up by the returned
    // index from here on, not by the old one.
    const int after = arp.ResolveOverlaps (1, edited);
    ASSERT_EQ (arp.GetCellCount (1), 3);
    EXPECT_EQ (arp.GetCell (1, after).start, 1.0);
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < 3; ++i)
        spans.push_back ({ arp.GetCell (1, i).start, arp.GetCell (1, i).end });
    // Cells less than a beat apart are not necessarily stored by start, so the spans are sorted
    // before comparing.
    std::sort (spans.begin(), spans.end());
    EXPECT_EQ (spans, (std::vector<std::pair<double, double>> { { 0.0, 1.0 }, { 1.0, 3.0 }, { 3.0, 3.5 } }));

    // Bend points: in position order; at an equal position side 1 goes after, 0 before.
    EXPECT_EQ (arp.AddBendPoint (1.0, 200, 2), 0);
    EXPECT_EQ (arp.GetBendPoint (0).pitch, 127);
    // The point at 0.5 goes before the one at 1.0. The next two share position 1.0: side 1 puts
    // one at the end, index 2, and side 0 puts the other ahead of both, index 1.
    EXPECT_EQ (arp.AddBendPoint (0.5, 10, 2), 0);
    EXPECT_EQ (arp.AddBendPoint (1.0, 20, 1), 2);
    EXPECT_EQ (arp.AddBendPoint (1.0, 30, 0), 1);
    // The search allows a distance: 0.52 is 0.02 away from the point at 0.5, within the 0.05
    // given.
    EXPECT_EQ (arp.FindBendPoint (0.52, 0.05), 0);
    arp.RemoveBendPoint (0);
    EXPECT_EQ (arp.GetBendPointCount(), 3);

    // The phrase length scales the cells.
    arp.ClearPattern();
    arp.AddCell (0, 1.0, 2.0);
    // Doubling the length from 4 to 8 doubles the cell's start and end, so 1..2 becomes 2..4.
    arp.SetPhraseLength (8.0);
    EXPECT_EQ (arp.GetCell (0, 0).start, 2.0);
    EXPECT_EQ (arp.GetCell (0, 0).end, 4.0);
    // The length has a lower limit of half a beat, and the chord size below has an upper limit of
    // 5, one for each lane.
    arp.SetPhraseLength (0.1);
    EXPECT_EQ (arp.GetPhraseLength(), 0.5);
    arp.SetChordNoteCount (9);
    EXPECT_EQ (arp.GetChordNoteCount(), 5);
}

// A lane without a held key shows its number counted from 1; with one it shows the note's name,
// where 60 is C4.
TEST_F (PhraseArpTest, RowLabelsAndTheChangedFlag)
{
    arp.AddCell (0, 0.0, 1.0);
    runner.Add (arp);
    EXPECT_EQ (arp.GetRowLabel (0), "1");
    // This clears what the setup may have left, so the true below comes from the keys pressed in
    // Play. Asking clears the flag, hence the false after it.
    arp.TakeChanged();
    Play (1, Chord ({ 60, 67 }));
    EXPECT_TRUE (arp.TakeChanged());
    EXPECT_FALSE (arp.TakeChanged());
    EXPECT_EQ (arp.GetRowLabel (0), "C4");
    EXPECT_EQ (arp.GetRowLabel (1), "G4");
    EXPECT_EQ (arp.GetRowLabel (2), "3");
    EXPECT_TRUE (arp.HasHeldNote (1));
    EXPECT_FALSE (arp.HasHeldNote (2));
}

// First compares the saved XML character by character and loads it into a second plugin, then
// loads values that are out of range into that same plugin.
TEST_F (PhraseArpTest, StateRoundTripsAndHostileStatesLoadClamped)
{
    arp.SetPhraseLength (8.0);
    arp.SetGridCells (16);
    arp.SetChordNoteCount (3);
    arp.SetSnap (false);
    arp.SetUseScaleLock (false);
    arp.SetEndJitter (0.25);
    arp.AddCell (0, 0.0, 1.0);
    // The index that AddCell returns is used for the edit, so it does not depend on where the cell
    // was put.
    const int i = arp.AddCell (2, 2.0, 3.5);
    auto cell = arp.GetCell (2, i);
    cell.velocity = 90;
    cell.degreeOffset = -3;
    arp.SetCell (2, i, cell);
    arp.AddBendPoint (1.5, 80, 2);

    auto xml = arp.CreateStateXml();
    // The full text is fixed here, including attribute names and their order, so a change to the
    // saved format shows up at once.
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<phrase_arp active="1" snap="0" chord_note_count="3" phrase_length="8.0" cell_count="16" start_jitter="0.0" end_jitter="0.25" use_scale_lock="0">)"
               R"(<note note_in_chord="0" velocity="127" start="0.0" end="1.0" degree_offset="0"/>)"
               R"(<note note_in_chord="2" velocity="90" start="2.0" end="3.5" degree_offset="-3"/>)"
               R"(<pitch_bend pitch="80" position="1.5"/></phrase_arp>)");

    PhraseArpPlugin copy;
    copy.LoadStateXml (*xml);
    EXPECT_EQ (copy.CreateStateXml()->toString(), xml->toString());

    copy.LoadStateXml (*juce::parseXML (R"(<phrase_arp phrase_length="0" chord_note_count="-2" cell_count="0">)"
                                        R"(<note note_in_chord="-1" start="0" end="1"/><note note_in_chord="5" start="0" end="1"/>)"
                                        R"(<note note_in_chord="1" velocity="999" start="-3" end="2" degree_offset="-100"/>)"
                                        R"(<pitch_bend pitch="-5" position="0.5"/></phrase_arp>)"));
    // Out-of-range numbers are limited: length 0 to 0.5, chord size -2 to 1, grid 0 to 1.
    EXPECT_EQ (copy.GetPhraseLength(), 0.5);
    EXPECT_EQ (copy.GetChordNoteCount(), 1);
    EXPECT_EQ (copy.GetGridCells(), 1);
    // Notes for lanes -1 and 5 are dropped and not moved to the nearest lane. The cell that the
    // first load put in lane 0 is gone too, so loading replaces the pattern instead of adding to
    // it.
    EXPECT_EQ (copy.GetCellCount (0), 0);
    ASSERT_EQ (copy.GetCellCount (1), 1);
    EXPECT_EQ (copy.GetCell (1, 0).velocity, 127);
    EXPECT_EQ (copy.GetCell (1, 0).degreeOffset, -24);
    EXPECT_EQ (copy.GetCell (1, 0).start, 0.0);
    EXPECT_EQ (copy.GetBendPoint (0).pitch, 0);

    // A phrase of 0.5 beat with the old cells still plays without a modulo by zero.
    Runner r;
    r.Add (copy);
    r.head.playing = true;
    r.Run (20, { On (0, 0, 60, 100) });
}
