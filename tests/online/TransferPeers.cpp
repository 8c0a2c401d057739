/*
 * Runs a transfer_peer program as a child process and exchanges lines with it: commands go in
 * through a FIFO, and a reader thread splits the output into lines for the waiting test. The
 * lines, the unfinished rest and the ended flag are shared under one mutex. The constructor waits
 * for the port line, so Port() can be used straight after it. On shutdown the input is closed
 * first, then the child is awaited, then the reader is joined.
 */
#include "tests/online/TransferPeers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TransferPeer::TransferPeer (juce::StringArray extraOptions)
{
    Library().createDirectory();
    Home().createDirectory();
    const auto fifo = folder / "input";
    ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
    // Opening for both reading and writing does not block, although the child has yet to open its
    // end. O_CLOEXEC keeps the child from inheriting this descriptor; holding a writer itself, it
    // would not see end of input when Quit closes ours.
    input = ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("transfer_peer");
    // "sh" becomes $0 and the FIFO $1; after the shift, "$@" is the program with its options.
    // Through exec the program takes over the shell's process, so a kill and the exit code concern
    // the program itself.
    juce::StringArray command { "/bin/sh", "-c", "f=$1; shift; exec \"$@\" < \"$f\"", "sh", fifo.getFullPathName(),
                                program.getFullPathName(), "--library", Library().getFullPathName(),
                                "--home", Home().getFullPathName(), "--settings", (folder / "settings.xml").getFullPathName() };
    command.addArray (extraOptions);
    child.start (command, juce::ChildProcess::wantStdOut);

    reader = std::thread ([this]
    {
        char buffer[1];
        for (;;)
        {
            // One byte at a time: the child's output is read through a stdio stream, which would
            // otherwise wait for a whole buffer.
            const int got = child.readProcessOutput (buffer, 1);
            // Taken after the blocking read, so a silent child does not hold up callers that want
            // the lines.
            const std::lock_guard<std::mutex> guard (lock);
            if (got <= 0)
            {
                ended = true;
                arrived.notify_all();
                return;
            }
            partial += juce::String::fromUTF8 (buffer, got);
            while (partial.containsChar ('\n'))
            {
                lines.add (partial.upToFirstOccurrenceOf ("\n", false, false));
                partial = partial.fromFirstOccurrenceOf ("\n", false, false);
            }
            arrived.notify_all();
        }
    });
    // "PORT 21112" gives 21112; without such a line the empty string gives 0.
    port = WaitForLine ("PORT ").fromFirstOccurrenceOf (" ", false, false).getIntValue();
}

TransferPeer::~TransferPeer()
{
    Quit();
}

void TransferPeer::Command (const juce::String& line)
{
    const auto text = line + "\n";
    const auto* bytes = text.toRawUTF8();
    [[maybe_unused]] const auto written = ::write (input, bytes, std::strlen (bytes));
}

juce::String TransferPeer::WaitForLine (const juce::String& prefix, int timeoutMs, size_t from)
{
    std::unique_lock<std::mutex> guard (lock);
    juce::String found;
    arrived.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&]
    {
        for (int i = (int) from; i < lines.size(); ++i)
            if (lines[i].startsWith (prefix))
            {
                found = lines[i];
                return true;
            }
        return ended;
    });
    return found;
}

juce::StringArray TransferPeer::Lines() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lines;
}

size_t TransferPeer::NumLines() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (size_t) lines.size();
}

bool TransferPeer::Quit()
{
    if (input >= 0)
    {
        ::close (input);
        input = -1;
    }
    bool clean = child.waitForProcessToFinish (30000);
    if (! clean)
        child.kill();
    clean = clean && child.getExitCode() == 0;
    // The reader leaves its loop when the output ends, so the join comes after the child has ended
    // or been killed.
    if (reader.joinable())
        reader.join();
    return clean;
}

juce::String DeviceRow (int id, const juce::String& addresses, int port, int lastSession, const juce::String& name)
{
    return "{\"DeviceID\": " + juce::String (id) + ", \"DeviceName\": \"" + name + "\", \"LocalIPAddresses\": \"" + addresses
           + "\", \"LocalPort\": " + juce::String (port) + ", \"LastSessionID\": " + juce::String (lastSession) + "}";
}

juce::StringArray FilesBelow (const juce::File& folder)
{
    juce::StringArray names;
    // A trailing slash marks folders, so empty ones count in comparisons too; a missing folder
    // gives an empty list.
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        names.add (f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : ""));
    names.sort (false);
    return names;
}
