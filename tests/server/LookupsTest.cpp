/*
 * Checks how the server finds the current or indexed song, track, pattern, note, rack, curve,
 * sound and so on, and what a few calls built on those lookups do. The fixture makes one song with
 * two tracks; the tests move the selection, switch views or set flags, then compare the result
 * with the object they added. An index of -1 stands for the current item, so many expectations
 * depend on the selections made in the lines before them. Where notifications are compared, the
 * queue is emptied first. Live controls are added and removed on the message thread.
 */
#include "app/ProgressWatcherConnection.h"
#include "instruments/DrumSampler.h"
#include "model/SwingPreset.h"
#include "model/LiveControlData.h"
#include "model/SignalChainData.h"
#include "server/SafemodeConfirmationCallback.h"
#include "plugins/SoundManager.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

TEST (LookupsWithoutASet, EverythingIsNull)
{
    // With false the harness starts without a set, so each lookup has to cope with a missing
    // parent. The pattern kind is no pointer and needs a default instead.
    ServerHarness harness (false);
    auto& s = harness.GetServer();
    EXPECT_EQ (s.GetCurrentSet(), nullptr);
    EXPECT_EQ (s.GetSong (-1), nullptr);
    EXPECT_EQ (s.GetTrack (0), nullptr);
    EXPECT_EQ (s.GetPattern (-1), nullptr);
    EXPECT_EQ (s.GetRack (-1), nullptr);
    EXPECT_EQ (s.GetMasterBus(), nullptr);
    EXPECT_EQ (s.GetStreamProcessor (-1), nullptr);
    EXPECT_EQ (s.GetAutomationCurve (DT_PATTERN_AUTOMATION_CURVE, -1), nullptr);
    EXPECT_EQ (s.GetClipScene (-1), nullptr);
    EXPECT_EQ (s.GetNote (-1, -1), nullptr);
    EXPECT_EQ (s.GetLessonStep (0), nullptr);
    EXPECT_EQ (s.GetCurrentPatternKind(), DT_PATTERN) << "no song: the timeline's kind";
}

namespace
{
// A set with one song and two tracks; only the first track has a pattern. The raw pointers are for
// the tests' convenience and own nothing.
class Lookups : public ::testing::Test
{
protected:
    // The order matters: adding a track selects it, so every test starts with the second track
    // selected, which has no pattern.
    Lookups()
    {
        song = harness.AddSong ("Song");
        first = harness.AddTrack (song, "First");
        firstPattern = harness.AddPattern (first, 0, 4);
        second = harness.AddTrack (song, "Second");
    }

    ServerHarness harness;
    SongData* song;
    TrackData* first;
    TrackData* second;
    PatternData* firstPattern;
};
}

