/*
 * Accepts song connections from other computers, starts outgoing song transfers and keeps the list
 * of devices they are matched against. StartListening opens a port and starts run, which hands
 * each connection to Accept; StartTransfer is the outgoing counterpart. Both put a thread object
 * in a list guarded by threadLock, and handleMessage takes it out again when its end message
 * arrives. Addresses, the device list and the dialog target have separate locks, so a reader of
 * one does not wait for another. Once Stop has run, stopping stays set and new work is refused.
 */
#include "online/transfer/ClientClient.h"

#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "app/ServiceSettings.h"
#include "online/client/ClientServer.h"
#include "online/account/UserInfo.h"
#include "online/transfer/ClientClientProcess.h"
#include "online/transfer/ClientClientTransferSong.h"
#include "platform/SystemQueries.h"

#include <csignal>

namespace
{
std::atomic<ClientClient*> instance { nullptr };

// The mutex is built on first use, so it exists however early another static object's code calls
// in.
std::mutex& DialogLock()
{
    static std::mutex lock;
    return lock;
}
juce::MessageListener* dialogTarget = nullptr;

// Moves the matching entry out before erasing its slot, so erase destroys an empty pointer and the
// caller chooses when the thread object dies. The address is only compared, not followed; with no
// match the result is null.
template <typename List>
typename List::value_type TakeFrom (List& list, const void* object)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == object)
        {
            auto taken = std::move (*it);
            list.erase (it);
            return taken;
        }
    return {};
}
} // namespace

ClientClient::ClientClient() : ClientClient (Settings {})
{
}

ClientClient::ClientClient (Settings s)
    : juce::Thread ("ClientClient Thread"), settings (std::move (s)),
      devices (std::make_shared<const std::vector<LocalDevice>>())
{
    // A peer that goes away mid-write must fail the write, not end the program.
    std::signal (SIGPIPE, SIG_IGN);
}

ClientClient::~ClientClient()
{
    // The accept loop uses this class's members, so it has to end before they are destroyed.
    Stop();
    // Clears the global pointer only when it refers to this object, leaving another registered
    // service in place.
    if (instance.load() == this)
        instance = nullptr;
}

ClientClient* ClientClient::GetInstance() noexcept { return instance.load(); }
void ClientClient::SetInstance (ClientClient* service) noexcept { instance = service; }

void ClientClient::SetTransferDialogTarget (juce::MessageListener* listener)
{
    const std::lock_guard<std::mutex> guard (DialogLock());
    dialogTarget = listener;
}

void ClientClient::PostTransferDialogMessage (int id, int value, const juce::String& text)
{
    // The lock is held across the post, so SetTransferDialogTarget cannot return to a closing
    // dialog while a message to it is still being posted.
    const std::lock_guard<std::mutex> guard (DialogLock());
    PostCustomMessage (dialogTarget, id, value, text);
}

bool ClientClient::StartListening()
{
    {
        // Built without the lock and then copied in whole, so readers see the old list or the new
        // one. Outside the test service loopback is left out, since another computer cannot reach
        // this one by it.
        juce::StringArray addresses;
        if (ServiceSettings::IsTestService())
            addresses.add ("127.0.0.1");
        else
            for (auto& address : juce::IPAddress::getAllAddresses (false))
                if (address.toString() != "127.0.0.1")
                    addresses.add (address.toString());
        const std::lock_guard<std::mutex> guard (addressLock);
        localAddresses = addresses;
    }

    // The test service keeps the listener on this computer.
    const juce::String bindAddress = ServiceSettings::IsTestService() ? "127.0.0.1" : "";
    // Both ends of the range are tried. With the defaults, if 21112 is taken and 21113 is free,
    // the second pass succeeds and listeningPort becomes 21113.
    for (int port = settings.firstPort; port <= settings.lastPort; ++port)
    {
        auto socket = std::make_unique<juce::StreamingSocket>();
        if (socket->createListener (port, bindAddress))
        {
            // The listener must be in place before startThread, because run uses it without a null
            // check.
            listener = std::move (socket);
            listeningPort = port;
            startThread();
            return true;
        }
    }
    listeningPort = 0;   // nothing listens, and the service is told so
    return false;
}

void ClientClient::Stop()
{
    // Set before the lists are emptied: Accept tests it under threadLock, so no connection can be
    // added after the swap below.
    stopping = true;
    signalThreadShouldExit();
    // The thread must be finished before the listener it polls is deleted.
    stopThread (4000);   // the accept loop polls in short slices
    listener.reset();
    listeningPort = 0;

    // The lists are swapped out so that the waiting destructors run with threadLock free. An end
    // message still queued then finds no match and deletes nothing.
    std::vector<std::unique_ptr<ClientClientProcess>> in;
    std::vector<std::unique_ptr<ClientClientTransferSong>> out;
    {
        const std::lock_guard<std::mutex> guard (threadLock);
        in.swap (incoming);
        out.swap (outgoing);
    }
    // All threads are signalled before any is waited for, so they wind down together and the waits
    // overlap.
    for (auto& t : in)
        t->signalThreadShouldExit();
    for (auto& t : out)
        t->signalThreadShouldExit();
    in.clear();    // each destructor waits for its thread, which ends within a slice
    out.clear();
}

juce::String ClientClient::GetLocalAddresses() const
{
    return GetLocalAddressList().joinIntoString (";");
}

juce::StringArray ClientClient::GetLocalAddressList() const
{
    const std::lock_guard<std::mutex> guard (addressLock);
    return localAddresses;
}

