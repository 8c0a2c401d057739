#pragma once

#include "model/PatternData.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <vector>

/** Shared checks of the content tests. */
namespace ModelTest
{
/** Every row sorted by (start, order key) and every note's semitone equal to its row. */
inline ::testing::AssertionResult IsConsistent (const SemitoneArray& notes)
{
    for (int row = 0; row < SemitoneArray::numRows; ++row)
    {
        const auto* r = notes.GetRow (row);
        if (r == nullptr)
            return ::testing::AssertionFailure() << "row " << row << " missing";
        for (int i = 0; i < r->GetCount(); ++i)
        {
            const auto* note = r->GetNote (i);
            if (note->GetSemitone() != row)
                return ::testing::AssertionFailure() << "row " << row << " holds semitone " << note->GetSemitone();
            if (i > 0 && NoteData::IsBefore (*note, *r->GetNote (i - 1)))
                return ::testing::AssertionFailure() << "row " << row << " out of order at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

inline NoteData::Ptr MakeNote (int semitone, double start, double end, int velocity = 100)
{
    NoteData::Ptr note = new NoteData();
    note->SetSemitone (semitone);
    note->Move (start, true);
    note->SetEnd (end);
    note->SetVelocity (velocity);
    return note;
}

/** (start, end) of every note of a row, in order. */
inline std::vector<std::pair<double, double>> RowSpans (const SemitoneArray& notes, int row)
{
    std::vector<std::pair<double, double>> spans;
    if (auto* r = notes.GetRow (row))
        for (auto* note : r->GetNotes())
            spans.emplace_back (note->GetStart(), note->GetEnd());
    return spans;
}

inline juce::File Fixture (const char* name);

struct SentNotification
{
    int target = 0, function = 0;
};

/** The ids of the notifications the views of the harness's server received since last asked. */
inline std::vector<SentNotification> TakeSent (const ServerHarness& harness)
{
    std::vector<SentNotification> sent;
    for (const auto& text : harness.TakeNotifications())
    {
        juce::StringArray words;
        words.addTokens (text, " ", "");
        sent.push_back ({ ParseDataType (words[0]), ParseDataFunction (words[1]) });
    }
    return sent;
}
} // namespace ModelTest

#include "tests/common/TestSupport.h"

inline juce::File ModelTest::Fixture (const char* name)
{
    return GetSourceDirectory().getChildFile ("tests/model/fixtures").getChildFile (name);
}