TEST_F (Lookups, IndexRulesAndTheSelectedChild)
{
    auto& s = harness.GetServer();
    EXPECT_EQ (s.GetSong (-1), song);
    EXPECT_EQ (s.GetTrack (-1), second);
    // A double counts as no index, even 0.0: it gives the selected second track and not the first.
    // The 2.0 below gives it too, where an int 2 reaches the master track.
    EXPECT_EQ (s.GetTrack (ServerValue::FromDouble (0.0)), second) << "only an int selects by index";
    EXPECT_EQ (s.GetTrack (ServerValue::FromDouble (2.0)), second);
    EXPECT_EQ (s.GetTrack (ServerValue::FromInt (0)), first);
    EXPECT_TRUE (s.GetTrack (ServerValue::FromInt (2))->IsMasterTrack()) << "every song ends with its master track";
    EXPECT_EQ (s.GetTrack (ServerValue::FromInt (3)), nullptr);
    EXPECT_EQ (s.GetTrack (-7), second) << "any negative index is the selected one";

    EXPECT_EQ (s.GetPattern (-1), nullptr) << "the selected track has no selected pattern";
    // The pattern is looked up through the selected track, so selecting the first track is enough
    // to make its pattern the current one.
    song->SetSelectedChild (0);
    EXPECT_EQ (s.GetPattern (-1), firstPattern);
    EXPECT_EQ (GetCurrentTimelinePattern(), firstPattern);

    ClipPatternData::Ptr clip = new ClipPatternData();
    // The clip goes into slot 3 and the lookups below expect that slot's scene to be the selected
    // one. Slot 2 stays empty, which is why GetPattern (2) finds nothing in the clip view.
    first->SetClipPattern (3, clip.get(), true);
    song->ShowClipView();
    EXPECT_EQ (s.GetCurrentPatternKind(), DT_CLIP_PATTERN);
    EXPECT_EQ (s.GetPattern (-1), clip.get()) << "the clip view takes the clip of the selected scene";
    EXPECT_EQ (s.GetPattern (2), nullptr);
    // Naming the kind overrides the view: the timeline pattern is found while the clip view is
    // still showing. A kind that is no pattern gives null.
    EXPECT_EQ (s.GetPatternOfKind (DT_PATTERN, -1), firstPattern);
    EXPECT_EQ (s.GetPatternOfKind (DT_TRACK, -1), nullptr);
    song->ShowTimelineView();

    // Notes: pitch and index, or the current note.
    NoteData::Ptr note = new NoteData();
    note->SetSemitone (62);
    firstPattern->AddNoteObject (note.get());
    // Leaves the pattern without a current note, so that pitch 62 with index 0 can find the note
    // only by its place, and pitch -1 finds none.
    firstPattern->DeselectAllNotes();
    EXPECT_EQ (s.GetNote (62, 0), note.get());
    EXPECT_EQ (s.GetNote (ServerValue::FromInt (62), ServerValue::FromInt (0)), note.get());
    EXPECT_EQ (s.GetNote (-1, 0), nullptr) << "no current note";
    firstPattern->SelectNote (62, 0, true);
    // The note is now both the first at pitch 62 and the current one, so either route ends at it.
    EXPECT_EQ (s.GetNote (ServerValue::FromInt (62), ServerValue::FromDouble (0)), note.get());

    // Racks: the master bus wins while it is selected.
    auto* firstRack = first->GetOutputRack();
    song->GetRackBank()->SetSelectedChild (0);
    EXPECT_EQ (s.GetRack (-1), firstRack);
    EXPECT_EQ (s.GetCurrentRackBank(), song->GetRackBank());
    // While this is set the index is ignored: rack 3 does not exist, yet the master bus comes
    // back. It has no rack bank around it, and the flag has to be cleared again before the lookups
    // that follow.
    harness.GetSet().SetMasterBusSelected (true);
    EXPECT_EQ (s.GetRack (3), harness.GetSet().GetMasterBus());
    EXPECT_EQ (GetCurrentRack(), harness.GetSet().GetMasterBus());
    EXPECT_EQ (s.GetCurrentRackBank(), nullptr);
    harness.GetSet().SetMasterBusSelected (false);

    // Automation: 47 is the pattern's curve list, 49 has none.
    AutomationCurveData::Ptr curve = new AutomationCurveData (DT_PATTERN_AUTOMATION_CURVE);
    firstPattern->GetAutomationSet()->AddCurve (curve.get());
    EXPECT_EQ (s.GetAutomationCurve (DT_PATTERN_AUTOMATION_CURVE, -1), curve.get());
    EXPECT_EQ (s.GetAutomationCurve (49, -1), nullptr);
    AutomationPointData::Ptr point = new AutomationPointData (DT_PATTERN_AUTOMATION_POINT);
    curve->AppendChild (point.get());
    // Only the curve's kind differs from the point's; the point is found through the current curve
    // of the current pattern.
    EXPECT_EQ (GetAutomationPoint (DT_PATTERN_AUTOMATION_POINT, -1), point.get());

    // Scenes, live controls and lessons.
    ClipSceneData::Ptr scene = new ClipSceneData();
    song->GetClipSceneList()->AppendChild (scene.get());
    EXPECT_EQ (GetClipScene (-1), scene.get());
    LiveControlData* control = nullptr; // made on the message thread: controls hear notifications
    harness.RunOnMessageThread ([&] {
        control = new LiveControlData();
        song->GetLiveControlList()->AppendChild (control);
    });
    EXPECT_EQ (s.GetLiveControl (ServerValue::FromInt (0)), control);
    // The control is removed on the message thread too, the same one it was made on.
    harness.RunOnMessageThread ([&] { song->GetLiveControlList()->ClearChildren(); });
}

