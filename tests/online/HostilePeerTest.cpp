#include "tests/online/TlsStandIn.h"
#include "tests/online/TransferPeers.h"

#include <gtest/gtest.h>

namespace
{
constexpr int receiverSession = 200, receiverDevice = 2, hostileSession = 700, hostileDevice = 7;
// Free space (524288) is half the archive cap (1048576), so a size between the two breaks the
// free-space limit alone. The short idle time keeps the silent cases quick.
constexpr int cap = 1 << 20, freeSpace = 1 << 19, idleMs = 1000;

struct Case
{
    const char* name;
    const char* expected;   // the hostile peer's report, one word per line
};

// Every case but the first must leave Songs and Incoming as they were.
const Case cases[] = {
    { "valid", "answer 10101\nclosed" },
    { "wrong-receiver", "answer 11010\nclosed" },
    { "stale-session", "answer 11010\nclosed" },
    { "unlisted-sender", "answer 11010\nclosed" },
    { "other-source", "answer 11010\nclosed" },
    { "name-dotdot-x", "answer 10101\nclosed" },
    { "name-dotdot", "answer 10101\nclosed" },
    { "name-empty", "answer 10101\nclosed" },
    { "name-long", "answer 10101\nclosed" },
    { "n-minus-1", "answer 10101\nclosed" },
    { "n-max", "answer 10101\nclosed" },
    { "size-zero", "answer 10101\nclosed" },
    { "size-minus-1", "answer 10101\nclosed" },
    { "size-over-cap", "answer 10101\nclosed" },
    { "size-over-free", "answer 10101\nclosed" },
    { "zip-parent", "answer 10101\nclosed" },
    { "zip-absolute", "answer 10101\nclosed" },
    { "zip-symlink", "answer 10101\nclosed" },
    { "zip-bomb", "answer 10101\nclosed" },
    { "silence-after-2", "closed" },
    { "silence-inside-s", "answer 10101\nclosed" },
    { "flood", "refused\nclosed" },
};

juce::String Script (const juce::StringArray& rows)
{
    return "{\"metrics/StartSession\": [{\"body\": \"<Reply><SessionID>" + juce::String (receiverSession)
           + "</SessionID><UserID>5</UserID><DeviceID>" + juce::String (receiverDevice) + "</DeviceID></Reply>\"}],"
           " \"metrics/GetLocalDevices\": [{\"devices\": [" + rows.joinIntoString (",") + "]}]}";
}

TEST (HostilePeer, NothingIsWrittenOutsideSongsAndIncomingAndEveryConnectionEnds)
{
    // The list starts empty because the receiver's port is not known until it runs.
    TlsStandIn::Get().SetScriptText (Script ({}));
    TransferPeer receiver ({ "--idle-ms", juce::String (idleMs), "--max-archive", juce::String (cap),
                             "--free-space", juce::String (freeSpace) });
    receiver.Command ("session");
    ASSERT_TRUE (receiver.WaitForLine ("SESSION").isNotEmpty());
    // The hostile sender is a listed device at 127.0.0.1; its numbers are right unless the case
    // says otherwise.
    TlsStandIn::Get().SetScriptText (Script ({ DeviceRow (hostileDevice, "127.0.0.1", 0, hostileSession, "H"),
                                               DeviceRow (receiverDevice, "127.0.0.1", receiver.Port(), receiverSession, "B") }));

    // The sender is told this folder's path, and it must still be empty after each case.
    TempFolder probe;
    const auto library = receiver.Library();
    const auto songs = receiver.Songs();
    const auto incoming = library.getChildFile ("Incoming");
    const auto script = GetSourceDirectory().getChildFile ("tests/online/standin/hostile_peer.py");
    incoming.createDirectory();   // the receiver makes it for the first song; made here so it is no difference
    // Taken from the library's parent, so a file landing beside the library counts as a difference
    // too.
    const auto libraryBefore = FilesBelow (library.getParentDirectory()).joinIntoString ("\n");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Remembered before the sender runs, so the wait below looks at lines printed from here
        // on.
        const auto lineBefore = receiver.NumLines();
        juce::String output;
        ASSERT_TRUE (TlsStandIn::Run ({ "python3", script.getFullPathName(), "--port", juce::String (receiver.Port()),
                                        "--case", c.name, "--sender", juce::String (hostileDevice),
                                        "--sender-session", juce::String (hostileSession),
                                        "--receiver", juce::String (receiverDevice),
                                        "--receiver-session", juce::String (receiverSession),
                                        "--cap", juce::String (cap), "--free", juce::String (freeSpace),
                                        "--probe", probe.Get().getFullPathName() }, &output));
        // Many refused songs give the same report as the valid one, for instance "name-dotdot", so
        // the folder checks below are what tells them apart.
        EXPECT_EQ (output.trim(), juce::String (c.expected));

        // The connection's thread has ended once its partial archive is gone and the next
        // connection is served; a valid song announces itself.
        if (juce::String (c.name) == "valid")
        {
            // Waiting for the announcement comes first; the song's file may not be in place before
            // it.
            EXPECT_EQ (receiver.WaitForLine ("MSG 85", 10000, lineBefore), "MSG 85 0 Song");
            EXPECT_TRUE (songs.getChildFile ("Song/Song.song").existsAsFile());
            // Removed so that the empty-folder checks and the final comparison hold for this case
            // as well.
            songs.getChildFile ("Song").deleteRecursively();
        }
        EXPECT_EQ (FilesBelow (songs).joinIntoString (","), "");
        EXPECT_EQ (FilesBelow (incoming).joinIntoString (","), "");
        EXPECT_EQ (FilesBelow (probe.Get()).joinIntoString (","), "");
    }
    EXPECT_EQ (FilesBelow (library.getParentDirectory()).joinIntoString ("\n"), libraryBefore);

    // Only the valid song was announced.
    int announced = 0;
    // Both message numbers are counted together, so an 84 for any refused song would raise the
    // total above one.
    for (auto& line : receiver.Lines())
        announced += line.startsWith ("MSG 84") || line.startsWith ("MSG 85") ? 1 : 0;
    EXPECT_EQ (announced, 1);
    EXPECT_TRUE (receiver.Quit());
}
} // namespace
