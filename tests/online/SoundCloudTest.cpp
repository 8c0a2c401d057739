#include "tests/online/OnlineFixture.h"

#include "app/ServiceSettings.h"
#include "online/soundcloud/SoundCloudHandler.h"
#include "platform/SecretStore.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
// The id and the secret are both 32 lower-case hex digits. The settings test breaks that form with
// upper case, a lost last character and a letter outside the hex range, and each of these must
// keep the handler from sending.
const char* const clientId = "0123456789abcdef0123456789abcdef";
const char* const clientSecret = "fedcba9876543210fedcba9876543210";
const char* const token = "tok-1-2-3";

/** Writes the three SoundCloud settings into the test's machine hive. */
void WriteSoundCloudSettings (const ScopedSettingsStore& store, const juce::String& base, const juce::String& id,
                              const juce::String& secret)
{
    // The file is built anew from these three values, so a later call replaces the earlier
    // settings and a test can go through several sets.
    juce::XmlElement machine ("settings");
    for (auto [name, value] : { std::pair<const char*, juce::String> { "BaseURL", base }, { "ClientID", id }, { "ClientSecret", secret } })
    {
        auto* v = machine.createNewChildElement ("value");
        v->setAttribute ("key", "Software\\Quorvale\\SoundCloud");
        v->setAttribute ("name", name);
        v->addTextElement (value);
    }
    store.MachineFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (machine.writeTo (store.MachineFile()));
}

juce::String SoundCloudBase() { return TlsStandIn::Get().Base().replace ("/prod/", "/soundcloud/"); }

// The body is itself passed as a JSON string inside the script, so it is quoted and escaped once
// more: {"id": 9} goes in as "{\"id\": 9}".
juce::String Json (const juce::String& body) { return "{\"body\": " + juce::JSON::toString (body) + ", \"content_type\": \"application/json\"}"; }

class SoundCloud : public OnlineTest
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it creates the library folders and clears the log;
        // the mixdown is written into that library.
        OnlineTest::SetUp();
        WriteSoundCloudSettings (settings, SoundCloudBase(), clientId, clientSecret);
        mixdown = library / "Song.ogg";
        juce::MemoryBlock bytes;
        // Each round of four adds 1, 2, 3 and 4 bytes, ten in all, so 200000 passes give a file of
        // 500000 bytes. The upload test compares the logged size with this file's.
        for (int i = 0; i < 200000; ++i)
            bytes.append ("OggS", 1 + (size_t) (i % 4));
        mixdown.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** Runs the handler's thread to its end and delivers its change messages. */
    static void Finish (SoundCloudHandler& handler)
    {
        // The thread's end is not enough: change messages it has posted still wait in the queue,
        // and DeliverPosted brings them to the listeners.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return ! handler.isThreadRunning(); }, 30000));
        DeliverPosted();
    }

    static juce::String TokenReply() { return Json (juce::String ("{\"access_token\": \"") + token + "\", \"scope\": \"non-expiring\"}"); }

    /** Every logged request went to one of SoundCloud's three paths. */
    static void ExpectOnlySoundCloudPaths()
    {
        // The track path is matched by its start and end, since the id between them comes from the
        // upload's reply.
        for (auto& request : Log())
        {
            const auto path = request["path"].toString();
            EXPECT_TRUE (path == "/soundcloud/oauth2/token" || path == "/soundcloud/tracks.json"
                         || (path.startsWith ("/soundcloud/tracks/") && path.endsWith (".json")))
                << path;
        }
    }

    juce::File mixdown;
};