TEST_F (Lookups, ChainsSlotsDrumsAndSounds)
{
    auto& s = harness.GetServer();
    // Rack 1 belongs to the second track. The chain, the sampler and its sounds below are all
    // found through this selection.
    song->GetRackBank()->SetSelectedChild (1);
    auto* rack = s.GetRack (-1);
    ASSERT_EQ (rack, second->GetOutputRack());

    SignalChainData::Ptr chain = new SignalChainData();
    rack->AppendChild (chain.get());
    StreamProcessorData::Ptr effect = new StreamProcessorData (3), instrument = new StreamProcessorData (4);
    // The effect is added before the instrument but ends up at index 1, because the instrument
    // takes slot 0. Until then the chain has no generator.
    chain->AddProcessor (effect.get(), -1);
    EXPECT_EQ (s.GetGenerator(), nullptr) << "no instrument in the chain";
    chain->AddProcessor (instrument.get(), -1);
    EXPECT_EQ (s.GetSignalChain (-1), chain.get());
    EXPECT_EQ (s.GetStreamProcessor (1), effect.get()) << "effects follow the instrument";
    EXPECT_EQ (GetCurrentGenerator(), instrument.get());
    EXPECT_EQ (s.GetCurrentDrumSampler(), nullptr);

    instrument->CreateDrumSampler();
    auto* sampler = instrument->GetDrumSampler();
    ASSERT_NE (sampler, nullptr) << "the built-in drum sampler, created by type";
    // The sounds get indices 0 and 1 in this order, and the one added last is the current one, so
    // -1 means the snare.
    auto kick = sampler->AddSound(), snare = sampler->AddSound();
    StreamProcessorData::Ptr soundSlot = new StreamProcessorData (3);
    // A drum sound has a signal chain of its own; the lookup by -1 further down goes through the
    // current sound to this slot.
    SignalChainData::OfDrumSound (snare.get())->AddProcessor (soundSlot.get(), -1);

    EXPECT_EQ (s.GetCurrentDrumSampler(), sampler);
    EXPECT_EQ (GetDrumSound (-1), snare.get());
    EXPECT_EQ (GetDrumSound (0), kick.get());
    EXPECT_EQ (s.GetDrumSoundStreamProcessor (-1), soundSlot.get());

    song->SetSelectedChild (0);
    // The automation set needs two selections at once: the first track for its pattern, and the
    // second track's rack for the drum sound. Selecting the track moved the rack selection as
    // well, so it has to be put back.
    song->GetRackBank()->SetSelectedChild (1); // selecting the track selected its rack
    EXPECT_EQ (s.GetDrumSoundAutomationSet(), nullptr) << "the pattern keeps no set for the sound yet";
    firstPattern->AddDrumSoundAutomationSet (snare.get());
    EXPECT_NE (s.GetDrumSoundAutomationSet(), nullptr);
    EXPECT_EQ (s.GetDrumSoundAutomationSet(), firstPattern->GetDrumSoundAutomationSet (snare.get()));

    // The sound lookups read the manager's results list, filled from a fixture library.
    auto& sounds = *s.GetSoundManager();
    const juce::File racks (GetOptions().GetLibraryFolderPath (LibraryFolder::Racks));
    ASSERT_TRUE (GetSourceDirectory().getChildFile ("tests/fixtures/sound/Racks/Warm Pad.rack").copyFileTo (racks.getChildFile ("Warm Pad.rack")));
    // Load reads the library folder, so the fixture must be copied in before it. The list is then
    // built from what was loaded, and only after that can a sound be selected.
    sounds.Load();
    sounds.BuildSoundList (DT_RACK, DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY, {}, 3, true);
    ASSERT_TRUE (sounds.SelectSound (0));
    auto* sound = sounds.GetSound (-1);
    ASSERT_NE (sound, nullptr);
    EXPECT_EQ (sound->GetName(), "Warm Pad");
    PluginInfo failed;
    failed.name = "Failed";
    failed.quarantined = true;
    sounds.AddPluginInfo (failed);
    // With -1 these five types share one answer, the sound selected in the results list, even
    // though that sound is a rack.
    for (int type : { (int) DT_INSTRUMENT_PLUGIN, (int) DT_AUDIO_EFFECT_PLUGIN, (int) DT_MIDI_EFFECT_PLUGIN, (int) DT_AUDIO_FILE_SOUND, (int) DT_DRUM_AUDIO_FILE_SOUND })
        EXPECT_EQ (GetSoundItem (type, -1), sound) << type;
    // Quarantined plug-ins are looked up apart from the results list, which was built before this
    // one was added.
    ASSERT_NE (GetSoundItem (DT_QUARANTINED_PLUGIN, 0), nullptr);
    EXPECT_EQ (GetSoundItem (DT_QUARANTINED_PLUGIN, 0)->GetName(), "Failed");
    EXPECT_EQ (GetSoundItem (DT_TRACK, 0), nullptr);
    // Takes the fixture out again and reloads, so the sound manager no longer lists a rack whose
    // file is gone.
    racks.getChildFile ("Warm Pad.rack").deleteFile();
    sounds.Load();
}

