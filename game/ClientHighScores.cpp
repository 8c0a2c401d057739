/*
 * Passes the mini-game's score requests to the web-service client, and does nothing when there is
 * no client instance.
 */
#include "game/ClientHighScores.h"

#include "online/client/ClientServer.h"

void ClientHighScores::GetHighScores()
{
    if (auto* client = ClientServer::GetInstance())
        client->RequestHighScores();
}

void ClientHighScores::RecordResult (int level, int score)
{
    if (auto* client = ClientServer::GetInstance())
        client->RecordMiniGameResult (level, score);
}

int ClientHighScores::GetSessionUserId() const
{
    auto* client = ClientServer::GetInstance();
    // Without a client, or with a session id of 0, the user id is reported as 0.
    return client != nullptr && client->GetSessionId() != 0 ? GetCurrentUserId() : 0;
}
