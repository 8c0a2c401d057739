/*
 * Runs a chord-making MIDI effect through a test runner and compares the exact list of events that
 * comes out. The fixture clears a scale lock shared by the tests and installs a reader for it
 * before each test, then takes the reader away afterwards. Most cases build a fresh plug-in,
 * choose a chord type, feed it notes placed by block and offset, and check which notes start and
 * stop. Others work on the plug-in directly: its intervals, its XML state, and its reaction to a
 * song notification.
 */
#include "plugins/midi/RorudivPlugin.h"
#include "server/DataTypes.h"
#include "tests/plugins/midi/MidiEffectTestSupport.h"

using namespace MidiEffectTest;

namespace
{
// One chord case: the settings given to a new plug-in, the key pressed, and the notes that must
// sound. With scaleLock false the rows leave key and mode at 0.
struct ChordRow
{
    const char* what;
    int type, inversion;
    bool scaleLock;
    int key, mode;
    int played;
    std::vector<int> expected; // note-ons in order
};

class RorudivTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lock is a value that outlives a test, so it is cleared here; otherwise a lock left
        // on by one test would change the chords of the next.
        TestScaleLock() = {};
        SetSongScaleLockReader (&ReadTestScaleLock);
    }

    void TearDown() override { SetSongScaleLockReader (nullptr); }
};
} // namespace

