// The audition of added notes on the real server and the stepped offline device: every note-on
// that reaches a track's instrument has its release at the same instrument and pitch, whether
// the half second passes, the selection moves to another track, or the editor goes away first.

#include "tests/views/editors/EditorFixture.h"

#include "views/editors/MidiEditorControl.h"
#include "views/editors/NoteBroadcaster.h"

using namespace EditorTesting;

namespace
{
class Audition : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
        ui.Run ([] { GetOptions().play_notes_in_midi_editor = true; });
        broadcaster = ui.Make<NoteBroadcaster>();
        recorder = std::make_unique<ChangeRecorder>();
    }
    void TearDown() override
    {
        recorder.reset();
        broadcaster.reset();
        EditorFixture::TearDown();
    }

    void Play (int pitch)
    {
        ui.Run ([&] { broadcaster->Play (pitch, 127); });
        Hear();
    }
    void Tick()
    {
        ui.Run ([&] { broadcaster->timerCallback(); });
        Hear();
    }

    std::shared_ptr<NoteBroadcaster> broadcaster;
    std::unique_ptr<ChangeRecorder> recorder;
};
} // namespace

TEST_F (Audition, NotesPlayedInABurstAreReleasedTogetherHalfASecondAfterTheLastAndOnlyWithTheOptionOn)
{
    Play (60);
    ui.Advance (100);
    Play (64);
    ui.Advance (100);
    Play (60);   // the same pitch again is released twice
    EXPECT_EQ (heard[0], juce::StringArray ({ "on 60 127", "on 64 127", "on 60 127" }));
    // Two pitches sound at 127: the output is their velocities over 127.
    EXPECT_FLOAT_EQ (logs[0]->lastLevel, (127 + 127) / 127.0f);

    ui.Advance (499);
    Tick();
    EXPECT_EQ (heard[0].size(), 3) << "499 ms after the third, all still sound";
    ui.Advance (1);
    Tick();
    EXPECT_EQ (heard[0], juce::StringArray ({ "on 60 127", "on 64 127", "on 60 127", "off 60", "off 64", "off 60" }));
    EXPECT_TRUE (heard[1].isEmpty());
    ExpectNothingSounding();
    EXPECT_EQ (logs[0]->lastLevel, 0.0f) << "the instrument falls silent";

    const auto calls = recorder->Take();
    ASSERT_EQ (calls.size(), 6);
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE (calls[i].startsWith ("DT_TRACK DF_MIDI_INPUT_MESSAGE") && calls[i].endsWith ("int:0 -"))
            << "the release names the track that played: " << calls[i];

    // With the option off nothing is sent and nothing waits. (Each test opens the offline device,
    // which takes the engine a while, so the cases share it.)
    ui.Run ([] { GetOptions().play_notes_in_midi_editor = false; });
    Play (60);
    ui.Advance (600);
    Tick();
    EXPECT_EQ (heard[0].size(), 6);
    EXPECT_TRUE (recorder->Take().isEmpty());
    ui.Run ([&] { EXPECT_EQ (broadcaster->GetPendingCount(), 0); });
}

TEST_F (Audition, AReleaseReachesTheTrackThatPlayedAfterTheSelectionMoves)
{
    Play (62);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->SetSelectedChild (1);
    });
    ui.Advance (500);
    Tick();
    EXPECT_EQ (heard[0], juce::StringArray ({ "on 62 127", "off 62" }));
    EXPECT_TRUE (heard[1].isEmpty());
    ExpectNothingSounding();
    EXPECT_EQ (logs[0]->lastLevel, 0.0f);
}

TEST_F (Audition, AnEditorClosedWithinTheHalfSecondReleasesItsNotes)
{
    auto grid = ui.Make<MidiEditorControl>();
    ui.Run ([&] { grid->GetNoteBroadcaster().Play (65, 127); });
    Hear();
    ui.Advance (200);
    grid.reset();
    Hear();
    EXPECT_EQ (heard[0], juce::StringArray ({ "on 65 127", "off 65" }));
    ExpectNothingSounding();
    EXPECT_EQ (logs[0]->lastLevel, 0.0f);
}