TEST_F (Lookups, SelectInListNotifiesOnlyAChangeAskedFor)
{
    auto& s = harness.GetServer();
    auto* bank = song->GetRackBank();
    bank->SetSelectedChild (0);
    // Empties the queue, so that the selection just made is not counted below.
    harness.TakeNotifications();

    // An empty index only asks: the current index 0 comes back and nothing changes.
    EXPECT_EQ (FormatValue (s.SelectInList (DT_RACK, bank, {}, {})), "int:0");
    EXPECT_EQ (FormatValue (s.SelectInList (DT_RACK, bank, ServerValue::FromInt (1), {})), "int:1");
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_RACK DF_SELECT int:1 - -");
    EXPECT_EQ (FormatValue (s.SelectInList (DT_RACK, bank, ServerValue::FromInt (1), {})), "int:1");
    // The last argument makes the change quiet: the selection goes from 1 to 0 without a
    // notification.
    EXPECT_EQ (FormatValue (s.SelectInList (DT_RACK, bank, ServerValue::FromInt (0), ServerValue::FromBool (true))), "int:0");
    EXPECT_EQ (harness.TakeNotifications().size(), 0) << "no change, then a quiet change";
    // The two results differ for an index out of range: the caller gets back the 9 it asked for,
    // while the notification carries -1, the selection that came of it.
    EXPECT_EQ (FormatValue (s.SelectInList (DT_RACK, bank, ServerValue::FromInt (9), {})), "int:9");
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_RACK DF_SELECT int:-1 - -") << "the index after the change";
    EXPECT_TRUE (s.SelectInList (DT_RACK, nullptr, ServerValue::FromInt (0), {}).IsEmpty());
}

