#include "tests/online/OnlineFixture.h"

#include "app/SystemInfo.h"
#include "online/client/FormPairs.h"
#include "online/client/HttpExchange.h"
#include "app/ServiceSettings.h"

namespace
{
// Holds the form separators, a percent sign, blanks, an apostrophe and characters of two and three
// UTF-8 bytes. The newline before "end" also ends the last hex escape, which would otherwise
// swallow the "e" as a further digit.
const juce::String tricky = juce::CharPointer_UTF8 ("a&b=c+d%e f\tg'h \xc3\xa9\xe6\xbc\xa2\nend");

class Exchange : public OnlineTest
{
};
}

TEST (FormEncoding, EveryByteOutsideTheUnreservedSetIsUpperCaseHex)
{
    // The tilde is not in this set, so it must come out as %7E; a space must be %20, not a plus.
    const juce::String unreserved ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.*!'()");
    // Starts at 1 because a zero character would end the string.
    for (int byte = 1; byte < 128; ++byte)
    {
        const juce::String text = juce::String::charToString ((juce::juce_wchar) byte);
        const auto encoded = FormPairs::EncodeComponent (text);
        if (unreserved.containsChar ((juce::juce_wchar) byte))
            EXPECT_EQ (encoded, text) << byte;
        else
            EXPECT_EQ (encoded, juce::String::formatted ("%%%02X", byte)) << byte;
    }
    // Multi-byte characters go byte by byte; nothing is encoded twice.
    EXPECT_EQ (FormPairs::EncodeComponent (juce::CharPointer_UTF8 ("\xc3\xa9")), "%C3%A9");
    // The percent sign itself becomes %25, so decoding once gives back "%41" and not "A".
    EXPECT_EQ (FormPairs::EncodeComponent ("%41"), "%2541");
    // Names are encoded like values, pairs keep the order of the Add calls, and an empty value
    // keeps its equals sign.
    EXPECT_EQ (FormPairs().Add ("k y", "").Add ("a", "&=").Encode(), "k%20y=&a=%26%3D");
}

namespace
{
// Bytes the framework's strings would misread: cut inside a character (at the very end, where
// a read goes past the buffer), an overlong form and a lone continuation byte.
struct BadUtf8 { const char* what; const char* bytes; const char* escaped; };
// Each row gives the same bytes twice, raw for an XML body and escaped for a form. E2 82 lacks the
// third byte that would make it a euro sign, which the well-formed check further down supplies.
const BadUtf8 badUtf8[] = {
    { "cut inside a character", "\xe2\x82", "%E2%82" },
    { "overlong slash", "\xc0\xaf", "%C0%AF" },
    { "lone continuation byte", "\x80", "%80" },
};
} // namespace

