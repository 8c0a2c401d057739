#include "tests/online/OnlineFixture.h"

#include "online/updater/UpdateOffer.h"

namespace
{
std::unique_ptr<juce::XmlElement> Reply (const juce::String& children)
{
    // The result is null for text that does not parse, and the callers dereference it at once, so
    // the children passed in have to be well formed.
    return juce::parseXML ("<Reply>" + children + "</Reply>");
}

juce::String ChangeLog (const juce::StringArray& entries)
{
    juce::String xml ("<ChangeLog>");
    // Entries go in as raw XML, so a test that wants < or & in a line must escape it itself.
    for (auto& e : entries)
        xml << "<Entry><Text>" << e << "</Text></Entry>";
    return xml + "</ChangeLog>";
}

class Update : public OnlineTest
{
protected:
    /** Scripts the installer and its signature as given files. */
    void ScriptInstaller (const juce::File& installer, const juce::File& signature)
    {
        // The offer holds just the installer's address; the signature is scripted under the same
        // name with .sig added. JSON::toString quotes and escapes the paths.
        SetScript ("{\"files/TinderBolt_Updater\": [{\"file\": " + juce::JSON::toString (installer.getFullPathName()) + "}],"
                   " \"files/TinderBolt_Updater.sig\": [{\"file\": " + juce::JSON::toString (signature.getFullPathName()) + "}]}");
    }

    bool Sign (const juce::File& file, const juce::File& key, const juce::File& signature)
    {
        // With -rawin the file's own bytes are signed instead of a ready digest, as Ed25519 keys
        // such as the one generated below need.
        return TlsStandIn::Run ({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key.getFullPathName(),
                                      "-in", file.getFullPathName(), "-out", signature.getFullPathName() });
    }

    // The size comes from the caller, not from the file, so a test can announce a wrong one such
    // as 0.
    UpdateOffer OfferFor (const juce::File& installer, juce::int64 size) const
    {
        UpdateOffer offer;
        offer.buildNumber = 6115;
        offer.installerSize = size;
        offer.installerUrl = TlsStandIn::Get().Base() + "files/TinderBolt_Updater";
        juce::ignoreUnused (installer);
        return offer;
    }

    TempFolder work;
};
}

TEST (UpdateOffers, TheReplyDecidesTheOfferItsLinesAndWhetherItIsForced)
{
    // An equal build number is no update, and a BuildNumber nested in another element is not
    // found, however high it is.
    EXPECT_FALSE (UpdateOffer::FromReply (*Reply ("<BuildNumber>6114</BuildNumber>"), 6114).has_value());
    EXPECT_FALSE (UpdateOffer::FromReply (*Reply ("<Other><BuildNumber>9999</BuildNumber></Other>"), 6114).has_value());

    // Spaces around the number are ignored. The "-newline-" entry becomes an empty line, so the
    // three entries give A, an empty line and B; lineCount is one more than these three lines.
    const auto offer = UpdateOffer::FromReply (*Reply ("<BuildNumber> 6115 </BuildNumber>" + ChangeLog ({ "A", "-newline-", "B" })), 6114);
    ASSERT_TRUE (offer.has_value());
    EXPECT_EQ (offer->changeLog, "A\r\n\r\nB");
    EXPECT_EQ (offer->lineCount, 4);
    EXPECT_EQ (offer->GetWindowSize (1.0), juce::Rectangle<int> (0, 0, 600, 194));
    EXPECT_FALSE (offer->forced);
    EXPECT_EQ (offer->message, "A newer version of Tinderbolt is available. Download?");

    juce::StringArray many;
    for (int i = 0; i < 25; ++i)
        many.add ("line " + juce::String (i));
    // 25 entries, but the line count stops at 20.
    EXPECT_EQ (UpdateOffer::FromReply (*Reply ("<BuildNumber>6115</BuildNumber>" + ChangeLog (many)), 6114)->lineCount, 20);

    struct Case { const char* children; bool forced; int extra; };
    // The force flag is trimmed but case-sensitive: " true " counts and "True" does not. For the
    // extra space, 19 is kept and 20 falls back to 0, so the upper limit is exclusive.
    for (auto c : { Case { "<ForceUpdate> true </ForceUpdate>", true, 0 }, Case { "<ForceUpdate>True</ForceUpdate>", false, 0 },
                    Case { "<ExtraLineSpace>0</ExtraLineSpace>", false, 0 }, Case { "<ExtraLineSpace>20</ExtraLineSpace>", false, 0 },
                    Case { "<ExtraLineSpace>19</ExtraLineSpace>", false, 19 } })
    {
        const auto o = UpdateOffer::FromReply (*Reply (juce::String ("<BuildNumber>6115</BuildNumber>") + c.children), 6114);
        ASSERT_TRUE (o.has_value());
        EXPECT_EQ (o->forced, c.forced) << c.children;
        EXPECT_EQ (o->extraLineSpace, c.extra) << c.children;
        if (c.forced)
            EXPECT_EQ (o->message, "A required update of Tinderbolt is available. Press Ok to download.");
    }
}

