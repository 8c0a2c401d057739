#pragma once

#include "tests/common/TestSupport.h"
#include "tests/online/TlsStandIn.h"

#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "online/client/ClientServer.h"
#include "online/client/ClientTargets.h"
#include "online/account/UserInfo.h"

#include <gtest/gtest.h>

/** Records the messages posted to it, on the message thread. */
class RecordingTarget : public juce::MessageListener
{
public:
    struct Entry
    {
        int id, value;
        juce::String text;
    };

    void handleMessage (const juce::Message& message) override
    {
        if (auto* custom = dynamic_cast<const CustomMessage*> (&message))
            entries.push_back ({ custom->id, custom->value, custom->text });
    }

    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (auto& e : entries)
            ids.push_back (e.id);
        return ids;
    }

    std::vector<Entry> entries;
};

/** A client against the stand-in, with a library folder, a settings store and a recording main
    window of its own. */
class OnlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& service = TlsStandIn::Get();
        service.SetScriptText ("{}");
        service.ClearLog();
        GetOptions().CreateLibraryFolders (library.Get().getFullPathName());
        UserInfo::GetInstance().ResetForTest();
        ClientTargets::ClearAllForTest();
        SetCurrentUserId (0);
        SetMainWindowMessageTarget (&mainWindow);
    }

    void TearDown() override
    {
        client.reset();
        SetMainWindowMessageTarget (nullptr);
        ClientTargets::ClearAllForTest();
    }

    ClientServer& StartClient (const juce::String& base, ClientServer::Environment environment = {})
    {
        client.reset();
        client = std::make_unique<ClientServer> (base, std::move (environment));
        ClientServer::SetInstance (client.get());
        return *client;
    }
    ClientServer& StartClient() { return StartClient (TlsStandIn::Get().Base(), environment); }

    ClientServer::Environment environment;   // what StartClient () hands the client

    /** Runs the queue to its end and delivers what the worker posted. */
    void Drain()
    {
        ASSERT_TRUE (PumpMessagesUntil ([this] { return client->IsIdle(); }, 30000));
        DeliverPosted();
    }

    /** Delivers every message posted so far (the queue is first in, first out). */
    static void DeliverPosted()
    {
        bool reached = false;
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        PumpMessagesUntil ([&reached] { return reached; }, 10000);
    }

    /** A session opened from the full fixture. */
    void OpenSession (const char* fixture = "StartSession.xml")
    {
        SetScript (juce::String ("{\"metrics/StartSession\": [{\"fixture\": \"") + fixture + "\"}]}");
        StartClient();
        client->QueueRequest (1);
        Drain();
        ASSERT_TRUE (client->IsOnline());
        TlsStandIn::Get().ClearLog();
        mainWindow.entries.clear();
    }

    static void SetScript (const juce::String& json) { TlsStandIn::Get().SetScriptText (json); }
    static std::vector<juce::var> Log() { return TlsStandIn::Get().ReadLog(); }

    ScopedSettingsStore settings;
    TempFolder library;
    RecordingTarget mainWindow;
    std::unique_ptr<ClientServer> client;
};
