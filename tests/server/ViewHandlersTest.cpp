// The view handler rows that need more than a case file: closing the program and the song,
// the marker files, lesson steps, open chain slots and a view switch while the song plays.

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "home/lessons/LessonData.h"
#include "home/lessons/LessonStepData.h"
#include "plugins/SoundManager.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "server/TopLevelWindowCallback.h"
#include "server/UndoHistory.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace
{
// Typed boolean arguments. Some tests send an int or a text in the same place, because handlers
// may treat those differently from a real boolean.
const auto yes = ServerValue::FromBool (true);
const auto no = ServerValue::FromBool (false);

// GoogleTest builds a new fixture for each test, so each one starts with its own song "Song"
// holding the track "Keys" and one pattern, whatever an earlier test closed or deleted.
class ViewHandlers : public ::testing::Test
{
protected:
    ViewHandlers()
    {
        song = harness.AddSong ("Song");
        track = harness.AddTrack (song, "Keys");
        harness.AddPattern (track, 0.0, 4.0);
        // Drops the notifications queued by the setup. Several tests compare the whole
        // notification list with one exact string, which leftovers would break.
        harness.TakeNotifications();
    }

    // Runs f with the server lock held, for edits made straight on the model instead of through a
    // handler. The CallServer calls in these tests are made outside it.
    template <typename Function>
    void Locked (Function&& f)
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        f();
    }

    juce::File UserFolder() const { return juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::User)); }

    ServerHarness harness;
    // Plain pointers that keep nothing alive, so a test that closes the song should not use them
    // afterwards.
    SongData* song = nullptr;
    TrackData* track = nullptr;
};

// Records the hide request. The fields are atomic so that the test body can read them whichever
// thread made the call.
struct Windows : TopLevelWindowCallback
{
    void HideTopLevelWindows() override
    {
        // Stored before the count goes up, so a reader that sees the new count also sees the
        // thread check of that same call.
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++hidden;
    }
    std::atomic<int> hidden { 0 };
    std::atomic<bool> onMessageThread { false };
};

// Goes through suspend, then quit, then a close without a callback. The steps build on each other:
// the auto-save written by the first is what the second has to delete.
TEST_F (ViewHandlers, SuspendAndQuitStopTheSongWriteTheAutoSaveThenHideTheWindowsAndTidyUp)
{
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    Windows windows;
    harness.GetServer().SetTopLevelWindowCallback (&windows);
    const juce::File autoSaveFile (GetAutoSaveSongFile());
    const auto autoSave = autoSaveFile.getParentDirectory();
    // Closing removes this whole folder, so its name is checked before anything runs. With a wrong
    // path the later "does not exist" checks would prove nothing.
    ASSERT_EQ (autoSave.getFileName(), FileNames::autoSaveSongFolder);
    const auto cache = UserFolder().getChildFile ("sound_template_cache.xml");
    // A cache left by an earlier run would pass the existence check further down without the close
    // having written it.
    cache.deleteFile();

    // Returns the playing state asked from the server after four blocks, not the answer of the
    // play call itself, so the assertions on it prove that playback really began.
    auto play = [this] {
        CallServer (DT_SONG, DF_PLAY, {}, yes, {});
        harness.RunBlocks (4);
        return CallServerDirect (DT_SONG, DF_PLAY, {}, {}, {}).GetBool();
    };
    auto stopIfPlaying = [] {
        if (CallServerDirect (DT_SONG, DF_PLAY, {}, {}, {}).GetBool())
            CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
    };

    // What the program calls when it is suspended, on the message thread.
    ASSERT_TRUE (play());
    harness.RunOnMessageThread ([&] {
        stopIfPlaying();
        CallServer (DT_AUTOSAVE_SONG, DF_SAVE);
    });
    // Lets two blocks pass before the state is read, so a stop that takes effect during audio
    // processing has had its turn.
    harness.RunBlocks (2);
    EXPECT_FALSE (CallServerDirect (DT_SONG, DF_PLAY, {}, {}, {}).GetBool()) << "the song stopped";
    EXPECT_TRUE (autoSaveFile.existsAsFile()) << "the auto-save is written";

    // What its quit request calls.
    ASSERT_TRUE (play());
    harness.RunOnMessageThread ([&] {
        stopIfPlaying();
        CallServer (DT_GLOBAL, DF_CLOSE);
    });
    harness.RunBlocks (2);
    EXPECT_FALSE (CallServerDirect (DT_SONG, DF_PLAY, {}, {}, {}).GetBool()) << "the song stopped";
    // The count covers both phases, so 1 also shows that suspending did not hide the windows.
    EXPECT_EQ (windows.hidden.load(), 1);
    EXPECT_TRUE (windows.onMessageThread.load());
    EXPECT_FALSE (autoSave.exists()) << "the auto-save folder goes with its contents";
    ASSERT_TRUE (cache.existsAsFile()) << "the sound template cache is written";
    const auto root = juce::parseXML (cache);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "sound_template_cache");
    for (const auto function : { DF_STOP, DF_SAVE, DF_CLOSE })
        EXPECT_TRUE (harness.GetServer().HasHandler (function)) << "served by the program's own handlers";

    // Without a shell (no callback) closing still tidies up.
    harness.GetServer().SetTopLevelWindowCallback (nullptr);
    // The first close removed the folder. It has to exist again, or the check after the second
    // close would pass without any deletion.
    ASSERT_TRUE (autoSave.createDirectory().wasOk());
    CallServer (DT_GLOBAL, DF_CLOSE);
    EXPECT_FALSE (autoSave.exists());
    // Still 1 from the quit phase: the second close no longer reached the old callback.
    EXPECT_EQ (windows.hidden.load(), 1);
}

