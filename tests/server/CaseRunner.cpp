#include "tests/server/CaseRunner.h"

#include "engine/OfflineAudioIODevice.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/UndoClock.h"
#include "tests/common/ServerHarness.h"

#include <atomic>

namespace
{
std::atomic<juce::uint32> testNow { 0 };
juce::uint32 ReadTestClock() noexcept { return testNow.load(); }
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
    {
        ServerHarness harness;
        SongData* song = nullptr;
        TrackData* track = nullptr;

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

            if (command == "song")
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
                harness.AddPattern (track, words[1].getDoubleValue(), words[2].getDoubleValue());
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
            else if (command == "note")
            {
                // note PITCH START END: on the selected pattern, selected and current.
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
            else if (command == "device")
            {
                if (! harness.OpenOfflineDevice (ServerHarness::SteppedDevice()))
                    out << "line " << (number + 1) << ": the offline device did not open\n";
            }
            else if (command == "blocks")
            {
                out << line << "\n    ran " << harness.RunBlocks (words[1].getIntValue()) << "\n";
            }
            else if (command == "standins")
            {
                harness.RegisterStandIns();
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
                out << line << "\n    -> " << FormatValue (result) << "\n";
                const auto notifications = harness.TakeNotifications();
                for (auto& notification : notifications)
                    out << "    notify " << notification << "\n";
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
                for (auto& call : harness.TakeStandInCalls())
                    out << "    stand-in " << call << "\n";
            }
            else if (command == "set")
            {
                out << harness.DescribeSet();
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
