#include "tests/online/TlsStandIn.h"
#include "tests/online/TransferPeers.h"
#include "tests/online/ZipMaker.h"

#include "online/transfer/ReceivedSong.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int aSession = 100, aDevice = 1, bSession = 200, bDevice = 2;
const juce::String songName = juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf \xe6\x9b\xb2");   // "Ünï 曲"

juce::String SessionReply (int session, int device)
{
    return "<Reply><SessionID>" + juce::String (session) + "</SessionID><UserID>5</UserID><DeviceID>"
           + juce::String (device) + "</DeviceID></Reply>";
}

void Script (int session, int device, const juce::StringArray& rows)
{
    // With no rows the join leaves an empty devices array, which is enough while the peers are
    // still starting and their ports are unknown.
    TlsStandIn::Get().SetScriptText ("{\"metrics/StartSession\": [{\"body\": \"" + SessionReply (session, device) + "\"}],"
                                     " \"metrics/GetLocalDevices\": [{\"devices\": [" + rows.joinIntoString (",") + "]}],"
                                     " \"metrics/RecordSongTransfer\": [{\"body\": \"<Reply><Result>1</Result></Reply>\"}]}");
}

/** A saved song: its song file, a sub-folder with a take that fills several blocks, and a backup
    that is not sent. */
juce::File MakeSong (const juce::File& songs, const juce::String& name, int seed)
{
    const auto folder = songs.getChildFile (name);
    folder.getChildFile ("Audio Files").createDirectory();
    const auto song = folder.getChildFile (name + ".song");
    song.replaceWithText ("<Song name=\"" + name + "\" version=\"" + juce::String (seed)
                          + "\"><Track name=\"" + name + "\"/><Track name=\"Drums\"/></Song>");
    juce::MemoryBlock take (150000);
    // The seed fixes the take's bytes and also goes into the version attribute, so two songs of
    // the same name but different seeds can be told apart after a transfer.
    juce::Random random (seed);
    random.fillBitsRandomly (take.getData(), take.getSize());
    folder.getChildFile ("Audio Files/take 1.wav").replaceWithData (take.getData(), take.getSize());
    folder.getChildFile ("x.BACKUP").replaceWithText ("old");
    return song;
}

void ExpectSameSong (const juce::File& sent, const juce::File& received)
{
    auto expected = FilesBelow (sent);
    // The backup is taken out of the expected list, not ignored on both sides, so a backup that
    // did arrive makes the lists differ.
    expected.removeString ("x.BACKUP");
    ASSERT_EQ (FilesBelow (received), expected);
    for (auto& name : expected)
        if (! name.endsWithChar ('/'))
        {
            juce::MemoryBlock a, b;
            sent.getChildFile (name).loadFileAsData (a);
            received.getChildFile (name).loadFileAsData (b);
            EXPECT_TRUE (a == b) << name;
        }
}

/** Two devices of one user, A on the first port and B on the next, each with its own session
    from the stand-in, and a device list that names both. */
class DeviceTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TlsStandIn::Get().ClearLog();
        a = StartPeer (aSession, aDevice);
        b = StartPeer (bSession, bDevice);
        // The exact numbers hold only if both ports are free beforehand, and B gets the second
        // because A is still listening on the first.
        ASSERT_EQ (a->Port(), 21112);
        ASSERT_EQ (b->Port(), 21113);
        // This script names B's session, but both peers have their session replies by now; what
        // matters here is the device list, which needs both ports.
        Script (bSession, bDevice, { DeviceRow (aDevice, "127.0.0.1", a->Port(), aSession, "A"),
                                     DeviceRow (bDevice, "127.0.0.1", b->Port(), bSession, "B") });
    }

    static std::unique_ptr<TransferPeer> StartPeer (int session, int device)
    {
        // The reply is scripted before the peer asks for its session. Waiting for the SESSION line
        // below keeps the next script from replacing it too early.
        Script (session, device, {});
        auto peer = std::make_unique<TransferPeer>();
        peer->Command ("session");
        EXPECT_EQ (peer->WaitForLine ("SESSION"), "SESSION " + juce::String (session) + " " + juce::String (device))
            << peer->Lines().joinIntoString ("\n");
        return peer;
    }

    /** A sends its song to B and reports; true when A printed 88. */
    bool Send (const juce::File& song)
    {
        // Taken before the command, so that the SENT line of an earlier send by the same peer is
        // not mistaken for this one's.
        const auto from = a->NumLines();
        a->Command ("send \"" + song.getFullPathName() + "\" " + juce::String (bDevice));
        // The prefix "MSG 8" matches other codes in the eighties as well, so the first such
        // message has to be 88; a different one, or none within a second, gives false.
        return a->WaitForLine ("SENT", 30000, from).isNotEmpty()
               && a->WaitForLine ("MSG 8", 1000, from) == "MSG 88 " + juce::String (bDevice) + " ";
    }

    std::unique_ptr<TransferPeer> a, b;
};

