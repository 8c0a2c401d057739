/*
 * Checks the compact note block, base64 text holding 24-byte records, from the writing and the
 * reading side. Expected bytes are packed here by hand, so a mistake made alike in writer and
 * reader would still show. The tests compare the written text, load damaged blocks inside a whole
 * pattern, decode the fields of single records, and match the block reader byte for byte against
 * JUCE's own decoder. The text is JUCE's MemoryBlock form: the byte count in decimal, a dot, then
 * the payload.
 */
#include "ModelTestHelpers.h"

#include "model/RecordBlockReader.h"
#include "tests/common/AllocationCounter.h"

#include <cstring>

using namespace ModelTest;

namespace
{
// Records packed here, independently of the writer: little-endian doubles and the int64 field.
juce::MemoryBlock Pack (const std::vector<std::tuple<double, double, juce::int64>>& records)
{
    juce::MemoryBlock block;
    for (const auto& [start, end, field] : records)
    {
        // Start takes bytes 0 to 7, end 8 to 15 and the field 16 to 23.
        juce::uint8 bytes[24];
        // Shifting writes the lowest byte first whatever the byte order of the machine running the
        // test.
        auto put = [&bytes] (int offset, juce::uint64 v) { for (int i = 0; i < 8; ++i) bytes[offset + i] = (juce::uint8) (v >> (8 * i)); };
        juce::uint64 s, e;
        // Copies the bit pattern of the double. A cast would convert the value instead and turn
        // 2.5 into 2.
        std::memcpy (&s, &start, 8);
        std::memcpy (&e, &end, 8);
        put (0, s);
        put (8, e);
        put (16, (juce::uint64) field);
        block.append (bytes, 24);
    }
    return block;
}

// Velocity fills bits 0 to 6, the active flag is bit 7 and the semitone starts at bit 8. Velocity
// 100, active, semitone 60 gives 100 + 128 + 15360 = 15588.
juce::int64 Field (int velocity, bool active, int semitone) { return velocity + 128 * (active ? 1 : 0) + 256 * semitone; }

// Count and text go in unchecked, so a case can make them contradict each other. The verbose note
// sits at semitone 50, which no compact record in the cases uses, so it can be counted separately.
juce::String PatternWithNotes (const juce::String& count, const juce::String& text)
{
    return "<pattern version=\"4\" name=\"Keep\" uid=\"00000000000000000000000000000001\" end_beat=\"32\">"
           "<scale_lock active=\"1\" key=\"7\" mode=\"1\"/>"
           "<notes count=\"" + count + "\">" + text + "</notes>"
           "<note start=\"10\" end=\"11\" velocity=\"99\" semitone=\"50\"/>"
           "</pattern>";
}
} // namespace

TEST (CompactNotes, WriterTextIsTheFrameworksEncodingOfThePackedRecords)
{
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    auto a = pattern->AddNote (60, 0.0, 1.0);
    auto b = pattern->AddNote (60, 2.0, 2.5);
    auto c = pattern->AddNote (72, 1.0, 3.0);
    a->SetVelocity (100);
    b->SetVelocity (1);
    c->SetActive (false);
    // The record has no room for pan, so this value has to be lost on the way through the text.
    c->SetPan (0.75);

    juce::XmlElement element ("pattern");
    MovedFilesMap moved;
    ASSERT_TRUE (pattern->WriteXml (element, {}, moved));

    auto* compact = element.getChildByName ("notes");
    ASSERT_NE (compact, nullptr);
    EXPECT_EQ (compact->getIntAttribute ("count"), 3);

    // The records are not in order of start: the note at 72 starts at 1.0 but follows the one at
    // 2.0. Its velocity was never set, so 127 is what a new note has.
    const auto expected = Pack ({ { 0.0, 1.0, Field (100, true, 60) }, { 2.0, 2.5, Field (1, true, 60) },
                                  { 1.0, 3.0, Field (127, false, 72) } });
    EXPECT_EQ (compact->getAllSubText(), expected.toBase64Encoding());

    PatternData::Ptr reread = new PatternData (PatternData::midiPattern);
    ASSERT_TRUE (reread->ReadXml (&element, {}, 120.0));
    ASSERT_EQ (reread->GetNotes()->GetNoteCount(), 3);
    EXPECT_EQ (reread->GetNoteAtPitch (72, 0)->GetPan(), 0.0) << "the compact form carries no pan";
    EXPECT_FALSE (reread->GetNoteAtPitch (72, 0)->IsActive());
    EXPECT_TRUE (IsConsistent (*reread->GetNotes()));

    // A pattern without notes writes neither a block nor verbose notes.
    PatternData::Ptr empty = new PatternData (PatternData::midiPattern);
    juce::XmlElement none ("pattern");
    empty->WriteXml (none, {}, moved);
    EXPECT_EQ (none.getChildByName ("notes"), nullptr);
    EXPECT_EQ (none.getChildByName ("note"), nullptr);
}

