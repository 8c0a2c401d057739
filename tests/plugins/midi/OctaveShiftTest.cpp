/*
 * Sends short event lists through a lone octave shift and compares the complete output, including
 * block and offset. The central rule is that a note-off must end the note its key really started,
 * even if the shift has changed since, so the plugin cannot simply shift note-offs by the current
 * value. Saving and loading the shift is covered at the end.
 */
#include "plugins/midi/OctaveShiftPlugin.h"
#include "tests/plugins/midi/MidiEffectTestSupport.h"

using namespace MidiEffectTest;

namespace
{
struct ShiftRow
{
    const char* what;
    std::vector<std::pair<int, int>> shiftsBeforeBlock; // (block, shift)
    std::vector<Event> input, expected;
};
} // namespace

TEST (OctaveShiftTest, NoteOffsReachTheNotesThatWereSent)
{
    // Limits apply after shifting: 120 + 12 gives 127 and 20 - 36 gives 0, and the note-offs carry
    // the limited note. When a key is pressed twice, at shifts 12 and 24, the first release ends
    // 72 and the second ends 84. Presses are told apart by channel too, so releasing channel 2
    // first ends 84 there and leaves 72 on channel 1.
    const ShiftRow rows[] = {
        { "up an octave, limited to 127", { { 0, 12 } },
          { On (0, 3, 120, 90), Off (1, 7, 120) },
          { On (0, 3, 127, 90), Off (1, 7, 127) } },
        { "down three octaves, limited to 0", { { 0, -36 } },
          { On (0, 0, 20, 90), Off (0, 9, 20) },
          { On (0, 0, 0, 90), Off (0, 9, 0) } },
        { "a shift change while the key is held", { { 0, 12 }, { 1, -24 } },
          { On (0, 0, 60, 90), Off (1, 0, 60), On (1, 1, 60, 80), Off (2, 0, 60) },
          { On (0, 0, 72, 90), Off (1, 0, 72), On (1, 1, 36, 80), Off (2, 0, 36) } },
        { "the same key twice: first off, first note", { { 0, 12 }, { 1, 24 } },
          { On (0, 0, 60, 90), On (1, 0, 60, 91), Off (2, 0, 60), Off (2, 1, 60) },
          { On (0, 0, 72, 90), On (1, 0, 84, 91), Off (2, 0, 72), Off (2, 1, 84) } },
        { "two channels and a shift change", { { 0, 12 }, { 1, 24 } },
          { On (0, 0, 60, 90, 1), On (1, 0, 60, 90, 2), Off (2, 0, 60, 2), Off (2, 1, 60, 1) },
          { On (0, 0, 72, 90, 1), On (1, 0, 84, 90, 2), Off (2, 0, 84, 2), Off (2, 1, 72, 1) } },
        { "a note-off without its note-on and other events pass", { { 0, 12 } },
          { Off (0, 0, 50), Cc (0, 1, 64, 127), { 0, 2, 0xe0, 0, 64 } },
          { Off (0, 0, 50), Cc (0, 1, 64, 127), { 0, 2, 0xe0, 0, 64 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A new plugin and runner for each row start block numbers at 0 and leave no held notes
        // behind.
        OctaveShiftPlugin shift;
        Runner runner;
        runner.Add (shift);
        // Three blocks cover the rows, whose highest block number is 2; an event in a later block
        // would not be sent.
        const auto out = runner.Run (3, row.input, [&] (int block)
        {
            for (auto [b, s] : row.shiftsBeforeBlock)
                if (b == block)
                    shift.SetShift (s);
        });
        EXPECT_EQ (out, row.expected);
    }
}

TEST (OctaveShiftTest, NoteOffVelocityIsKept)
{
    OctaveShiftPlugin shift;
    shift.SetShift (12);
    Runner runner;
    runner.Add (shift);
    // The note-off is written out as bytes because Off has velocity 0.
    const auto out = runner.Run (1, { On (0, 0, 60, 90), { 0, 1, 0x80, 60, 55 } });
    EXPECT_EQ (out, (std::vector<Event> { On (0, 0, 72, 90), { 0, 1, 0x80, 72, 55 } }));
}

TEST (OctaveShiftTest, State)
{
    OctaveShiftPlugin shift;
    shift.SetShift (-24);
    auto xml = shift.CreateStateXml();
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), R"(<octave_shift octave="-24"/>)");

    OctaveShiftPlugin copy;
    copy.LoadStateXml (*xml);
    EXPECT_EQ (copy.GetShift(), -24);
    // An element with another tag is ignored as a whole, so the 12 in it does not replace -24.
    copy.LoadStateXml (*juce::parseXML (R"(<rorudiv octave="12"/>)"));
    EXPECT_EQ (copy.GetShift(), -24);
    // This is the largest int, to which no note number could be added without overflow; at 127 the
    // highest sum is 254.
    copy.LoadStateXml (*juce::parseXML (R"(<octave_shift octave="2147483647"/>)"));
    EXPECT_EQ (copy.GetShift(), 127) << "a huge shift keeps the note arithmetic in range";
}
