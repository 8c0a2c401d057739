// The download thread of the store's package list: fetch, check and install one package at a time.

#include "online/store/StorePackageList.h"

#include "app/ContentAddresses.h"
#include "app/CustomMessage.h"
#include "app/FileHelpers.h"
#include "online/client/ClientServer.h"
#include "online/client/HttpExchange.h"
#include "online/store/StorePaths.h"
#include "online/updater/ArchiveUnpacker.h"
#include "online/updater/InstallerSignature.h"
#include "platform/Log.h"
#include "platform/Threading.h"

namespace
{
/** Writes a download to its file and counts it; a write fails (ending the transfer) once the
    thread stops or the bytes pass the cap, and each block reports the progress. */
class CountingFileStream : public juce::OutputStream
{
public:
    CountingFileStream (juce::FileOutputStream& f, juce::int64 capBytes, std::function<bool()> stop,
                        std::function<void (juce::int64)> block)
        : file (f), cap (capBytes), stopping (std::move (stop)), onBlock (std::move (block)) {}

    // The cap is tested before a block is written, so the file does not grow past it. With a cap
    // of 100 and 60 bytes received, a block of 40 still goes in, but a block of 41 is dropped
    // whole.
    bool write (const void* data, size_t numBytes) override
    {
        // The transfer hands over pieces of any size; they are counted in blocks.
        const auto* bytes = static_cast<const char*> (data);
        while (numBytes > 0)
        {
            if (stopping())
                return false;
            const auto n = juce::jmin (numBytes, (size_t) StorePackageList::blockSize);
            if (received + (juce::int64) n > cap)
            {
                overCap = true;
                return false;
            }
            if (! file.write (bytes, n))
                return false;
            received += (juce::int64) n;
            onBlock ((juce::int64) n);
            bytes += n;
            numBytes -= n;
        }
        return true;
    }
    void flush() override { file.flush(); }
    juce::int64 getPosition() override { return received; }
    bool setPosition (juce::int64) override { return false; }

    juce::int64 received = 0;
    bool overCap = false;

private:
    juce::FileOutputStream& file;
    juce::int64 cap;
    std::function<bool()> stopping;
    std::function<void (juce::int64)> onBlock;
};

/** A name from the catalogue in a log line: control characters would forge lines. */
juce::String LogSafe (const juce::String& text)
{
    juce::String out;
    for (auto c : text)
        out << (c < 32 ? juce::juce_wchar (' ') : c);
    return out;
}

// Tells whether a catalogue subdirectory may be appended to a folder. Empty passes, as it means
// the folder itself. A leading dot or a "." part in the middle is refused whichever slash is used,
// so "a\.\b" fails like "a/./b".
bool IsPlainRelative (const juce::String& path)
{
    if (path.isEmpty())
        return true;
    return ArchiveUnpacker::CheckedRelativePath (path).isNotEmpty()
           && ! path.replaceCharacter ('\\', '/').contains ("/./") && ! path.startsWith (".");
}
} // namespace

// Sleeps until woken, then works until NextIn finds nothing more. The catalogue is fetched anew
// for each package, so one that became current during a download is used from the next package on.
void StorePackageList::run()
{
    running = true;
    busy = false;
    while (! Stopping())
    {
        // Waits without a time limit, so a stop has to signal the event as well. The event resets
        // itself, and a signal sent before the wait is kept.
        wakeEvent.wait (-1);
        bool reloadPresets = false;
        while (! Stopping())
        {
            // The catalogue stays alive while its package is worked on, even when a new one
            // becomes current meanwhile.
            const auto keep = GetCatalogue();
            auto* package = NextIn (*keep);
            if (package == nullptr)
                break;
            // Gathered over the whole batch, because the reload waits until nothing is left to
            // fetch. If the first of two packages asks for presets and the second does not, the
            // second call still passes true.
            reloadPresets = reloadPresets || package->reloadPluginPresets;
            DownloadPackage (*package, reloadPresets);
        }
    }
}

// A busy thread needs no signal: it asks NextIn again after each package and so finds newly queued
// ones itself.
void StorePackageList::WakeStorePackageThread()
{
    if (running.load() && ! busy.load())
        wakeEvent.signal();
}

// Sets the flags first and then ends the waits the thread may be in, so that it sees the stop when
// it wakes. The wait for the thread has no limit, so this must not be called on that thread.
void StorePackageList::StopStorePackageThread()
{
    running = false;
    signalThreadShouldExit();
    wakeEvent.signal();
    notify();   // the installer pause and the download-id wait
    waitForThreadToExit (-1);
}