TEST (CompactNotes, BadBlocksReadOnlyWholeRecordsAndTheRestStillLoads)
{
    const auto two = Pack ({ { 0.0, 1.0, Field (90, true, 60) }, { 1.0, 2.0, Field (80, true, 62) } });
    const auto twoText = two.toBase64Encoding();
    // The payload without its byte count, so that cases can put a wrong prefix in front of it.
    const auto payload = twoText.fromFirstOccurrenceOf (".", false, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* what;
        juce::String count, text;
        std::vector<std::pair<int, double>> notes; // semitone, start
    };

    // The smaller of the stated count and the records present wins: 3 reads two, 1 reads one. Two
    // records are 48 bytes, or exactly 64 characters of 6 bits. A prefix of 49 therefore asks for
    // more than is there, and 40 characters hold only 30 bytes. Both give no notes at all, even
    // though the cut text still contains the whole first record. A NaN start drops just its own
    // record, while velocity 0 or an early end keeps the note.
    const Case cases[] = {
        { "intact", "2", twoText, { { 60, 0.0 }, { 62, 1.0 } } },
        { "short text", "3", twoText, { { 60, 0.0 }, { 62, 1.0 } } },
        { "huge count", "2000000000", twoText, { { 60, 0.0 }, { 62, 1.0 } } },
        { "count 1 of 2", "1", twoText, { { 60, 0.0 } } },
        { "payload cut inside a record", "2", "48." + payload.substring (0, 40), {} },
        { "prefix beyond the text", "2", "49." + payload, {} },
        { "prefix 2147483647", "2", "2147483647." + payload, {} },
        { "prefix -1", "2", "-1." + payload, {} },
        { "prefix 1x", "2", "1x." + payload, {} },
        { "no dot", "2", payload, {} },
        { "empty prefix", "2", "." + payload, {} },
        { "count 0", "0", twoText, {} },
        { "bits above 14", "1", Pack ({ { 0.0, 1.0, Field (70, true, 64) | (1ll << 15) | (1ll << 40) } }).toBase64Encoding(), { { 64, 0.0 } } },
        { "velocity 0", "1", Pack ({ { 0.0, 1.0, Field (0, true, 65) } }).toBase64Encoding(), { { 65, 0.0 } } },
        { "end before start", "1", Pack ({ { 2.0, 1.0, Field (50, true, 66) } }).toBase64Encoding(), { { 66, 2.0 } } },
        { "NaN start", "2", Pack ({ { nan, 1.0, Field (50, true, 67) }, { 3.0, 4.0, Field (50, true, 68) } }).toBase64Encoding(), { { 68, 3.0 } } },
    };

    for (const auto& c : cases)
    {
        auto element = juce::parseXML (PatternWithNotes (c.count, c.text));
        ASSERT_NE (element, nullptr) << c.what;

        PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
        // Created after the XML is parsed and the pattern exists, so only the allocations from
        // reading count. Room for 2000000000 records of 24 bytes would be 48 GB, far over the
        // limit of 64 KB.
        ScopedAllocationCounter counter;
        ASSERT_TRUE (pattern->ReadXml (element.get(), {}, 120.0)) << c.what;
        EXPECT_LT (counter.GetBytes(), 64u * 1024u) << c.what << ": nothing is sized from the count or prefix";

        // The verbose note and the scale lock after the block load in every case.
        EXPECT_EQ (pattern->GetName(), "Keep") << c.what;
        EXPECT_EQ (pattern->GetNoteCountAtPitch (50), 1) << c.what;
        EXPECT_EQ (pattern->GetScaleLock().GetKey(), 7) << c.what;

        // The extra one is the verbose note at semitone 50.
        EXPECT_EQ (pattern->GetNotes()->GetNoteCount(), (int) c.notes.size() + 1) << c.what;
        for (auto [semitone, start] : c.notes)
        {
            // Has to stop the test on failure, because the next line dereferences the note.
            ASSERT_EQ (pattern->GetNoteCountAtPitch (semitone), 1) << c.what << " semitone " << semitone;
            EXPECT_EQ (pattern->GetNoteAtPitch (semitone, 0)->GetStart(), start) << c.what;
        }
        EXPECT_TRUE (IsConsistent (*pattern->GetNotes())) << c.what;
    }
}