TEST_F (ViewHandlers, ClosingTheSongClosesEverySongOfTheSet)
{
    // With the song of the fixture this makes two, so a handler that closed just the current song
    // would leave a count of 1.
    harness.AddSong ("Other");
    ASSERT_EQ (harness.GetSet().GetCount(), 2);
    EXPECT_TRUE (CallServer (DT_SONG, DF_CLOSE).IsEmpty());
    EXPECT_EQ (harness.GetSet().GetCount(), 0);
    EXPECT_EQ (harness.GetServer().GetSong (-1), nullptr);
    // The history is emptied as well, so an undo cannot reach back into a closed song.
    EXPECT_FALSE (harness.GetServer().GetUndoHistory()->CanUndo());
}

// The marker file itself is the state: the answer is true while it exists. Both modes go through
// the same steps.
TEST_F (ViewHandlers, LeavingAMarkerModeDeletesItsFileAndEnteringCreatesNone)
{
    for (const auto& c : { std::pair<int, const char*> { DF_NEW_USER_MODE, FileNames::newUserMarker },
                           std::pair<int, const char*> { DF_FIRST_RUN_MODE, FileNames::firstRunMarker } })
    {
        const auto marker = UserFolder().getChildFile (c.second);
        marker.deleteFile();
        EXPECT_FALSE (CallServer (DT_GLOBAL, c.first, yes).GetBool()) << c.second;
        EXPECT_FALSE (marker.exists()) << "a true a1 creates no marker";

        // Made by hand, since the handler has just been shown not to create it.
        ASSERT_TRUE (marker.create().wasOk());
        EXPECT_TRUE (CallServer (DT_GLOBAL, c.first, yes).GetBool());
        // Without an argument the call just reads, so the marker is still there for the next
        // steps.
        EXPECT_TRUE (CallServer (DT_GLOBAL, c.first).GetBool());
        // The text "false" is not converted to a boolean, so the file stays and the answer is
        // still true.
        EXPECT_TRUE (CallServer (DT_GLOBAL, c.first, ServerValue::FromString ("false")).GetBool()) << "a text does nothing";
        EXPECT_FALSE (CallServer (DT_GLOBAL, c.first, no).GetBool()) << "read after the deletion";
        EXPECT_FALSE (marker.exists());
        EXPECT_FALSE (CallServer (DT_GLOBAL, c.first, ServerValue::FromInt (0)).GetBool());
    }
}