void StorePackageList::RestartStorePackageThread()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Read before the stop, since DownloadPackage clears busy on its way out.
    const bool wasDownloading = busy.load();
    StopStorePackageThread();
    // The main window outlives the restart: the stopped download's progress must not stay up.
    if (wasDownloading)
        env.postMain (35, 0, {});
    {
        const std::lock_guard<std::mutex> l (readLock);
        reading.reset();
    }
    {
        const std::unique_lock<std::shared_mutex> l (catalogueLock);
        current = std::make_shared<Catalogue>();
    }
    busy = false;
    contentReloading = false;
    // Set before the thread starts, so that a wake arriving before run() begins is not dropped;
    // the event keeps it.
    running = true;
    ++threadStarts;
    startThread();
}

StorePackage* StorePackageList::NextPackageToDownload() const
{
    return NextIn (*GetCatalogue());
}

// Picks by type in the order of the list below, then by name, as sorted is in name order. A queued
// "Loop" called "A" waits until no "Bundle" is left to fetch. A type that is not in the list is
// never picked.
StorePackage* StorePackageList::NextIn (const Catalogue& catalogue)
{
    const auto* c = &catalogue;
    for (auto* type : { "Feature", "Bundle", "Loop", "Sound" })
    {
        const bool anyOwned = std::any_of (c->packages.begin(), c->packages.end(),
                                           [type] (auto& p) { return p->packageType == type && p->owned.load(); });
        if (! anyOwned)
            continue;
        for (auto* p : c->sorted)
            if (p->packageType == type && p->owned.load() && ! p->installed.load() && ! p->failed.load() && p->queued.load()
                && ! p->installing.load())
                return p;
    }
    return nullptr;
}