TEST (CompactNotes, RecordFieldsDecodeAsSpecified)
{
    // The second field has bits 0 to 14 all set, 127 + 128 + 32512 = 32767, and bits 16 to 30 set
    // as well. A reader that does not mask the upper bits would get a semitone far above 127.
    const auto block = Pack ({ { 2.0, 1.0, Field (0, false, 66) }, { 0.0, 0.5, Field (127, true, 127) | (0x7fffll << 16) } });
    auto element = juce::parseXML ("<notes count=\"2\">" + block.toBase64Encoding() + "</notes>");
    // The notes come back in record order, not sorted: the one starting at 2.0 is first.
    const auto notes = SemitoneArray::ReadCompactNotes (*element);
    ASSERT_EQ (notes.size(), 2);

    EXPECT_EQ (notes[0]->GetVelocity(), 1) << "velocity 0 reads as 1";
    EXPECT_FALSE (notes[0]->IsActive());
    // The stored end, 1.0, lies before the start at 2.0, so the note is given the minimum length
    // from its start.
    EXPECT_DOUBLE_EQ (notes[0]->GetEnd(), 2.0 + NoteData::minimumLength);
    EXPECT_EQ (notes[1]->GetSemitone(), 127) << "bits above 14 are not read";
    EXPECT_EQ (notes[1]->GetVelocity(), 127);
}

TEST (CompactNotes, ReaderMatchesTheFrameworksDecodingOfWellFormedText)
{
    juce::Random random (42);
    // Sizes 0, 24 and 48 fill whole 6-bit characters, 24 bytes making exactly 32. The others leave
    // spare bits in the last character, which must not turn into another byte.
    for (int size : { 0, 1, 5, 23, 24, 25, 48, 1000 })
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        const auto text = block.toBase64Encoding();
        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (text));

        // Records of one byte make each byte a record of its own. The count asks for ten too many,
        // so the number of records has to come from the text.
        RecordBlockReader reader (text, 1, size + 10);
        EXPECT_EQ (reader.GetNumRecords(), size);
        for (int i = 0; i < size; ++i)
        {
            juce::uint8 byte = 0;
            ASSERT_TRUE (reader.ReadNext (&byte));
            EXPECT_EQ (byte, (juce::uint8) decoded[i]) << "byte " << i << " of " << size;
        }
        juce::uint8 extra;
        // Reading past the last record fails instead of giving more data. For size 0 this is the
        // very first read.
        EXPECT_FALSE (reader.ReadNext (&extra));
    }
}
