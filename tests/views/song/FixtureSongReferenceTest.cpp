// The timeline's whole fixture song: the noise pattern on an audio track, an empty audio track,
// a note pattern on a note-level instrument, a frozen track playing its freeze file, a muted
// track, a send track fed before and after the faders, and the master; loop 2-6. Its mixdown is
// held against what mix_reference.py computes from the saved song file and the fixture's WAVs
// alone. Then the server calls a run of timeline gestures makes, recorded, are written as a case
// file and replayed by server_harness on a fresh load of the same set, with no view: the set it
// saves compares equal to the one the gestures left.

#include "tests/views/song/SongViewTestSupport.h"
#include "tests/views/song/MixdownSupport.h"
#include "tests/views/song/TimelineTestSupport.h"

#include "engine/AudioFileStreamThread.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginType.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNames.h"
#include "tests/model/GeneratedSong.h"

#include <cstdio>
#include <functional>
#include <regex>
#include <vector>

namespace
{
// 16 beats over 800 pixels: 50 pixels a beat, a one-beat grid, 120 bpm; seven rows of 69.
constexpr int width = 800, rowHeight = 69, rows = 7, pixelsPerBeat = 50;
constexpr int noiseTrack = 0, emptyTrack = 1, notesTrack = 2, frozenTrack = 3, mutedTrack = 4, sendTrack = 5;

juce::File Fixture (const char* path) { return juce::File (TINDERBOLT_MIX_FIXTURE).getChildFile (path); }

/** A line of the harness's case files for the call, reals written to the last digit. */
juce::String CaseLine (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto value = [] (const ServerValue& v) {
        if (v.GetKind() != ServerValue::kindReal)
            return FormatValue (v);
        char text[40];
        std::snprintf (text, sizeof (text), "%.17g", v.GetDouble());
        return "real:" + juce::String (text);
    };
    auto name = [] (const juce::String& n, int id) { return n.isNotEmpty() ? n : juce::String (id); };
    return juce::String (undoable ? "CallServer " : "CallServerDirect ") + name (GetDataTypeName (target), target) + " "
           + name (GetDataFunctionName (function), function) + " " + value (a1) + " " + value (a2) + " " + value (a3);
}

/** The streaming thread, which the frozen track's player reads its file on, for the scope's
    life, as the program's start-up creates it. */
struct ScopedStreamThread
{
    ScopedStreamThread() { CreateAudioFileStreamThread(); }
    ~ScopedStreamThread() { DeleteAudioFileStreamThread(); }
};

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun RunTool (const juce::StringArray& command, const juce::File& folder = {})
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (folder != juce::File())
        folder.setAsCurrentWorkingDirectory();
    ToolRun run;
    juce::ChildProcess process;
    if (process.start (command))
    {
        run.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (240000))
            run.exitCode = (int) process.getExitCode();
    }
    cwd.setAsCurrentWorkingDirectory();
    return run;
}

/** The lines where the two files differ in the model tool's canonical form (uids renamed). */
juce::String DifferingLines (const juce::File& a, const juce::File& b)
{
    juce::StringArray x, y, out;
    x.addLines (RunTool ({ TINDERBOLT_MODELTOOL, "canon", a.getFullPathName() }).output);
    y.addLines (RunTool ({ TINDERBOLT_MODELTOOL, "canon", b.getFullPathName() }).output);
    for (int i = 0; i < juce::jmax (x.size(), y.size()) && out.size() < 20; ++i)
        if (x[i] != y[i])
            out.add ("line " + juce::String (i + 1) + ":\n  " + x[i].trim() + "\n  " + y[i].trim());
    return out.joinIntoString ("\n");
}

