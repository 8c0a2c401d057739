/*
 * Reads and writes sample banks as two files: a binary value tree describing the regions and one
 * FLAC file holding their audio end to end. Reading takes the raw bytes up to a limit, parses them
 * with a bounded reader instead of JUCE's own and checks the root type; it does not open the
 * audio. Saving joins the sounds in list order, records each one's place in the joined audio as a
 * region, and builds both files under temporary names before renaming them. Failures go to the
 * report, and the caller gets an invalid tree or false.
 */
#include "instruments/SampleBankFile.h"

#include "instruments/SfzNames.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Utf8Text.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace
{
// The marker bytes of juce::var's stream form.
enum Marker
{
    markerInt = 1,
    markerTrue = 2,
    markerFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6
};

/** Reads the value-tree stream form, refusing anything a bank tree never holds: more than two
    levels, more children or properties than the limits, long texts, arrays and binary
    values, and data that ends early. */
class BoundedTreeReader
{
public:
    BoundedTreeReader (const juce::MemoryBlock& data, const SampleBankLimits& l)
        : in (data, false), limits (l)
    {
    }

    juce::ValueTree Read()
    {
        auto tree = ReadNode (0);
        return problem.isEmpty() ? tree : juce::ValueTree();
    }

    juce::String problem;

private:
    // Keeps the first problem, since later ones merely follow from it, and returns false so that a
    // reader can report and give up in one statement.
    bool Fail (const juce::String& why)
    {
        if (problem.isEmpty())
            problem = why;
        return false;
    }

    bool ReadString (juce::String& out)
    {
        juce::MemoryOutputStream text;
        // Reads up to the terminating zero byte, which does not count towards the limit: a text of
        // exactly maxTextLength bytes passes, and one more byte is refused before it is stored.
        for (int length = 0;; ++length)
        {
            if (in.isExhausted())
                return Fail ("truncated");
            const char c = in.readByte();
            if (c == 0)
                break;
            if (length >= limits.maxTextLength)
                return Fail ("text longer than " + juce::String (limits.maxTextLength) + " bytes");
            text.writeByte (c);
        }
        auto decoded = Utf8Text::Decode (text.getData(), text.getDataSize());
        if (! decoded.has_value())
            return Fail ("a name that is not well-formed UTF-8");
        out = *decoded;
        return true;
    }

    /** The stream's compressed int: a size byte (bit 7 the sign) and up to four bytes. */
    bool ReadCount (int& n, int maximum)
    {
        if (in.isExhausted())
            return Fail ("truncated");
        const auto sizeByte = (juce::uint8) in.readByte();
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4)
            return Fail ("a corrupt count");
        if (! Need (numBytes))
            return false;

        // The bytes come lowest first: a size byte of 2 followed by 0x2C and 0x01 is 300, and a
        // size byte of 0x82 makes it -300, which the range check refuses. Unsigned arithmetic lets
        // the fourth byte shift into the top bit, and the test against the largest int comes
        // before the cast.
        juce::uint32 v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (juce::uint32) (juce::uint8) in.readByte() << (8 * i);
        if (v > (juce::uint32) std::numeric_limits<int>::max())
            return Fail ("a corrupt count");
        n = (sizeByte & 0x80) != 0 ? -(int) v : (int) v;
        if (n < 0 || n > maximum)
            return Fail ("count " + juce::String (n) + " past the limit " + juce::String (maximum));
        return true;
    }

    bool Need (int bytes)
    {
        return in.getNumBytesRemaining() >= bytes || Fail ("truncated");
    }

    bool ReadValue (juce::var& v)
    {
        // The count covers the marker byte as well as the value, so a text needs two bytes more
        // than its length: the marker and the closing zero.
        int numBytes = 0;
        if (! ReadCount (numBytes, limits.maxTextLength + 2))
            return false;
        // A count of 0 has no marker byte behind it and stands for an empty var.
        if (numBytes == 0)
        {
            v = juce::var();
            return true;
        }

        if (! Need (numBytes))
            return false;

        const int marker = (juce::uint8) in.readByte();
        switch (marker)
        {
            // The count must be the marker plus 4 bytes for an int, or plus 8 for an int64 or a
            // double. Any other count leaves the switch and is refused, because the following
            // reads would no longer start where the next item does.
            case markerInt:    if (numBytes != 5) break; v = in.readInt(); return true;
            case markerInt64:  if (numBytes != 9) break; v = in.readInt64(); return true;
            case markerDouble: if (numBytes != 9) break; v = in.readDouble(); return true;
            case markerTrue:   v = true; return true;
            case markerFalse:  v = false; return true;
            case markerString:
            {
                juce::MemoryBlock bytes ((size_t) (numBytes - 1));
                in.read (bytes.getData(), numBytes - 1);
                const auto* chars = static_cast<const char*> (bytes.getData());
                // The text ends at its zero byte, or at the end of the block if there is none, so
                // the search does not run beyond the bytes read.
                auto decoded = Utf8Text::Decode (chars, strnlen (chars, bytes.getSize()));
                if (! decoded.has_value())
                    return Fail ("a text that is not well-formed UTF-8");
                v = *decoded;
                return true;
            }
            default: break;
        }

        return Fail ("a value of a kind a bank does not hold");
    }

    // A node is its type, a property count, the properties, a child count and the children, and
    // must be read in that order. An invalid tree is returned on failure, with the problem already
    // set, and the callers pass it up at once.
    juce::ValueTree ReadNode (int depth)
    {
        juce::String type;
        if (! ReadString (type))
            return {};
        if (type.isEmpty())
        {
            Fail ("a node without a type");
            return {};
        }

        juce::ValueTree node { juce::Identifier (type) };
        int numProperties = 0;
        if (! ReadCount (numProperties, limits.maxOpcodesPerHeader))
            return {};

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;
            if (! ReadString (name) || ! ReadValue (value))
                return {};
            if (name.isEmpty())
            {
                Fail ("a property without a name");
                return {};
            }
            node.setProperty (name, value, nullptr);
        }

        // The root holds "global" and the regions; they hold nothing.
        int numChildren = 0;
        // The extra child allowed at the root is the "global" node. One level down the limit is 0,
        // which also keeps the recursion from going deeper.
        if (! ReadCount (numChildren, depth == 0 ? limits.maxRegions + 1 : 0))
            return {};

        for (int i = 0; i < numChildren; ++i)
        {
            auto child = ReadNode (depth + 1);
            if (! child.isValid())
                return {};
            node.appendChild (child, nullptr);
        }

        return node;
    }

    juce::MemoryInputStream in;
    const SampleBankLimits& limits;
};