// Without a library root, or when the log is a link, nothing is written. Only the package name is
// cleaned here, so callers pass other catalogue text through LogSafe themselves.
void StorePackageList::Log (const StorePackage& package, const juce::String& line) const
{
    const auto file = GetLogFile();
    if (GetLibraryRoot() == juce::File() || StorePaths::IsLink (file))
        return;
    juce::FileOutputStream out (file);   // appends
    if (! out.openedOk())
        return;
    const auto text = "Package '" + LogSafe (package.packageName) + "': " + line + "\r\n";
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void StorePackageList::PostBoth (int id, int value, const juce::String& text) const
{
    env.postStore (id, value, text);
    env.postMain (id, value, text);
}

juce::String StorePackageList::FillPlaceholders (const juce::String& url) const
{
    auto* client = ClientServer::GetInstance();
    return url.replace ("[UserID]", juce::String (GetCurrentUserId()))
              .replace ("[MACAddress]", client != nullptr ? client->GetMacAddressText() : juce::String());
}

// Takes one package through space check, fetch, installation and report. Nothing is installed
// until all its files have arrived. The queued flag is cleared before the first return, so run()
// does not pick the package again after a failure.
bool StorePackageList::DownloadPackage (StorePackage& package, bool reloadPresets)
{
    const auto root = GetLibraryRoot();
    const juce::int64 free = root != juce::File() ? env.freeSpace (root) : 0;
    package.queued = false;
    package.outOfSpace = false;
    // Downloads and installed content can exist side by side, so both are counted: 300 MB to fetch
    // and 500 MB installed need 800 MB. Without a library root the free space is 0, which fails a
    // package of any known size.
    const auto needed = GetDownloadSize (package) + GetInstalledSize (package);
    if (free < needed)
    {
        package.failed = true;
        package.outOfSpace = true;
        // Logged before the window hears of it, which may read the log.
        Log (package, "Not enough space: " + juce::String (free) + " free, " + juce::String (needed) + " needed.");
        env.postStore (35, package.packageId, {});
        return false;
    }

    package.downloading = true;
    package.percent = 0;
    busy = true;
    bool result = true;
    GetDownloadFolder().createDirectory();
    package.failed = false;

    // Queued before the fetch, because its reply carries the download id that request 15 needs at
    // the end.
    auto* client = ClientServer::GetInstance();
    if (client != nullptr)
        client->QueueRequest (14, juce::String (package.packageId));

    const auto total = GetDownloadSize (package);
    if (HasMainWindowMessageTarget())
        env.taskbarProgress (-1);

    juce::int64 received = 0;
    for (auto* file : package.files)
        if (FetchFile (package, *file, received, total) != FileOutcome::ok)
        {
            result = false;
            break;
        }

    if (Stopping())
    {
        // A stop leaves the package as it was, apart from the download.
        package.downloading = false;
        busy = false;
        env.taskbarProgress (-2);
        return false;
    }

    if (result)
    {
        package.installing = true;
        PostBoth (38, package.packageId);
        for (auto* file : package.files)
        {
            const auto outcome = InstallFile (*file);
            // Deleted before the outcome is checked, so a file that failed to install does not
            // stay behind either.
            GetDownloadFolder().getChildFile (file->fileName).deleteFile();
            GetDownloadFolder().getChildFile (file->fileName + ".sig").deleteFile();
            if (outcome != FileOutcome::ok)
            {
                result = false;
                break;
            }
        }
        package.installing = false;
    }

    // Content is reloaded once no package is left to fetch, not after each one. This package does
    // not count as left, since its queued flag is already down.
    if (result && env.serverExists() && NextPackageToDownload() == nullptr)
    {
        contentReloading = true;
        env.postMain (50, 0, {});
        env.reloadContent();
        if (reloadPresets)
            env.reloadPresets();
        env.reloadCovers();
        env.postMain (80, 0, {});
        env.postMain (53, 0, {});
        contentReloading = false;
    }

    // 600 polls of 50 ms make a wait of about 30 seconds at most.
    if (! Stopping() && env.serverExists() && client != nullptr)
    {
        // The start's reply brings the download id; a stop ends the wait at once.
        for (int poll = 0; poll < 600 && client->GetDownloadId() == -1 && ! Stopping(); ++poll)
        {
            LogLine ("RecordPackageDownloadStart waiting...");
            wait (50);
        }
        if (! Stopping())
            client->QueueRequest (15, juce::String (client->GetDownloadId()), result ? "1" : "0");
    }

    package.downloading = false;
    // Asked again because a stop may have come during the wait above. The flags are set before the
    // posts, so a window that reacts to them reads the new state.
    if (! Stopping() && env.serverExists())
    {
        if (result)
        {
            RefreshInstalledState (package);
            PostBoth (34, package.packageId);
        }
        else
        {
            package.failed = true;
            PostBoth (35, package.packageId);
        }
    }
    busy = false;
    env.taskbarProgress (-2);
    return result;
}

// Brings one file into the download folder; ok means it arrived complete. The packageReceived
// count runs on from file to file. A missing signature is no failure here, because InstallFile
// verifies it before it starts an installer.
StorePackageList::FileOutcome StorePackageList::FetchFile (StorePackage& package, const StorePackageFile& file,
                                                           juce::int64& packageReceived, juce::int64 total)
{
    const auto url = FillPlaceholders (file.fileUrl);
    // Only the maker's https addresses are fetched; the log names the address as the catalogue gave it.
    if (! IsTrustedContentUrl (url) || ! url.startsWithIgnoreCase ("https://"))
    {
        Log (package, "invalid URL: " + LogSafe (file.fileUrl));
        return FileOutcome::failed;
    }
    // The name is joined to the download folder, so one that contains a path could lead out of it.
    if (! IsPlainFileName (file.fileName))
    {
        Log (package, "Failed to create local file " + LogSafe (file.fileName));
        return FileOutcome::failed;
    }
    const auto target = GetDownloadFolder().getChildFile (file.fileName);
    // The output stream appends to an existing file, so a leftover would end up in front of the
    // new bytes.
    target.deleteFile();
    juce::FileOutputStream out (target, blockSize);
    if (! out.openedOk())
    {
        Log (package, "Failed to create local file " + target.getFullPathName());
        return FileOutcome::failed;
    }
    // A known size is the most that is read; an unknown one is bounded by the free space.
    const auto cap = file.downloadSize > 0 ? file.downloadSize : juce::jmax ((juce::int64) 0, env.freeSpace (GetLibraryRoot()));
    CountingFileStream counted (out, cap, [this] { return Stopping(); }, [&] (juce::int64 n)
    {
        packageReceived += n;
        // With 400 bytes in total, 100 received give 25, and 50 give 12.5, rounded to 13. A total
        // of 0 cannot be divided by and shows as 100. Files of unknown size add bytes but nothing
        // to the total, hence the limit below.
        const int percent = total < 1 ? 100 : (int) std::llround ((double) packageReceived * 100.0 / (double) total);
        package.percent = juce::jlimit (0, 100, percent);
        PostBoth (33, package.packageId, juce::String (package.percent.load()));
        env.taskbarProgress (package.percent.load());
    });
    HttpExchange::Options options;
    options.shouldAbort = [this] { return Stopping(); };
    options.acceptRedirect = [] (const juce::String& next) { return IsTrustedContentUrl (next); };
    const auto reply = HttpExchange::Get (url, counted, options);
    out.flush();
    if (! reply.transferred && counted.received == 0 && ! counted.overCap && ! Stopping() && reply.status == 0)
    {
        out.getFile().deleteFile();
        Log (package, "Failed to open network stream");
        return FileOutcome::failed;
    }
    // A known size must match exactly: 999 of 1000 bytes is a failure. With an unknown size, a
    // finished transfer, status 200 and staying within the cap decide.
    const bool complete = reply.transferred && reply.status == 200 && ! counted.overCap;
    if ((file.downloadSize > 0 && file.downloadSize != counted.received) || ! complete || Stopping())
    {
        target.deleteFile();
        Log (package, "Failed to download. Received " + juce::String (counted.received) + " bytes, expected "
                          + juce::String (file.downloadSize) + " bytes");
        return FileOutcome::failed;
    }

    if (file.installer)
    {
        // The detached signature beside the installer.
        const auto sigTarget = GetDownloadFolder().getChildFile (file.fileName + ".sig");
        // A signature left from an earlier download must not be paired with the new installer, nor
        // be appended to.
        sigTarget.deleteFile();
        juce::FileOutputStream sig (sigTarget);
        if (sig.openedOk())
        {
            CountingFileStream sigCounted (sig, 4096, [this] { return Stopping(); }, [] (juce::int64) {});
            // The suffix goes before the query: "setup.exe?v=2" becomes "setup.exe.sig?v=2".
            const auto sigUrl = url.upToFirstOccurrenceOf ("?", false, false) + ".sig"
                                + (url.containsChar ('?') ? "?" + url.fromFirstOccurrenceOf ("?", false, false) : juce::String());
            if (IsTrustedContentUrl (sigUrl))
                HttpExchange::Get (sigUrl, sigCounted, options);
        }
    }
    return FileOutcome::ok;
}

// Works out the target folder, or an empty File when the place is refused. The catalogue names
// either the program's folder or a path in which the library's name stands for its root; the
// result must lie inside one of the two.
juce::File StorePackageList::DestinationFolder (const StorePackageFile& file) const
{
    const auto root = GetLibraryRoot();
    const auto program = env.programFolder();
    juce::String path;
    if (file.fileDirectory == "Program Files")
        path = program.getFullPathName();
    else
        path = file.fileDirectory.replace ("Quorvale Library", root.getFullPathName());
    path = path.replaceCharacter ('\\', '/');
    if (! juce::File::isAbsolutePath (path) || ! IsPlainRelative (file.fileSubdirectory))
        return {};
    for (auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (part == ".." || part == ".")
            return {};
    juce::File folder (path);
    if (file.fileSubdirectory.isNotEmpty())
        folder = folder.getChildFile (ArchiveUnpacker::CheckedRelativePath (file.fileSubdirectory));
    const bool inLibrary = root != juce::File() && StorePaths::IsInside (root, folder);
    const bool inProgram = program != juce::File() && StorePaths::IsInside (program, folder);
    return inLibrary || inProgram ? folder : juce::File();
}

// Installs one fetched file by unpacking, starting or copying it. A file marked both compressed
// and installer is unpacked. An installer needs a valid destination folder too, although it is not
// handed one.
StorePackageList::FileOutcome StorePackageList::InstallFile (const StorePackageFile& file)
{
    const auto downloaded = GetDownloadFolder().getChildFile (file.fileName);
    const auto folder = DestinationFolder (file);
    if (folder == juce::File() || ! IsPlainFileName (file.fileName) || ! downloaded.existsAsFile())
    {
        LogLine ("A store file names a place outside the library and the program's folder; it is not installed.");
        return FileOutcome::failed;
    }
    if (file.compressed)
    {
        if (! folder.createDirectory())
            return FileOutcome::failed;
        ArchiveUnpacker::Limits limits;
        limits.freeSpace = env.freeSpace;
        const auto unpacked = ArchiveUnpacker::Unpack (downloaded, folder, limits, [this] { return Stopping(); });
        if (! unpacked.ok())
            LogLine ("A store archive was not unpacked: " + unpacked.reason);
        return unpacked.ok() ? FileOutcome::ok : FileOutcome::failed;
    }
    if (file.installer)
    {
        const auto signature = downloaded.getSiblingFile (file.fileName + ".sig");
        if (! InstallerSignature::Verify (downloaded, signature, env.installerKey()))
        {
            LogLine ("A store installer is not signed with the configured key; it is not started.");
            return FileOutcome::failed;
        }
        if (! env.startInstaller (downloaded))
            return FileOutcome::failed;
        // The caller deletes the installer once this returns, so the pause lies between start and
        // deletion.
        wait (installerPauseMs);   // a stop ends the pause
        return FileOutcome::ok;
    }
    const auto target = folder.getChildFile (file.fileName);
    // A link or a folder in the target's place is refused. The destination folder is created last,
    // so such a refusal leaves nothing new behind.
    if (StorePaths::IsLink (target) || target.isDirectory() || ! folder.createDirectory())
        return FileOutcome::failed;
    return downloaded.copyFileTo (target) ? FileOutcome::ok : FileOutcome::failed;
}
