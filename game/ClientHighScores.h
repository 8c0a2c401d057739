#pragma once

#include "game/HighScoreService.h"

/** The mini-game's high scores through the web-service client: request 32 asks for the lists
    and request 33 records a result; the client hands both replies to HighScoreLists. */
class ClientHighScores : public HighScoreService
{
public:
    void GetHighScores() override;
    void RecordResult (int level, int score) override;
    int GetSessionUserId() const override;
};