class FixtureSong : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (Fixture ("Noise/noise.wav").existsAsFile()) << "the mix reference's fixture runs first";
        ASSERT_TRUE (Fixture ("Freeze/frozen.wav").existsAsFile()) << "the mix reference's fixture runs first";
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
        song = AddSongWithTracks (ui, {}, [this] (SongData& s) { Furnish (s); });
        ui.Run ([this] { ui.GetServer().GetSet().SetCurrentSong (song); });
        ASSERT_TRUE (WaitForPlayers());
    }

    void TearDown() override
    {
        if (timeline != nullptr)
            CloseTimeline (ui, timeline);
    }

    /** The tracks, their racks and patterns; under the server lock. */
    void Furnish (SongData& s)
    {
        auto& h = ui.GetServer();
        s.SetTimeSignature (4, 4);
        s.SetBpm (120.0);
        auto rack = [&s] (int t) { return s.GetTrack (t)->GetOutputRack(); };
        auto mix = [&] (int t, double gain, double pan) {
            rack (t)->SetGain (gain);
            rack (t)->SetPan (pan);
        };
        auto notes = [] (PatternData* p, std::initializer_list<std::array<double, 4>> list) {
            p->SetLoop (false);
            p->SetLoopPlayStart (0.0);
            for (const auto& n : list)
                if (auto note = p->AddNote ((int) n[0], n[1], n[2]))
                    note->SetVelocity ((int) n[3]);
        };

        // The noise pattern A at beat 4.
        s.AddNewTrack (3, {})->SetName ("Noise", true);
        PatternData::Ptr a (new PatternData (PatternData::audioPattern));
        ASSERT_TRUE (a->AttachAudioFile (Fixture ("Noise/noise.wav").getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}));
        s.GetTrack (noiseTrack)->AddPattern (a.get());
        a->SetLoop (false);
        a->MoveTo (4.0, true);
        a->SetEndBeat (6.0);
        mix (noiseTrack, 0.8, 0.3);

        s.AddNewTrack (3, {})->SetName ("Empty", true);

        // M over beats 8-16: no note crosses beat 10.
        s.AddNewTrack (1, {})->SetName ("Notes", true);
        GeneratedSong::AddNoteLevelInstrument (*s.GetTrack (notesTrack));
        notes (h.AddPattern (s.GetTrack (notesTrack), 8.0, 16.0),
               { { 60, 0.0, 1.5, 100 }, { 64, 1.0, 2.0, 80 }, { 67, 2.5, 4.3, 127 }, { 72, 5.0, 7.5, 90 } });
        mix (notesTrack, 0.4, -0.2);

        // Frozen: its notes are not played, its freeze file is.
        s.AddNewTrack (1, {})->SetName ("Frozen", true);
        GeneratedSong::AddNoteLevelInstrument (*s.GetTrack (frozenTrack));
        notes (h.AddPattern (s.GetTrack (frozenTrack), 2.0, 10.0), { { 62, 0.0, 4.0, 110 } });
        mix (frozenTrack, 0.7, 0.0);
        s.GetTrack (frozenTrack)->Freeze (Fixture ("Freeze/frozen.wav"), false);

        // Muted: heard only through its send before the fader, which the mute comes after.
        s.AddNewTrack (1, {})->SetName ("Muted", true);
        GeneratedSong::AddNoteLevelInstrument (*s.GetTrack (mutedTrack));
        notes (h.AddPattern (s.GetTrack (mutedTrack), 0.0, 8.0), { { 48, 1.0, 6.0, 120 } });
        rack (mutedTrack)->SetMute (true);

        // The send track: the noise after its fader, the notes and the muted track before
        // theirs. A send reaches only a rack with a slot: a bypassed built-in, which passes its
        // input.
        s.AddNewTrack (4, {})->SetName ("Send", true);
        GeneratedSong::AddEffects (*rack (sendTrack)->GetSignalChain (0), { InternalPluginType::typeDrive });
        rack (sendTrack)->GetSignalChain (0)->GetProcessor (0)->SetBypass (true);
        mix (sendTrack, 0.75, 0.1);
        rack (noiseTrack)->SetSendAmountForTrack (s.GetTrack (sendTrack), 0.5);
        rack (notesTrack)->SetSendAmountForTrack (s.GetTrack (sendTrack), 0.3);
        rack (notesTrack)->SetPreSend (true);
        rack (mutedTrack)->SetSendAmountForTrack (s.GetTrack (sendTrack), 0.4);
        rack (mutedTrack)->SetPreSend (true);

        s.GetRackBank()->GetMasterRack()->SetGain (0.9);
        s.GetRackBank()->GetMasterRack()->SetPan (-0.15);
        s.SetLoop (true, 2.0, 6.0);
        for (int t = 0; t < s.GetCount(); ++t)
            s.GetTrack (t)->DeselectAll();
        s.SetSelectedChild (emptyTrack);
    }

    /** The noise pattern's player and the frozen track's have their audio. */
    bool WaitForPlayers()
    {
        return WaitUntil ([this] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* noise = song->GetTrack (noiseTrack)->GetTimelinePattern (0);
            auto* frozen = song->GetTrack (frozenTrack)->GetFrozenPlayer();
            return noise != nullptr && noise->GetAudioPlayer()->HasAudio() && noise->GetAudioPlayer()->IsReady()
                   && frozen != nullptr && frozen->HasAudio() && frozen->IsReady();
        });
    }

    /** Mixes down beats 0 .. 16, saves the song beside the render and has the script compare. */
    void ExpectReferenceMix (const juce::String& what)
    {
        const auto name = what.replaceCharacter (' ', '_');
        const auto folder = ui.GetServer().GetLibrary().getChildFile ("Reference").getChildFile (name);
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile ("Fixture.song");
        const auto render = RenderSongMixdown (ui, song, name, 16.0);
        ASSERT_GT (render.getNumSamples(), 0) << what;
        bool saved = false;
        ui.Run ([&] { saved = song->Save (file.getFullPathName()); });
        ASSERT_TRUE (saved) << what << ": " << song->GetLastError();
        const auto script = RunTool ({ TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT, juce::File (TINDERBOLT_MIX_FIXTURE).getFullPathName(),
                                   "--song", file.getFullPathName(), "16",
                                   ui.GetServer().GetLibrary().getChildFile (name + ".wav").getFullPathName() });
        EXPECT_EQ (script.exitCode, 0) << what << ":\n" << script.output << "\nthe song:\n" << file.loadFileAsString();
        // The save gathered the files into the song's folder, and the players load them from there.
        ASSERT_TRUE (WaitForPlayers());
    }

    void ShowTheTimeline()
    {
        timeline = ShowTimeline (ui, 16.0, rowHeight, { 0, 0, width, rows * rowHeight });
        SettleViews (ui, 2);
    }

    void Gesture (juce::Point<int> from, const std::vector<juce::Point<int>>& through,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        TimelineGesture (ui, *timeline, from, through, mods, 2);
    }

    /** A run of edits on the shown timeline: A selected, moved two beats later, faded in over
        a beat, shortened by one and copied onto the empty track; M split at beat 10; a pattern
        drawn at beat 2 on M's row. */
    void RunEdits()
    {
        const auto left = juce::ModifierKeys::leftButtonModifier;
        const auto copy = juce::ModifierKeys (left | juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);
        Gesture (At (4.25, noiseTrack, rowHeight - 8), {});
        Gesture (At (4.25, noiseTrack, 60), { At (5.25, noiseTrack, 60), At (6.25, noiseTrack, 60) });
        Gesture (At (6.2, noiseTrack, 5), { At (7.2, noiseTrack, 5) });
        Gesture (At (8.4, noiseTrack, 45), { At (7.4, noiseTrack, 45) });
        Gesture (At (6.25, noiseTrack, 60), { At (6.25, emptyTrack, 60) }, copy);
        ui.Run ([] { CallServer (DT_SONG, DF_SPLIT_MODE, ServerValue::FromBool (true), {}, {}); });
        SettleViews (ui, 2);
        Gesture (At (10.2, notesTrack, rowHeight / 2), {});
        ui.Advance (2000);
        ui.Click (*timeline, At (2.3, notesTrack));
        ui.Click (*timeline, At (2.3, notesTrack));
        SettleViews (ui, 2);
    }

    /** The track's timeline patterns as "start-end", with the fade-in when there is one. */
    juce::String Ranges (int t)
    {
        juce::StringArray list;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            for (int i = 0; i < song->GetTrack (t)->GetCount(); ++i)
                if (auto* p = song->GetTrack (t)->GetTimelinePattern (i))
                    list.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat())
                              + (p->GetFadeIn() > 0.0 ? " fade " + juce::String (p->GetFadeIn()) : ""));
        });
        list.sortNatural();
        return list.joinIntoString (", ");
    }

    void ExpectEdited()
    {
        EXPECT_EQ (Ranges (noiseTrack), "6-7 fade 1");
        EXPECT_EQ (Ranges (emptyTrack), "6-7 fade 1");
        EXPECT_EQ (Ranges (notesTrack), "2-6, 8-10, 10-16");
    }

    static juce::Point<int> At (double beat, int row, int yInRow = rowHeight / 2)
    {
        return { juce::roundToInt (beat * pixelsPerBeat), row * rowHeight + yInRow };
    }

    ScopedWorkerPools pools;
    ScopedStreamThread streams;
    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<TimelineControl> timeline;
};
} // namespace

