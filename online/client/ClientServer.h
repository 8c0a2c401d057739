#pragma once

#include "online/client/FormPairs.h"
#include "online/client/HttpExchange.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The signed-in user's id (0: none). The web-service client is its only writer. */
int GetCurrentUserId() noexcept;
void SetCurrentUserId (int id) noexcept;

/** The program's one client of the maker's web service. Callers queue numbered requests with
    up to four texts; the worker "ClientServer Thread" runs them one at a time in queue order.
    The client keeps the session, the online/offline state (an hourly heartbeat, a one-minute
    retry) and the result fields that some callers poll. Log lines name the request number, the
    path and the key names only: the values may be personal. */
class ClientServer : public juce::Thread,
                     public juce::Timer,
                     private juce::MessageListener
{
public:
    /** What the client asks of the rest of the program; each has a default. */
    struct Environment
    {
        std::function<juce::String()> languageCode;          // the interface language ("en")
        std::function<juce::String()> deviceName;            // the option device_name
        std::function<int()> localPort;                      // the device-transfer listener's port
        std::function<juce::StringArray()> localAddresses;   // its local address list
        std::function<void (const juce::XmlElement&)> setLocalDevices; // request 35's device list
        std::function<bool()> shuttingDown;                  // the shell's shutting-down flag
        std::function<void (const juce::XmlElement*)> highScoreReply; // 32's and 33's reply, or null
    };

    /** Starts the worker. An empty base, or one that is not https, sends nothing. */
    explicit ClientServer (const juce::String& baseAddress = {}, Environment environment = {});
    ~ClientServer() override;

    /** Any thread. Resets the result fields of the number, then queues a copy. Always true. */
    bool QueueRequest (int number, const juce::String& a = {}, const juce::String& b = {},
                       const juce::String& c = {}, const juce::String& d = {});

    /** One recording exchange: the integer of the reply's result key, 0 when missing, -1 without
        an XML reply. Worker thread. */
    int SendRequest (const juce::String& path, const FormPairs& pairs, const juce::String& resultKey);

    /** The trimmed text of the first direct child of that name; empty when none. */
    static juce::String ReadReplyValue (const juce::XmlElement* reply, const juce::String& name);
    /** Its leading decimal integer (0 when none). */
    static int ReadReplyInt (const juce::XmlElement* reply, const juce::String& name);
    static bool ReadReplyFlag (const juce::XmlElement* reply, const juce::String& name) { return ReadReplyInt (reply, name) == 1; }

    /** The program's client (not owned), null before the start-up thread creates it and after
        shutdown. */
    static ClientServer* GetInstance() noexcept;
    static void SetInstance (ClientServer* client) noexcept;

    /** Whether the base is the development service's (the about dialog says so). */
    bool IsUsingDevServer() const noexcept { return usingDevServer.load(); }
    void SetUsingDevServer (bool dev) noexcept { usingDevServer = dev; }

    /** Tests of the callers: from now on every queued request is also kept, as
        "number a|b|c|d", until taken. */
    void RecordRequestsForTest();
    juce::StringArray TakeRequests();

    juce::String GetServerUrl() const { return baseAddress; }
    juce::String GetAccountEmail() const;
    juce::String GetMacAddressText() const { return macAddress; }

    /** The texts of the session reply, copied under the lock. */
    struct SessionTexts
    {
        juce::String storeAddress, helpUrl, privacyUrl, forumUrl, referralLink;
    };
    SessionTexts GetSessionTexts() const;

    /** Request 20 with "0", waiting on the caller's thread (at most 600 × 50 ms, or until the
        caller is asked to exit): whether credits were read. */
    bool RefreshStoreCreditsAndWait();
    /** Request 22: the reply's Result, -1 when there was none. */
    int RedeemStoreCreditAndWait (int creditId, double amount);
    /** Request 35: whether the device list request completed. A caller told to exit while it
        waits, with no other caller waiting, cancels the request: its exchange is dropped. */
    bool RefreshLocalDevices();
    /** Any thread. Drops the queued requests of the number and aborts its exchange if it is the
        one running; an aborted request reports nothing as done or read. */
    void AbortRequest (int number);
    /** Request 14 and its wait for the download id: -1 when no reply came. */
    int RecordPackageDownloadStartAndWait (int packageId);

    /** Queues the high-score query (32); its reply (or null) goes to the environment's
        highScoreReply on the worker thread, which the mini-game's lists read. */
    void RequestHighScores();
    /** Queues a finished game's result (33), whose reply carries the lists the same way. */
    void RecordMiniGameResult (int level, int score);

    /** Request 18's reply, handed to its caller once ready. */
    bool IsAddressReplyReady() const noexcept { return addressReplyReady.load(); }
    std::unique_ptr<juce::XmlElement> TakeAddressReply();

    /** The campaign list, which the shell creates and empties. */
    struct CampaignInfo
    {
        int id = 0;
        juce::String name, filePath;
    };
    void SetCampaignListEnabled (bool enabled);
    void ClearCampaigns();
    std::vector<CampaignInfo> GetCampaigns() const;

    // State, read from any thread.
    int GetSessionId() const noexcept { return sessionId.load(); }
    bool IsRunning() const noexcept { return running.load(); }
    bool IsOnline() const noexcept { return online.load(); }
    bool IsOffline() const noexcept { return offline.load(); }
    bool IsStartInProgress() const noexcept { return startInProgress.load(); }
    bool IsLanguageAdmin() const noexcept { return languageAdmin.load(); }
    int GetTimerPeriod() const noexcept { return timerPeriod.load(); }
    int GetStoreWidth() const noexcept { return storeWidth.load(); }
    int GetStoreHeight() const noexcept { return storeHeight.load(); }
    bool GetShowReferral() const noexcept { return showReferral.load(); }
    bool GetShowPromoCode() const noexcept { return showPromoCode.load(); }
    int GetCurrentAndroidBuildNumber() const noexcept { return currentAndroidBuildNumber.load(); }
    int GetDownloadId() const noexcept { return downloadId.load(); }
    int GetStoreAccessId() const noexcept { return storeAccessId.load(); }
    bool AreCreditsDone() const noexcept { return creditsDone.load(); }
    bool AreCreditsRead() const noexcept { return creditsRead.load(); }
    bool IsRedeemDone() const noexcept { return redeemDone.load(); }
    int GetRedeemResult() const noexcept { return redeemResult.load(); }
    bool AreDevicesDone() const noexcept { return devicesDone.load(); }
    bool AreDevicesCompleted() const noexcept { return devicesCompleted.load(); }
    int GetNumQueued() const;
    /** Nothing queued and no request running. */
    bool IsIdle() const;

    void run() override;
    /** Message thread: a heartbeat while online, a heartbeat or a new session start while
        offline. */
    void timerCallback() override;

    /** The build number the service is told. */
    static constexpr int buildNumber = 6114;
    static constexpr int onlinePeriodMs = 3600000;
    static constexpr int offlinePeriodMs = 60000;

private:
    struct QueuedRequest
    {
        int number = 0;
        juce::String a, b, c, d;
    };

    void handleMessage (const juce::Message&) override;
    void RunRequest (const QueuedRequest& request);
    bool Exchange (const juce::String& logName, const juce::String& path, const FormPairs& pairs,
                   std::unique_ptr<juce::XmlElement>& reply);
    HttpExchange::Options MakeOptions() const;
    void SetTimerPeriodAndRestart (int period);
    void StopTimerAsync();
    void GoOffline();
    bool ShuttingDown() const;
    bool WaitFor (const std::atomic<bool>& flag);
    void SignalDone();
    juce::String LanguageCode() const;
    static juce::String SongName (const juce::String& path);

    // The requests, by number.
    bool StartSession();
    bool EndSession (const juce::String& a);
    bool UserLogin (const juce::String& a);
    bool SessionHeartbeat();
    void SongRequest (const juce::String& path, const juce::String& songPath);
    void RecordBannerClick (const juce::String& a);
    void RecordStoreAccess();
    void UploadSoundCloud (const juce::String& a, const juce::String& b, const juce::String& c);
    void RecordPackagePreview (const juce::String& a);
    void RecordPacdevResult (const juce::String& a);
    void RecordPackageDownloadStart (const juce::String& a);
    void RecordPackageDownloadFinish (const juce::String& a, const juce::String& b);
    void MixdownSong (const juce::String& a, const juce::String& b, const juce::String& c);
    void ProcessRequestURL (const juce::String& a);
    void SoundCloudSongShared (const juce::String& a);
    void RefreshStoreCreditsXML (const juce::String& a);
    void ResetPendingCredits();
    void RedeemStoreCreditXML (const juce::String& a, const juce::String& b);
    void GetLanguageList();
    void UpdateLanguage (const juce::String& b);
    void GetTranslations (int number, const juce::String& a);
    void UpdateTranslation (const juce::String& a, const juce::String& b);
    void DeleteTranslation (const juce::String& a);
    void UpdateStoreTranslation (const juce::String& a, const juce::String& b);
    bool UpdateUserAccount();
    void HighScoreRequest (int number, const juce::String& a, const juce::String& b);
    void UploadCrashReport (const juce::String& a);
    void GetLocalDevices();
    void UpdateDeviceName();
    void RecordSongTransfer (const juce::String& a, const juce::String& b, const juce::String& c);
    bool SetCampaign (const juce::String& a, const juce::String& b);

    void ReadProfile (const juce::XmlElement& reply);
    void ReadCampaigns (const juce::XmlElement& reply);
    void ApplyCampaignTrackingFile();

    const juce::String baseAddress;
    const Environment environment;
    juce::String macAddress;

    std::atomic<bool> usingDevServer { false };
    std::atomic<int> sessionId { 0 };
    std::atomic<bool> running { false };
    std::atomic<bool> languageAdmin { false }, online { false }, offline { false };
    std::atomic<int> storeWidth { 1020 }, storeHeight { 646 };
    std::atomic<int> downloadId { -1 }, storeAccessId { 0 };
    std::atomic<bool> addressReplyReady { false };
    std::atomic<bool> creditsDone { false }, creditsRead { false }, redeemDone { false };
    std::atomic<int> redeemResult { -1 };
    std::atomic<int> timerPeriod { onlinePeriodMs };
    std::atomic<bool> startInProgress { false }, showReferral { false }, showPromoCode { false };
    std::atomic<int> currentAndroidBuildNumber { 0 };
    std::atomic<bool> devicesDone { false }, devicesCompleted { false };

    mutable std::mutex textLock;        // the texts, the address reply, the lists below
    juce::String accountEmail;
    SessionTexts sessionTexts;
    std::unique_ptr<juce::XmlElement> addressReply;
    bool campaignListEnabled = false;
    std::vector<CampaignInfo> campaigns;

    mutable std::mutex queueLock;       // held only to append, copy or remove
    std::deque<std::unique_ptr<QueuedRequest>> queue;
    bool busy = false;                  // a request taken from the queue is running
    int runningNumber = 0;              // the request taken from the queue, 0 when none
    std::atomic<bool> runningAborted { false };   // the running request's exchange must end
    std::atomic<int> deviceWaiters { 0 };
    bool recordRequests = false;
    juce::StringArray recordedRequests;
    juce::WaitableEvent wakeEvent;
    juce::WaitableEvent doneEvent;      // a polled done flag rose

    JUCE_DECLARE_NON_COPYABLE (ClientServer)
};

/** The client's online flag; false without a client. */
bool IsClientServerOnline();

/** What the menus show of the session. */
struct WebServiceSession
{
    bool starting = false;          // a session is being started
    bool up = false, languageAdmin = false;
    juce::String helpUrl, privacyUrl, forumUrl;
};
WebServiceSession GetWebServiceSession();

/** Tests of the shell, which run no client, set what the menus see. */
void SetClientServerOnlineForTest (bool online);
void SetWebServiceSessionForTest (const WebServiceSession& session);
