#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One row of a high-score list, as the web service sends it. */
struct HighScoreEntry
{
    int rank = 0;
    int userId = 0;
    int level = 0;
    int score = 0;
    juce::String timePlayed;
    juce::String displayName;
};

using HighScoreList = std::vector<HighScoreEntry>;
