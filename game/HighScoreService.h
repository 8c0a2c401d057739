#pragma once

/** The web service's two high-score requests as the game sees them. The web-service client
    implements it: each request runs on the client's thread, only with a session, and hands its
    reply (or none) to HighScoreLists::Deliver, which posts message 79 to the open dialog. */
class HighScoreService
{
public:
    virtual ~HighScoreService() = default;

    /** Asks for both lists. */
    virtual void GetHighScores() = 0;
    /** Records a finished game; the reply carries both lists. */
    virtual void RecordResult (int level, int score) = 0;
    /** The current session's user id; 0 without a session. */
    virtual int GetSessionUserId() const = 0;

    /** The installed service, not owned; null when none. Message thread. */
    static HighScoreService* GetInstance() noexcept;
    static void SetInstance (HighScoreService* service) noexcept;
};