void ClientClient::SetLocalDevices (const juce::XmlElement* reply)
{
    // The new list is filled without the lock, then replaces the old pointer. Readers that copied
    // the earlier pointer keep that list alive and unchanged. A reply lacking the device element
    // also leaves an empty list.
    auto list = std::make_shared<std::vector<LocalDevice>>();
    if (reply != nullptr)
        if (auto* rows = reply->getChildByName ("User_LocalDevices"))
            for (auto* row : rows->getChildIterator())
                list->push_back (LocalDevice::ReadFromXml (*row));
    const std::lock_guard<std::mutex> guard (deviceLock);
    devices = std::move (list);
}

std::optional<LocalDevice> ClientClient::GetDeviceAt (int index) const
{
    // Copying the shared pointer keeps the lock short; the index is then checked against the same
    // list it reads from.
    std::shared_ptr<const std::vector<LocalDevice>> list;
    {
        const std::lock_guard<std::mutex> guard (deviceLock);
        list = devices;
    }
    if (index < 0 || index >= (int) list->size())
        return std::nullopt;
    return (*list)[(size_t) index];
}

std::optional<LocalDevice> ClientClient::FindDevice (int deviceId) const
{
    std::shared_ptr<const std::vector<LocalDevice>> list;
    {
        const std::lock_guard<std::mutex> guard (deviceLock);
        list = devices;
    }
    for (auto& device : *list)
        if (device.deviceId == deviceId)
            return device;
    return std::nullopt;
}

int ClientClient::GetNumDevices() const
{
    const std::lock_guard<std::mutex> guard (deviceLock);
    // The pointer is never null, as the constructor starts with an empty list.
    return (int) devices->size();
}

void ClientClient::StartTransfer (const juce::String& songName, const juce::String& songFile, const juce::String& addresses,
                                  int port, int deviceId, const juce::String& archive, int lastSessionId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (stopping)
        return;
    ClientClientTransferSong::Target target { songName, songFile, addresses, port, deviceId, lastSessionId, archive };
    auto thread = std::make_unique<ClientClientTransferSong> (*this, std::move (target));
    auto* raw = thread.get();
    {
        const std::lock_guard<std::mutex> guard (threadLock);
        outgoing.push_back (std::move (thread));
    }
    // Started only once listed, so its end message can find it. The raw pointer stays valid after
    // the lock is released because removal happens on this same message thread.
    raw->startThread();
}

int ClientClient::GetNumIncoming() const
{
    const std::lock_guard<std::mutex> guard (threadLock);
    return (int) incoming.size();
}

int ClientClient::GetNumOutgoing() const
{
    const std::lock_guard<std::mutex> guard (threadLock);
    return (int) outgoing.size();
}

juce::File ClientClient::GetLibraryRoot() const
{
    if (settings.libraryRoot)
        return settings.libraryRoot();
    const auto root = GetOptions().library_root.Get().replaceCharacter ('\\', '/');
    // A relative or empty path yields an empty File, since juce::File expects an absolute one.
    return root.isNotEmpty() && juce::File::isAbsolutePath (root) ? juce::File (root) : juce::File();
}

int ClientClient::GetOwnDeviceId() const
{
    return settings.ownDeviceId ? settings.ownDeviceId() : UserInfo::GetInstance().GetDeviceId().getIntValue();
}

int ClientClient::GetOwnSessionId() const
{
    if (settings.ownSessionId)
        return settings.ownSessionId();
    auto* client = ClientServer::GetInstance();
    return client != nullptr ? client->GetSessionId() : 0;
}

bool ClientClient::RefreshLocalDevices() const
{
    if (settings.refreshLocalDevices)
        return settings.refreshLocalDevices();
    auto* client = ClientServer::GetInstance();
    return client != nullptr && client->RefreshLocalDevices();
}

juce::int64 ClientClient::GetFreeSpace (const juce::File& folder) const
{
    return settings.freeSpace ? settings.freeSpace (folder) : SystemQueries::GetFreeDiskSpace (folder);
}

void ClientClient::run()
{
    while (! threadShouldExit())
    {
        // The 100 ms limit makes the loop recheck its exit flag regularly even when nobody
        // connects, which keeps Stop's wait short.
        if (listener->waitUntilReady (true, 100) <= 0)
            continue;
        std::unique_ptr<juce::StreamingSocket> connection (listener->waitForNextConnection());
        if (connection != nullptr)
            Accept (std::move (connection));
    }
}

void ClientClient::Accept (std::unique_ptr<juce::StreamingSocket> connection)
{
    const std::lock_guard<std::mutex> guard (threadLock);
    // A finished connection counts until its end message is handled. With the default limit of 8,
    // a ninth is refused while eight are still listed.
    if (stopping || (int) incoming.size() >= settings.maxConnections)
        return;   // refused: the connection closes here
    incoming.push_back (std::make_unique<ClientClientProcess> (*this, std::move (connection)));
    incoming.back()->startThread();
}

void ClientClient::handleMessage (const juce::Message& message)
{
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    // Declared outside the locked block so the destructor's wait happens after threadLock is
    // released and does not hold up Accept or the counters.
    std::unique_ptr<juce::Thread> finished;
    {
        const std::lock_guard<std::mutex> guard (threadLock);
        if (custom->id == processEnded)
            finished = TakeFrom (incoming, custom->object);
        else if (custom->id == transferEnded)
            finished = TakeFrom (outgoing, custom->object);
    }
    finished.reset();   // waits for a thread that has posted its last message
}
