/*
 * Turns a version reply into an offer, downloads the offered installer with its signature, and
 * starts it. Query posts the current build number and hands the reply to FromReply. Download
 * fetches the installer and then its signature but does not verify it; StartIfSigned does that
 * before it makes the file executable and launches it. Both rely on the signature lying beside the
 * installer under the same name plus ".sig".
 */
#include "online/updater/UpdateOffer.h"

#include "app/ContentAddresses.h"
#include "online/client/ClientServer.h"
#include "online/client/HttpExchange.h"
#include "app/ServiceSettings.h"
#include "online/updater/InstallerSignature.h"
#include "platform/Log.h"

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<UpdateOffer> UpdateOffer::FromReply (const juce::XmlElement& reply, int currentBuild)
{
    UpdateOffer offer;
    offer.buildNumber = ClientServer::ReadReplyInt (&reply, "BuildNumber");
    // An equal build is no update: with build 120 running, a reply of 120 gives nothing and 121
    // gives an offer.
    if (offer.buildNumber <= currentBuild)
        return {};
    int entries = 0;
    if (auto* log = reply.getChildByName ("ChangeLog"))
        for (auto* entry : log->getChildIterator())
        {
            if (entry->getNumChildElements() == 0)
                continue;
            const auto text = entry->getAllSubText().replace ("-newline-", "");
            if (offer.changeLog.isNotEmpty())
                offer.changeLog << "\r\n";
            offer.changeLog << text;
            ++entries;
        }
    offer.forced = ClientServer::ReadReplyValue (&reply, "ForceUpdate") == "true";
    const int extra = ClientServer::ReadReplyInt (&reply, "ExtraLineSpace");
    // A value out of range becomes 0 instead of being limited: 19 stays 19, but 20 gives 0.
    offer.extraLineSpace = extra >= 1 && extra <= 19 ? extra : 0;
    // A non-empty log adds one line and the sum stops at 20, so 3 entries give 4 and 25 give 20.
    offer.lineCount = juce::jmin (20, entries + (offer.changeLog.isNotEmpty() ? 1 : 0));
    offer.message = offer.forced ? "A required update of Tinderbolt is available. Press Ok to download."
                                 : "A newer version of Tinderbolt is available. Download?";
    if (reply.getChildByName ("InstallerSize") != nullptr)
        offer.installerSize = ClientServer::ReadReplyValue (&reply, "InstallerSize").getLargeIntValue();
    offer.installerUrl = ClientServer::ReadReplyValue (&reply, "InstallerURL");
    return offer;
}

std::optional<UpdateOffer> UpdateOffer::Query (const juce::String& base, const juce::String& languageCode,
                                               const std::function<bool()>& shouldAbort)
{
    if (base.isEmpty() || ! ServiceSettings::IsAllowedAddress (base))
        return {};
    HttpExchange::Options options;
    options.shouldAbort = shouldAbort;
    const auto origin = ParsedServiceUrl::Parse (base);
    // The address check above covers only the first request, so redirects are held to the origin
    // of the base address.
    options.acceptRedirect = [origin] (const juce::String& url) { return ParsedServiceUrl::Parse (url).SameOrigin (origin); };
    LogLine ("ClientServer::GetCurrentVersionInfo: GetCurrentVersionInfo (VendorID,LanguageCode,BuildNumber)");
    const auto reply = HttpExchange::ParseXmlReply (HttpExchange::PostForm (
        base + "GetCurrentVersionInfo",
        FormPairs().Add ("VendorID", GetVendorId()).Add ("LanguageCode", languageCode).Add ("BuildNumber", ClientServer::buildNumber),
        options));
    if (reply == nullptr)
        return {};
    return FromReply (*reply, ClientServer::buildNumber);
}

juce::Rectangle<int> UpdateOffer::GetWindowSize (double scale) const
{
    // At scale 2, 4 lines and 1 extra give a height of 2 × (5 × 16 + 130) = 420 and a width of
    // 1200.
    return { (int) (600 * scale), (int) (scale * ((lineCount + extraLineSpace) * 16 + 130)) };
}

