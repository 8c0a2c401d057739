/*
 * Parses the web service's high-score replies and keeps the results in one store with two stages.
 * Deliver builds both lists from the XML in local variables and moves them in as pending under the
 * lock; Accept later moves the pending pair to the shown pair, which the getters hand out by
 * reference without locking. Clear empties both stages.
 */
#include "game/HighScoreLists.h"

#include "app/CustomMessage.h"
#include "app/TextHelpers.h"

namespace
{
int ReadInt (const juce::XmlElement& row, const char* name)
{
    auto* child = row.getChildByName (name);
    return child != nullptr ? child->getAllSubText().trim().getIntValue() : 0;
}

juce::String ReadText (const juce::XmlElement& row, const char* name)
{
    auto* child = row.getChildByName (name);
    return child != nullptr ? child->getAllSubText().trim() : juce::String();
}

struct Store
{
    // Guards the pending lists and the flag, which cross from the delivering thread to the message
    // thread.
    juce::CriticalSection lock;
    HighScoreList pendingAll, pendingPlayer;
    bool pending = false;
    HighScoreList shownAll, shownPlayer; // message thread only
};

Store& store()
{
    static Store s;
    return s;
}
} // namespace

void ReadHighScoreList (const juce::XmlElement& parent, HighScoreList& list, const juce::String& name)
{
    auto* rows = parent.getChildByName (name);
    if (rows == nullptr)
        return;
    for (auto* row : rows->getChildIterator())
    {
        HighScoreEntry entry;
        entry.rank = ReadInt (*row, "Rank");
        entry.userId = ReadInt (*row, "UserID");
        entry.level = ReadInt (*row, "Level");
        entry.score = ReadInt (*row, "Score");
        entry.timePlayed = ReadText (*row, "TimePlayed");
        entry.displayName = HighScoreDisplayName (ReadText (*row, "FirstName"), ReadText (*row, "Email"));
        list.push_back (std::move (entry));
    }
}

void ClearHighScoreList (HighScoreList& list)
{
    list.clear();
}

void HighScoreLists::Deliver (const juce::XmlElement* reply)
{
    HighScoreList all, player;
    if (reply != nullptr)
    {
        // A count of 0, or a missing count, leaves the list empty even when rows are present.
        if (ReadInt (*reply, "AllScoresCount") > 0)
            ReadHighScoreList (*reply, all, "ALLHighScores");
        if (ReadInt (*reply, "UserScoresCount") > 0)
            ReadHighScoreList (*reply, player, "UserHighScores");
    }
    auto& s = store();
    {
        const juce::ScopedLock sl (s.lock);
        s.pendingAll = std::move (all);
        s.pendingPlayer = std::move (player);
        s.pending = true;
    }
    // Sent after the lock is released and the lists are in place, so the Accept it leads to finds
    // them. Without a reply the empty lists still wait, but no message goes out.
    if (reply != nullptr)
        PostMiniGameMessage (MessageId::MiniGameHighScores, 1, {});
}

void HighScoreLists::Accept()
{
    auto& s = store();
    const juce::ScopedLock sl (s.lock);
    if (! s.pending)
        return;
    s.shownAll = std::move (s.pendingAll);
    s.shownPlayer = std::move (s.pendingPlayer);
    // Moving leaves a list in an unspecified state, so it is emptied explicitly.
    s.pendingAll.clear();
    s.pendingPlayer.clear();
    s.pending = false;
}

void HighScoreLists::Clear()
{
    auto& s = store();
    const juce::ScopedLock sl (s.lock);
    s.pendingAll.clear();
    s.pendingPlayer.clear();
    s.pending = false;
    s.shownAll.clear();
    s.shownPlayer.clear();
}

const HighScoreList& HighScoreLists::GetAllPlayers()
{
    return store().shownAll;
}

const HighScoreList& HighScoreLists::GetPlayer()
{
    return store().shownPlayer;
}