TEST_F (Lookups, RecordAutomationReachesOnlyWhatRecords)
{
    // Both clips play, but only one has the recording flag, so that flag alone decides which of
    // them gets a point.
    ClipPatternData::Ptr armed = new ClipPatternData(), idle = new ClipPatternData();
    armed->SetRecordingFlag (true);
    armed->SetPlayingFlag (true);
    idle->SetPlayingFlag (true);
    // Adds up the points of every curve in the clip's set; a clip without curves counts 0.
    const auto recorded = [] (const PatternData& clip)
    {
        int points = 0;
        for (int i = 0; i < clip.GetAutomationSet()->GetNumCurves(); ++i)
            points += clip.GetAutomationSet()->GetCurve (i)->GetNumRecordedPoints();
        return points;
    };
    first->SetClipPattern (0, armed.get(), false);
    first->SetClipPattern (1, idle.get(), false);
    first->SetArmRecord (true);
    // The second track is armed as well, so its 0 further down comes from the target and not from
    // a missing arm.
    second->SetArmRecord (true);
    const auto rackPoints = [] (TrackData& track)
    {
        int points = 0;
        auto* set = track.GetOutputRack()->GetAutomationSet();
        for (int i = 0; i < set->GetNumCurves(); ++i)
            points += set->GetCurve (i)->GetNumRecordedPoints();
        return points;
    };

    RecordAutomation (first, DT_TRACK, DF_POST_GAIN, 0.5, -1);
    // The first call had neither playing nor recording on. The second has recording on but the
    // song still stands, which must not be enough either.
    song->SetRecordingFlag (true);
    RecordAutomation (first, DT_TRACK, DF_POST_GAIN, 0.5, -1);
    EXPECT_EQ (rackPoints (*first) + rackPoints (*second), 0) << "stopped: nothing, even when armed";

    song->SetPlaying (true);
    // A null target records nowhere: after this call and the next the two racks hold one point
    // together.
    RecordAutomation (nullptr, DT_TRACK, DF_POST_GAIN, 0.5, -1);
    RecordAutomation (first, DT_TRACK, DF_POST_GAIN, 0.5, -1);
    EXPECT_EQ (rackPoints (*first), 1) << "timeline: the track that holds the target records it";
    EXPECT_EQ (rackPoints (*second), 0) << "a value aimed at another track is not this track's";

    song->ShowClipView(); // switching views stops the song, and a full stop ends recording
    song->SetPlaying (true);
    // Recording is switched on again because the change of view ended it. The armed clip's own
    // flag does not need setting again.
    song->SetRecordingFlag (true);
    song->SetSelectedChild (0); // a value of the clips' own track
    // The target is not passed but taken from the selection, which is why track 0 was selected
    // just above.
    RecordAutomationForCurrent (DT_TRACK, DF_POST_GAIN, 0.25, -1);
    EXPECT_EQ (recorded (*armed), 1) << "clip view: only clips that record";
    EXPECT_EQ (recorded (*idle), 0);
    // Still the one point from the timeline: in the clip view the value goes to the clip and not
    // to the track's rack.
    EXPECT_EQ (rackPoints (*first), 1);
    ASSERT_EQ (armed->GetAutomationSet()->GetNumCurves(), 1);
    // Recording made this curve itself. It remembers the object and function it was made for, and
    // the value 0.25 is the point's y.
    auto* curve = armed->GetAutomationSet()->GetCurve (0);
    EXPECT_EQ (curve->GetTargetObject(), first);
    EXPECT_EQ (curve->GetFunction(), (int) DF_POST_GAIN);
    EXPECT_DOUBLE_EQ (curve->GetRecordedPoint (0).y, 0.25);
    armed->ClearAutomationTargets(); // the curve counts the clip's own track

    auto* controls = song->GetLiveControlList();
    LiveControlData* other = nullptr;
    LiveControlData* linked = nullptr;
    harness.RunOnMessageThread ([&] {
        controls->AddControl (other = new LiveControlData());
        controls->AddControl (linked = new LiveControlData());
    });
    other->SetTargetX (first, DT_TRACK, DF_MUTE, 2);
    // The two controls agree in type, function and last argument and differ only in the object. An
    // update for the second track must therefore compare the object too, or both would move to 1.
    linked->SetTargetX (second, DT_TRACK, DF_MUTE, 2);
    harness.GetServer().UpdateLiveControlsForTarget (DT_TRACK, DF_MUTE, second, 1.0, 2);
    EXPECT_FLOAT_EQ (linked->GetValueX(), 1.0f) << "the control linked to the changed object follows";
    EXPECT_FLOAT_EQ (other->GetValueX(), 0.0f);
    harness.RunOnMessageThread ([&] { controls->ClearChildren(); });
}

TEST_F (Lookups, DeleteFocusedSelectionRoutesToFocusThenSelectionThenRemove)
{
    song->SetSelectedChild (0);
    NoteData::Ptr note = new NoteData();
    firstPattern->AddNoteObject (note.get());
    firstPattern->DeselectAllNotes();
    song->SetShowPatternEditor (true);
    // The number follows what is shown: 6 with the pattern editor open, 45 once its curve editor
    // is shown, 4 when the pattern editor is closed although the curve editor's flag is still set,
    // and 46 with the rack's curve editor.
    ASSERT_EQ (FormatValue (CallServerDirect (DT_GLOBAL, DF_GET_FOCUS_TARGET)), "int:6");
    harness.TakeNotifications();

    // The focus is on the notes, so with none selected the call ends there and does not go on to
    // remove the pattern or the track.
    DeleteFocusedSelection();
    EXPECT_EQ (firstPattern->GetNoteCountAtPitch (note->GetSemitone()), 1) << "no selected note: nothing removed";
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "");

    firstPattern->SelectNote (note->GetSemitone(), 0, true);
    DeleteFocusedSelection();
    // The test's own reference keeps the note alive after its removal, so its pitch can still be
    // asked for.
    EXPECT_EQ (firstPattern->GetNoteCountAtPitch (note->GetSemitone()), 0) << "the selected note goes";
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_NOTE DF_REMOVE - - -"));

    firstPattern->SetShowCurveEditor (true);
    EXPECT_EQ (FormatValue (CallServerDirect (DT_GLOBAL, DF_GET_FOCUS_TARGET)), "int:45");
    song->SetShowPatternEditor (false);
    EXPECT_EQ (FormatValue (CallServerDirect (DT_GLOBAL, DF_GET_FOCUS_TARGET)), "int:4");
    song->SetShowRackCurveEditor (true);
    EXPECT_EQ (FormatValue (CallServerDirect (DT_GLOBAL, DF_GET_FOCUS_TARGET)), "int:46");
}