TEST (FormEncoding, BytesNotWellFormedAsUtf8AreNeitherAReplyNorAPair)
{
    for (const auto& c : badUtf8)
    {
        SCOPED_TRACE (c.what);
        HttpExchange::Result result;
        // With the transfer marked complete and status 200, the body is the one thing left that
        // can make the parser return null.
        result.transferred = true;
        result.status = 200;
        // The bytes stand once inside an attribute value and once after the closing tag, as the
        // last bytes of the buffer.
        for (const auto& body : { std::string ("<Reply name=\"") + c.bytes + "\"><Result>1</Result></Reply>",
                                  std::string ("<Reply><Result>1</Result></Reply>") + c.bytes })
        {
            // The block gets the exact length without a terminator, so nothing stops a read that
            // runs past the end.
            result.body = juce::MemoryBlock (body.data(), body.size());
            EXPECT_EQ (HttpExchange::ParseXmlReply (result), nullptr);
        }

        // For the lone byte this is "a=1&b=x%80&%80=2&c=3": one pair is bad in its value, one in
        // its name. Both are dropped and their neighbours stay, which leaves two of four.
        const auto pairs = FormPairs::Decode (juce::String ("a=1&b=x") + c.escaped + "&" + c.escaped + "=2&c=3");
        ASSERT_EQ (pairs.Size(), 2);
        EXPECT_EQ (pairs.Find ("a"), "1");
        EXPECT_EQ (pairs.Find ("c"), "3");
    }
    // The same shapes, well-formed, are read.
    HttpExchange::Result result;
    result.transferred = true;
    result.status = 200;
    const std::string body = "<Reply name=\"\xe2\x82\xac\"><Result>1</Result></Reply>";
    result.body = juce::MemoryBlock (body.data(), body.size());
    auto reply = HttpExchange::ParseXmlReply (result);
    ASSERT_NE (reply, nullptr);
    EXPECT_EQ (reply->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")));
    EXPECT_EQ (FormPairs::Decode ("b=%E2%82%AC").Find ("b"), juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")));
}

TEST_F (Exchange, AwkwardValuesArriveByteIdenticalInTheSessionStartASongAndABannerClick)
{
    SetScript ("{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}]}");
    ClientServer::Environment environment;
    environment.deviceName = [] { return tricky; };
    environment.languageCode = [] { return juce::String ("e n&"); };
    StartClient (TlsStandIn::Get().Base(), environment);
    // The session must be answered before the rest is queued, since the click body checked at the
    // end carries SessionID and UserID.
    client->QueueRequest (1);
    Drain();
    // The log is expected to show the bare song name, without the folder part of this path.
    client->QueueRequest (5, "C:\\Songs\\" + tricky.removeCharacters ("'"));
    client->QueueRequest (7, tricky);
    client->QueueRequest (7, "");
    Drain();

    const auto start = TlsStandIn::Get().RequestsTo ("metrics/StartSession");
    ASSERT_EQ (start.size(), 1u);
    EXPECT_EQ (start[0]["method"].toString(), "POST");
    EXPECT_EQ (LoggedValue (start[0], "DeviceName"), tricky);
    EXPECT_EQ (LoggedValue (start[0], "LanguageCode"), "e n&");
    // The machine's facts, encoded once by this client and in the order of the query.
    const auto system = GetSystemInfoValues();
    const auto keys = LoggedKeys (start[0]);
    const auto systemKeys = GetSystemInfoKeys();
    // Keeps the index below from going negative. Ten fields of the client's own come first, so the
    // first system key sits at index 10.
    ASSERT_GE (keys.size(), systemKeys.size());
    for (int i = 0; i < systemKeys.size(); ++i)
    {
        EXPECT_EQ (keys[keys.size() - systemKeys.size() + i], systemKeys[i]);
        EXPECT_EQ (LoggedValue (start[0], systemKeys[i]), system[systemKeys[i]]) << systemKeys[i];
    }
    // Comparing the joined names also catches a missing, additional or repeated field.
    EXPECT_EQ (keys.joinIntoString (","), "MACAddress,VendorID,BuildNumber,LanguageCode,UserName,Platform,DeviceID,LocalPort,"
                                          "LocalIPAddresses,DeviceName," + systemKeys.joinIntoString (","));
    // The raw body holds no byte outside the set unencoded.
    const auto raw = start[0]["form_raw"].toString();
    // A plus would be read back as a space by a form decoder, so the one in the device name has to
    // travel as %2B.
    EXPECT_FALSE (raw.containsAnyOf (" +\n\t"));

    const auto song = TlsStandIn::Get().RequestsTo ("metrics/LoadSong");
    ASSERT_EQ (song.size(), 1u);
    EXPECT_EQ (LoggedValue (song[0], "SongName"), tricky.removeCharacters ("'"));
    const auto clicks = TlsStandIn::Get().RequestsTo ("metrics/RecordBannerClick");
    ASSERT_EQ (clicks.size(), 2u);
    EXPECT_EQ (LoggedValue (clicks[0], "BannerID"), tricky);
    EXPECT_EQ (LoggedValue (clicks[1], "BannerID"), "");
    EXPECT_EQ (clicks[1]["form_raw"].toString(), "SessionID=4242&BannerID=&UserID=77");
}

TEST_F (Exchange, BrokenRepliesAndUntrustedPeersCountAsNoXmlReply)
{
    using L = TlsStandIn::Listener;
    // A null fault leaves the script empty, so in those cases the listener's certificate is what
    // has to stop the exchange.
    struct Case { const char* name; L listener; const char* fault; };
    const Case cases[] = {
        { "untrusted CA", L::untrusted, nullptr },
        { "leaf naming only localhost", L::localhostOnly, nullptr },
        { "redirect to http", L::trusted, "redirect-http" },
        { "redirect to another host", L::trusted, "redirect-host" },
        { "status 500", L::trusted, "500" },
        { "not XML", L::trusted, "nonxml" },
        { "empty body", L::trusted, "empty" },
        { "body short of its length", L::trusted, "short" },
        { "stalled body", L::trusted, "stall" },
        { "dropped after the headers", L::trusted, "drop" },
    };
    for (const auto& c : cases)
    {
        SetScript (c.fault != nullptr ? juce::String ("{\"metrics/SessionHeartbeat\": [{\"fault\": \"") + c.fault + "\"}]}"
                                      : juce::String ("{}"));
        HttpExchange::Options options;
        const auto base = TlsStandIn::Get().Base (c.listener);
        const auto origin = ParsedServiceUrl::Parse (base);
        // The origin comes from the base of this case's own listener and is copied into the
        // callback, so a redirect is compared with the address that was posted to.
        options.acceptRedirect = [origin] (const juce::String& url) { return ParsedServiceUrl::Parse (url).SameOrigin (origin); };
        const auto result = HttpExchange::PostForm (base + "metrics/SessionHeartbeat", FormPairs().Add ("SessionID", 1), options);
        EXPECT_EQ (HttpExchange::ParseXmlReply (result), nullptr) << c.name;
    }
    // The same exchange with a good reply does read it, and a redirect within the service is followed.
    SetScript ("{\"metrics/SessionHeartbeat\": [{\"redirect\": \"/metrics/Other\"}], \"metrics/Other\": [{\"fixture\": \"ResultOne.xml\"}]}");
    // Drops the requests of the failing cases before the redirect target's hits are counted.
    TlsStandIn::Get().ClearLog();
    const auto good = HttpExchange::PostForm (TlsStandIn::Get().Base() + "metrics/SessionHeartbeat", FormPairs().Add ("SessionID", 1), {});
    auto reply = HttpExchange::ParseXmlReply (good);
    ASSERT_NE (reply, nullptr);
    EXPECT_EQ (ClientServer::ReadReplyInt (reply.get(), "Result"), 1);
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/Other").size(), 1u);
}

TEST_F (Exchange, AnHttpBaseOrAHostOtherThanTheLoopbackSendsNothing)
{
    const auto port = ParsedServiceUrl::Parse (TlsStandIn::Get().Base()).port;
    for (const auto& base : { "http://127.0.0.1:" + juce::String (port) + "/", "https://localhost:" + juce::String (port) + "/",
                              juce::String ("https://example.com/"), juce::String() })
    {
        TlsStandIn::Get().ClearLog();
        mainWindow.entries.clear();
        StartClient (base);
        client->QueueRequest (1);
        Drain();
        EXPECT_TRUE (Log().empty()) << base;
        EXPECT_TRUE (client->IsOffline()) << base;
        EXPECT_EQ (mainWindow.Ids(), std::vector<int> { MessageId::ServiceOffline }) << base;
    }
    EXPECT_TRUE (ServiceSettings::IsTestService());
    EXPECT_FALSE (ServiceSettings::IsAllowedAddress ("https://example.com/"));
    EXPECT_FALSE (ServiceSettings::IsAllowedAddress ("https://trusted@127.0.0.1/"));
    EXPECT_TRUE (ServiceSettings::IsAllowedAddress (TlsStandIn::Get().Base()));
}