TEST_F (SoundCloud, TheTokenRequestIsFormEncodedInOrderAndItsRepliesGiveTheThreeOutcomes)
{
    using O = SoundCloudHandler::LoginOutcome;
    struct Case { const char* name; juce::String reply; O want; };
    // The outcome depends on the form of the reply. A JSON object with a token signs in, and an
    // object without one, or with an empty one, counts as a wrong login. Whatever is not a JSON
    // object, be it a page, a list, an empty reply or a dropped connection, counts as no
    // connection.
    const Case cases[] = {
        { "token", TokenReply(), O::signedIn },
        { "error object", "{\"status\": 401, \"content_type\": \"application/json\", \"body\": \"{\\\"error\\\": \\\"invalid_grant\\\"}\"}", O::invalidLogin },
        { "empty token", Json ("{\"access_token\": \"\"}"), O::invalidLogin },
        { "html page", "{\"body\": \"<html><body>Bad gateway</body></html>\", \"content_type\": \"text/html\"}", O::noConnection },
        { "json list", Json ("[1, 2]"), O::noConnection },
        { "empty", "{\"fault\": \"empty\"}", O::noConnection },
        { "dropped", "{\"fault\": \"drop\"}", O::noConnection },
    };
    // These characters have a meaning in form encoding: & and = split fields, + stands for a blank
    // and % starts an escape. The last letter takes two bytes in UTF-8. Sent unescaped, the
    // password would arrive changed or cut.
    const auto password = juce::String::fromUTF8 ("p&s=+%\xc3\xa9");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetScript ("{\"/soundcloud/oauth2/token\": [" + c.reply + "]}");
        TlsStandIn::Get().ClearLog();
        SoundCloudHandler handler;
        // Called directly, so it runs on the test's thread and its outcome can be compared at
        // once, without Finish.
        EXPECT_EQ (handler.RequestToken ("me@x.io", password), c.want);
        const auto log = Log();
        // One request per case, so a failed reply is not followed by another try.
        ASSERT_EQ (log.size(), 1u);
        EXPECT_EQ (log[0]["method"].toString(), "POST");
        EXPECT_EQ (LoggedKeys (log[0]), juce::StringArray ("client_id", "client_secret", "grant_type", "username", "password", "scope"));
        EXPECT_EQ (LoggedValue (log[0], "client_id"), clientId);
        EXPECT_EQ (LoggedValue (log[0], "client_secret"), clientSecret);
        EXPECT_EQ (LoggedValue (log[0], "grant_type"), "password");
        EXPECT_EQ (LoggedValue (log[0], "username"), "me@x.io");
        EXPECT_EQ (LoggedValue (log[0], "password"), password) << "every byte of the password survives the encoding";
        EXPECT_EQ (LoggedValue (log[0], "scope"), "non-expiring");
    }
}

TEST_F (SoundCloud, AClosedPortOrBadSettingsSendNothingAndReportNoConnection)
{
    struct Case { const char* name; juce::String base, id, secret; };
    const auto closedPort = juce::String ("https://127.0.0.1:1/soundcloud/");
    const Case cases[] = {
        { "closed port", closedPort, clientId, clientSecret },
        { "not https", SoundCloudBase().replace ("https://", "http://"), clientId, clientSecret },
        { "no base", "", clientId, clientSecret },
        { "upper-case id", SoundCloudBase(), juce::String (clientId).toUpperCase(), clientSecret },
        { "short secret", SoundCloudBase(), clientId, juce::String (clientSecret).dropLastCharacters (1) },
        { "id not hex", SoundCloudBase(), juce::String (clientId).replace ("0", "g"), clientSecret },
    };
    SetScript ("{\"/soundcloud/oauth2/token\": [" + TokenReply() + "]}");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written before the handler is made, so it meets this case's settings from the start.
        WriteSoundCloudSettings (settings, c.base, c.id, c.secret);
        SoundCloudHandler handler;
        handler.StartLogin ("me@x.io", "pw");
        Finish (handler);
        EXPECT_FALSE (handler.IsSignedIn());
        EXPECT_EQ (handler.TakeLoginFailure(), (int) SoundCloudHandler::LoginOutcome::noConnection);
        // Taking the failure also clears it; -1 means there is nothing to report.
        EXPECT_EQ (handler.TakeLoginFailure(), -1) << "reported once";
        EXPECT_EQ (handler.GetLogin(), "me@x.io") << "the typed account stays";
    }
    EXPECT_TRUE (Log().empty());
}

