#pragma once

#include "game/HighScoreEntry.h"

#include <juce_core/juce_core.h>

/** Appends one entry per child element of parent's first child named name, in document order;
    nothing is removed. A missing text reads empty, a missing or non-numeric number reads 0. */
void ReadHighScoreList (const juce::XmlElement& parent, HighScoreList& list, const juce::String& name);
void ClearHighScoreList (HighScoreList& list);

/** The two process-wide lists: all players' rows, which the scores screen shows, and the
    player's own. The web-service client's thread builds a reply's lists aside and hands them in
    (Deliver); the message thread takes them over when message 79 arrives (Accept), so a reader
    never sees a list half built. */
class HighScoreLists
{
public:
    /** Called by the client after request 32 or 33: both lists are emptied; with a reply the
        counts are read, the lists filled and 79 posted to the open dialog. Any thread. */
    static void Deliver (const juce::XmlElement* reply);
    /** Message thread: the lists of the latest reply become the shown ones. */
    static void Accept();
    /** Message thread: both lists, shown and waiting, are emptied. */
    static void Clear();

    /** The shown lists (message thread). */
    static const HighScoreList& GetAllPlayers();
    static const HighScoreList& GetPlayer();
};