TEST_F (DeviceTransfer, EachListenerTellsTheServiceItsPortAndAddress)
{
    // A has finished its session before B is started, so the first entry is A's and the second
    // B's.
    const auto starts = TlsStandIn::Get().RequestsTo ("StartSession");
    ASSERT_EQ (starts.size(), 2u);
    EXPECT_EQ (LoggedValue (starts[0], "LocalPort"), "21112");
    EXPECT_EQ (LoggedValue (starts[1], "LocalPort"), "21113");
    EXPECT_EQ (LoggedValue (starts[1], "LocalIPAddresses"), "127.0.0.1");
}

TEST_F (DeviceTransfer, ASongArrivesWholeWithItsSubFolderAndWithoutItsBackup)
{
    const auto song = MakeSong (a->Songs(), songName, 1);
    ASSERT_TRUE (Send (song));
    EXPECT_EQ (b->WaitForLine ("MSG 85"), "MSG 85 0 " + songName);

    ExpectSameSong (song.getParentDirectory(), b->Songs().getChildFile (songName));
    EXPECT_EQ (FilesBelow (b->Library().getChildFile ("Incoming")), juce::StringArray());
    EXPECT_EQ (b->Songs().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);   // no staging left

    // Send goes by A's printed lines, which say nothing of the record's request, so the log is
    // read only after A has answered the idle command.
    a->Command ("idle");
    ASSERT_TRUE (a->WaitForLine ("IDLE").isNotEmpty());
    const auto records = TlsStandIn::Get().RequestsTo ("RecordSongTransfer");
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (LoggedValue (records[0], "Success"), "1");
    EXPECT_EQ (LoggedValue (records[0], "ToDeviceID"), "2");
    EXPECT_EQ (LoggedValue (records[0], "FromDeviceID"), "1");
}