TEST_F (SoundCloud, AnUploadSendsTheFieldsThenTheOggAndPollsUntilExactlyFinished)
{
    // The replies for the track are given out in turn. "processing", "Finished" with a capital and
    // an HTML page must each lead to another poll, and the fourth reply, "finished", ends the
    // polling. The fifth answers the final fetch.
    SetScript ("{\"/soundcloud/oauth2/token\": [" + TokenReply() + "],"
               " \"/soundcloud/tracks.json\": [" + Json ("{\"id\": 77, \"title\": \"x\"}") + "],"
               " \"/soundcloud/tracks/77.json\": [" + Json ("{\"state\": \"processing\"}") + ", "
               + Json ("{\"state\": \"Finished\"}") + ", " + "{\"body\": \"<html/>\"}, " + Json ("{\"state\": \"finished\"}") + ", "
               + Json ("{\"state\": \"finished\", \"id\": 77}") + "]}");
    SoundCloudHandler handler;
    std::vector<float> seen;
    // Notes the progress at the moment a change message is delivered. JUCE may merge several
    // changes into one message, so the values in between are not fixed and the test relies on the
    // last one.
    struct Listener : juce::ChangeListener
    {
        SoundCloudHandler* h = nullptr;
        std::vector<float>* seen = nullptr;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { seen->push_back (h->GetProgress()); }
    } listener;
    listener.h = &handler;
    listener.seen = &seen;
    handler.addChangeListener (&listener);

    handler.StartLogin ("me@x.io", "Zq9-secret-pass");
    Finish (handler);
    ASSERT_TRUE (handler.IsSignedIn());
    // Drops the token request, which makes the upload the first entry of the log.
    TlsStandIn::Get().ClearLog();

    handler.StartUpload (mixdown, "My Song", "Line one & two", false);
    Finish (handler);
    handler.removeChangeListener (&listener);
    EXPECT_TRUE (handler.IsDone());
    EXPECT_EQ (handler.GetProgress(), 1.0f);
    EXPECT_EQ (handler.GetTrackId(), 77);
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen.back(), 1.0f);

    const auto log = Log();
    ASSERT_EQ (log.size(), 6u) << "the upload, four polls and the final fetch";
    EXPECT_EQ (log[0]["path"].toString(), "/soundcloud/tracks.json");
    auto* parts = log[0]["parts"].getArray();
    ASSERT_NE (parts, nullptr);
    juce::StringArray names;
    for (auto& part : *parts)
        names.add (part["name"].toString());
    // The file is the last part, after the token and the text fields, which is why it is read at
    // index 5 below.
    EXPECT_EQ (names, juce::StringArray ("oauth_token", "track[title]", "track[description]", "track[genre]", "track[sharing]",
                                         "track[asset_data]"));
    const auto& file = parts->getReference (5);
    EXPECT_EQ (file["filename"].toString(), "Song.ogg");
    EXPECT_EQ (file["content_type"].toString(), "audio/ogg");
    EXPECT_EQ ((juce::int64) file["size"], mixdown.getSize());
    // Entries 1 to 4 are the polls and entry 5 is the final fetch; all five go to the same
    // address, with the token in the query.
    for (int i = 1; i < 6; ++i)
    {
        EXPECT_EQ (log[(size_t) i]["method"].toString(), "GET");
        EXPECT_EQ (log[(size_t) i]["path"].toString(), "/soundcloud/tracks/77.json");
        EXPECT_EQ (LoggedValue (log[(size_t) i], "oauth_token", "query"), token);
    }
    ExpectOnlySoundCloudPaths();

    // Nothing under HOME or the library holds the password, the token or the client secret.
    juce::ValueTree settingsTree ("SC_user");
    // Gives the handler the chance to store its account before the files are searched.
    handler.WriteSettings (settingsTree);
    for (const auto& root : { juce::File::getSpecialLocation (juce::File::userHomeDirectory), library.Get() })
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            const auto* begin = static_cast<const char*> (bytes.getData());
            // The files are compared as raw bytes, since they may be binary and hold zeros.
            // std::search returns the end of the range when the secret does not occur.
            for (const std::string secret : { "Zq9-secret-pass", token, clientSecret })
                EXPECT_EQ (std::search (begin, begin + bytes.getSize(), secret.begin(), secret.end()), begin + bytes.getSize())
                    << entry.getFile().getFullPathName();
        }
}

