#pragma once

#include "instruments/SampleBankLimits.h"
#include "instruments/SampleBankReport.h"

#include <juce_data_structures/juce_data_structures.h>

/** The SFZ text syntax: headers "<name>" at the start of a line, then opcodes name=value
    separated by spaces (values may contain spaces; the word before the next "=" is the next
    name), "//" comments to the end of the line. Each header adds a child of its name to the
    tree, in file order, holding its opcodes as text properties; opcodes before the first
    header go onto the root and are not used. Any thread; the caller owns the tree. */

/** Reads the file into the tree. False, with a report entry and the tree unchanged, when the
    file cannot be read or passes the size, header or region limits. */
bool ParseSfzText (const juce::File& file, juce::ValueTree& tree, SampleBankReport& report,
                   const SampleBankLimits& limits = {});

/** The same for text already in memory; fileName only labels the report's entries. */
bool ParseSfzString (const juce::String& text, juce::ValueTree& tree, SampleBankReport& report,
                     const SampleBankLimits& limits = {}, const juce::String& fileName = {});

/** Backslashes become slashes and doubled separators collapse into one. */
juce::String NormaliseSamplePath (const juce::String& text);

/** A MIDI note from a note name, ignoring case: the pitch class from the start (C 0 .. B 11,
    "#" raises and "b" lowers by one), the octave from the end ("-1" gives 0, a final digit d
    gives 12 (d + 1), none gives 0). C4 is 60, Db4 61, F#2 42, A-1 9. -1 when the text does
    not start with a note letter. */
int NoteNameToNumber (const juce::String& text);
