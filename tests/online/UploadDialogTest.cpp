// The SoundCloud upload dialog in a real window against the stand-in's SoundCloud base: typed
// into and clicked through the peer, its panels (goldens), the web service's record of the
// upload, failed sign-ins shown by the dialog, and a close during processing.

#include "tests/online/DialogTestSupport.h"
#include "tests/online/TlsStandIn.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "online/client/ClientServer.h"
#include "online/soundcloud/SoundCloudSettingsFile.h"
#include "online/soundcloud/UploadDialog.h"
#include "platform/SettingsStore.h"
#include "server/DataTypes.h"
#include "ui/DialogStack.h"

namespace
{
const char* const token = "tok-9f8e";

juce::String Json (const juce::String& body) { return "{\"body\": " + juce::JSON::toString (body) + ", \"content_type\": \"application/json\"}"; }

class Upload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::XmlElement machine ("settings");
        const std::pair<const char*, juce::String> values[] = {
            { "BaseURL", TlsStandIn::Get().Base().replace ("/prod/", "/soundcloud/") },
            { "ClientID", "0123456789abcdef0123456789abcdef" },
            { "ClientSecret", "fedcba9876543210fedcba9876543210" } };
        for (auto& [name, value] : values)
        {
            auto* v = machine.createNewChildElement ("value");
            v->setAttribute ("key", "Software\\Quorvale\\SoundCloud");
            v->setAttribute ("name", name);
            v->addTextElement (value);
        }
        // The harness's own settings store.
        const auto machineFile = SettingsStore::GetMachineStoreFile();
        machineFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (machine.writeTo (machineFile));
        TlsStandIn::Get().ClearLog();

        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        ui.GetServer().AddSong ("My Song");
        // From here on the client collects its requests for TakeRequests, by which the tests tell
        // whether an upload was recorded.
        client.RecordRequestsForTest();
        ClientServer::SetInstance (&client);
        mixdown = ui.GetServer().GetLibrary().getChildFile ("Mixdowns/Song.ogg");
        mixdown.getParentDirectory().createDirectory();
        juce::MemoryBlock bytes;
        // This makes 400,000 bytes of repeated text, not real audio; the tests check the upload's
        // file name and content type, not its sound.
        for (int i = 0; i < 100000; ++i)
            bytes.append ("OggS", 4);
        mixdown.replaceWithData (bytes.getData(), bytes.getSize());
    }

    void TearDown() override
    {
        // The dialogs are closed while the client is still installed, and the global pointer is
        // cleared before the client, a member of this fixture, is destroyed.
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
        ClientServer::SetInstance (nullptr);
    }

    // Creates and shows the dialog inside ui.Run and hands back a plain pointer that owns nothing.
    // The tests stop using it as soon as they have closed the dialog.
    UploadDialog* Open()
    {
        UploadDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new UploadDialog (mixdown.getFullPathName());
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    bool Until (const std::function<bool()>& condition) { return dialogtest::Until (ui, condition); }
    void Type (TextEditorControl& field, const juce::String& text) { dialogtest::Type (ui, field, text); }

    // Flush handles what the click itself sets off. Results that depend on a server reply come
    // later, so the tests wait for those with Until or WaitUntil.
    void ClickOk (UploadDialog& d) { ui.Click (d.GetOkButton(), d.GetOkButton().getLocalBounds().getCentre()); ui.Flush(); }
    void ClickCancel (UploadDialog& d) { ui.Click (d.GetCancelButton(), d.GetCancelButton().getLocalBounds().getCentre()); ui.Flush(); }

    // Gives an empty string when the top dialog is not a message box, or there is none, so it can
    // be polled until the expected message appears.
    juce::String TopMessage()
    {
        juce::String text;
        auto* top = ui.GetTopDialog();
        ui.Run ([&] {
            if (auto* ok = dynamic_cast<OkDialog*> (top))
                text = ok->GetMessageLabel().getText();
        });
        return text;
    }

    // No test may reach the user's own keyring: the password then stays in memory only.
    ScopedEnvironment noBus { "DBUS_SESSION_BUS_ADDRESS", {} };
    // Declared after noBus, so the harness is built with the changed environment and destroyed
    // before noBus is.
    UiHarness ui;
    ClientServer client;
    juce::File mixdown;
};
}