TEST_F (SoundCloud, AnUploadWithoutATrackIdSkipsThePollsAndAnUploadBeforeSignInSignsInFirst)
{
    // The upload reply has no id, so the track id stays 0 and the final fetch asks for 0.json.
    SetScript ("{\"/soundcloud/oauth2/token\": [" + TokenReply() + "],"
               " \"/soundcloud/tracks.json\": [" + Json ("{\"error\": \"too big\"}") + "],"
               " \"/soundcloud/tracks/0.json\": [" + Json ("{}") + "]}");
    SoundCloudHandler handler;
    // Take.wav is not created anywhere in this test, and no login was started: the upload has to
    // fetch a token by itself before it goes on.
    handler.StartUpload (library / "Take.wav", "T", "", true);
    Finish (handler);
    EXPECT_TRUE (handler.IsSignedIn());
    EXPECT_TRUE (handler.IsDone());
    EXPECT_EQ (handler.GetTrackId(), 0);
    const auto log = Log();
    juce::StringArray paths;
    for (auto& r : log)
        paths.add (r["path"].toString());
    // A file that cannot be read sends no upload body; the final fetch still follows.
    EXPECT_EQ (paths[0], "/soundcloud/oauth2/token");
    EXPECT_EQ (paths[paths.size() - 1], "/soundcloud/tracks/0.json");
    // The type follows from the name, as there is no such file to look into.
    EXPECT_EQ (SoundCloudHandler::ContentTypeFor (library / "Take.wav"), "audio/wav");
    EXPECT_EQ (SoundCloudHandler::ContentTypeFor (mixdown), "audio/ogg");
}

TEST_F (SoundCloud, StoppingDuringProcessingEndsAtTheNextPollAndReportsNothing)
{
    SetScript ("{\"/soundcloud/oauth2/token\": [" + TokenReply() + "],"
               " \"/soundcloud/tracks.json\": [" + Json ("{\"id\": 9}") + "],"
               " \"/soundcloud/tracks/9.json\": [" + Json ("{\"state\": \"processing\"}") + "]}");
    SoundCloudHandler handler;
    handler.StartUpload (mixdown, "T", "", true);
    // Waits for a second request so that the handler is known to be in its polling loop. No
    // scripted state is "finished", so the track is still being processed when Stop comes.
    ASSERT_TRUE (WaitUntil ([] { return TlsStandIn::Get().RequestsTo ("/tracks/9.json").size() >= 2; }, 30000));
    handler.Stop();
    // Checked right after Stop without any waiting, so Stop must not return before the thread has
    // ended.
    EXPECT_FALSE (handler.isThreadRunning());
    EXPECT_FALSE (handler.IsDone());
    const auto polls = TlsStandIn::Get().RequestsTo ("/tracks/9.json").size();
    DeliverPosted();
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("/tracks/9.json").size(), polls) << "no final fetch after the stop";

    // A held token request ends when the handler is stopped, long before the stall ends.
    SetScript ("{\"/soundcloud/oauth2/token\": [{\"fault\": \"stall\"}]}");
    SoundCloudHandler held;
    held.StartLogin ("me@x.io", "pw");
    ASSERT_TRUE (WaitUntil ([] { return ! TlsStandIn::Get().RequestsTo ("/oauth2/token").empty(); }, 30000));
    held.Stop();
    EXPECT_FALSE (held.isThreadRunning());
    EXPECT_FALSE (held.IsSignedIn());
}

