#pragma once

#include "tests/common/TestSupport.h"

#include "tests/online/TlsStandIn.h"
#include "tests/ui/DialogFixture.h"

#include "app/OptionsData.h"
#include "online/client/ClientServer.h"
#include "online/client/ClientTargets.h"
#include "online/account/UserInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The language editors in the harness's window, talking to the stand-in service through a
    real web-service client made on the harness's message thread. */
class EditorFixture : public DialogFixture
{
protected:
    void SetUp() override
    {
        TlsStandIn::Get().SetScriptText ("{}");
        TlsStandIn::Get().ClearLog();
        GetOptions().CreateLibraryFolders (library.Get().getFullPathName());
        UserInfo::GetInstance().ResetForTest();
        ClientTargets::ClearAllForTest();
        SetCurrentUserId (0);
        // The editors take most of a main window of the program's usual size.
        ui.Run ([this] { ui.GetContent().setSize (1280, 860); });
        ui.Flush();
    }

    void TearDown() override
    {
        DialogFixture::TearDown();
        ui.Run ([this] {
            ClientServer::SetInstance (nullptr);
            client.reset();
        });
        ClientTargets::ClearAllForTest();
    }

    void StartClient()
    {
        ui.Run ([this] {
            client = std::make_unique<ClientServer> (TlsStandIn::Get().Base());
            ClientServer::SetInstance (client.get());
        });
    }

    /** A client with an open session (LanguageAdmin 1), the log cleared after it. */
    void OpenSession()
    {
        SetScript ("{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}]}");
        StartClient();
        client->QueueRequest (1);
        Settle();
        ASSERT_NE (client->GetSessionId(), 0);
        TlsStandIn::Get().ClearLog();
    }

    /** Waits for the client's queue to run out, then delivers what it posted (and what that
        posted in turn). */
    void Settle()
    {
        // What the answers post may queue further requests (a save walk): settled once a
        // delivery leaves the client idle.
        const auto until = juce::Time::getMillisecondCounter() + 30000;
        for (;;)
        {
            while (client != nullptr && ! client->IsIdle() && juce::Time::getMillisecondCounter() < until)
                ui.Flush();
            ASSERT_TRUE (client == nullptr || client->IsIdle());
            for (int i = 0; i < 3; ++i)
                ui.Flush();
            if (client == nullptr || client->IsIdle() || juce::Time::getMillisecondCounter() >= until)
                break;
        }
    }

    static void SetScript (const juce::String& json) { TlsStandIn::Get().SetScriptText (json); }

    /** The logged requests' paths without the base, in order. */
    static juce::StringArray Paths()
    {
        juce::StringArray paths;
        for (auto& r : TlsStandIn::Get().ReadLog())
            paths.add (r["path"].toString().fromLastOccurrenceOf ("/metrics/", false, false));
        return paths;
    }
    static juce::var LastTo (const juce::String& path)
    {
        auto requests = TlsStandIn::Get().RequestsTo (path);
        return requests.empty() ? juce::var() : requests.back();
    }

    /** A JSON reply body, quoted for the script. */
    static juce::String Body (const juce::String& xml) { return "{\"body\": " + juce::JSON::toString (xml) + "}"; }

    /** Types the text into the field through the window's key handling. */
    void Type (juce::TextEditor& editor, const juce::String& text)
    {
        ui.Run ([&] { editor.grabKeyboardFocus(); editor.moveCaretToEnd(); });
        for (auto ch : text)
            ui.KeyTo (editor, juce::KeyPress ((int) ch, {}, ch));
        ui.Flush();
    }

    juce::String TopTitle()
    {
        juce::String title;
        ui.Run ([&] { if (auto* top = ui.GetTopDialog()) title = top->GetTitle(); });
        return title;
    }

    /** A status box opens when the client's thread takes the request (message 50) and closes
        with the answer: a slow machine shows it late, a fast one may close it before a look, so
        this only waits a while for it and asserts nothing. */
    void WaitForBox (const juce::String& title)
    {
        WaitUntil ([&] { return TopTitle() == title; }, 3000);
    }

    static ::testing::AssertionResult MatchesGolden (juce::Component& c, const juce::String& name)
    {
        return UiHarness::ImageMatchesGolden (UiHarness::Snapshot (c), GetSourceDirectory().getChildFile ("tests/home/golden"), name);
    }

    ScopedSettingsStore settings;
    TempFolder library;
    std::unique_ptr<ClientServer> client;
};
