/* A headless device for the transfer tests: the real transfer service and web-service client
   with a library, home and settings of its own. Commands arrive one per line on stdin; what the
   program would post to its main window and transfer dialog is printed on stdout as
   "MSG <id> <int> <text>". End of input quits.

   Commands:
     port                           prints "PORT <listening port>"
     devices                        request 35, then "DEVICES <count>"
     send <song file> <id> [<id>…]  packs the song and sends it to those devices (at most the
                                    option max_transfer_threads at a time); each report prints
                                    its message, and "SENT" follows the last one
     rename <name> | overwrite      settles the last name conflict: "RESOLVED 1" or "RESOLVED 0"
     session                        "SESSION <session id> <device id>" once the session is up
     idle                           "IDLE" once the web-service queue is empty

   Options: --library DIR --home DIR --settings FILE [--idle-ms N] [--max-archive BYTES]
            [--free-space BYTES] [--threads N] */

#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "app/ServiceSettings.h"
#include "online/client/ClientServer.h"
#include "online/account/UserInfo.h"
#include "online/transfer/ClientClient.h"
#include "online/transfer/ReceivedSong.h"
#include "online/transfer/SongArchiveBuilder.h"
#include "online/transfer/SongNameConflict.h"
#include "online/transfer/TransferSchedule.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace
{
// Flushed line by line because stdout into a pipe is buffered, and a test waiting for an answer
// would not see it.
void Print (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

// The fallback is used when the option is missing and also when it is the last argument with no
// value behind it.
juce::String Option (const juce::StringArray& args, const char* name, const juce::String& fallback = {})
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Commands and messages are handled on the message thread; only the work given to RunInBackground
// runs elsewhere.
class Peer : public juce::MessageListener
{
public:
    Peer (const juce::StringArray& args)
    {
        library = juce::File (Option (args, "--library"));
        GetOptions().CreateLibraryFolders (library.getFullPathName());
        GetOptions().max_transfer_threads = Option (args, "--threads", "4").getIntValue();
        UserInfo::GetInstance().LoadFile();

        ClientClient::Settings settings;
        settings.idleTimeoutMs = Option (args, "--idle-ms", "30000").getIntValue();
        settings.connectTimeoutMs = 2000;
        // A missing option reads as 0, so the service's own default stays in place.
        if (auto cap = Option (args, "--max-archive").getLargeIntValue(); cap > 0)
            settings.maxArchiveBytes = cap;
        if (auto free = Option (args, "--free-space").getLargeIntValue(); free > 0)
            settings.freeSpace = [free] (const juce::File&) { return free; };
        // Copied after the options have been applied, so a song settled by rename or overwrite is
        // unpacked under the same cap and free-space figure as the service uses.
        limits.maxTotalBytes = settings.maxArchiveBytes;
        limits.freeSpace = settings.freeSpace;
        service = std::make_unique<ClientClient> (settings);
        ClientClient::SetInstance (service.get());
        service->StartListening();

        SetMainWindowMessageTarget (this);
        ClientClient::SetTransferDialogTarget (this);

        // These callbacks reach into service, which is why it is created and listening before the
        // client exists, and why the destructor frees the client first.
        ClientServer::Environment environment;
        environment.localPort = [this] { return service->GetListeningPort(); };
        environment.localAddresses = [this] { return service->GetLocalAddressList(); };
        environment.setLocalDevices = [this] (const juce::XmlElement& reply) { service->SetLocalDevices (&reply); };
        environment.deviceName = [] { return juce::String ("peer"); };
        client = std::make_unique<ClientServer> (ServiceSettings::GetBase (false), environment);
        ClientServer::SetInstance (client.get());
        client->QueueRequest (1);
    }

    // The order matters. The message targets go first, so nothing more is posted to a dying
    // object. The worker is joined while client and service still exist, since its work uses them.
    // The instance pointers are cleared before the objects behind them are freed.
    ~Peer() override
    {
        SetMainWindowMessageTarget (nullptr);
        ClientClient::SetTransferDialogTarget (nullptr);
        if (worker.joinable())
            worker.join();
        service->Stop();
        ClientClient::SetInstance (nullptr);
        ClientServer::SetInstance (nullptr);
        client.reset();
        service.reset();
    }

    void handleMessage (const juce::Message& message) override
    {
        auto* m = dynamic_cast<const CustomMessage*> (&message);
        if (m == nullptr)
            return;
        if (m->id == ClientClient::nameConflict)
        {
            // The message carries a raw pointer, and this takes ownership of it. A newer conflict
            // frees the one before, so only the last can be settled.
            conflict.reset (static_cast<SongNameConflict*> (m->object));
            Print ("MSG 84 0 " + conflict->songName);
            return;
        }
        if (m->id == ClientClient::transferProgress)
            return;   // many; the reports below carry the outcome
        Print ("MSG " + juce::String (m->id) + " " + juce::String (m->value) + " " + m->text);
        // A true result from OnReport marks the last report, so SENT comes after that report's own
        // MSG line. A peer that has sent nothing has no schedule and just prints.
        if ((m->id == ClientClient::transferSucceeded || m->id == ClientClient::transferFailed) && schedule != nullptr
            && schedule->OnReport (*service, m->value, m->id == ClientClient::transferSucceeded))
            Print ("SENT");
    }

    void Command (const juce::String& line)
    {
        // A path with blanks has to be quoted. The tokeniser keeps the quotes on the word, so the
        // send branch strips them. An empty line gives an empty verb, which matches no command and
        // prints nothing.
        const auto words = juce::StringArray::fromTokens (line, " ", "\"");
        const auto verb = words[0];
        if (verb == "port")
            Print ("PORT " + juce::String (service->GetListeningPort()));
        else if (verb == "devices")
            RunInBackground ([this] { client->RefreshLocalDevices(); },
                             [this] { Print ("DEVICES " + juce::String (service->GetNumDevices())); });
        else if (verb == "send")
            Send (words[1].unquoted(), words);
        else if (verb == "rename" || verb == "overwrite")
            Resolve (verb == "overwrite", line.fromFirstOccurrenceOf (" ", false, false));
        else if (verb == "session")
            RunInBackground ([this] { while (! client->IsOnline() && ! client->IsOffline()) juce::Thread::sleep (10); },
                             [this] { Print ("SESSION " + juce::String (client->GetSessionId()) + " "
                                             + UserInfo::GetInstance().GetDeviceId()); });
        else if (verb == "idle")
            RunInBackground ([this] { while (! client->IsIdle()) juce::Thread::sleep (10); }, [] { Print ("IDLE"); });
    }

private:
    // Runs work on a thread of its own and then the follow-up on the message thread. There is one
    // worker at a time: a second call blocks until the first has finished. By then the first
    // follow-up has been posted, so the answers keep the order of the commands.
    void RunInBackground (std::function<void()> work, std::function<void()> then)
    {
        if (worker.joinable())
            worker.join();
        worker = std::thread ([work, then] { work(); juce::MessageManager::callAsync (then); });
    }

    void Send (const juce::String& songFile, const juce::StringArray& words)
    {
        auto file = juce::File (songFile);
        schedule = std::make_unique<TransferSchedule> (file.getFileNameWithoutExtension(), songFile);
        // Words 0 and 1 are the verb and the file, so ids start at 2: "send song 12 15" makes
        // items for 12 and 15.
        for (int i = 2; i < words.size(); ++i)
            schedule->GetItems().push_back ({ words[i].getIntValue(), true });
        RunInBackground ([this, file]
        {
            // Refreshed first, because the reply hands the service the device list it needs for
            // sending. What is packed next is the folder around the song file, not the file alone.
            client->RefreshLocalDevices();
            archive = SongArchiveBuilder::Build (file.getParentDirectory(), library.getChildFile ("Temp"));
        }, [this]
        {
            // Runs on the message thread after the build has ended, so archive is complete when
            // the schedule gets it, and it is set before any transfer starts.
            schedule->SetArchive (archive);
            schedule->StartAll (*service, GetOptions().max_transfer_threads.load());
        });
    }

    void Resolve (bool overwrite, const juce::String& newName)
    {
        bool ok = false;
        // With no conflict received yet the answer is "RESOLVED 0". The conflict stays held
        // afterwards, so a further command acts on the same one.
        if (conflict != nullptr)
        {
            const auto songs = library.getChildFile ("Songs");
            const juce::File archiveFile (conflict->archivePath);
            ok = overwrite ? ReceivedSong::Overwrite (archiveFile, songs, conflict->songName, limits)
                           : ReceivedSong::Rename (archiveFile, songs, conflict->songName, newName, limits);
        }
        Print ("RESOLVED " + juce::String (ok ? 1 : 0));
    }

    juce::File library, archive;
    ArchiveUnpacker::Limits limits;
    std::unique_ptr<ClientClient> service;
    std::unique_ptr<ClientServer> client;
    std::unique_ptr<TransferSchedule> schedule;
    std::unique_ptr<SongNameConflict> conflict;
    std::thread worker;
};

// Set while the message loop runs. It is null again after the loop, so a command still waiting
// then finds no peer to act on.
std::atomic<Peer*> current { nullptr };
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Before anything reads them: this device's own home, trash and settings.
    const auto home = Option (args, "--home");
    ::setenv ("HOME", home.toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/.local/share").toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    ::setenv ("TINDERBOLT_USER_SETTINGS", Option (args, "--settings").toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    // Created after the framework is initialised and freed explicitly before that object goes out
    // of scope.
    auto peer = std::make_unique<Peer> (args);
    // Printed without being asked, so whoever started the process learns the port first.
    Print ("PORT " + juce::String (ClientClient::GetInstance()->GetListeningPort()));
    current = peer.get();

    // Reading stdin blocks, so it has its own thread. It never touches the peer itself but posts
    // each line to the message thread.
    std::thread input ([]
    {
        std::string line;
        while (std::getline (std::cin, line))
        {
            const auto text = juce::String::fromUTF8 (line.c_str()).trim();
            juce::MessageManager::callAsync ([text] { if (auto* p = current.load()) p->Command (text); });
        }
        // Posted behind the commands read before, so these have been handed to the peer when the
        // loop stops.
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    current = nullptr;
    // Posting the stop is the input thread's last act, so this join does not wait for more input.
    input.join();
    peer.reset();
    return 0;
}