TEST_F (FixtureSong, TheWholeSongMixesDownAsTheReferenceComputesFromTheSavedSongBeforeAndAfterARunOfEdits)
{
    ExpectReferenceMix ("as built");
    // The second mixdown finds the frozen track's stream where the first one left it.
    ShowTheTimeline();
    RunEdits();
    ExpectEdited();
    ExpectReferenceMix ("after the edits");
}

TEST_F (FixtureSong, ARunsRecordedCallsReplayedOnAFreshLoadWithNoViewLeaveTheSameSet)
{
    const auto folder = ui.GetServer().GetLibrary().getChildFile ("Replay");
    ASSERT_TRUE (folder.createDirectory());
    auto& sets = ui.GetServer().GetServer().GetSetManager();
    // Each set in a folder of the same name, so that both are named alike.
    auto saveSet = [&] (const char* name) {
        bool saved = false;
        ui.Run ([&] { saved = sets.SaveAs (folder.getChildFile (name).getChildFile ("Fixture").getFullPathName()); });
        EXPECT_TRUE (saved) << name << ": " << sets.GetLastError();
        return folder.getChildFile (name).getChildFile ("Fixture/Fixture.set");
    };

    // The run starts from a fresh load of the set as shown, as the replay does.
    ShowTheTimeline();
    const auto before = saveSet ("before");
    ASSERT_TRUE (before.existsAsFile());
    bool loaded = false;
    ui.Run ([&] { loaded = sets.LoadSet (before.getFullPathName()); });
    ASSERT_TRUE (loaded) << sets.GetLastError();
    ui.Run ([&] { song = ui.GetServer().GetServer().GetSong (-1); });
    ASSERT_TRUE (WaitForPlayers());
    SettleViews (ui, 2);

    // Every call through CallServer and CallServerDirect, as case-file lines.
    RecordedCalls recorder (CaseLine);
    RunEdits();
    const auto calls = recorder.Take();
    ExpectEdited();
    const auto after = saveSet ("after");

    // The same calls on another fresh load of that set, with no view.
    const auto cases = folder.getChildFile ("run.cases");
    juce::StringArray lines { "# The run's calls on a fresh load.", "settle on", "load before/Fixture/Fixture.set" };
    lines.addArray (calls);
    lines.add ("save replayed/Fixture");
    ASSERT_TRUE (cases.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    const auto replay = RunTool ({ TINDERBOLT_SERVER_HARNESS, cases.getFileName() }, folder);
    ASSERT_EQ (replay.exitCode, 0) << replay.output;
    ASSERT_TRUE (replay.output.contains ("load before/Fixture/Fixture.set: loaded")) << replay.output;
    const auto replayed = folder.getChildFile ("replayed/Fixture/Fixture.set");
    ASSERT_TRUE (replayed.existsAsFile()) << replay.output;

    // A pattern read without a colour, or made by a split or a draw, takes the next colour of a
    // rotation the whole process shares: its index counts the patterns the process coloured
    // before, not what the calls did, so it is left out of the compare.
    auto withoutRotationColours = [&] (const juce::File& file, const char* name) {
        auto xml = juce::parseXML (file);
        EXPECT_NE (xml, nullptr) << file.getFullPathName();
        // A save copies each audio file under its name with a random id added, so two saves of
        // one song name their copies apart: the ids are left out too.
        const std::regex gatheredId ("-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}");
        std::function<void (juce::XmlElement&)> strip = [&] (juce::XmlElement& e) {
            if (e.hasTagName ("pattern"))
                e.removeAttribute ("color_index");
            for (const char* key : { "audio_file", "frozen_audio_file" })
                if (e.hasAttribute (key))
                    e.setAttribute (key, juce::String (std::regex_replace (e.getStringAttribute (key).toStdString(), gatheredId, "")));
            for (auto* child : e.getChildIterator())
                strip (*child);
        };
        const auto copy = folder.getChildFile (name);
        if (xml != nullptr)
        {
            strip (*xml);
            EXPECT_TRUE (xml->writeTo (copy));
        }
        return copy;
    };
    const auto a = withoutRotationColours (after, "after.xml"), b = withoutRotationColours (replayed, "replayed.xml");
    const auto compare = RunTool ({ TINDERBOLT_MODELTOOL, "compare", a.getFullPathName(), b.getFullPathName() });
    EXPECT_EQ (compare.exitCode, 0) << DifferingLines (a, b) << "\nthe calls:\n" << calls.joinIntoString ("\n");
}