void RemoveQuietly (const juce::File& f)
{
    if (f.existsAsFile())
        f.deleteFile();
}
} // namespace

juce::ValueTree ReadSampleBankTree (const juce::File& bankFile, const SampleBankLimits& limits, SampleBankReport& report)
{
    const auto path = bankFile.getFullPathName();

    juce::FileInputStream in (bankFile);
    if (! bankFile.existsAsFile() || ! in.openedOk())
    {
        report.Add (path, "bank", path, "refused: the bank file cannot be read");
        return {};
    }

    juce::MemoryBlock data;
    // One byte more than allowed is requested, so an oversized file shows itself without being
    // read whole.
    in.readIntoMemoryBlock (data, limits.maxBankTreeBytes + 1);
    if ((juce::int64) data.getSize() > limits.maxBankTreeBytes)
    {
        report.Add (path, "bank", path, "refused: larger than " + juce::String (limits.maxBankTreeBytes) + " bytes");
        return {};
    }

    BoundedTreeReader reader (data, limits);
    auto tree = reader.Read();
    if (! tree.isValid())
    {
        report.Add (path, "bank", path, "refused: " + reader.problem);
        return {};
    }

    if (! tree.hasType (SfzNames::bankTree))
    {
        report.Add (path, "bank", path, "refused: not a sample bank");
        return {};
    }

    return tree;
}

