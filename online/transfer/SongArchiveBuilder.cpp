/*
 * Packs a song folder into a temporary zip archive and lets other threads follow the progress.
 * Build collects the files first and then has the zip builder write them through
 * ProgressCopyingStream, which publishes the builder's progress at each write. The archive is
 * returned only if opening, writing and flushing all succeeded; otherwise it is deleted.
 */
#include "online/transfer/SongArchiveBuilder.h"

#include "platform/FolderListing.h"

namespace
{
/** Passes the bytes on, and after each write copies the builder's plain progress value, which
    only this thread writes, into the atomic that other threads read. */
class ProgressCopyingStream : public juce::OutputStream
{
public:
    ProgressCopyingStream (juce::OutputStream& o, const double& source, std::atomic<double>* target)
        : out (o), builderProgress (source), progress (target) {}

    void flush() override { out.flush(); }
    bool setPosition (juce::int64 position) override { return out.setPosition (position); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t numBytes) override
    {
        // The cap at 0.99 keeps 1.0 for the end of Build: a builder value of 1.0 is published as
        // 0.99 while bytes are still being written.
        if (progress != nullptr)
            *progress = juce::jlimit (0.0, 0.99, builderProgress);
        return out.write (data, numBytes);
    }

private:
    juce::OutputStream& out;
    // A reference, because the builder keeps changing the value between writes; the variable must
    // outlive this stream.
    const double& builderProgress;
    std::atomic<double>* progress;
};
} // namespace

juce::File SongArchiveBuilder::Build (const juce::File& songFolder, const juce::File& temporaryFolder,
                                      std::atomic<double>* progress)
{
    if (! songFolder.isDirectory() || ! temporaryFolder.createDirectory())
        return {};

    juce::File archive;
    // The null file makes the loop run at least once, and counting goes on until a name is unused.
    for (int n = 0; archive == juce::File() || archive.exists(); ++n)
        archive = temporaryFolder.getChildFile ("SongTransfer" + juce::String (n) + ".zip");

    juce::ZipFile::Builder builder;
    // Entry names are relative and use forward slashes, so "takes\one.wav" is stored as
    // "takes/one.wav" on every platform.
    for (auto& file : FolderListing::FindChildFiles (songFolder, juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (! file.getFileExtension().equalsIgnoreCase (".backup") && ! file.isSymbolicLink())
            builder.addFile (file, 9, file.getRelativePathFrom (songFolder).replaceCharacter ('\\', '/'));

    bool ok = false;
    {
        // The inner scope closes the file before a failed archive is deleted below.
        juce::FileOutputStream out (archive, 32768);
        double builderProgress = 0.0;   // the builder's own, written on this thread only
        ProgressCopyingStream copying (out, builderProgress, progress);
        ok = out.openedOk() && builder.writeToStream (copying, &builderProgress);
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }
    // This is set after a failed write too: 1.0 means that packing has ended, and the returned
    // file tells whether it worked.
    if (progress != nullptr)
        *progress = 1.0;
    if (! ok)
    {
        archive.deleteFile();
        return {};
    }
    return archive;
}
