#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** Display texts of positions, durations, sizes and names, and the few words parsed back. */

/** Bar, beat (in the signature's unit) and sub-beat of a position, "bar . beat . sub". */
juce::String FormatBarsBeats (double beats, int numerator, int denominator);

/** "[Hh ]Mm SS.CCs" for a position at a tempo. */
juce::String FormatPlayTime (double beats, double bpm);

/** Note name and octave: 60 is C5, −1 is B-1. */
juce::String GetNoteName (int noteNumber);

/** 1..12 for an English month name or its three-letter form (case ignored), else 0. */
int ParseMonthName (const juce::String& word);

/** "nGB" from 10 GiB, "nMB" from 1 MiB, "nKB" from 1 KiB, else the bare number. */
juce::String FormatByteSize (juce::int64 bytes);

juce::String FormatWithThousandsSeparators (juce::int64 value);

/** A high-score row's name: the first name, or else the e-mail text without blanks, cut before
    its first "@". */
juce::String HighScoreDisplayName (const juce::String& firstName, const juce::String& email);

/** The translation of a name whose trailing " " + number stays outside the translation. */
juce::String TranslateKeepingNumber (const juce::String& name);

/** "Track" gives "Track #2", "Track #2" gives "Track #3". */
juce::String MakeNextNumberedName (const juce::String& name);

/** Placement words: "auto" 1, "bottom" 2, "top" 3, "left" 4, "right" 5, "center" 6. */
int ParsePlacement (const juce::String& word);
juce::String PlacementName (int code);

/** Lines after word wrapping at the width; more than 200 lines counts as 1. */
int CountWrappedLines (const juce::String& text, const juce::Font& font, int width);

/** The name when set, else the e-mail's local part without blanks. */
juce::String GetDisplayName (const juce::String& name, const juce::String& email);

/** Fill an empty list once with the country names or the US state names. */
void FillCountryList (juce::StringArray& list);
void FillStateList (juce::StringArray& list);
