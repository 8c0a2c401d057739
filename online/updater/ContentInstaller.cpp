/*
 * Fetches the content library and installs it in one straight sequence on the caller's thread. Run
 * asks the service for the archive's size and address, downloads it into the library folder,
 * compares the length and hands it to ArchiveUnpacker, with the user's options file set aside
 * meanwhile. Each step depends on the one before, and the first failure ends the run through one
 * report.
 */
#include "online/updater/ContentInstaller.h"

#include "app/ContentAddresses.h"
#include "online/client/ClientServer.h"
#include "online/client/HttpExchange.h"
#include "app/ServiceSettings.h"
#include "online/updater/ArchiveUnpacker.h"
#include "platform/Log.h"
#include "platform/SystemQueries.h"

ContentInstaller::ContentInstaller (juce::File libraryFolder, juce::String productionBase)
    : library (std::move (libraryFolder)), base (std::move (productionBase))
{
}

void ContentInstaller::Run (const Reporter& report, const std::function<bool()>& shouldAbort)
{
    // Returns nothing, so a step can leave Run with "return fail (...)". An empty text skips the
    // log line but still sends the report.
    const auto fail = [&] (const juce::String& why, int value)
    {
        if (why.isNotEmpty())
            LogLine (why);
        report (failed, value, {});
    };

    HttpExchange::Options options;
    options.shouldAbort = shouldAbort;
    LogLine ("QVL content download URL: GetQuorvaleLibraryInfo");
    if (base.isEmpty() || ! ServiceSettings::IsAllowedAddress (base))
        return fail ("Failed to obtain QVL download info.", 0);
    const auto origin = ParsedServiceUrl::Parse (base);
    // The request may only be redirected within the origin of the base address. The origin is
    // captured by value, so the check does not depend on this scope.
    options.acceptRedirect = [origin] (const juce::String& url) { return ParsedServiceUrl::Parse (url).SameOrigin (origin); };
    const auto vendor = GetVendorId();
    const auto reply = HttpExchange::ParseXmlReply (HttpExchange::PostForm (
        base + "GetQuorvaleLibraryInfo",
        FormPairs().Add ("VendorID", vendor).Add ("BuildNumber", buildNumber).Add ("Platform", SystemQueries::GetPlatformName()),
        options));
    // Asked before the reply is looked at, since an aborted request would otherwise be reported as
    // a failure.
    if (shouldAbort())
        return;
    if (reply == nullptr)
        return fail ("Failed to obtain QVL download info.", 0);
    if (reply->getChildByName ("ContentSize") == nullptr)
        return fail ("Failed to get QVL ContentSize.", 0);
    // Read as 64 bits, so sizes above 2 GB fit. Text without a leading number reads as 0 and is
    // turned away below.
    const auto contentSize = ClientServer::ReadReplyValue (reply.get(), "ContentSize").getLargeIntValue();
    // A size of nothing cannot be shown as progress, nor checked against.
    if (contentSize <= 0)
        return fail ("Failed to get QVL ContentSize.", 0);
    if (reply->getChildByName ("ContentURL") == nullptr)
        return fail ("Failed to get QVL ContentURL.", 0);
    const auto url = ClientServer::ReadReplyValue (reply.get(), "ContentURL");
    if (! ServiceSettings::IsAllowedAddress (url) || ! IsTrustedContentUrl (url))
        return fail ("QVL ContentURL is not a trusted address.", 0);

    const auto archive = GetArchiveFile();
    // The output stream appends to a file that exists, so the remains of an earlier run would end
    // up in front of the new data.
    archive.deleteFile();
    juce::int64 received = 0;
    {
        juce::FileOutputStream out (archive, 65536);
        if (! out.openedOk())
            return fail ("QVL archive cannot be written.", 0);
        HttpExchange::Options download;
        download.shouldAbort = shouldAbort;
        download.acceptRedirect = [] (const juce::String& next) { return IsTrustedContentUrl (next); };
        int lastPercent = -1;
        download.progress = [&] (juce::int64 done, juce::int64)
        {
            received = done;
            // Measured against the announced size, not the transfer's own total: 335 of 1000 is
            // 33.5 and rounds to 34. A report goes out only when the number changes, and starting
            // from -1 lets a first 0 through.
            const int percent = (int) std::llround ((double) done * 100.0 / (double) contentSize);
            if (done > 0 && percent != lastPercent)
            {
                lastPercent = percent;
                report (progress, percent, {});
            }
        };
        const auto result = HttpExchange::Get (url, out, download);
        out.flush();
        if (shouldAbort())
            return;
        // The stream's position is what was actually written, whatever the last progress call
        // said.
        received = out.getPosition();
        if (! result.transferred || result.status < 200 || result.status >= 300)
            return fail ("QVL archive download failed.", 0);
    }
    if (received != contentSize)
        return fail ("QVL archive is not of its announced size.", 0);
    if (! archive.existsAsFile())
        return fail ({}, 0);

    const auto userFolder = library.getChildFile ("User");
    const auto optionsFile = userFolder.getChildFile ("options.xml");
    const auto backup = userFolder.getChildFile ("options_backup.xml");
    // If there was no options file, or the copy failed, backedUp stays false and whatever the
    // archive brings is left alone.
    const bool backedUp = optionsFile.existsAsFile() && optionsFile.copyFileTo (backup);

    report (installing, 0, "Installing content...");
    ArchiveUnpacker::Limits limits;
    const auto unpacked = ArchiveUnpacker::Unpack (archive, library, limits, shouldAbort);
    if (! unpacked.ok())
        LogLine ("QVL archive not unpacked: " + unpacked.reason);
    // Done whether or not the unpack succeeded, because a failed one may already have replaced the
    // options file.
    if (backedUp)
    {
        optionsFile.deleteFile();
        backup.moveFileTo (optionsFile);
    }
    archive.deleteFile();
    report (unpacked.ok() ? installed : failed, unpacked.ok() ? 0 : 1, {});
}
