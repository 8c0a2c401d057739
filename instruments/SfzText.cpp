/*
 * Turns SFZ text into a ValueTree with one child per named header. ParseSfzText checks the file
 * and its size and hands the text to ParseSfzString, which walks the lines, keeps the current
 * header in a ParseState and lets ParseOpcodes split what is left of a line for AddOpcode to
 * store. The result is built apart from the caller's tree and joined to it only at the end, so a
 * refusal halfway leaves that tree as it was. Two free helpers normalise sample paths and read
 * note names.
 */
#include "instruments/SfzText.h"

#include "instruments/SfzNames.h"

namespace
{
/** Where the opcodes of a line go: a header of the tree, or nowhere (a header without a
    name, or one past a limit). */
struct ParseState
{
    // A ValueTree is a handle to a shared node, so properties set through current land in the
    // result. An invalid tree here makes AddOpcode drop what it gets.
    juce::ValueTree current;
    int headers = 0;
    int regions = 0;
    int lineNumber = 0;
    bool refused = false;
    bool warnedOpcodes = false;
};

juce::String HeaderItem (const ParseState& s)
{
    return "line " + juce::String (s.lineNumber);
}

void AddOpcode (ParseState& s, const juce::String& name, const juce::String& value, SampleBankReport& report,
                const SampleBankLimits& limits, const juce::String& fileName)
{
    if (name.isEmpty() || value.isEmpty() || ! s.current.isValid())
        return;

    if (name.length() > limits.maxTextLength || value.length() > limits.maxTextLength)
    {
        report.Add (fileName, HeaderItem (s), {}, "opcode longer than " + juce::String (limits.maxTextLength) + " characters, ignored");
        return;
    }

    const juce::Identifier id (name);
    // The limit stops new names only: an opcode the header already has can still be overwritten,
    // and its last value wins.
    if (! s.current.hasProperty (id) && s.current.getNumProperties() >= limits.maxOpcodesPerHeader)
    {
        // Reported once per header; the parser resets the flag at the next one.
        if (! s.warnedOpcodes)
            report.Add (fileName, HeaderItem (s), {}, "more than " + juce::String (limits.maxOpcodesPerHeader) + " opcodes in a header, the rest ignored");
        s.warnedOpcodes = true;
        return;
    }

    s.current.setProperty (id, value, nullptr);
}

/** The opcodes of the rest of a line. */
void ParseOpcodes (ParseState& s, juce::String rest, SampleBankReport& report, const SampleBankLimits& limits,
                   const juce::String& fileName)
{
    while (rest.containsChar ('='))
    {
        const int eq = rest.indexOfChar ('=');
        const juce::String name = rest.substring (0, eq).trim();
        const juce::String after = rest.substring (eq + 1);
        const int nextEq = after.indexOfChar ('=');

        // No further "=" means the last opcode of the line, whose value keeps its inner spaces.
        if (nextEq < 0)
        {
            AddOpcode (s, name, after.trim(), report, limits, fileName);
            return;
        }

        // The value runs to the last space before the next "="; the word after it names the
        // next opcode.
        const int cut = after.substring (0, nextEq).lastIndexOfChar (' ');
        // In "sample=My Kick.wav lokey=36" the text after the first "=" has its next "=" at 17 and
        // the last space before it at 11, so the value is "My Kick.wav" and the loop goes on with
        // " lokey=36".
        if (cut < 0)
        {
            report.Add (fileName, HeaderItem (s), {}, "opcodes not separated by a space, rest of the line ignored");
            return;
        }

        AddOpcode (s, name, after.substring (0, cut).trim(), report, limits, fileName);
        rest = after.substring (cut);
    }
}
} // namespace