TEST_F (ViewHandlers, APendingLessonStepStaysAndStillNotifiesUntilTheLessonCloses)
{
    LessonData* lesson = nullptr;
    Locked ([&] {
        lesson = song->CreateLesson();
        // Moves to step 1 without running its action, which leaves the step pending. Starting at 1
        // rather than 0 leaves room for the "previous" call below to move if it wrongly could.
        lesson->SetCurrentStep (1);
    });
    ASSERT_NE (lesson, nullptr);
    ASSERT_GE (lesson->GetNumSteps(), 2);
    EXPECT_TRUE (lesson->IsStepPending()) << "a step is pending until its action ran";

    CallServer (DT_LESSON_STEP, DF_PREVIOUS_ITEM);
    EXPECT_EQ (lesson->GetCurrentStep(), 1) << "the pending step keeps its place";
    // The single notification names DF_NEXT_ITEM although DF_PREVIOUS_ITEM was called. The dashes
    // stand for empty arguments.
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_LESSON_STEP DF_NEXT_ITEM - - -");

    // Closing clears the pending state but leaves the lesson object usable, as the settings below
    // rely on it.
    CallServer (DT_LESSON, DF_CLOSE);
    EXPECT_FALSE (lesson->IsStepPending());
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_LESSON DF_CLOSE - - -");

    // The lesson step settings, on the current step.
    EXPECT_TRUE (CallServer (DT_LESSON_STEP, DF_WAIT_FOR_INPUT, ServerValue::FromInt (-1), yes).GetBool());
    // Unlike a text, the int 0 is accepted here as false and turns the flag off again.
    EXPECT_FALSE (CallServer (DT_LESSON_STEP, DF_WAIT_FOR_INPUT, ServerValue::FromInt (-1), ServerValue::FromInt (0)).GetBool());
    EXPECT_EQ (CallServer (DT_LESSON_STEP, DF_JUSTIFICATION, ServerValue::FromInt (-1), ServerValue::FromInt (2)).GetInt(), 2);
    // The text "3" is ignored, so the answer is the 2 set by the call before.
    EXPECT_EQ (CallServer (DT_LESSON_STEP, DF_JUSTIFICATION, ServerValue::FromInt (-1), ServerValue::FromString ("3")).GetInt(), 2);
    CallServer (DT_LESSON_STEP, DF_BUILD_SEARCH_QUERY, ServerValue::FromInt (-1), ServerValue::FromString ("reverb"));
    EXPECT_EQ (lesson->GetStep (-1)->GetSearch(), "reverb");
    // Five calls were made since the last take, yet one notification came: the accepted
    // justification. The wait flag, the refused text and the search query are silent.
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_LESSON_STEP DF_JUSTIFICATION int:2 - -");
    // An index with no step behind it gives an empty value instead of falling back to the current
    // step.
    EXPECT_TRUE (CallServer (DT_LESSON_STEP, DF_JUSTIFICATION, ServerValue::FromInt (40), ServerValue::FromInt (2)).IsEmpty());
}

TEST_F (ViewHandlers, OpenSlotsCountOnlyTheSlotsAfterTheInstrument)
{
    SignalChainData::Ptr chain = new SignalChainData (1);
    Locked ([&] {
        auto* rack = track->GetOutputRack();
        rack->AppendChild (chain.get());
        // Selecting the new chain makes it the one that index -1 finds, which is how the handler
        // calls below reach it without an index.
        rack->SetSelectedChild (rack->IndexOfChild (chain.get()));
        chain->AddProcessor (new StreamProcessorData (2), -1); // a MIDI effect goes first
        chain->AddProcessor (new StreamProcessorData (4), -1);
        chain->AddProcessor (new StreamProcessorData (3), -1);
    });
    ASSERT_EQ (harness.GetServer().GetSignalChain (-1), chain.get());
    const int instrument = chain->GetInstrumentIndex();
    // At least one slot must lie before the instrument, or emptying slot 0 below would not test
    // that side.
    ASSERT_GE (instrument, 1);

    EXPECT_FALSE (CallServer (DT_STREAM_PROCESSOR, DF_ANY_OPEN_SLOTS).GetBool()) << "every effect slot is filled";
    Locked ([&] { chain->RemoveChildAt (0, true); }); // an empty slot before the instrument
    // Removal has to leave a null slot in place. If the later children moved up instead, there
    // would be no gap before the instrument to ignore.
    ASSERT_EQ (chain->GetChild (0), nullptr);
    EXPECT_FALSE (CallServer (DT_STREAM_PROCESSOR, DF_ANY_OPEN_SLOTS).GetBool());
    // Empties the last slot, which lies after the instrument. Slot 0 was already empty while the
    // answer was false, so this removal alone turns it to true.
    Locked ([&] { chain->RemoveChildAt (chain->GetCount() - 1, true); });
    EXPECT_TRUE (CallServer (DT_STREAM_PROCESSOR, DF_ANY_OPEN_SLOTS).GetBool());
}

