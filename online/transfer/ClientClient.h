#pragma once

#include "online/transfer/LocalDevice.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ClientClientProcess;
class ClientClientTransferSong;

/** Sends songs to the user's other computers and receives theirs, over TCP on the local network.
    One instance lives from start-up to shutdown: its thread accepts connections on the first free
    port from 21112, each connection and each outgoing song runs on a thread of its own, and results
    reach the interface only as posted messages. The web service lists the devices; a peer is taken
    only when its numbers match that list and it connects from one of its listed addresses. */
class ClientClient : public juce::Thread,
                     public juce::MessageListener
{
public:
    /** The messages of a transfer: 84 and 85 go to the main window, 87 to 89 to the open transfer
        dialog, 82 and 83 to this service. */
    enum MessageIds : int
    {
        transferEnded = 82,
        processEnded = 83,
        nameConflict = 84,
        songReceived = 85,
        transferProgress = 87,
        transferSucceeded = 88,
        transferFailed = 89,
    };

    /** What the service needs of the program; each has a default. */
    struct Settings
    {
        int firstPort = 21112, lastPort = 21142;
        int idleTimeoutMs = 30000;
        int connectTimeoutMs = 5000;
        int maxConnections = 8;
        juce::int64 maxArchiveBytes = (juce::int64) 4 << 30;
        std::function<juce::int64 (const juce::File&)> freeSpace;   // statvfs when empty
        std::function<juce::File()> libraryRoot;                      // the options' library root
        std::function<int()> ownDeviceId;                             // the user record's device id
        std::function<int()> ownSessionId;                            // the web-service session
        std::function<bool()> refreshLocalDevices;                    // request 35, waited for
    };

    ClientClient();
    explicit ClientClient (Settings settings);
    ~ClientClient() override;

    /** Fills the local addresses, opens the listener and starts the thread; false when no port
        could be opened. */
    bool StartListening();
    /** Ends the accept loop and every connection and transfer, waiting for their threads. */
    void Stop();

    /** The port that listens, 0 when none does. */
    int GetListeningPort() const noexcept { return listeningPort.load(); }
    juce::String GetLocalAddresses() const;
    juce::StringArray GetLocalAddressList() const;

    /** The reply of request 35: the list is replaced in one step. A null reply empties it. */
    void SetLocalDevices (const juce::XmlElement* reply);
    std::optional<LocalDevice> GetDeviceAt (int index) const;
    std::optional<LocalDevice> FindDevice (int deviceId) const;
    int GetNumDevices() const;

    /** Message thread. Starts a thread that sends the archive to the device; returns at once. */
    void StartTransfer (const juce::String& songName, const juce::String& songFile, const juce::String& addresses,
                        int port, int deviceId, const juce::String& archive, int lastSessionId);

    int GetNumIncoming() const;
    int GetNumOutgoing() const;

    const Settings& GetSettings() const noexcept { return settings; }
    juce::File GetLibraryRoot() const;
    int GetOwnDeviceId() const;
    int GetOwnSessionId() const;
    bool RefreshLocalDevices() const;
    juce::int64 GetFreeSpace (const juce::File& folder) const;

    static ClientClient* GetInstance() noexcept;
    static void SetInstance (ClientClient* service) noexcept;

    /** The open transfer dialog's listener (null: none). Posting and clearing share one lock, so
        nothing reaches a dialog that is being destroyed. Any thread. */
    static void SetTransferDialogTarget (juce::MessageListener* listener);
    static void PostTransferDialogMessage (int id, int value, const juce::String& text);

    void run() override;
    /** Message thread: a finished connection or transfer is removed and deleted. */
    void handleMessage (const juce::Message&) override;

private:
    void Accept (std::unique_ptr<juce::StreamingSocket> connection);

    const Settings settings;
    std::atomic<int> listeningPort { 0 };
    std::unique_ptr<juce::StreamingSocket> listener;
    std::atomic<bool> stopping { false };

    mutable std::mutex addressLock;
    juce::StringArray localAddresses;

    mutable std::mutex deviceLock;
    std::shared_ptr<const std::vector<LocalDevice>> devices;

    mutable std::mutex threadLock;   // the two lists: appended by their creators, removed on the message thread
    std::vector<std::unique_ptr<ClientClientProcess>> incoming;
    std::vector<std::unique_ptr<ClientClientTransferSong>> outgoing;

    JUCE_DECLARE_NON_COPYABLE (ClientClient)
};
