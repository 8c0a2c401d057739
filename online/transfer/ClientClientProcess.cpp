/*
 * Receives one song from another device over a single connection, on a thread of its own. The
 * handshake must pass before a command is read, and the song's name and size are checked before
 * any archive byte goes to disk. The finished archive is then unpacked into "Songs" or, when the
 * name is taken there, kept and handed to the main window as a conflict. All steps read from one
 * shared wire, so they must take the values in the order in which the sender writes them.
 */
#include "online/transfer/ClientClientProcess.h"

#include "app/CustomMessage.h"
#include "online/transfer/ClientClient.h"
#include "online/transfer/ReceivedSong.h"
#include "online/transfer/SongNameConflict.h"
#include "online/transfer/TransferWire.h"
#include "platform/Utf8Text.h"

ClientClientProcess::ClientClientProcess (ClientClient& o, std::unique_ptr<juce::StreamingSocket> socket)
    : ClientClientProcess (o, TransferConnection::ForSocket (std::move (socket)))
{
}

ClientClientProcess::ClientClientProcess (ClientClient& o, std::unique_ptr<TransferConnection> c)
    : juce::Thread ("ClientClientProcess Thread"), owner (o), connection (std::move (c))
{
}

ClientClientProcess::~ClientClientProcess()
{
    // The thread works on this object's members, so it has to end before they are destroyed.
    signalThreadShouldExit();
    waitForThreadToExit (-1);   // every wait inside is cut into short slices
}

void ClientClientProcess::run()
{
    Serve();
    connection->Close();
    // This comes last because the message carries the object's own address: run() touches no
    // member after it.
    PostObjectMessage (&owner, ClientClient::processEnded, this);
}

void ClientClientProcess::Serve()
{
    TransferWire wire (*connection, owner.GetSettings().idleTimeoutMs, [this] { return threadShouldExit(); });
    if (CheckHandshake (wire))
    {
        juce::int32 command = 0, value = 0;
        wire.ReadInt32 (command);
        wire.ReadInt32 (value);
        if (command == TransferWire::sendSongCommand)
            ReceiveSong (wire, value);
    }
}

bool ClientClientProcess::CheckHandshake (TransferWire& wire)
{
    juce::int32 senderId = 0, senderSession = 0, receiverId = 0, receiverSession = 0;
    // The order mirrors the sender's SendHandshake: its own id and session, then the id and
    // session it expects here. If one is missing, no answer is written.
    if (! wire.ReadInt32 (senderId) || ! wire.ReadInt32 (senderSession)
        || ! wire.ReadInt32 (receiverId) || ! wire.ReadInt32 (receiverSession))
        return false;

    // The device list is refreshed only for a caller that named this device and its current
    // session.
    bool ok = receiverId == owner.GetOwnDeviceId() && receiverSession == owner.GetOwnSessionId()
              && ! threadShouldExit() && owner.RefreshLocalDevices();
    if (ok)
    {
        // The numbers travel in the clear, so the connection must also come from an address
        // the sender itself reported.
        const auto sender = owner.FindDevice (senderId);
        ok = sender.has_value() && sender->lastSessionId == senderSession
             && sender->GetAddresses().contains (connection->GetHostName());
    }
    const auto answer = ok ? TransferWire::accepted : TransferWire::refused;
    // A refusal is written to the peer as well; the result is true only if the answer was
    // "accepted" and could be sent.
    return wire.WriteInt32 (answer) && ok;
}

void ClientClientProcess::ReceiveSong (TransferWire& wire, int commandValue)
{
    if (commandValue != 1)
        return;

    juce::int32 nameBytes = 0;
    // The length is checked before it sizes the buffer: 1 to 250 bytes pass, 0 and 251 do not.
    if (! wire.ReadInt32 (nameBytes) || nameBytes <= 0 || nameBytes > ReceivedSong::maxNameBytes)
        return;
    juce::HeapBlock<char> nameData ((size_t) nameBytes + 1, true);
    // The name must be well-formed UTF-8: the framework's strings trust their encoding, and a
    // sequence cut short would be read past its end.
    if (! wire.ReadExactly (nameData.get(), nameBytes))
        return;
    const auto name = Utf8Text::Decode (nameData.get(), (size_t) nameBytes);
    if (! name.has_value())
        return;
    const auto songName = ReceivedSong::CleanName (*name);
    if (songName.isEmpty())
        return;

    juce::int64 size = 0;
    const auto root = owner.GetLibraryRoot();
    const auto incomingFolder = root.getChildFile ("Incoming");
    // The folder must exist before its free space is asked for, so the order of these tests
    // matters. A size equal to the cap or to the free space still passes.
    if (! wire.ReadInt64 (size) || size <= 0 || size > owner.GetSettings().maxArchiveBytes
        || root == juce::File() || ! incomingFolder.createDirectory() || size > owner.GetFreeSpace (incomingFolder))
        return;

    juce::File archive;
    // The null file forces a first pass. If SongTransfer0.zip and SongTransfer1.zip exist, the
    // loop ends with SongTransfer2.zip.
    for (int n = 0; archive == juce::File() || archive.exists(); ++n)
        archive = incomingFolder.getChildFile ("SongTransfer" + juce::String (n) + ".zip");
    if (! CopyArchive (wire, archive, size))
    {
        archive.deleteFile();
        return;
    }

    const auto songsFolder = root.getChildFile ("Songs");
    if (songsFolder.getChildFile (songName).exists())
    {
        if (! HasMainWindowMessageTarget())
            return;   // nobody can settle the conflict: the archive stays in "Incoming"
        PostMainWindowObjectMessage (ClientClient::nameConflict, new SongNameConflict { songName, archive.getFullPathName() });
        return;
    }

    songsFolder.createDirectory();
    ArchiveUnpacker::Limits limits;
    // The same cap bounds the received archive and the total it may unpack to.
    limits.maxTotalBytes = owner.GetSettings().maxArchiveBytes;
    limits.freeSpace = [this] (const juce::File& folder) { return owner.GetFreeSpace (folder); };
    const auto result = ReceivedSong::InstallNew (archive, songsFolder, songName, limits);
    // InstallNew leaves the archive alone, so it is removed here whether or not the song was
    // installed.
    archive.deleteFile();
    if (result.ok())
        PostMainWindowMessage (ClientClient::songReceived, 0, songName);
}

bool ClientClientProcess::CopyArchive (TransferWire& wire, const juce::File& archive, juce::int64 size)
{
    juce::FileOutputStream out (archive, 32768);
    if (! out.openedOk())
        return false;
    juce::HeapBlock<char> block (TransferWire::blockSize);
    for (juce::int64 left = size; left > 0;)
    {
        // The last chunk is only the remainder, so exactly size bytes are taken from the wire: two
        // blocks plus 10 bytes are read as block, block, 10.
        const int chunk = (int) juce::jmin<juce::int64> (left, TransferWire::blockSize);
        if (! wire.ReadExactly (block.get(), chunk) || ! out.write (block.get(), (size_t) chunk))
            return false;
        left -= chunk;
    }
    // Bytes may still sit in the stream's buffer; flushing first lets the status include a failure
    // to write them.
    out.flush();
    return out.getStatus().wasOk();
}
