#include "tests/server/CaseRunner.h"


#include "app/NumericHelpers.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/MovedFilesMap.h"
#include "engine/OfflineAudioIODevice.h"
#include "engine/Particles.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SemitoneArray.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SignalChainPool.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/UndoClock.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/ModelInvariants.h"
#include "tests/server/ObjectsFixture.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
std::atomic<juce::uint32> testNow { 0 };
juce::uint32 ReadTestClock() noexcept { return testNow.load(); }

/** The pools and the streaming thread that the program's start-up makes before the server: a
    song with audio files needs them to load its files and to stream. Made by the first fixture
    song of a run, for the rest of it; the harness goes first. */
struct StreamingServices
{
    StreamingServices()
    {
        CreateWorkerThreadPools();
        CreateSignalChainPool();
        CreateAudioFileStreamThread();
    }
    ~StreamingServices()
    {
        DeleteAudioFileStreamThread();
        DeleteSignalChainPool();
        DeleteWorkerThreadPools();
    }
};

/** The mix fixture's song folder NAME copied into the library's songs (its own folder there, so
    that its audio files count as its own), with the audio paths pointed at the copies, and
    loaded by the set as its only song; the song's audio players once they are ready. An error
    text when something failed. */
juce::String LoadMixFixtureSong (ServerHarness& harness, const juce::String& name, std::vector<BaseAudioPlayer*>& players)
{
#ifdef TINDERBOLT_MIX_FIXTURE
    const auto source = juce::File (TINDERBOLT_MIX_FIXTURE).getChildFile (name);
#else
    const juce::File source;
#endif
    const auto songFile = source.getChildFile (name + ".song");
    if (name.isEmpty() || ! name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") || ! songFile.existsAsFile())
        return "no fixture song of that name (the mix fixture script writes them first)";

    const auto folder = harness.GetLibrary().getChildFile ("Songs").getChildFile (name);
    const auto sourceAudio = source.getChildFile ("Audio Files"), audio = folder.getChildFile ("Audio Files");
    if (! folder.createDirectory() || (sourceAudio.isDirectory() && ! sourceAudio.copyDirectoryTo (audio)))
        return "the song folder could not be copied";
    const auto file = folder.getChildFile (songFile.getFileName());
    if (! file.replaceWithText (songFile.loadFileAsString().replace (sourceAudio.getFullPathName(), audio.getFullPathName())))
        return "the song file could not be written";

    bool loaded = false;
    harness.RunOnMessageThread ([&] { loaded = harness.GetSet().LoadSongFile (file.getFullPathName()); });
    if (! loaded)
        return "the set did not load the song: " + harness.GetSet().GetLastError();

    players.clear();
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        if (auto* song = harness.GetServer().GetSong (-1))
            for (int t = 0; t < song->GetCount(); ++t)
                for (int p = 0; p < song->GetTrack (t)->GetCount(); ++p)
                    if (auto* pattern = song->GetTrack (t)->GetTimelinePattern (p); pattern != nullptr && pattern->GetAudioPlayer() != nullptr)
                        players.push_back (pattern->GetAudioPlayer());
    }
    if (! WaitUntil ([&players] { return std::all_of (players.begin(), players.end(), [] (BaseAudioPlayer* p) { return p->IsReady(); }); }, 20000))
        return "the audio players did not load";
    // The waveform peaks render on the disk loader after a load and notify the views when done.
    auto idle = [] (WorkerThreadPool* pool) { return pool == nullptr || ! pool->IsBusy(); };
    if (! WaitUntil ([&idle] { return idle (GetDiskLoaderPool()) && idle (GetWorkerThreadPool()); }, 20000))
        return "the waveform peaks were not rendered";
    return {};
}

/** Whether every stream has its next half, as a device's pace allows the disk. */
bool StreamsCaughtUp (const std::vector<BaseAudioPlayer*>& players)
{
    return std::none_of (players.begin(), players.end(), [] (BaseAudioPlayer* p) {
        auto* stream = dynamic_cast<AudioStreamPlayer*> (p);
        return stream != nullptr && stream->NeedsRefill();
    });
}