bool SaveSampleBank (const std::vector<FMSamplerSound::Ptr>& sounds, double sampleRate, const juce::File& bankFile,
                     SampleBankReport& report, const SampleBankLimits& limits)
{
    const auto path = bankFile.getFullPathName();
    const juce::File audioFile = bankFile.getSiblingFile (bankFile.getFileNameWithoutExtension() + SfzNames::bankSampleSuffix
                                                          + SfzNames::bankSampleExtension);

    // Null sounds count as no frames here and are skipped again when the regions are written.
    juce::int64 total = 0;
    for (const auto& s : sounds)
        total += s != nullptr ? s->GetNumFrames() : 0;

    if (sounds.empty() || total <= 0)
    {
        report.Add (path, "bank", path, "not written: the bank has no sounds");
        return false;
    }

    // The rate test is written as a negated range so that a rate that is not a number, for which
    // both comparisons are false, is refused too.
    if (total > limits.maxBankFrames || ! (sampleRate >= limits.lowestSampleRate && sampleRate <= limits.highestSampleRate))
    {
        report.Add (path, "bank", path, "not written: its audio is past the limits");
        return false;
    }

    if (! bankFile.getParentDirectory().createDirectory())
    {
        report.Add (path, "bank", bankFile.getParentDirectory().getFullPathName(), "not written: the folder cannot be made");
        return false;
    }

    juce::ValueTree tree (SfzNames::bankTree);
    juce::ValueTree global (SfzNames::global);
    // Just the file name is stored, without its folder, so the two files can be moved together.
    global.setProperty (SfzNames::sample, audioFile.getFileName(), nullptr);
    tree.appendChild (global, nullptr);

    const juce::File audioTemp = audioFile.getSiblingFile (audioFile.getFileName() + ".tmp");
    const juce::File treeTemp = bankFile.getSiblingFile (bankFile.getFileName() + ".tmp");

    bool written = false;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (audioTemp);
        // A JUCE file stream opens an existing file at its end, so a leftover temporary is rewound
        // and cut to nothing before the new audio is written.
        if (stream->openedOk() && stream->setPosition (0) && stream->truncate().wasOk())
        {
            juce::FlacAudioFormat flac;
            std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 8));
            if (writer != nullptr)
            {
                stream.release();   // the writer owns it now
                written = true;
                juce::int64 offset = 0;

                for (const auto& s : sounds)
                {
                    if (s == nullptr || s->GetNumFrames() <= 0)
                        continue;

                    juce::ValueTree region (SfzNames::region);
                    s->CopyRegionProperties (region);
                    // The sample name now stands in the global node, and the loop positions are
                    // written afresh below, so the region's old name and loop aliases must not
                    // stay beside them.
                    for (const char* gone : { SfzNames::sample, SfzNames::loopStartAlias, SfzNames::loopEndAlias })
                        region.removeProperty (gone, nullptr);

                    const juce::int64 frames = s->GetNumFrames();
                    // Positions are moved from the sound's own audio to the joined audio. After a
                    // first sound of 1000 frames, a second of 500 looping from 10 to 400 gets
                    // offset 1000, end 1500 and a loop from 1010 to 1400; its end is the next
                    // region's offset.
                    region.setProperty (SfzNames::offset, juce::String (offset), nullptr);
                    region.setProperty (SfzNames::end, juce::String (offset + frames), nullptr);
                    region.setProperty (SfzNames::loopStart, juce::String (offset + s->loopStart), nullptr);
                    region.setProperty (SfzNames::loopEnd, juce::String (offset + s->loopEnd), nullptr);
                    tree.appendChild (region, nullptr);

                    const auto& audio = s->GetAudio();
                    juce::AudioBuffer<float> stereo (2, audio.getNumSamples());
                    // Mono audio is copied to both channels, since the writer was made for two.
                    for (int c = 0; c < 2; ++c)
                        stereo.copyFrom (c, 0, audio, juce::jmin (c, audio.getNumChannels() - 1), 0, audio.getNumSamples());
                    // After one failed write no further audio is written. The loop still runs to
                    // its end, but the tree it builds is then discarded.
                    written = written && writer->writeFromAudioSampleBuffer (stereo, 0, stereo.getNumSamples());
                    // The regions match the file as long as GetNumFrames equals the number of
                    // samples in the sound's buffer, which is what the writer gets.
                    offset += frames;
                }

                writer.reset();   // finishes the FLAC stream and closes the file
            }
        }
    }

    juce::MemoryOutputStream treeData;
    tree.writeToStream (treeData);

    // Up to here both files have temporary names, so a failure leaves an earlier bank of the same
    // name as it was.
    if (! written || ! SyncFileToDisk (audioTemp)
        || ! WriteFileAtomically (treeTemp, treeData.getData(), treeData.getDataSize()))
    {
        RemoveQuietly (audioTemp);
        RemoveQuietly (treeTemp);
        report.Add (path, "bank", audioFile.getFullPathName(), "not written: the files cannot be written");
        return false;
    }

    // Both are complete: the audio goes first, so a bank tree never names audio it lacks.
    if (! ReplaceFileAtomically (audioTemp, audioFile) || ! ReplaceFileAtomically (treeTemp, bankFile))
    {
        // A temporary that was already renamed no longer exists and is passed over, so both can be
        // listed whichever replacement failed.
        RemoveQuietly (audioTemp);
        RemoveQuietly (treeTemp);
        report.Add (path, "bank", path, "not written: the files cannot be renamed into place");
        return false;
    }

    return true;
}