TEST_F (Upload, SignInUploadAndProcessingEndInTheCompletionViewAndOneRecordOfTheUpload)
{
    // The track's state is scripted as processing, then finished, so the dialog has to poll twice
    // before it can reach the completion view.
    TlsStandIn::Get().SetScriptText (
        "{\"/soundcloud/oauth2/token\": [" + Json (juce::String ("{\"access_token\": \"") + token + "\"}") + "],"
        " \"/soundcloud/tracks.json\": [" + Json ("{\"id\": 31}") + "],"
        " \"/soundcloud/tracks/31.json\": [" + Json ("{\"state\": \"processing\"}") + ", " + Json ("{\"state\": \"finished\"}") + "]}");
    auto* dialog = Open();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetPanel(), UploadDialog::Panel::signIn);
        EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Ok");
        EXPECT_EQ (dialog->GetTitleField().GetText(), "My Song") << "prefilled from the song's name";
        EXPECT_EQ (dialog->getHeight(), 7 * GetDrawingMetrics().menuRowHeight + 5 * GetDrawingMetrics().dialogSpacing);
    });

    // The characters &, =, + and % have meanings of their own in form data, and the last one takes
    // two bytes in UTF-8. The logged password matches further down only if they were encoded
    // properly.
    const auto password = juce::String::fromUTF8 ("p&s=+%\xc3\xa9");
    Type (dialog->GetLoginField(), "me@x.io");
    Type (dialog->GetPasswordField(), password);
    ui.Run ([&] {
        dialog->grabKeyboardFocus();   // no caret in the picture
        EXPECT_TRUE (dialogtest::Golden (*dialog, "soundcloud_sign_in"));
    });
    ClickOk (*dialog);
    ASSERT_TRUE (Until ([&] { return dialog->GetPanel() == UploadDialog::Panel::upload; }));

    // An empty title disables Upload; a character enables it again.
    ui.Run ([&] { dialog->GetTitleField().GetEditor().selectAll(); });
    // With the whole title selected, one backspace empties the field.
    ui.KeyTo (dialog->GetTitleField().GetEditor(), juce::KeyPress (juce::KeyPress::backspaceKey));
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (dialog->GetOkButton().isEnabled()); });
    Type (dialog->GetTitleField(), "Take 2");
    Type (dialog->GetDescriptionField(), "Made & mixed");
    ui.Click (dialog->GetPrivateButton(), dialog->GetPrivateButton().getLocalBounds().getCentre());
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Upload");
        EXPECT_TRUE (dialog->GetOkButton().isEnabled());
        EXPECT_FALSE (dialog->GetPublicButton().getToggleState());
        EXPECT_TRUE (dialogtest::Golden (*dialog, "soundcloud_upload_form"));
    });

    ClickOk (*dialog);
    ASSERT_TRUE (Until ([&] { return dialog->GetPanel() == UploadDialog::Panel::complete; }));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (dialog->GetOkButton().isVisible());
        EXPECT_EQ (dialog->GetCancelButton().getButtonText(), "Done");
        EXPECT_TRUE (dialogtest::Golden (*dialog, "soundcloud_upload_complete"));
        dialog->UpdateState();   // later change messages record nothing more
    });
    // One entry in total, although UpdateState was called once more after completion. It carries
    // the edited title and the description as typed, with the & unchanged, and ends in an empty
    // field.
    EXPECT_EQ (client.TakeRequests(), juce::StringArray ("11 " + mixdown.getFullPathName() + "|Take 2|Made & mixed|"));

    const auto log = TlsStandIn::Get().ReadLog();
    ASSERT_EQ (log.size(), 5u) << "token, upload, two polls, final fetch";
    EXPECT_EQ (LoggedValue (log[0], "password"), password);
    EXPECT_EQ (LoggedValue (log[0], "username"), "me@x.io");
    auto* parts = log[1]["parts"].getArray();
    ASSERT_NE (parts, nullptr);
    // The upload is a multipart request with six parts. Sharing, which the Private button affects,
    // is the fifth, and the file is the last.
    ASSERT_EQ (parts->size(), 6);
    EXPECT_EQ (parts->getReference (4)["name"].toString(), "track[sharing]");
    EXPECT_EQ (parts->getReference (5)["filename"].toString(), "Song.ogg");
    EXPECT_EQ (parts->getReference (5)["content_type"].toString(), "audio/ogg");
    // Starts at the third request: the first one obtains the token, and the second is the upload
    // whose parts were checked above. The two polls and the final fetch carry the token in the
    // query.
    for (size_t i = 2; i < log.size(); ++i)
        EXPECT_EQ (LoggedValue (log[i], "oauth_token", "query"), token);

    ClickCancel (*dialog);
    ui.Flush();
    EXPECT_FALSE (mixdown.exists()) << "closing deletes the mixdown";
    EXPECT_EQ (ui.GetTopDialog(), nullptr);
    const auto file = SoundCloudSettingsFile::GetFile();
    ASSERT_TRUE (file.existsAsFile()) << "the account is kept";
    const auto saved = SoundCloudSettingsFile::Load (file);
    // The login is written to the file although the upload is over and the dialog closed; the next
    // dialog can fill it in from there.
    EXPECT_EQ (saved.getChildWithName ("SoundCloud").getProperty ("login").toString(), "me@x.io");
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), bytes.getSize()).indexOf ("p&s"), -1) << "no password in the file";
}