TEST_F (RorudivTest, ChordsOfTheTableAndTheScaleLock)
{
    // Without the lock, a white key builds its chord along the white keys: D gives D F A, 62 65
    // 69, although a major third would be 66. Minor lowers that third by one, 65 to 64. A black
    // key adds plain semitones, 63 + 0, 3, 7. An inversion raises the lowest notes by 12 but keeps
    // their place in the list, so C in inversion 2 reads 72 76 67, not sorted.
    const ChordRow rows[] = {
        { "major on C", 1, 0, false, 0, 0, 60, { 60, 64, 67 } },
        { "major, inversion 1", 1, 1, false, 0, 0, 60, { 72, 64, 67 } },
        { "major, inversion 2", 1, 2, false, 0, 0, 60, { 72, 76, 67 } },
        { "major on D follows the white keys", 1, 0, false, 0, 0, 62, { 62, 65, 69 } },
        { "minor on C", 2, 0, false, 0, 0, 60, { 60, 63, 67 } },
        { "minor on D lowers the diatonic third", 2, 0, false, 0, 0, 62, { 62, 64, 69 } },
        { "minor on D# adds the intervals", 2, 0, false, 0, 0, 63, { 63, 66, 70 } },
        // The white-key seventh on G is F, lowered once more as on every white key.
        { "dominant 7 on G", 8, 0, false, 0, 0, 55, { 55, 59, 62, 64 } },
        { "no chord passes the note", 0, 0, false, 0, 0, 60, { 60 } },
        // D major: a white key C plays degree I of the song's scale, D F# A.
        { "D major scale, major chord", 1, 0, true, 2, 0, 60, { 62, 66, 69 } },
        // D pentatonic (D E F# A B): degrees I, III, V are D, F#, B.
        { "D pentatonic scale", 1, 0, true, 2, 3, 60, { 62, 66, 71 } },
        // Notes above 127 are not sent (120 + 12 after the inversion).
        { "inversion above 127", 1, 1, false, 0, 0, 120, { 124, 127 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // No notification is sent in this test, so the lock is put in place before the plug-in is
        // built.
        TestScaleLock() = { row.scaleLock, row.key, row.mode };
        // A new plug-in for each row keeps held chords and settings from leaking into the next
        // one.
        RorudivPlugin rorudiv;
        rorudiv.SetChordType (row.type);
        rorudiv.SetInversion (row.inversion);

        Runner runner;
        runner.Add (rorudiv);
        const auto out = runner.Run (2, { On (0, 10, row.played, 90), Off (1, 5, row.played) });

        // The chord starts at the exact place of the played note and with its velocity. The
        // releases come at the place of the note-off, in the same order as the starts, because the
        // comparison covers order too.
        std::vector<Event> expected;
        for (int n : row.expected)
            expected.push_back (On (0, 10, n, 90));
        for (int n : row.expected)
            expected.push_back (Off (1, 5, n));
        EXPECT_EQ (out, expected);
    }
}

TEST_F (RorudivTest, ReleasesOnlyTheNotesNoOtherChordUses)
{
    RorudivPlugin rorudiv;
    rorudiv.SetChordType (1);
    Runner runner;
    runner.Add (rorudiv);

    // C: 60 64 67; E: 64 67 71. E's 64 and 67 already sound, so they are shared, and
    // releasing C keeps them for E.
    const auto out = runner.Run (3, { On (0, 0, 60, 100), On (0, 1, 64, 100), Cc (0, 2, 7, 33), Off (1, 3, 60), Off (2, 4, 64) });
    // E starts just 71, and C's release stops just 60. The last release then stops 64 and 67 as
    // well, though C's key had started them. The controller event passes between the notes at its
    // own offset.
    const std::vector<Event> expected {
        On (0, 0, 60, 100), On (0, 0, 64, 100), On (0, 0, 67, 100),
        On (0, 1, 71, 100),
        Cc (0, 2, 7, 33),
        Off (1, 3, 60),
        Off (2, 4, 64), Off (2, 4, 67), Off (2, 4, 71),
    };
    EXPECT_EQ (out, expected);
}

TEST_F (RorudivTest, ARepeatedNoteMakesASecondChordThatTheFirstReleaseEnds)
{
    RorudivPlugin rorudiv;
    // This type has the intervals 0 and 7, so key 60 sounds 60 and 67.
    rorudiv.SetChordType (7); // fifth
    Runner runner;
    runner.Add (rorudiv);

    // The second chord shares the sounding notes; the first release ends the first chord, the
    // second release the notes; a third note-off finds no chord.
    const auto out = runner.Run (3, { On (0, 0, 60, 100), On (0, 8, 60, 80), Off (1, 0, 60), Off (2, 0, 60), Off (2, 1, 60) });
    // Nothing is expected at the second press, so its velocity 80 does not show up, nor at the
    // first release or the surplus one.
    const std::vector<Event> expected {
        On (0, 0, 60, 100), On (0, 0, 67, 100),
        Off (2, 0, 60), Off (2, 0, 67),
    };
    EXPECT_EQ (out, expected);
}

TEST_F (RorudivTest, TwoChannelsAndAChordChangeWhileKeysAreHeld)
{
    RorudivPlugin rorudiv;
    rorudiv.SetChordType (1);
    Runner runner;
    runner.Add (rorudiv);

    // The same key on two channels makes two separate chords. This output is not compared; the run
    // is there to leave both chords held, and the runner and plug-in carry them into the next run,
    // whose blocks count from 0 again.
    auto out = runner.Run (1, { On (0, 0, 60, 100, 1), On (0, 0, 60, 100, 2) });
    rorudiv.SetChordType (2); // minor: the held chords still release what they sent
    out = runner.Run (2, { Off (1, 0, 60, 2), Off (2, 0, 60, 1) });
    // The releases carry the major third 64, not the 63 that a chord recomputed as minor from C
    // would give. Channel 2 is released first and leaves channel 1's notes alone until their own
    // note-off.
    const std::vector<Event> expected {
        Off (1, 0, 60, 2), Off (1, 0, 64, 2), Off (1, 0, 67, 2),
        Off (2, 0, 60, 1), Off (2, 0, 64, 1), Off (2, 0, 67, 1),
    };
    EXPECT_EQ (out, expected);
}

TEST_F (RorudivTest, ChordOperationsAndState)
{
    RorudivPlugin rorudiv;
    EXPECT_EQ (rorudiv.GetChordNotes(), juce::Array<int> ({ 0 }));
    EXPECT_EQ (rorudiv.GetChordType(), 0);

    rorudiv.SetChordType (9);
    EXPECT_EQ (rorudiv.GetChordNotes(), juce::Array<int> ({ 0, 4, 7, 11 }));
    rorudiv.SetChordType (0);
    EXPECT_EQ (rorudiv.GetChordNotes(), juce::Array<int> ({ 0 })) << "no chord passes notes through";
    // A type outside the table leaves no intervals at all, unlike type 0, which keeps the single
    // interval 0.
    rorudiv.SetChordType (99);
    EXPECT_TRUE (rorudiv.GetChordNotes().isEmpty());

    // The notes are stored out of order and with 4 twice; loading sorts them and drops the
    // duplicate. Type 2 is minor, with a third of 3, so the 4 shows that the stored notes win over
    // the type.
    auto xml = juce::parseXML (R"(<rorudiv chord_type="2" inversion="1"><chord_note note="7"/><chord_note note="0"/><chord_note note="4"/><chord_note note="4"/></rorudiv>)");
    rorudiv.LoadStateXml (*xml);
    EXPECT_EQ (rorudiv.GetChordNotes(), juce::Array<int> ({ 0, 4, 7 }));
    EXPECT_EQ (rorudiv.GetChordType(), 2) << "loading keeps the stored intervals, not the type's row";
    EXPECT_EQ (rorudiv.GetInversion(), 1);

    auto saved = rorudiv.CreateStateXml();
    EXPECT_EQ (saved->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<rorudiv chord_type="2" inversion="1"><chord_note note="0"/><chord_note note="4"/><chord_note note="7"/></rorudiv>)");

    RorudivPlugin copy;
    copy.LoadStateXml (*saved);
    EXPECT_EQ (copy.GetChordNotes(), rorudiv.GetChordNotes());

    // Another tag is ignored; hostile numbers load as numbers, within the chord's room.
    copy.LoadStateXml (*juce::parseXML ("<velocity chord_type=\"5\"/>"));
    EXPECT_EQ (copy.GetChordType(), 2);
    // One hundred different intervals are offered, so the size checked below comes from the limit
    // and not from dropped duplicates.
    juce::String many = "<rorudiv chord_type=\"x\" inversion=\"99999999999\">";
    for (int i = 0; i < 100; ++i)
        many << "<chord_note note=\"" << i << "\"/>";
    copy.LoadStateXml (*juce::parseXML (many + "</rorudiv>"));
    EXPECT_EQ (copy.GetChordNotes().size(), RorudivPlugin::maxChordNotes);
}

TEST_F (RorudivTest, FollowsTheSongScaleLockOnNotification)
{
    RorudivPlugin rorudiv;
    EXPECT_FALSE (rorudiv.IsScaleLockActive());
    // The same key and mode as the D pentatonic row above, D E F# A B, which is why five degrees
    // are expected below.
    TestScaleLock() = { true, 2, 3 };
    rorudiv.UpdateGui (ServerNotification (DT_SONG, DF_SCALE_LOCK_MODE, {}, {}, {}));
    EXPECT_TRUE (rorudiv.IsScaleLockActive());
    EXPECT_EQ (rorudiv.GetScaleKey(), 2);
    EXPECT_EQ (rorudiv.GetScaleMode(), 3);
    EXPECT_EQ (rorudiv.GetScaleDegreeCount(), 5);
}

TEST_F (RorudivTest, DescribesItselfAsAMidiEffect)
{
    RorudivPlugin rorudiv;
    EXPECT_TRUE (rorudiv.isMidiEffect());
    EXPECT_TRUE (rorudiv.acceptsMidi());
    EXPECT_TRUE (rorudiv.producesMidi());
    juce::PluginDescription d;
    rorudiv.fillInPluginDescription (d);
    EXPECT_EQ (d.name, "Rorudiv");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
}
