/*
 * Serves MP3 files through a session cache of WAVs made by a child process. createReaderFor calls
 * Decode, which fingerprints the file with keyOf and looks that key up in the shared Cache. On a
 * miss it marks the key pending, releases the lock, lets runDecoder spawn the child and check its
 * output, then takes the lock again to publish the result. Threads asking for a pending key sleep
 * on the condition variable meanwhile. Decoded WAVs live in the process's TempFolder and are
 * trimmed by least recent use; refusals are remembered too, unless the program or the folder was
 * to blame.
 */
#include "app/MpegAudioFormat.h"

#include "platform/FolderListing.h"

#include "app/AudioFormats.h"
#include "app/BuildInfo.h"
#include "app/ChildProcessWait.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

extern char** environ;

namespace
{
// The decoder program's exit codes (app/decoder/MpegDecoderMain.cpp).
constexpr int exitNoAudio = 2, exitTooLarge = 3, exitWriteFailed = 4;
// Room for the WAV's header on top of maxPcmBytes, which counts samples alone.
constexpr juce::int64 wavHeaderSlack = 4096;
// Read from the end of a large file; twice as much is read from its start.
constexpr juce::int64 fingerprintBytes = 65536;
// The process id follows directly, and RemoveStale parses it back out of the name.
constexpr const char* tempFolderPrefix = "tinderbolt-decoded-";
constexpr int maxFailures = 4096;

juce::String cannotRead (const juce::String& why)
{
    return "the MP3 file cannot be read (" + why + ")";
}

// Removes a folder of plain files with POSIX calls only: it runs at static teardown.
void removeFolder (const std::string& path)
{
    // Errors are ignored throughout. unlink does not remove a subfolder, so one left inside makes
    // rmdir fail and the folder stays; Get copes with that.
    if (DIR* dir = ::opendir (path.c_str()))
    {
        while (const dirent* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                ::unlink ((path + "/" + entry->d_name).c_str());
        ::closedir (dir);
    }
    ::rmdir (path.c_str());
}

// The folder of this process, made on first use and removed when the process ends (by this
// process only: a forked child that exits leaves it). Folders of processes that no longer run (a
// crash, a kill) are removed before each decode.
class TempFolder
{
public:
    // Returns an empty File when no folder can be made. path then stays empty, so the next call
    // tries again.
    juce::File Get()
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (path.empty())
        {
            // Made by this call, or this user's own folder of an earlier process of the same
            // id (emptied); a name another user took gets a random suffix instead.
            auto wanted = parent().getChildFile (tempFolderPrefix + juce::String ((int) ::getpid())).getFullPathName().toStdString();
            struct stat info {};
            // mkdir fails on any existing name, a link included, so success proves that this call
            // made the folder.
            if (::mkdir (wanted.c_str(), 0700) == 0)
                path = wanted;
            else if (errno == EEXIST && ::lstat (wanted.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid())
            {
                removeFolder (wanted);
                // Fails if removeFolder had to leave something behind; the random suffix below
                // then takes over.
                if (::mkdir (wanted.c_str(), 0700) == 0)
                    path = wanted;
            }
            if (path.empty())
            {
                // mkdtemp overwrites the six X's in place. The id still comes first in the name,
                // so RemoveStale reads 1234 from a folder ending in "1234-abcdef" as well.
                wanted += "-XXXXXX";
                if (::mkdtemp (wanted.data()) == nullptr)
                    return {};
                path = wanted;
            }
            owner = ::getpid();
        }
        return juce::File (juce::String::fromUTF8 (path.c_str()));
    }

    static void RemoveStale()
    {
        for (const auto& stale : FolderListing::FindChildFiles (parent(), juce::File::findDirectories, false, juce::String (tempFolderPrefix) + "*"))
        {
            const auto pid = stale.getFileName().fromFirstOccurrenceOf (tempFolderPrefix, false, false).getIntValue();
            // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone
            // means it is gone; EPERM means it runs under another user. Ids of 0 or less are
            // skipped first, since kill would take them as process groups.
            if (pid <= 0 || pid == (int) ::getpid() || ::kill (pid, 0) == 0 || errno != ESRCH)
                continue;
            // Only this user's own folders, never through a link someone else left there.
            const auto name = stale.getFullPathName().toStdString();
            struct stat info {};
            if (::lstat (name.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid())
                removeFolder (name);
        }
    }

    ~TempFolder()
    {
        if (! path.empty() && owner == ::getpid())
            removeFolder (path);
    }

private:
    static juce::File parent() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

    // Held through the whole of Get, so two threads that come first together cannot make two
    // folders.
    std::mutex lock;
    std::string path;
    pid_t owner = 0;
};

TempFolder& tempFolder()
{
    // Unlike the cache, this static is destroyed at exit, and that is what removes the folder.
    static TempFolder folder;
    return folder;
}

juce::File findDecoderProgram()
{
    const auto name = juce::String (BuildInfo::applicationName) + " Decoder";
    const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto beside = here.getChildFile (name);
    if (beside.existsAsFile())
        return beside;
    // The build tree keeps its tests in tests/ and its programs in bin/.
    const auto inBin = here.getSiblingFile ("bin").getChildFile (name);
    // When neither exists, the path beside the program is returned anyway, so that runDecoder can
    // name the missing file in its refusal.
    return inBin.existsAsFile() ? inBin : beside;
}

// One file's state: pending while a thread decodes it, then decoded (empty reason) or refused
// (reason set). pcm, bytes and age are set for decoded entries only.
struct Entry
{
    bool pending = true;
    juce::String reason;
    juce::File pcm;
    juce::int64 bytes = 0;
    // Position in Cache::ages. List iterators survive splices and the removal of other nodes, so
    // it stays valid until this entry's own node is erased.
    std::list<std::string>::iterator age;
};

struct Cache
{
    std::mutex lock; // guards everything below
    std::condition_variable changed;
    MpegAudioFormat::Limits limits = MpegAudioFormat::GetDefaultLimits();
    std::map<std::string, Entry> entries;
    std::list<std::string> ages; // decoded entries, the least recently used first
    juce::int64 cachedBytes = 0;
    int failures = 0; // refusals kept
    // Gives each decode its own WAV name, so a new decode does not write over a file that a reader
    // still has open.
    int nextName = 0;

    // Drops the least recently used decoded files until the kept ones fit; caller holds lock.
    void trim (const std::string& keep)
    {
        // A cap of 100 with A at 60 and the new B at 50 makes 110: A goes and 50 remain. The loop
        // stops at keep, so a file larger than the whole cap still stays until a later decode.
        while (cachedBytes > limits.maxCachedBytes && ! ages.empty() && ages.front() != keep)
        {
            auto found = entries.find (ages.front());
            ages.pop_front();
            if (found == entries.end())
                continue;
            cachedBytes -= found->second.bytes;
            found->second.pcm.deleteFile();
            entries.erase (found);
        }
    }
};

Cache& cache()
{
    static Cache* const c = new Cache(); // never destroyed: readers may decode from threads that outlive teardown
    return *c;
}

// What identifies the file's content for the session: its path, size, times and node, and the
// bytes at both ends (a file rewritten within a tick of the clock at the same size shows there;
// the whole of a small file).
std::string keyOf (const juce::File& file)
{
    // An empty key means stat failed, which Decode reports as a missing file. A file that exists
    // but cannot be opened still gets a key, with no content bytes in it.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    std::string bytes;
    juce::FileInputStream in (file);
    if (in.openedOk())
    {
        const auto size = (juce::int64) info.st_size;
        // Up to 131072 bytes the whole file is read here. A file of 200000 bytes gives its first
        // 131072 and, below, its last 65536 from offset 134464.
        const auto head = (int) std::min (size, 2 * fingerprintBytes);
        bytes.resize ((size_t) head);
        // Shrinks to what was really read; a failed read counts as nothing.
        bytes.resize ((size_t) std::max (0, in.read (bytes.data(), head)));
        if (size > 2 * fingerprintBytes && in.setPosition (size - fingerprintBytes))
        {
            std::string tail ((size_t) fingerprintBytes, '\0');
            tail.resize ((size_t) std::max (0, in.read (tail.data(), (int) fingerprintBytes)));
            bytes += tail;
        }
    }
    // The change time also catches a rewrite whose modification time was set back. The hash need
    // only agree within one run, because the cache does not outlive the process.
    return file.getFullPathName().toStdString() + '\n' + std::to_string (info.st_size) + ':' + std::to_string (info.st_mtim.tv_sec) + '.'
           + std::to_string (info.st_mtim.tv_nsec) + ':' + std::to_string (info.st_ctim.tv_sec) + '.' + std::to_string (info.st_ctim.tv_nsec) + ':'
           + std::to_string (info.st_ino) + ':' + std::to_string (info.st_dev) + ':' + std::to_string (std::hash<std::string_view>() (bytes));
}

struct Outcome
{
    juce::String reason;
    bool keep = true; // false: the program or its folder was at fault, not the file
};

Outcome runDecoder (const juce::File& file, const juce::File& pcm, const MpegAudioFormat::Limits& limits)
{
    if (! limits.program.existsAsFile())
        return { cannotRead ("the decoder program \"" + limits.program.getFileName() + "\" is missing"), false };

    // argv points into these strings, so they must live until posix_spawn returns. No shell is
    // involved, so spaces and quotes in names need no escaping.
    const auto program = limits.program.getFullPathName().toStdString();
    const auto input = file.getFullPathName().toStdString();
    const auto output = pcm.getFullPathName().toStdString();
    const auto cap = std::to_string (limits.maxPcmBytes);
    char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (input.c_str()), const_cast<char*> (output.c_str()),
                     const_cast<char*> (cap.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input and output go to /dev/null, standard error stays shared, and every descriptor
    // from 3 up is closed so the child inherits none of the program's open files.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    pid_t child = 0;
    const int spawned = ::posix_spawn (&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    // posix_spawn returns the error number itself, hence strerror of the result and not of errno.
    if (spawned != 0)
        return { cannotRead ("the decoder program cannot be started: " + juce::String (std::strerror (spawned))), false };

    // Whole megabytes, rounded down: a 5.5 MB file gets 30000 + 5 * 2000 = 40000 ms by default.
    // The ceiling of 100000 keeps that default sum within 32 bits.
    const auto megabytes = (juce::uint32) std::min<juce::int64> (file.getSize() / (1024 * 1024), 100000);
    const auto end = WaitForChildProcess (child, limits.timeoutMs + limits.timeoutMsPerMegabyte * megabytes);
    const auto tooLarge = cannotRead ("it decodes to more than " + juce::String (limits.maxPcmBytes / (1024 * 1024)) + " MB of samples");
    // keep stays true here, so a file that timed out is refused from the cache and does not cost
    // the full wait again.
    if (! end.finished)
        return { cannotRead (end.lost ? "its decoder's end is not known" : "its decoding does not finish") };
    // SIGXFSZ is raised when a process writes past its file size limit, so it means too large and
    // not a crash.
    if (! end.exited)
        return { end.signal == SIGXFSZ ? tooLarge : cannotRead ("its decoding fails") };
    switch (end.exitCode)
    {
        case 0: break;
        case exitNoAudio: return { cannotRead ("it holds no MPEG audio") };
        case exitTooLarge: return { tooLarge };
        // Not kept: the disk may have room at the next try.
        case exitWriteFailed: return { cannotRead ("its samples cannot be written to " + pcm.getParentDirectory().getFullPathName()), false };
        default: return { cannotRead ("its decoding fails") };
    }

    // The child read hostile bytes: what it wrote is checked as any outside WAV is.
    if (pcm.getSize() > limits.maxPcmBytes + wavHeaderSlack)
        return { tooLarge };
    const auto damaged = cannotRead ("its decoder wrote damaged samples");
    if (CheckAudioFile (pcm).isNotEmpty())
        return { damaged };
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (pcm), true));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2 || reader->sampleRate <= 0 || reader->bitsPerSample != 32
        || ! reader->usesFloatingPointData)
        return { damaged };
    // The size check above allowed for a header; this one measures the samples alone, as frames *
    // channels * 4 bytes.
    if (reader->lengthInSamples * reader->numChannels * (juce::int64) sizeof (float) > limits.maxPcmBytes)
        return { tooLarge };
    return {};
}
} // namespace

MpegAudioFormat::MpegAudioFormat() : juce::AudioFormat ("MP3 file", ".mp3")
{
}

MpegAudioFormat::Limits MpegAudioFormat::GetDefaultLimits()
{
    Limits limits;
    limits.program = findDecoderProgram();
    // The cast comes before the shift because 2 << 30 does not fit a 32-bit int.
    limits.maxPcmBytes = (juce::int64) 2 << 30;
    limits.maxCachedBytes = (juce::int64) 2 << 30;
    limits.timeoutMs = 30000;
    limits.timeoutMsPerMegabyte = 2000;
    return limits;
}

MpegAudioFormat::Limits MpegAudioFormat::GetLimits()
{
    auto& c = cache();
    const std::lock_guard<std::mutex> sl (c.lock);
    return c.limits;
}

void MpegAudioFormat::SetLimits (const Limits& limits)
{
    auto& c = cache();
    const std::lock_guard<std::mutex> sl (c.lock);
    // Existing entries are untouched: a refusal made under a smaller cap keeps answering until it
    // is dropped, for instance by ForgetDecodedFiles.
    c.limits = limits;
}

bool MpegAudioFormat::IsMpegFile (const juce::File& file)
{
    // The extension alone decides, without opening the file.
    if (file.hasFileExtension (".mp3"))
        return true;
    juce::FileInputStream in (file);
    juce::uint8 start[3] {};
    if (! in.openedOk() || in.read (start, 3) != 3)
        return false;
    // A frame's sync is eleven set bits: ff fb matches because fb & e0 is e0, while ff d8 does not
    // because d8 & e0 is c0.
    return std::memcmp (start, "ID3", 3) == 0 || (start[0] == 0xff && (start[1] & 0xe0) == 0xe0);
}

juce::String MpegAudioFormat::Decode (const juce::File& file, juce::File* pcm)
{
    // Computed before the lock is taken, as it reads from the disk.
    const auto key = keyOf (file);
    if (key.empty())
        return cannotRead ("it does not exist");

    auto& c = cache();
    std::unique_lock<std::mutex> sl (c.lock);
    for (;;)
    {
        // Looked up afresh after each wait: the entry may have been erased meanwhile, and then
        // this thread decodes the file itself.
        auto found = c.entries.find (key);
        if (found == c.entries.end())
            break;
        if (found->second.pending)
        {
            c.changed.wait (sl); // another thread decodes it
            continue;
        }
        if (found->second.reason.isEmpty() && ! found->second.pcm.existsAsFile())
        {
            // Removed from outside (a cleaner of the temporary folder): decoded again.
            c.ages.erase (found->second.age);
            c.cachedBytes -= found->second.bytes;
            c.entries.erase (found);
            break;
        }
        if (found->second.reason.isEmpty())
        {
            // Moves the node to the most recently used end without invalidating age.
            c.ages.splice (c.ages.end(), c.ages, found->second.age);
            if (pcm != nullptr)
                *pcm = found->second.pcm;
        }
        return found->second.reason;
    }

    // From here this thread owns the entry and must reach notify_all below, or those waiting for
    // the key would sleep on.
    c.entries[key].pending = true;
    // Copied under the lock, so SetLimits cannot change the caps halfway through a decode.
    const auto limits = c.limits;
    const auto name = ++c.nextName;
    sl.unlock();

    TempFolder::RemoveStale();
    const auto folder = tempFolder().Get();
    const auto decoded = folder.getChildFile (juce::String (name) + ".wav");
    const auto outcome = folder == juce::File() ? Outcome { cannotRead ("no temporary folder can be made"), false } : runDecoder (file, decoded, limits);
    // A failed decode may leave a partial WAV.
    if (outcome.reason.isNotEmpty())
        decoded.deleteFile();

    sl.lock();
    // Still the entry made above: trimming, the sweep of refusals and ForgetDecodedFiles all pass
    // over pending ones.
    auto& entry = c.entries[key];
    entry.pending = false;
    entry.reason = outcome.reason;
    if (outcome.reason.isEmpty())
    {
        entry.pcm = decoded;
        entry.bytes = decoded.getSize();
        // Added at the back before trimming, so older files go first.
        entry.age = c.ages.insert (c.ages.end(), key);
        c.cachedBytes += entry.bytes;
        c.trim (key);
        if (pcm != nullptr)
            *pcm = decoded;
    }
    else if (! outcome.keep)
        c.entries.erase (key);
    else if (++c.failures > maxFailures) // a long session that meets many bad files decodes some again
    {
        for (auto it = c.entries.begin(); it != c.entries.end();)
            it = ! it->second.pending && it->second.reason.isNotEmpty() ? c.entries.erase (it) : std::next (it);
        c.failures = 0;
    }
    // Waiters find the result, or no entry if the failure was not kept; the first to see that
    // decodes again.
    c.changed.notify_all();
    // Taken from outcome because the entry itself may have been erased above.
    return outcome.reason;
}

void MpegAudioFormat::ForgetDecodedFiles()
{
    auto& c = cache();
    const std::lock_guard<std::mutex> sl (c.lock);
    for (auto it = c.entries.begin(); it != c.entries.end();)
    {
        // Its decoding thread will still publish it. It has no age or bytes yet, so clearing both
        // totals below stays correct.
        if (it->second.pending)
        {
            ++it;
            continue;
        }
        it->second.pcm.deleteFile();
        it = c.entries.erase (it);
    }
    c.ages.clear();
    c.cachedBytes = 0;
}

juce::File MpegAudioFormat::GetTempFolder()
{
    return tempFolder().Get();
}

juce::AudioFormatReader* MpegAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    // Holds the caller's stream on every path; release() hands it back when opening fails and the
    // caller asked to keep it.
    std::unique_ptr<juce::InputStream> owned (sourceStream);
    juce::File pcm;
    const auto* fileStream = dynamic_cast<juce::FileInputStream*> (sourceStream);
    // Ordered by cost: the decode runs only for a file stream that looks like MPEG audio.
    const bool readable = fileStream != nullptr && IsMpegFile (fileStream->getFile()) && Decode (fileStream->getFile(), &pcm).isEmpty();
    if (! readable)
    {
        if (! deleteStreamIfOpeningFails)
            owned.release();
        return nullptr;
    }
    // The samples come from the decoded file; the caller's stream of the MP3 is done with.
    juce::WavAudioFormat wav;
    auto* reader = wav.createReaderFor (new juce::FileInputStream (pcm), true);
    if (reader == nullptr && ! deleteStreamIfOpeningFails)
        owned.release();
    return reader;
}
