#include "tests/server/CaseRunner.h"

#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SemitoneArray.h"
#include "model/SignalChainData.h"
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
void UseTestClock (bool use) noexcept { SetUndoClockForTesting (use ? &ReadTestClock : nullptr); }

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
        PatternData* pattern = nullptr;
        juce::String marked;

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
                pattern = harness.AddPattern (track, words[1].getDoubleValue(), words[2].getDoubleValue());
            }
            else if (command == "note" && pattern != nullptr)
            {
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                pattern->AddNote (words[1].getIntValue(), words[2].getDoubleValue(), words[3].getDoubleValue());
                pattern->SelectAllNotes();
                harness.TakeNotifications();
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
                harness.TakeNotifications();
            }
            else if (command == "device")
            {
                if (! harness.OpenOfflineDevice (ServerHarness::SteppedDevice()))
                    out << "line " << (number + 1) << ": the offline device did not open\n";
                harness.TakeNotifications();
            }
            else if (command == "blocks")
            {
                out << line << "\n    -> ran " << harness.RunBlocks (words[1].getIntValue()) << "\n";
                for (auto& notification : harness.TakeNotifications())
                    out << "    notify " << notification << "\n";
            }
            else if (command == "mark")
            {
                marked = harness.DescribeSet();
            }
            else if (command == "expect-xml")
            {
                // "expect-xml unchanged": the set as at the last "mark".
                const bool same = harness.DescribeSet() == marked;
                out << line << "\n    -> " << (same ? "unchanged" : "changed") << "\n";
                if (! same && failedExpectations != nullptr)
                    failedExpectations->add ("line " + juce::String (number + 1) + ": the set changed since the mark");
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