TEST_F (Upload, AFailedSignInIsShownByTheDialogWhichKeepsTheTypedAccount)
{
    struct Case { const char* name; juce::String reply, message; };
    // An error object in JSON means that the service has answered and refused the account. A page
    // that is not JSON, or an empty reply, is reported as a missing connection instead.
    const Case cases[] = {
        { "error object", Json ("{\"error\": \"invalid_grant\"}"), "Invalid SoundCloud Login" },
        { "html page", "{\"body\": \"<html>down</html>\", \"content_type\": \"text/html\"}", "No Internet Connection Found" },
        { "empty", "{\"fault\": \"empty\"}", "No Internet Connection Found" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TlsStandIn::Get().SetScriptText ("{\"/soundcloud/oauth2/token\": [" + c.reply + "]}");
        auto* dialog = Open();
        // True for the first case alone, as the address of c is compared with the start of the
        // array; this works because c is a reference. Later rounds rely on the login kept from the
        // first, so the order matters.
        if (&c == cases)
            Type (dialog->GetLoginField(), "me@x.io");
        else
            ui.Run ([&] {
                // The login the last dialog kept; its password stayed in memory (no keyring here).
                EXPECT_EQ (dialog->GetLoginField().GetText(), "me@x.io");
                EXPECT_EQ (dialog->GetPasswordField().GetText(), "");
                EXPECT_EQ (dialog->GetPanel(), UploadDialog::Panel::signIn) << "a stored account still signs in first";
            });
        // Typed anew in each round, since a new dialog opens with an empty password field.
        Type (dialog->GetPasswordField(), "pw");
        ui.KeyTo (dialog->GetPasswordField().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
        // TopMessage enters ui.Run by itself, so it is polled with the plain WaitUntil and not
        // with Until, which is given the harness.
        ASSERT_TRUE (WaitUntil ([&] { return TopMessage() == c.message; }, 30000));
        ui.Run ([&] {
            EXPECT_EQ (dialog->GetPanel(), UploadDialog::Panel::signIn);
            // The button read "Ok" when the dialog was first opened and reads "Login" after a
            // failed attempt, while the panel and the typed login stay.
            EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Login");
            EXPECT_EQ (dialog->GetLoginField().GetText(), "me@x.io");
            // Closes the message and the upload dialog beneath it, so the next round starts from a
            // newly opened one. The dialog pointer must not be used after this.
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
    }
    // Checked after the loop, so it covers all three failed sign-ins.
    EXPECT_TRUE (client.TakeRequests().isEmpty());
}

TEST_F (Upload, ClosingDuringProcessingStopsThePollingAndDeletesTheMixdown)
{
    // Just one state is scripted, while the test waits for two polls and still expects processing.
    // It relies on the last reply being served again.
    TlsStandIn::Get().SetScriptText (
        "{\"/soundcloud/oauth2/token\": [" + Json (juce::String ("{\"access_token\": \"") + token + "\"}") + "],"
        " \"/soundcloud/tracks.json\": [" + Json ("{\"id\": 5}") + "],"
        " \"/soundcloud/tracks/5.json\": [" + Json ("{\"state\": \"processing\"}") + "]}");
    auto* dialog = Open();
    Type (dialog->GetLoginField(), "me@x.io");
    Type (dialog->GetPasswordField(), "pw");
    ClickOk (*dialog);
    ASSERT_TRUE (Until ([&] { return dialog->GetPanel() == UploadDialog::Panel::upload; }));
    ClickOk (*dialog);
    // Two logged polls prove that polling repeats, so the close further down interrupts a running
    // cycle and not a single request.
    ASSERT_TRUE (WaitUntil ([] { return TlsStandIn::Get().RequestsTo ("/tracks/5.json").size() >= 2; }, 30000));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetPanel(), UploadDialog::Panel::progress);
        EXPECT_EQ (dialog->GetProgressLabel().getText(), "SoundCloud is processing.\nThis could take a moment...");
        // The file itself has been sent by now, so the bar stays at 100 while the service is still
        // working on it.
        EXPECT_EQ (dialog->GetProgressBar().GetValue(), 100.0);
        EXPECT_EQ (dialog->GetPercentLabel().getText(), "100%");
        EXPECT_TRUE (dialogtest::Golden (*dialog, "soundcloud_processing"));
    });
    ClickCancel (*dialog);
    ui.Flush();
    EXPECT_FALSE (mixdown.exists());
    // Counted after the close, since polls up to that point are expected; one more after it would
    // make the two numbers differ.
    const auto polls = TlsStandIn::Get().RequestsTo ("/tracks/5.json").size();
    ui.Flush();
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("/tracks/5.json").size(), polls);
    EXPECT_TRUE (client.TakeRequests().isEmpty()) << "no record of an upload that did not complete";
}