bool ParseSfzString (const juce::String& text, juce::ValueTree& tree, SampleBankReport& report,
                     const SampleBankLimits& limits, const juce::String& fileName)
{
    // Takes the type of the caller's tree, if there is one, and stays separate until all limits
    // have passed.
    juce::ValueTree result (tree.isValid() ? tree.getType() : juce::Identifier (SfzNames::parseTree));
    ParseState s;
    s.current = result;

    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& raw : lines)
    {
        ++s.lineNumber;
        if (raw.startsWith ("//"))
            continue;

        juce::String line = raw;
        // The cut is made before the opcodes are split, so "//" inside a value ends that value
        // too.
        const int comment = line.indexOf ("//");
        if (comment >= 0)
            line = line.substring (0, comment);

        if (line.startsWithChar ('<'))
        {
            const int close = line.indexOfChar ('>');
            // For "<region>" the ">" is at 7 and the name is "region". Without a ">" the whole
            // line is dropped.
            const juce::String name = close > 0 ? line.substring (1, close) : juce::String();
            line = close > 0 ? line.substring (close + 1) : juce::String();

            if (++s.headers > limits.maxHeaders)
            {
                report.Add (fileName, HeaderItem (s), {}, "refused: more than " + juce::String (limits.maxHeaders) + " headers");
                return false;
            }

            // The region counter moves only when the name matches, because && stops at the first
            // false operand.
            if (name == SfzNames::region && ++s.regions > limits.maxRegions)
            {
                report.Add (fileName, HeaderItem (s), {}, "refused: more than " + juce::String (limits.maxRegions) + " regions");
                return false;
            }

            s.warnedOpcodes = false;
            if (name.isEmpty() || name.length() > limits.maxTextLength)
            {
                // A header without ">" (or without a name) has no effect; its opcodes go nowhere.
                report.Add (fileName, HeaderItem (s), {}, "header without a name, ignored");
                s.current = juce::ValueTree();
            }
            else
            {
                juce::ValueTree child { juce::Identifier (name) };
                result.appendChild (child, nullptr);
                s.current = child;
            }
        }

        ParseOpcodes (s, line, report, limits, fileName);
    }

    if (! tree.isValid())
        tree = result;
    else
    {
        // Replaces the properties of the caller's root, while the children below are added after
        // those it already has. The caller's node itself stays, so other handles to it see the new
        // content.
        tree.copyPropertiesFrom (result, nullptr);
        while (result.getNumChildren() > 0)
        {
            // A node can have only one parent, so it leaves the result before it is appended.
            // Taking child 0 each time keeps the file order.
            auto child = result.getChild (0);
            result.removeChild (0, nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    return true;
}

bool ParseSfzText (const juce::File& file, juce::ValueTree& tree, SampleBankReport& report, const SampleBankLimits& limits)
{
    const juce::String fileName = file.getFullPathName();

    if (! file.existsAsFile())
    {
        report.Add (fileName, "file", fileName, "refused: the file does not exist");
        return false;
    }

    if (file.getSize() > limits.maxSfzBytes)
    {
        report.Add (fileName, "file", fileName, "refused: larger than " + juce::String (limits.maxSfzBytes) + " bytes");
        return false;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        report.Add (fileName, "file", fileName, "refused: the file cannot be read");
        return false;
    }

    // Read no more than the limit, whatever the size said a moment ago.
    juce::MemoryBlock data;
    // The one extra byte tells a file of exactly the limit, which passes, from a longer one.
    in.readIntoMemoryBlock (data, limits.maxSfzBytes + 1);
    if ((juce::int64) data.getSize() > limits.maxSfzBytes)
    {
        report.Add (fileName, "file", fileName, "refused: larger than " + juce::String (limits.maxSfzBytes) + " bytes");
        return false;
    }

    // The stream reads data in place without a copy, so data must outlive it.
    juce::MemoryInputStream text (data, false);
    return ParseSfzString (text.readEntireStreamAsString(), tree, report, limits, fileName);
}

juce::String NormaliseSamplePath (const juce::String& text)
{
    juce::String path = text.replaceCharacter ('\\', '/');
    // One pass only halves a run: "a////b" becomes "a//b" and then "a/b".
    while (path.contains ("//"))
        path = path.replace ("//", "/");
    return path;
}

int NoteNameToNumber (const juce::String& text)
{
    const juce::String t = text.trim();
    if (t.isEmpty())
        return -1;

    int pitchClass = 0;
    switch (juce::CharacterFunctions::toLowerCase (t[0]))
    {
        case 'c': pitchClass = 0; break;
        case 'd': pitchClass = 2; break;
        case 'e': pitchClass = 4; break;
        case 'f': pitchClass = 5; break;
        case 'g': pitchClass = 7; break;
        case 'a': pitchClass = 9; break;
        case 'b': pitchClass = 11; break;
        default: return -1;
    }

    if (t.length() > 1)
    {
        // Only the second character counts as an accidental, so the first "b" of "Bb3" is the
        // note: 11 - 1 + 48 gives 58.
        if (t[1] == '#')
            pitchClass += 1;
        else if (t[1] == 'b' || t[1] == 'B')
            pitchClass -= 1;
    }

    int octave = 0;
    // Tested before the digit, since the final "1" of "-1" would otherwise give 24.
    if (t.endsWith ("-1"))
        octave = 0;
    else if (juce::CharacterFunctions::isDigit (t.getLastCharacter()))
        octave = 12 * ((int) (t.getLastCharacter() - '0') + 1);

    return pitchClass + octave;
}