/** The song's transport as a block step left it, one line. */
juce::String DescribeTransport (const SongData& song, double sampleRate)
{
    juce::String state = song.IsPreRollRunning() ? "pre-roll" : song.IsPlaying() ? "playing" : song.IsPaused() ? "paused" : "stopped";
    if (song.HasStopAt())
        state << " stopping at " << juce::String (song.GetStopAtBeat(), 5);
    if (song.IsRecording())
        state << " recording";
    const double position = song.IsClipViewShown() ? song.GetClipPlayPosition() : song.GetPlayPosition();
    auto beats = [] (double b) { return juce::String (b, 5); };
    return "transport " + state + " at " + beats (position) + " (sample "
           + juce::String (BeatsToSamples (position, song.GetTempo(), sampleRate)) + ") start " + beats (song.GetPlayStartMarker())
           + " loop " + (song.IsLooping() ? beats (song.GetLoopStart()) + ".." + beats (song.GetLoopEnd()) : juce::String ("off"));
}

/** The first line where the two texts differ, both sides shown; empty when they are equal. */
/** The XML without what a load sets afresh: which children are selected (a load selects the
    first track and no pattern) and whether the set's own name is the user's (a read says it is,
    a write says it is not). One attribute a line, so a difference names it. */
juce::String WithoutSelection (const juce::String& xmlText)
{
    auto root = juce::parseXML (xmlText);
    if (root == nullptr)
        return xmlText;
    std::function<void (juce::XmlElement&)> strip = [&] (juce::XmlElement& e) {
        e.removeAttribute ("selected");
        e.removeAttribute ("selected_child");
        if (e.hasTagName ("set"))
            e.removeAttribute ("name_set_by_user");
        for (auto* child : e.getChildIterator())
            strip (*child);
    };
    strip (*root);
    return root->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).replace ("\" ", "\"\n");
}

juce::String FirstDifference (const juce::String& expected, const juce::String& actual)
{
    if (expected == actual)
        return {};
    juce::StringArray a, b;
    a.addLines (expected);
    b.addLines (actual);
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "line " + juce::String (i + 1) + ": expected \"" + a[i].trim() + "\", got \"" + b[i].trim() + "\"";
    return "the texts differ in line breaks";
}

/** The first difference between a saved set and the same set saved again after a load, apart
    from what a load sets afresh: the selection (see WithoutSelection), the colour a pattern
    saved without one takes when it is read (the next of the rotation), and a clip's start and
    end. */
juce::String FilesDiffer (const juce::File& first, const juce::File& second)
{
    auto a = juce::parseXML (first), b = juce::parseXML (second);
    if (a == nullptr || b == nullptr)
        return "a saved file does not parse";
    std::function<void (juce::XmlElement&, juce::XmlElement&)> forget = [&] (juce::XmlElement& x, juce::XmlElement& y) {
        juce::StringArray names;
        if (x.getIntAttribute ("color_index", 0) < 0)
            names.add ("color_index");
        if (x.hasTagName ("clip_pattern"))
            names.addArray ({ "start_beat", "end_beat" });   // a clip is read as starting and ending at 0
        for (auto& name : names)
        {
            x.removeAttribute (name);
            y.removeAttribute (name);
        }
        for (auto *cx = x.getFirstChildElement(), *cy = y.getFirstChildElement(); cx != nullptr && cy != nullptr;
             cx = cx->getNextElement(), cy = cy->getNextElement())
            forget (*cx, *cy);
    };
    forget (*a, *b);
    const auto format = juce::XmlElement::TextFormat().withoutHeader();
    return FirstDifference (WithoutSelection (a->toString (format)), WithoutSelection (b->toString (format)));
}

struct ViewStateAttribute
{
    const char* tag;
    const char* attribute;
};

/** What the set's file holds that an undo sets afresh instead of giving back, left out of the
    compare. Each with its reason:
    - song track_view_state: a restored timeline shows the timeline, a restored clip grid the grid;
    - pattern viewport_upper_bound: the note editor's scroll limit follows the restored length;
    - automation_curve selected_child: a line started at a point makes it current, no undo step. */
const ViewStateAttribute viewStateOutsideUndo[] = {
    { "song", "track_view_state" },
    { "pattern", "viewport_upper_bound" },
    { "automation_curve", "selected_child" },
};

bool IsViewStateOutsideUndo (const juce::String& tag, const juce::String& attribute)
{
    for (auto& excluded : viewStateOutsideUndo)
        if (tag == excluded.tag && attribute == excluded.attribute)
            return true;
    return false;
}

/** The set as its file holds it: the set's own writer, with no path (as the auto-save writes,
    so no name changes and no audio file moves), one attribute a line after its element's path,
    sorted, so that a difference names the object and the attribute. */