TEST_F (Lookups, SmallHelpers)
{
    auto& s = harness.GetServer();

    struct Refuse : SafemodeConfirmationCallback
    {
        bool Confirm (const juce::String& name) override { return name != "Crashy"; }
    } refuse;
    EXPECT_TRUE (ConfirmSafeModePluginLoad ("Crashy")) << "without a callback every plug-in may load";
    s.SetSafemodeConfirmationCallback (&refuse);
    EXPECT_FALSE (ConfirmSafeModePluginLoad ("Crashy"));
    EXPECT_TRUE (ConfirmSafeModePluginLoad ("Fine"));
    // The callback is a local object, so the server has to let go of it before the test ends.
    s.SetSafemodeConfirmationCallback (nullptr);

    s.SetStatusMessage ("Synth Plugin Died", "");
    s.SetStatusDetail ("detail");
    EXPECT_EQ (s.GetStatusMessage(), "Synth Plugin Died");
    EXPECT_EQ (s.GetStatusDetail(), "detail");
    EXPECT_TRUE (s.IsStatusDetailNew());

    // The keyboard split closes a chain that covers the whole range, and opens it otherwise.
    SignalChainData::Ptr chain = new SignalChainData();
    // A new chain covers keys 0 to 127, so the first toggle closes it. The low key becomes 36 + 60
    // / 2 = 66 and the high key 65, and a range whose low end lies above its high end matches no
    // key. That is no longer the whole range, so the second toggle opens it.
    ToggleKeyboardSplit (chain.get());
    EXPECT_EQ (chain->GetLowKeyRange(), 36 + (96 - 36) / 2);
    EXPECT_EQ (chain->GetHighKeyRange(), 36 + (96 - 36) / 2 - 1) << "closed: the range holds no key";
    ToggleKeyboardSplit (chain.get());
    EXPECT_EQ (chain->GetLowKeyRange(), 0);
    EXPECT_EQ (chain->GetHighKeyRange(), 127);

    // Index 1 is the second track's rack, so afterwards both tracks play into the same one.
    s.SelectRackForTrack (song, first, 1);
    EXPECT_EQ (first->GetOutputRack(), second->GetOutputRack());

    const int soundLoads = s.GetSoundManager()->GetLoadCount();
    SwingPreset preset;
    preset.SetName ("Added Later");
    // Saving only writes the preset to its folder. The set's list stays empty until ReloadContent
    // reads the folder, and the same call loads the sound library once more.
    ASSERT_TRUE (preset.SaveToFolder());
    EXPECT_EQ (harness.GetSet().GetSwingPresetList().GetNumPresets(), 0);
    ReloadContent();
    EXPECT_EQ (s.GetSoundManager()->GetLoadCount(), soundLoads + 1);
    EXPECT_EQ (harness.GetSet().GetSwingPresetList().GetNumPresets(), 1) << "the swing presets were read again";

    // Showing progress does not switch the status on; only the connection's SetStatus changes what
    // GetProgressWatcherStatus reports.
    ShowWatcherProgress (3, 4, "Scanning");
    EXPECT_FALSE (GetProgressWatcherStatus());
    s.GetProgressWatcherConnection()->SetStatus (true);
    EXPECT_TRUE (GetProgressWatcherStatus());
    s.GetProgressWatcherConnection()->SetStatus (false);
}