juce::File InstallerDownload::Download (const UpdateOffer& offer, const juce::File& folder, const Reporter& report,
                                        const std::function<bool()>& shouldAbort)
{
    // An offer without a size or an address ends here without any report; a size of 0 passes and
    // fails after the transfer.
    if (offer.installerSize < 0 || offer.installerUrl.isEmpty())
        return {};
    const auto& url = offer.installerUrl;
    if (! ServiceSettings::IsAllowedAddress (url) || ! IsTrustedContentUrl (url))
    {
        report (failed, 0);
        return {};
    }
    const auto installer = folder.getChildFile ("TinderBolt_Updater");
    const auto signature = installer.getSiblingFile ("TinderBolt_Updater.sig");
    // The output streams append to an existing file, so leftovers of an earlier run would spoil
    // both the size comparison and the signature.
    installer.deleteFile();
    signature.deleteFile();

    HttpExchange::Options options;
    options.shouldAbort = shouldAbort;
    options.acceptRedirect = [] (const juce::String& next) { return IsTrustedContentUrl (next); };
    const auto size = offer.installerSize;
    options.progress = [&] (juce::int64 done, juce::int64)
    {
        // An unknown size shows 0 %, and the download ends as a failure below.
        report (progress, size > 0 ? (int) std::llround ((double) done * 100.0 / (double) size) : 0);
    };
    juce::int64 received = 0;
    bool ok = false;
    {
        // The inner block closes the stream before the file is used further. As the file starts
        // empty, the position after the flush is the number of bytes written.
        juce::FileOutputStream out (installer, 65536);
        if (out.openedOk())
        {
            const auto result = HttpExchange::Get (url, out, options);
            out.flush();
            received = out.getPosition();
            ok = result.transferred && result.status >= 200 && result.status < 300;
        }
    }
    if (shouldAbort && shouldAbort())
        return {};
    if (ok)
    {
        juce::FileOutputStream sig (signature);
        HttpExchange::Options sigOptions;
        sigOptions.shouldAbort = shouldAbort;
        sigOptions.acceptRedirect = options.acceptRedirect;
        // The query is cut off so that the suffix lands on the path: "setup?v=2" becomes
        // "setup.sig".
        const auto sigUrl = url.upToFirstOccurrenceOf ("?", false, false) + ".sig";
        ok = sig.openedOk() && IsTrustedContentUrl (sigUrl) && HttpExchange::Get (sigUrl, sig, sigOptions).status == 200;
    }
    if (! ok || size <= 0 || received != size || ! installer.existsAsFile())
    {
        report (failed, 0);
        return {};
    }
    report (complete, 0);
    return installer;
}

bool InstallerDownload::StartIfSigned (const juce::File& installer, const juce::String& publicKeyPem)
{
    const auto signature = installer.getSiblingFile (installer.getFileName() + ".sig");
    if (! InstallerSignature::Verify (installer, signature, publicKeyPem))
    {
        LogLine ("The update installer is not signed with the configured key; it is not started.");
        return false;
    }
    // The execute permission, which execl needs, is granted to the owner alone and only after the
    // signature has verified.
    if (::chmod (installer.getFullPathName().toRawUTF8(), 0700) != 0)
        return false;
    // The path is made before the fork, because in the child of a threaded program an allocation
    // could wait forever on a heap lock that another thread held.
    const auto path = installer.getFullPathName().toStdString();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // A session of its own, so that the installer outlives the program it replaces.
        ::setsid();
        // The first child leaves at once and its own child runs the installer, which is then
        // adopted by another process and leaves no zombie here.
        if (::fork() != 0)
            ::_exit (0);
        // With the standard streams redirected, the installer does not hold on to this program's
        // terminal or pipes.
        const int null = ::open ("/dev/null", O_RDWR);
        if (null >= 0)
        {
            ::dup2 (null, 0);
            ::dup2 (null, 1);
            ::dup2 (null, 2);
        }
        ::execl (path.c_str(), path.c_str(), (char*) nullptr);
        ::_exit (127);
    }
    // This collects the first child, which exits right after its own fork, so the wait does not
    // last as long as the installer runs.
    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