TEST_F (DeviceTransfer, AnExistingSongWaitsForTheUserThenTakesANewNameOrReplacesTheOld)
{
    const auto song = MakeSong (a->Songs(), songName, 1);
    // Seed 2 against the sent song's seed 1 gives the old song another version and other audio, so
    // a mix-up of the two would show.
    const auto old = MakeSong (b->Songs(), songName, 2).getParentDirectory();
    const auto oldFiles = FilesBelow (old);
    const auto incoming = b->Library().getChildFile ("Incoming");

    ASSERT_TRUE (Send (song));
    EXPECT_EQ (b->WaitForLine ("MSG 84"), "MSG 84 0 " + songName);
    // While the question is open, the archive waits in Incoming and the old song is untouched. In
    // the test above, without a conflict, B reports 85 instead of 84.
    EXPECT_EQ (FilesBelow (incoming), juce::StringArray ("SongTransfer0.zip"));
    EXPECT_EQ (FilesBelow (old), oldFiles);

    b->Command ("rename B");
    EXPECT_EQ (b->WaitForLine ("RESOLVED"), "RESOLVED 1");
    const auto renamed = b->Songs().getChildFile ("B");
    ASSERT_TRUE (renamed.getChildFile ("B.song").existsAsFile());
    EXPECT_FALSE (renamed.getChildFile (songName + ".song").exists());
    auto xml = juce::XmlDocument::parse (renamed.getChildFile ("B.song"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "B");
    // The first track had the song's own name and follows the rename, while "Drums" stays. Version
    // 1 below shows that the content is the received song's, not the old one's.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "B");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("name"), "Drums");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1");
    EXPECT_TRUE (renamed.getChildFile ("Audio Files/take 1.wav").existsAsFile());
    EXPECT_EQ (FilesBelow (incoming), juce::StringArray());
    EXPECT_EQ (FilesBelow (old), oldFiles);

    // The second round prints the same texts as the first, so the waits have to start behind the
    // lines already there.
    const auto from = b->NumLines();
    ASSERT_TRUE (Send (song));
    EXPECT_EQ (b->WaitForLine ("MSG 84", 30000, from), "MSG 84 0 " + songName);
    b->Command ("overwrite");
    EXPECT_EQ (b->WaitForLine ("RESOLVED", 30000, from), "RESOLVED 1");
    ExpectSameSong (song.getParentDirectory(), old);
    // The replaced song lies whole in the trash folder of B's own home, including the backup file
    // that a transfer leaves out.
    const auto trashed = b->Home().getChildFile (".local/share/Trash/files").getChildFile (songName);
    EXPECT_EQ (FilesBelow (trashed), oldFiles);
    EXPECT_EQ (FilesBelow (incoming), juce::StringArray());
}

TEST (DeviceTransferPorts, WithEveryPortTakenTheServiceIsToldPortZero)
{
    std::vector<int> taken;
    // Takes 31 ports, both ends included, and holds them until after the checks.
    for (int port = 21112; port <= 21142; ++port)
    {
        const int s = ::socket (AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;   // as the listener itself: earlier tests' closed connections may linger
        ::setsockopt (s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ASSERT_EQ (::bind (s, (sockaddr*) &address, sizeof (address)), 0) << port;
        // Listening is needed, not just binding: on Linux, two sockets that both set SO_REUSEADDR
        // can bind the same port as long as neither is listening.
        ASSERT_EQ (::listen (s, 1), 0);
        taken.push_back (s);
    }
    TlsStandIn::Get().ClearLog();
    Script (aSession, aDevice, {});
    {
        TransferPeer peer;
        // Port() also gives 0 when no PORT line came, so the logged LocalPort further down is the
        // firmer check.
        EXPECT_EQ (peer.Port(), 0);
        peer.Command ("session");
        EXPECT_TRUE (peer.WaitForLine ("SESSION").isNotEmpty());
    }
    const auto starts = TlsStandIn::Get().RequestsTo ("StartSession");
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_EQ (LoggedValue (starts[0], "LocalPort"), "0");
    for (int s : taken)
        ::close (s);
}

/** The name conflict's answers against archives the unpacker refuses: the old song and the
    archive stay. */
TEST (ReceivedSongConflict, ARefusedArchiveKeepsTheOldSongAndTheArchive)
{
    TempFolder folder;
    const auto songs = folder / "Songs";
    const auto old = MakeSong (songs, "Tune", 3).getParentDirectory();
    const auto oldFiles = FilesBelow (old);
    const auto archive = folder / "SongTransfer0.zip";
    // The first entry is a proper song file and the second points out of the target folder, so the
    // refusal must also leave nothing behind from the first.
    MakeZip (archive, { { "Tune.song", "<Song name=\"Tune\"/>" }, { "../outside.txt", "x" } });
    ASSERT_TRUE (archive.existsAsFile());

    EXPECT_FALSE (ReceivedSong::Overwrite (archive, songs, "Tune", {}));
    EXPECT_FALSE (ReceivedSong::Rename (archive, songs, "Tune", "Other", {}));
    EXPECT_EQ (FilesBelow (old), oldFiles);
    // The old song has four entries: the audio folder, the take, the song file and the backup.
    // With "Tune/" itself that makes five, so a leftover folder or a stray file beside the song
    // would raise the count.
    EXPECT_EQ (FilesBelow (songs).size(), oldFiles.size() + 1);   // the song folder itself
    EXPECT_TRUE (archive.existsAsFile());
    EXPECT_FALSE ((folder / "outside.txt").exists());
}

TEST (ReceivedSongConflict, ANewNameMustBeAPlainNameNotInUse)
{
    TempFolder folder;
    const auto songs = folder / "Songs";
    songs.getChildFile ("Taken").createDirectory();
    // " Taken " is refused like "Taken", while " Free " passes below, so outer spaces do not make
    // a name new. Dots are fine inside a name, as in "x.y", but ".." is not.
    for (auto* name : { "Taken", " Taken ", "../x", "a/b", "a\\b", "", "  ", "..", "a:b" })
        EXPECT_FALSE (ReceivedSong::IsUsableNewName (name, songs)) << name;
    for (auto* name : { "Free", " Free ", "Tune (2)", "x.y" })
        EXPECT_TRUE (ReceivedSong::IsUsableNewName (name, songs)) << name;
    EXPECT_TRUE (ReceivedSong::IsUsableNewName (songName, songs));
}
} // namespace