TEST_F (ViewHandlers, SwitchingTheViewWhilePlayingResetsTheTracksAndHidesBothEditors)
{
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    // Starts from view 1, so that asking for view 2 later is a real change.
    EXPECT_EQ (CallServer (DT_SONG, DF_INTERFACE_VIEW, ServerValue::FromInt (1)).GetInt(), 1);
    CallServer (DT_SONG, DF_PLAY, {}, yes, {});
    harness.RunBlocks (4);
    // Turns on what the switch has to undo: the plug-in editor, paint mode and the pattern editor,
    // all while the song plays.
    CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR, {}, yes);
    CallServer (DT_SONG, DF_PAINT_MODE, yes);
    Locked ([&] { song->SetShowPatternEditor (true); });
    harness.TakeNotifications();

    EXPECT_EQ (CallServer (DT_SONG, DF_INTERFACE_VIEW, ServerValue::FromInt (2)).GetInt(), 2);
    EXPECT_FALSE (song->IsPlaying()) << "the tracks' playback was reset";
    EXPECT_FALSE (song->IsPatternEditorShown());
    EXPECT_FALSE (song->GetShowPluginEditor());
    // The tool is answered as a function constant in an int, and the switch has put paint mode
    // back to selecting.
    EXPECT_EQ (CallServer (DT_SONG, DF_INPUT_TOOL).GetInt(), DF_SELECT_MODE);
    // Taking empties the list, so one copy serves both checks. They look for single entries
    // because the switch may send others too.
    const auto sent = harness.TakeNotifications();
    EXPECT_TRUE (sent.contains ("DT_SONG DF_SHOW_TRACKS - - -")) << sent.joinIntoString (" | ");
    EXPECT_TRUE (sent.contains ("DT_GLOBAL DF_HIDE_PLUGIN_EDITOR - - -")) << sent.joinIntoString (" | ");
}
TEST_F (ViewHandlers, UidsNameTheLookedUpObjectAndGeneratedNamesAreTold)
{
    auto* pattern = track->GetTimelinePattern (0);
    // Selects the track and its pattern so that lookups without an index have something to find.
    Locked ([&] {
        song->SetSelectedChild (0);
        track->SetSelectedChild (0);
        pattern->SetSelected (true);
    });
    CallServer (DT_SONG, DF_INTERFACE_VIEW, ServerValue::FromInt (1));
    EXPECT_EQ (CallServer (DT_SONG, DF_UID).GetString(), song->GetUidString());
    EXPECT_EQ (CallServer (DT_TRACK, DF_UID, ServerValue::FromInt (0)).GetString(), track->GetUidString());
    EXPECT_EQ (CallServer (DT_PATTERN, DF_UID, ServerValue::FromInt (0)).GetString(), pattern->GetUidString());
    EXPECT_EQ (CallServer (DT_RACK, DF_UID).GetString(), track->GetOutputRack()->GetUidString());
    // These targets answer empty even with an index, rather than with the uid of some related
    // object.
    for (const int target : { DT_PATTERN_AUTOMATION_CURVE, DT_DRUM_SOUND_AUTOMATION_CURVE, DT_GLOBAL, DT_CLIP_PATTERN })
        EXPECT_TRUE (CallServer (target, DF_UID, ServerValue::FromInt (0)).IsEmpty()) << target;

    EXPECT_FALSE (CallServer (DT_TRACK, DF_IS_NAME_GENERATED, ServerValue::FromInt (0)).GetBool()) << "the harness names it";
    // "Synth 1" counts as a generated name, while "Keys" from the fixture does not.
    Locked ([&] { track->SetName ("Synth 1", false); });
    EXPECT_TRUE (CallServer (DT_TRACK, DF_IS_NAME_GENERATED, ServerValue::FromInt (0)).GetBool());
    // Empty, not false: the question does not apply to this target.
    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_IS_NAME_GENERATED).IsEmpty());
}

TEST_F (ViewHandlers, APlugInSearchQueryKeepsWhatItIsNotGiven)
{
    auto& sounds = *harness.GetServer().GetSoundManager();
    // The three arguments are category, search text and selection value, and the target gives the
    // plug-in kind.
    CallServer (DT_INSTRUMENT_PLUGIN, DF_BUILD_SEARCH_QUERY, ServerValue::FromInt (2), ServerValue::FromString ("pad"), ServerValue::FromInt (1));
    EXPECT_EQ (sounds.GetKind(), DT_INSTRUMENT_PLUGIN);
    EXPECT_EQ (sounds.GetCategory(), 2);
    EXPECT_EQ (sounds.GetSearchText(), "pad");
    EXPECT_EQ (sounds.GetSelectionValue(), 1);

    // An empty text and value keep the current ones; a NaN value searches nothing.
    CallServer (DT_AUDIO_EFFECT_PLUGIN, DF_BUILD_SEARCH_QUERY, ServerValue::FromInt (3));
    EXPECT_EQ (sounds.GetKind(), DT_AUDIO_EFFECT_PLUGIN);
    EXPECT_EQ (sounds.GetCategory(), 3);
    // Kind and category follow the new call, while the text "pad" and the value 1 remain from the
    // first one.
    EXPECT_EQ (sounds.GetSearchText(), "pad");
    EXPECT_EQ (sounds.GetSelectionValue(), 1);
    CallServer (DT_MIDI_EFFECT_PLUGIN, DF_BUILD_SEARCH_QUERY, ServerValue::FromInt (4), {}, ServerValue::FromDouble (std::nan ("")));
    // The kind is still that of the previous call, so the NaN query did not even switch it to MIDI
    // effects.
    EXPECT_EQ (sounds.GetKind(), DT_AUDIO_EFFECT_PLUGIN);
}

} // namespace