juce::String SetAsFile (ServerHarness& harness)
{
    juce::XmlElement root ("set");
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* set = harness.GetServer().GetCurrentSet();
        if (set == nullptr)
            return {};
        MovedFilesMap unused;
        set->WriteXml (root, {}, unused);
    }
    juce::String text;
    std::function<void (const juce::XmlElement&, const juce::String&)> write = [&] (const juce::XmlElement& e, const juce::String& path) {
        juce::StringArray attributes;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            if (! IsViewStateOutsideUndo (e.getTagName(), e.getAttributeName (i)))
                attributes.add (e.getAttributeName (i) + "=\"" + e.getAttributeValue (i) + "\"");
        attributes.sort (false);
        for (auto& attribute : attributes)
            text << path << " " << attribute << "\n";
        if (e.getAllSubText().isNotEmpty() && e.getFirstChildElement() != nullptr && e.getFirstChildElement()->isTextElement())
            text << path << " text \"" << e.getAllSubText().trim() << "\"\n";
        std::map<juce::String, int> counts;
        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                write (*child, path + "/" + child->getTagName() + "[" + juce::String (counts[child->getTagName()]++) + "]");
    };
    write (root, "set");
    return text;
}

/** Selects an object directly in the model, apart from the selection handlers. */
void Choose (Server& server, const juce::String& kind, int index)
{
    const ServerLock::ScopedLockType sl (server.GetServerLock());
    ChildListData* list = nullptr;
    if (kind == "track")
        list = server.GetSong (-1);
    else if (kind == "pattern")
        list = server.GetTrack (-1);
    else if (kind == "rack")
        list = server.GetCurrentRackBank();
    else if (kind == "chain")
        list = server.GetRack (-1);
    else if (kind == "slot")
        list = server.GetSignalChain (-1);
    else if (kind == "curve")
        list = server.GetPattern (-1) != nullptr ? server.GetPattern (-1)->GetAutomationSet() : nullptr;
    if (list != nullptr)
        list->SetSelectedChild (index);
}

juce::String DescribeRacks (Server& server, const SongData& song)
{
    juce::String text;
    auto* bank = song.GetRackBank();
    auto aimsAt = [&song, bank] (const ServerObject* rack)
    {
        int curves = 0, links = 0;
        for (int r = 0; r < bank->GetCount(); ++r)
            for (int c = 0; c < bank->GetRack (r)->GetAutomationSet()->GetNumCurves(); ++c)
                curves += bank->GetRack (r)->GetAutomationSet()->GetCurve (c)->GetTargetObject() == rack ? 1 : 0;
        auto* controls = song.GetLiveControlList();
        for (int i = 0; i < controls->GetCount(); ++i)
            links += controls->GetControl (i)->GetTargetX() == rack || controls->GetControl (i)->GetTargetY() == rack ? 1 : 0;
        return " curves " + juce::String (curves) + " links " + juce::String (links);
    };
    for (int r = 0; r < bank->GetCount(); ++r)
    {
        auto* rack = bank->GetRack (r);
        juce::StringArray players;
        for (int t = 0; t < song.GetCount(); ++t)
            if (song.GetTrack (t)->GetOutputRack() == rack)
                players.add (song.GetTrack (t)->GetName());
        text << "rack " << rack->GetName() << " <- " << (players.isEmpty() ? juce::String ("none") : players.joinIntoString (", "))
             << aimsAt (rack) << "\n";
    }
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* output = song.GetTrack (t)->GetOutputRack(); output != nullptr && bank->IndexOfChildObject (output) < 0)
            text << "track " << song.GetTrack (t)->GetName() << " plays into a rack outside the bank\n";
    if (auto* chain = server.GetSignalChain (-1))
    {
        juce::StringArray slots;
        for (int i = 0; i < chain->GetCount(); ++i)
            slots.add (juce::String (chain->GetProcessor (i)->GetProcessorType()));
        text << "chain of kinds " << slots.joinIntoString (" ") << ", instrument " << chain->GetInstrumentIndex()
             << (chain->HasInstrument() ? " (has)" : " (none)") << "\n";
    }
    return text;
}

/** A notification with the uids it carries as "str:<uid>": they differ from run to run. */
juce::String MaskUids (const juce::String& notification)
{
    auto words = juce::StringArray::fromTokens (notification, " ", "");
    for (auto& word : words)
        if (word.startsWith ("str:") && word.length() == 36 && word.substring (4).containsOnly ("0123456789abcdef"))
            word = "str:<uid>";
    return words.joinIntoString (" ");
}