TEST_F (Update, TheQueryAsksTheServiceWithItsPairs)
{
    // The two replies are used in turn: the first query gets the version, the second a body that
    // is not XML and so no offer. The root is called R here, which shows that its name does not
    // matter.
    SetScript ("{\"GetCurrentVersionInfo\": [{\"body\": \"<R><BuildNumber>6120</BuildNumber><InstallerSize>5</InstallerSize></R>\"}, {\"fault\": \"nonxml\"}]}");
    const auto offer = UpdateOffer::Query (TlsStandIn::Get().Base(), "de");
    ASSERT_TRUE (offer.has_value());
    EXPECT_EQ (offer->buildNumber, 6120);
    EXPECT_EQ (offer->installerSize, 5);
    const auto log = TlsStandIn::Get().RequestsTo ("GetCurrentVersionInfo");
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (LoggedKeys (log[0]).joinIntoString (","), "VendorID,LanguageCode,BuildNumber");
    EXPECT_EQ (LoggedValue (log[0], "LanguageCode"), "de");
    EXPECT_FALSE (UpdateOffer::Query (TlsStandIn::Get().Base(), "de").has_value());
    EXPECT_FALSE (UpdateOffer::Query ({}, "de").has_value());
}

TEST_F (Update, OnlyTheSignedInstallerIsStartedDetached)
{
    const auto marker = work / "installed.marker";
    const auto installer = work / "installer.sh";
    // The line feed is given because the default is a carriage return with a line feed, and the
    // system would then look for an interpreter whose name ends in the carriage return.
    installer.replaceWithText ("#!/bin/sh\necho ran > '" + marker.getFullPathName() + "'\n", false, false, "\n");
    const auto signature = work / "installer.sig";
    ASSERT_TRUE (Sign (installer, TlsStandIn::Get().SigningKey(), signature));
    const auto key = TlsStandIn::Get().SigningPublicKey().loadFileAsString();
    const auto otherKey = work / "other.key";
    ASSERT_TRUE (TlsStandIn::Run ({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", otherKey.getFullPathName() }));
    const auto wrongSignature = work / "wrong.sig";
    ASSERT_TRUE (Sign (installer, otherKey, wrongSignature));
    const auto tampered = work / "tampered.sh";
    // The added line invalidates the signature, yet the script would still write the marker, so a
    // wrongful start would be noticed.
    tampered.replaceWithText (installer.loadFileAsString() + "echo more\n", false, false, "\n");
    const auto empty = work / "empty.sig";
    empty.create();

    struct Case { const char* name; juce::File file, sig; bool starts; };
    // The signed case has to stay last: once it has written the marker, the check that no marker
    // exists would fail for a case after it.
    const Case cases[] = {
        { "unsigned", installer, empty, false },
        { "tampered", tampered, signature, false },
        { "wrong key", installer, wrongSignature, false },
        { "signed", installer, signature, true },
    };
    const auto folder = work / "Library";
    folder.createDirectory();
    for (const auto& c : cases)
    {
        ScriptInstaller (c.file, c.sig);
        std::vector<std::pair<int, int>> reports;
        const auto downloaded = InstallerDownload::Download (OfferFor (c.file, c.file.getSize()), folder,
                                                             [&] (int id, int value) { reports.emplace_back (id, value); }, [] { return false; });
        // The download succeeds in all four cases, bad signatures included; the refusal comes from
        // StartIfSigned. The file name is the same each time, so a later case replaces the earlier
        // download.
        ASSERT_EQ (downloaded, folder.getChildFile ("TinderBolt_Updater")) << c.name;
        ASSERT_FALSE (reports.empty());
        EXPECT_EQ (reports.back(), std::make_pair ((int) InstallerDownload::complete, 0)) << c.name;
        EXPECT_EQ (InstallerDownload::StartIfSigned (downloaded, key), c.starts) << c.name;
        // The installer runs detached, so its marker can appear some time after the call has
        // returned.
        if (c.starts)
            EXPECT_TRUE (WaitUntil ([&] { return marker.existsAsFile(); }, 10000)) << c.name;
        else
            EXPECT_FALSE (marker.existsAsFile()) << c.name;
    }
    EXPECT_FALSE (InstallerDownload::StartIfSigned (folder.getChildFile ("TinderBolt_Updater"), {})) << "no key set";
}

TEST_F (Update, AnInstallerOfSizeZeroShowsNoProgressAndFailsAndAnUntrustedAddressIsNotFetched)
{
    const auto installer = work / "installer.sh";
    installer.replaceWithText ("#!/bin/sh\n");
    // The installer doubles as its own signature, which is enough here because this test does not
    // get as far as starting it.
    ScriptInstaller (installer, installer);
    const auto folder = work / "Library";
    folder.createDirectory();
    std::vector<std::pair<int, int>> reports;
    const auto report = [&] (int id, int value) { reports.emplace_back (id, value); };
    EXPECT_EQ (InstallerDownload::Download (OfferFor (installer, 0), folder, report, [] { return false; }), juce::File());
    ASSERT_FALSE (reports.empty());
    // With an announced size of 0 there is no share to work out, so a progress report may come but
    // must stay at 0.
    for (auto& r : reports)
        if (r.first == InstallerDownload::progress)
            EXPECT_EQ (r.second, 0);
    EXPECT_EQ (reports.back().first, (int) InstallerDownload::failed);

    // The first download has left requests in the log and entries in the reports; both are emptied
    // so that the checks below see the second attempt alone.
    TlsStandIn::Get().ClearLog();
    reports.clear();
    auto offer = OfferFor (installer, installer.getSize());
    offer.installerUrl = "https://trusted@127.0.0.1/files/TinderBolt_Updater";
    EXPECT_EQ (InstallerDownload::Download (offer, folder, report, [] { return false; }), juce::File());
    // A single failure report, without progress before it, together with the empty log shows that
    // the address was turned down before a request was made.
    EXPECT_EQ (reports, (std::vector<std::pair<int, int>> { { InstallerDownload::failed, 0 } }));
    EXPECT_TRUE (Log().empty());
}