// Adds no members. The class name is the suite name in GoogleTest, so the keyring test can be
// selected apart from the others.
class SoundCloudAccount : public SoundCloud
{
};

TEST_F (SoundCloudAccount, TheFileKeepsTheLoginAndTheSecretServiceThePasswordAlsoFromAnOlderFile)
{
    ASSERT_TRUE (SecretStore::IsAvailable()) << "the suite runs under its own session bus and keyring";
    const juce::String password ("old pass & word");
    // The older form of the settings, with the password in plain text next to the login.
    juce::ValueTree older ("SC_user");
    juce::ValueTree account ("SoundCloud");
    account.setProperty ("login", "old@x.io", nullptr).setProperty ("pass", password, nullptr);
    older.appendChild (account, nullptr);

    {
        // Reading the older form takes over both values, but writing leaves a single property, the
        // login. By then the password must be in the secret service.
        SoundCloudHandler handler;
        handler.ReadSettings (older);
        EXPECT_EQ (handler.GetLogin(), "old@x.io");
        EXPECT_EQ (handler.GetPassword(), password);
        juce::ValueTree fresh ("SC_user");
        handler.WriteSettings (fresh);
        const auto child = fresh.getChildWithName ("SoundCloud");
        EXPECT_EQ (child.getNumProperties(), 1);
        EXPECT_EQ (child.getProperty ("login").toString(), "old@x.io");
        juce::MemoryOutputStream bytes;
        fresh.writeToStream (bytes);
        EXPECT_EQ (bytes.toString().indexOf ("old pass"), -1);
        EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), bytes.getDataSize()).indexOf ("word"), -1);

        juce::String lookedUp;
        // Asks the secret service through a separate program, so the result does not depend on the
        // handler's own reading code.
        ASSERT_TRUE (TlsStandIn::Run ({ "secret-tool", "lookup", "login", "old@x.io" }, &lookedUp));
        EXPECT_EQ (lookedUp, password);
    }
    {
        // This tree holds the login alone and the handler is a new one, so the password can come
        // only from the secret service.
        juce::ValueTree stored ("SC_user");
        stored.getOrCreateChildWithName ("SoundCloud", nullptr).setProperty ("login", "old@x.io", nullptr);
        SoundCloudHandler handler;
        handler.ReadSettings (stored);
        EXPECT_EQ (handler.GetPassword(), password) << "read back from the protected storage";

        juce::ValueTree empty ("SC_user");
        SoundCloudHandler none;
        none.WriteSettings (empty);
        EXPECT_FALSE (empty.getChildWithName ("SoundCloud").hasProperty ("login")) << "an empty login sets nothing";
    }
    {
        // Without a session bus nothing is stored anywhere, and nothing fails.
        const juce::String bus (std::getenv ("DBUS_SESSION_BUS_ADDRESS"));
        ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
        // The older tree still supplies a password, yet the written one again has just the login:
        // a password that cannot be stored is not put into the file instead.
        SoundCloudHandler handler;
        handler.ReadSettings (older);
        juce::ValueTree fresh ("SC_user");
        handler.WriteSettings (fresh);
        EXPECT_EQ (fresh.getChildWithName ("SoundCloud").getNumProperties(), 1);
        juce::ValueTree stored ("SC_user");
        stored.getOrCreateChildWithName ("SoundCloud", nullptr).setProperty ("login", "old@x.io", nullptr);
        SoundCloudHandler reader;
        reader.ReadSettings (stored);
        // The same kind of tree gave the password in the block above; with no bus to ask, the
        // result is empty.
        EXPECT_EQ (reader.GetPassword(), "");
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", bus.toRawUTF8(), 1);
    }
}
} // namespace