/** Each track's timeline patterns as start-end, "*" marking the selected ones. */
juce::String DescribeTimeline (const SongData& song)
{
    juce::String text;
    for (int t = 0; t < song.GetCount(); ++t)
    {
        auto* track = song.GetTrack (t);
        juce::StringArray patterns;
        for (int p = 0; p < track->GetCount(); ++p)
            if (auto* pattern = track->GetTimelinePattern (p))
                patterns.add (juce::String (pattern->GetStartBeat(), 2) + "-" + juce::String (pattern->GetEndBeat(), 2)
                              + (pattern->IsSelected() ? "*" : ""));
        text << "timeline " << track->GetName() << ": " << (patterns.isEmpty() ? juce::String ("none") : patterns.joinIntoString (" ")) << "\n";
    }
    return text;
}
}

void SetTestClockMs (juce::uint32 ms) noexcept { testNow.store (ms); }
void UseTestClock (bool use) noexcept
{
    SetUndoClockForTesting (use ? &ReadTestClock : nullptr);
    SongData::SetTapClockForTesting (use ? &ReadTestClock : nullptr);
}

juce::String RunCaseFile (const juce::File& caseFile, juce::StringArray* failedExpectations)
{
    juce::StringArray lines;
    caseFile.readLines (lines);

    UseTestClock (true);
    SetTestClockMs (0);

    juce::String out;
    // Outlives the harness: its pools and streaming thread serve the song's players to the end.
    std::unique_ptr<StreamingServices> streaming;
    {
        // The objects fixture writes its kits before the server starts, since the server reads
        // the kit list at start-up: it can only be the file's first command.
        int fixtureLine = -1;
        for (int number = 0; number < lines.size(); ++number)
            if (const auto text = lines[number].upToFirstOccurrenceOf ("#", false, false).trim(); text.isNotEmpty())
            {
                if (text.upToFirstOccurrenceOf (" ", false, false) == "fixture")
                    fixtureLine = number;
                break;
            }
        ServerHarness harness (fixtureLine < 0);
        juce::String fixtureResult;
        if (fixtureLine >= 0)
        {
            const auto which = lines[fixtureLine].upToFirstOccurrenceOf ("#", false, false).fromFirstOccurrenceOf ("fixture", false, false).trim();
            if (which == "objects")
            {
                const auto error = ObjectsFixture::Build (harness);
                fixtureResult = error.isEmpty() ? juce::String ("built") : "not built, " + error;
            }
            else
            {
                harness.Initialize();
                fixtureResult = "no such fixture";
            }
            if (failedExpectations != nullptr && fixtureResult != "built")
                failedExpectations->add ("line " + juce::String (fixtureLine + 1) + ": fixture " + which + " " + fixtureResult);
        }
        // The fixture song's audio players, which each block waits for.
        std::vector<BaseAudioPlayer*> fixturePlayers;
        // The fixture song's players tell the views when they become ready or not, from the
        // streaming thread at its own pace: those notices are left out once it is loaded.
        const auto takeNotifications = [&harness, &fixturePlayers] {
            auto taken = harness.TakeNotifications();
            if (! fixturePlayers.empty())
                taken.removeString ("DT_PATTERN DF_ACTIVE - - -");
            return taken;
        };
        SongData* song = nullptr;
        TrackData* track = nullptr;
        std::map<juce::String, juce::String> marks;
        // The song-switch guard reads the case file's clock too, so that a song becomes current
        // by the script, never by how fast the machine runs it; a second ahead, so that the
        // first switch (at 0) is outside the guard.
        harness.RunOnMessageThread ([&harness] { harness.GetSet().SetClock ([] { return 1000 + (std::int64_t) ReadTestClock(); }); });
        PatternData* pattern = nullptr;
        bool checkInvariants = false, settleJobs = false, maskUids = false;
        // After a call, an undo or a redo: what broke of the model's standing rules, printed and
        // failed.
        auto checkModel = [&] (int number)
        {
            if (! checkInvariants)
                return;
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            auto* current = harness.GetServer().GetSong (-1);
            if (current == nullptr)
                return;
            for (auto& broken : BrokenInvariants (*current, &harness.GetSet()))
            {
                out << "    broken: " << broken << "\n";
                if (failedExpectations != nullptr)
                    failedExpectations->add ("line " + juce::String (number + 1) + ": " + broken);
            }
        };

        for (int number = 0; number < lines.size(); ++number)
        {
            // What the line says the result must be stays out of the printed output, so the
            // output file cannot carry it: a re-saved output still fails a wrong result.
            const auto fullLine = lines[number].upToFirstOccurrenceOf ("#", false, false).trim();
            const auto line = fullLine.upToFirstOccurrenceOf ("=>", false, false).trim();
            const auto expectation = fullLine.fromFirstOccurrenceOf ("=>", false, false).trim();
            if (line.isEmpty())
                continue;

            juce::StringArray words;
            words.addTokens (line, " ", "");
            words.removeEmptyStrings();
            const auto command = words[0];
            const auto rest = line.fromFirstOccurrenceOf (" ", false, false).trim();

            if (command == "fixture")
            {
                if (number == fixtureLine)
                {
                    song = harness.GetServer().GetSong (-1);
                    track = nullptr;
                    out << line << ": " << fixtureResult << "\n";
                }
                else
                {
                    out << line << ": only as the file's first command\n";
                    if (failedExpectations != nullptr)
                        failedExpectations->add ("line " + juce::String (number + 1) + ": fixture only as the file's first command");
                }
            }
            else if (command == "song")
            {
                song = harness.AddSong (rest);
                track = nullptr;
            }
            else if (command == "track" && song != nullptr)
            {
                track = harness.AddTrack (song, rest);
            }
            else if (command == "pattern" && track != nullptr)
            {
                pattern = harness.AddPattern (track, words[1].getDoubleValue(), words[2].getDoubleValue());
            }
            else if (command == "note" && pattern != nullptr)
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                pattern->AddNote (words[1].getIntValue(), words[2].getDoubleValue(), words[3].getDoubleValue());
                pattern->SelectAllNotes();
                takeNotifications();
            }
            else if (command == "notes" && pattern != nullptr)
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                juce::StringArray pitches;
                for (int row = 0; row < SemitoneArray::numRows; ++row)
                    for (int i = 0; i < pattern->GetNotes()->GetRowCount (row); ++i)
                        pitches.add (juce::String (row));
                out << "notes " << pitches.joinIntoString (" ") << "\n";
            }
            else if (command == "chain" && track != nullptr)
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                auto* rack = track->GetOutputRack();
                rack->AddSignalChain (new SignalChainData (1), -1);
                song->GetRackBank()->SetSelectedChild (song->GetRackBank()->IndexOfChildObject (rack));
                takeNotifications();
            }
            else if (command == "device")
            {
                if (! harness.OpenOfflineDevice (ServerHarness::SteppedDevice()))
                    out << "line " << (number + 1) << ": the offline device did not open\n";
                takeNotifications();
            }
            else if (command == "blocks" && ! fixturePlayers.empty())
            {
                // A block at a time, each once the streams have their next half.
                int ran = 0;
                for (int b = 0; b < words[1].getIntValue() && WaitUntil ([&] { return StreamsCaughtUp (fixturePlayers); }, 20000); ++b)
                    ran += harness.RunBlocks (1);
                out << line << "\n    -> ran " << ran << "\n";
                for (auto& notification : takeNotifications())
                    out << "    notify " << notification << "\n";
            }
            else if (command == "blocks")
            {
                out << line << "\n    -> ran " << harness.RunBlocks (words[1].getIntValue()) << "\n";
                for (auto& notification : takeNotifications())
                    out << "    notify " << notification << "\n";
            }
            else if (command == "sendtrack" && song != nullptr)
            {
                // A send track: kind 130 with a send rack of its own.
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                auto* rack = new RackData (RackData::audioRack | RackData::sendRack);
                rack->SetName (rest + " Rack", false);
                song->GetRackBank()->InsertRack (rack, -1);
                track = new TrackData (TrackData::audioKind | TrackData::sendKind);
                track->SetName (rest, true);
                track->SetOutputRack (rack);
                song->InsertTrack (track, -1);
            }
            else if (command == "select-track" && song != nullptr)
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                song->SetSelectedChild (words[1].getIntValue());
            }
            else if (command == "select-pattern" && track != nullptr)
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                song->SetSelectedChild (song->IndexOfChildObject (track));
                if (auto* pattern = track->GetTimelinePattern (words[1].getIntValue()))
                {
                    pattern->SetSelected (true);
                    track->SetSelectedChild (words[1].getIntValue());
                }
            }
            else if (command == "selected-note")
            {
                // selected-note PITCH START END: on the selected pattern.
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                if (auto* pattern = harness.GetServer().GetPattern (-1))
                    pattern->AddNote (words[1].getIntValue(), words[2].getDoubleValue(), words[3].getDoubleValue());
            }
            else if (command == "snap")
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                harness.GetServer().GetSetManager().SetSnapToGrid (words[1] == "on");
            }
            else if (command == "pattern-grid")
            {
                // pattern-grid BEATS: the selected pattern snaps to that grid.
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                if (auto* pattern = harness.GetServer().GetPattern (-1))
                {
                    pattern->SetGridSize (words[1].getDoubleValue());
                    pattern->SetSnapToGrid (true);
                }
            }
            else if (command == "clock")
            {
                SetTestClockMs ((juce::uint32) words[1].getLargeIntValue());
            }
            else if (command == "CallServer" || command == "CallServerDirect")
            {
                const int target = ParseDataType (words[1]), function = ParseDataFunction (words[2]);
                const auto a1 = ParseValueLiteral (words[3]), a2 = ParseValueLiteral (words[4]), a3 = ParseValueLiteral (words[5]);
                const auto result = command == "CallServer" ? CallServer (target, function, a1, a2, a3)
                                                             : CallServerDirect (target, function, a1, a2, a3);
                // The jobs a call queued notify under the call, wherever the worker is by now.
                if (settleJobs)
                    harness.WaitForJobs();
                out << line << "\n    -> " << FormatValue (result) << "\n";
                const auto notifications = takeNotifications();
                for (auto& notification : notifications)
                    out << "    notify " << (maskUids ? MaskUids (notification) : notification) << "\n";
                if (expectation.isNotEmpty())
                {
                    // "=> RESULT" or "=> RESULT notifies N"; "*" takes any result.
                    const auto wanted = expectation.upToFirstOccurrenceOf (" ", false, false);
                    const auto count = expectation.fromFirstOccurrenceOf ("notifies ", false, false).trim();
                    juce::String failure;
                    if (wanted != "*" && FormatValue (result) != wanted)
                        failure << "gave " << FormatValue (result) << ", not " << wanted;
                    if (count.isNotEmpty() && count.getIntValue() != notifications.size())
                        failure << (failure.isEmpty() ? "" : "; ") << "notified " << notifications.size() << " times, not " << count;
                    if (failure.isNotEmpty() && failedExpectations != nullptr)
                        failedExpectations->add ("line " + juce::String (number + 1) + " (" + line + "): " + failure);
                }
                checkModel (number);
            }
            else if (command == "set")
            {
                out << harness.DescribeSet();
            }
            else if (command == "undo" || command == "redo")
            {
                const auto result = CallServer (DT_GLOBAL, command == "undo" ? DF_UNDO : DF_REDO, {}, ServerValue::FromBool (true), {});
                out << command << "\n    -> " << FormatValue (result) << "\n";
                for (auto& notification : takeNotifications())
                    out << "    notify " << notification << "\n";
                checkModel (number);
            }
            else if (command == "mark")
            {
                marks[rest] = SetAsFile (harness);
                out << "mark " << rest << "\n";
            }
            else if (command == "expect-xml")
            {
                const auto found = marks.find (rest);
                const auto difference = found == marks.end() ? juce::String ("no mark of that name")
                                                             : FirstDifference (found->second, SetAsFile (harness));
                out << "expect-xml " << rest << (difference.isEmpty() ? juce::String (": equal") : ": differs, " + difference) << "\n";
                if (difference.isNotEmpty() && failedExpectations != nullptr)
                    failedExpectations->add ("line " + juce::String (number + 1) + " (" + line + "): " + difference);
            }
            else if (command == "choose")
            {
                harness.RunOnMessageThread ([&] { Choose (harness.GetServer(), words[1], words[2].getIntValue()); });
                takeNotifications();
                out << line << "\n";
            }
            else if (command == "jobs")
            {
                harness.WaitForJobs();
                out << "jobs\n";
                // What the jobs queued is printed, so a file shows where a paste's news came from.
                for (auto& notification : takeNotifications())
                    out << "    notify " << notification << "\n";
                checkModel (number);
            }
            else if (command == "mask-uids")
            {
                // Uids of objects made during the run print as "<uid>".
                maskUids = words[1] == "on";
            }
            else if (command == "invariants")
            {
                checkInvariants = words[1] == "on";
            }
            else if (command == "settle")
            {
                settleJobs = words[1] == "on";
            }
            else if (command == "timeline")
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                if (auto* current = harness.GetServer().GetSong (-1))
                    out << DescribeTimeline (*current);
            }
            else if (command == "roundtrip")
            {
                // Saved as the program saves a set, into a folder of its own name; the second
                // save goes to a folder of the same name, since a save names the set after it.
                const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getNonexistentChildFile ("tb-roundtrip", {});
                const auto first = folder.getChildFile ("a/set"), second = folder.getChildFile ("b/set");
                first.createDirectory();
                second.createDirectory();
                auto& sets = harness.GetServer().GetSetManager();
                bool saved = false, loaded = false, savedAgain = false;
                {
                    // A load renames tracks after their instruments, so the comparison starts
                    // from the automatic names a load gives.
                    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                    if (auto* set = harness.GetServer().GetCurrentSet())
                        set->UpdateNames();
                }
                harness.RunOnMessageThread ([&] { saved = sets.SaveAs (first.getFullPathName()); });
                const auto before = WithoutSelection (harness.DescribeSet());
                harness.RunOnMessageThread ([&] { loaded = saved && sets.LoadSet (first.getFullPathName()); });
                harness.WaitForJobs();
                takeNotifications();
                const auto after = WithoutSelection (harness.DescribeSet());
                harness.RunOnMessageThread ([&] { savedAgain = loaded && sets.SaveAs (second.getFullPathName()); });
                takeNotifications();
                song = harness.GetServer().GetSong (-1);
                track = nullptr;
                juce::String difference;
                if (! saved || ! loaded || ! savedAgain)
                    difference = ! saved ? "the save failed" : ! loaded ? "the load failed: " + sets.GetLastError() : "the second save failed";
                else
                {
                    difference = FirstDifference (before, after);
                    if (difference.isEmpty())
                        difference = FilesDiffer (first.getChildFile ("set.set"), second.getChildFile ("set.set"));
                }
                if (! std::getenv ("TB_KEEP_RT")) folder.deleteRecursively();
                out << "roundtrip" << (difference.isEmpty() ? juce::String (": equal") : ": differs, " + difference) << "\n";
                if (difference.isNotEmpty() && failedExpectations != nullptr)
                    failedExpectations->add ("line " + juce::String (number + 1) + " (" + line + "): " + difference);
            }
            else if (command == "midi")
            {
                // midi B0 B1 [B2]: a message on the set's first MIDI input jack, where a device's
                // input reaches the set, for the next block; bytes in decimal or 0x hex.
                juce::Array<int> bytes;
                for (int w = 1; w < words.size(); ++w)
                {
                    const auto word = words[w].trim();
                    const bool hex = word.startsWithIgnoreCase ("0x");
                    const auto digits = hex ? word.substring (2) : word;
                    const bool valid = digits.isNotEmpty() && digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789");
                    const int value = ! valid ? -1 : hex ? digits.getHexValue32() : digits.getIntValue();
                    bytes.add (valid && digits.length() <= 3 && value <= 255 ? value : -1);
                }
                // A channel or short system message of exactly its own length; no system exclusive.
                bool wellFormed = (bytes.size() == 2 || bytes.size() == 3) && ! bytes.contains (-1) && bytes[0] >= 0x80
                                  && bytes[0] != 0xF0 && bytes.size() == juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) bytes[0]);
                for (int b = 1; b < bytes.size(); ++b)
                    wellFormed = wellFormed && bytes[b] < 0x80;
                bool fed = false;
                if (wellFormed)
                {
                    const auto message = bytes.size() == 2 ? juce::MidiMessage (bytes[0], bytes[1], 0.0)
                                                           : juce::MidiMessage (bytes[0], bytes[1], bytes[2], 0.0);
                    auto& box = harness.GetSet().GetIOBox();
                    if (box.GetNumMidiInputs() > 0)
                        if (auto* particle = AcquireMidiParticleWithMessage (message))
                        {
                            box.PutMidiInput (particle, 0);
                            fed = true;
                        }
                }
                out << line << (fed ? juce::String() : wellFormed ? juce::String (": the set has no MIDI input") : juce::String (": not a message")) << "\n";
            }
            else if (command == "load")
            {
                // Relative paths are taken from the case file's folder.
                const auto file = caseFile.getParentDirectory().getChildFile (rest);
                bool loaded = false;
                harness.RunOnMessageThread ([&] { loaded = harness.GetServer().GetSetManager().LoadSet (file.getFullPathName()); });
                harness.WaitForJobs();
                takeNotifications();
                song = harness.GetServer().GetSong (-1);
                track = nullptr;
                out << "load " << rest << (loaded ? ": loaded" : ": not loaded") << "\n";
            }
            else if (command == "save")
            {
                // save PATH: the set saved as the program saves it (a folder of that name holding
                // its ".set" file), relative to the case file's folder.
                const auto folder = caseFile.getParentDirectory().getChildFile (rest);
                bool saved = false;
                harness.RunOnMessageThread ([&] { saved = harness.GetServer().GetSetManager().SaveAs (folder.getFullPathName()); });
                harness.WaitForJobs();
                takeNotifications();
                out << "save " << rest << (saved ? ": saved" : ": not saved") << "\n";
                if (! saved && failedExpectations != nullptr)
                    failedExpectations->add ("line " + juce::String (number + 1) + " (" + line + "): "
                                             + harness.GetServer().GetSetManager().GetLastError());
            }
            else if (command == "mix-song")
            {
                // mix-song [NAME]: a song of the mix fixture as the set's only song.
                const auto name = rest.isEmpty() ? juce::String ("Mix") : rest;
                if (streaming == nullptr && GetWorkerThreadPool() == nullptr)
                    streaming = std::make_unique<StreamingServices>();
                const auto error = LoadMixFixtureSong (harness, name, fixturePlayers);
                harness.WaitForJobs();
                takeNotifications();
                song = harness.GetServer().GetSong (-1);
                track = nullptr;
                pattern = nullptr;
                out << "mix-song " << name << (error.isEmpty() ? ": loaded, " + juce::String (song != nullptr ? song->GetCount() : 0) + " tracks" : ": " + error) << "\n";
                if (error.isNotEmpty() && failedExpectations != nullptr)
                    failedExpectations->add ("line " + juce::String (number + 1) + " (" + line + "): " + error);
            }
            else if (command == "transport")
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                if (auto* current = harness.GetServer().GetSong (-1))
                    out << DescribeTransport (*current, ServerHarness::SteppedDevice().sampleRate) << "\n";
            }
            else if (command == "slot")
            {
                // slot KIND NAME: a processor slot of that kind (2 MIDI effect, 3 audio effect,
                // 4 instrument) added to the selected chain.
                {
                    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                    if (auto* chain = harness.GetServer().GetSignalChain (-1))
                    {
                        StreamProcessorData::Ptr slot = new StreamProcessorData (words[1].getIntValue());
                        slot->SetName (words[2], true);
                        chain->AddProcessor (slot.get(), -1);
                    }
                }
                // Outside the lock: the message thread may be waiting for it.
                takeNotifications();
            }
            else if (command == "play-into" && track != nullptr)
            {
                // play-into I: the last track plays into track I's rack as well.
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                if (auto* other = song->GetTrack (words[1].getIntValue()))
                    track->SetOutputRack (other->GetOutputRack());
            }
            else if (command == "aim" && song != nullptr)
            {
                // aim curve|link R: a curve in the selected track's rack, or a live control,
                // aimed at rack R of the bank.
                {
                    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                    auto* rack = song->GetRackBank()->GetRack (words[2].getIntValue());
                    if (words[1] == "curve" && rack != nullptr && harness.GetServer().GetTrack (-1) != nullptr)
                    {
                        AutomationCurveData::Ptr curve = new AutomationCurveData();
                        curve->SetTarget (rack, DT_RACK, DF_POST_GAIN, -1);
                        harness.GetServer().GetTrack (-1)->GetOutputRack()->GetAutomationSet()->AddCurve (curve.get());
                    }
                    else if (words[1] == "link" && rack != nullptr)
                    {
                        LiveControlData::Ptr control = new LiveControlData();
                        song->GetLiveControlList()->AddControl (control.get());
                        control->SetTargetX (rack, DT_RACK, DF_POST_GAIN, -1);
                    }
                }
                takeNotifications();
            }
            else if (command == "racks" && song != nullptr)
            {
                // The bank with the tracks that play into each rack, the curves and links aimed
                // at it, and the selected chain's slots.
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                out << DescribeRacks (harness.GetServer(), *song);
            }
            else
            {
                out << "line " << (number + 1) << ": cannot run \"" << line << "\"\n";
            }
        }
    }

    UseTestClock (false);
    return out;
}
