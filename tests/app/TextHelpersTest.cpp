/*
 * Checks the text helpers against tables of inputs and expected results: positions and times, note
 * and month names, sizes, numbered names, translation, line wrapping and the two address lists.
 * Most cases are independent calls. Translation works on JUCE's global mappings, which the test
 * installs and takes away again, and the list functions depend on what the caller's array already
 * holds.
 */
#include "app/TextHelpers.h"

#include <gtest/gtest.h>

TEST (TextHelpers, BarsBeatsAndPlayTime)
{
    struct Bars { double beats; int n, d; const char* expected; };
    // Beats are quarter notes and all three parts count from 1. 5.25 in 4/4 is one bar of 4 with
    // 1.25 left: second beat, second sixteenth. In 6/8 a beat is an eighth, so 1.5 is three
    // eighths in and falls on beat 4.
    const Bars bars[] = { { 0.0, 4, 4, "1 . 1 . 1" }, { 5.25, 4, 4, "2 . 2 . 2" }, { 1.5, 6, 8, "1 . 4 . 1" },
                          { 3.75, 3, 4, "2 . 1 . 4" }, { 8.0, 4, 4, "3 . 1 . 1" } };
    for (const auto& c : bars)
        EXPECT_EQ (FormatBarsBeats (c.beats, c.n, c.d), c.expected) << c.beats << " in " << c.n << "/" << c.d;

    struct Time { double beats, bpm; const char* expected; };
    // Seconds are beats * 60 / bpm: 150 at 120 is 75 s, and 7230 at 120 is 3615 s, which shows the
    // hour. A tempo of 0 gives zero time instead of a division by zero.
    const Time times[] = { { 150, 120, "1m 15.00s" }, { 7230, 120, "1h 0m 15.00s" }, { 0, 120, "0m 00.00s" },
                           { 1, 60, "0m 01.00s" }, { 10.5, 60, "0m 10.50s" },
                           { 9.9999, 60, "0m 10.00s" },                  // hundredths reaching 100 carry into the seconds
                           { 119.9999, 120, "1m 00.00s" },               // and seconds reaching 60 into the minutes
                           { 10, 0, "0m 00.00s" } };
    for (const auto& c : times)
        EXPECT_EQ (FormatPlayTime (c.beats, c.bpm), c.expected) << c.beats << " at " << c.bpm;
}

TEST (TextHelpers, NoteNamesMonthsAndSizes)
{
    // The octave is the note divided by 12, rounded down: 71 is 5 * 12 + 11, so B5. Note -1 needs
    // true rounding down, since integer division would cut it to octave 0.
    const std::pair<int, const char*> notes[] = { { 60, "C5" }, { 61, "C#5" }, { -1, "B-1" }, { 0, "C0" }, { 127, "G10" }, { 71, "B5" } };
    for (auto [n, name] : notes)
        EXPECT_EQ (GetNoteName (n), name) << n;

    // Short and full English names match in any case. 0 means that the word is no month.
    const std::pair<const char*, int> months[] = { { "Sep", 9 }, { "May", 5 }, { "mai", 0 }, { "JANUARY", 1 }, { "dec", 12 }, { "", 0 } };
    for (auto [word, month] : months)
        EXPECT_EQ (ParseMonthName (word), month) << word;

    // Sizes are cut, not rounded: one byte below 1 MB is 1023KB. 5 GB still shows as 5120MB, while
    // 10 GB changes to the larger unit.
    const std::pair<juce::int64, const char*> sizes[] = { { 1023, "1023" }, { 1024, "1KB" }, { 5LL << 30, "5120MB" },
                                                          { 10LL << 30, "10GB" }, { (1 << 20) - 1, "1023KB" }, { 0, "0" } };
    for (auto [bytes, text] : sizes)
        EXPECT_EQ (FormatByteSize (bytes), text) << bytes;

    const std::pair<juce::int64, const char*> numbers[] = { { 1234567, "1,234,567" }, { 123, "123" }, { 1000, "1,000" },
                                                            { 0, "0" }, { -1234567, "-1,234,567" }, { 100000, "100,000" } };
    for (auto [n, text] : numbers)
        EXPECT_EQ (FormatWithThousandsSeparators (n), text) << n;
}

TEST (TextHelpers, NamesAndPlacements)
{
    // A number is raised when "#n" follows a name. A plain number as in "Bass 5", or "#3" with
    // nothing before it, is treated as part of the name and gets " #2".
    const std::pair<const char*, const char*> names[] = { { "Track", "Track #2" }, { "Track #2", "Track #3" }, { "Track #9  ", "Track #10" },
                                                          { "Bass 5", "Bass 5 #2" }, { "#3", "#3 #2" }, { "Lead #12", "Lead #13" } };
    for (auto [name, next] : names)
        EXPECT_EQ (MakeNextNumberedName (name), next) << name;

    EXPECT_EQ (TranslateKeepingNumber ("Track 12"), "Track 12");
    EXPECT_EQ (TranslateKeepingNumber ("Track"), "Track");

    EXPECT_EQ (ParsePlacement ("LEFT"), 4);
    EXPECT_EQ (ParsePlacement ("center"), 6);
    EXPECT_EQ (ParsePlacement ("auto"), 1);
    // An unknown word gives the same value as "auto", and in the other direction the number 9
    // gives "auto".
    EXPECT_EQ (ParsePlacement ("sideways"), 1);
    EXPECT_EQ (PlacementName (9), "auto");
    EXPECT_EQ (PlacementName (3), "top");

    EXPECT_EQ (GetDisplayName ("Ann", "x@y.z"), "Ann");
    // Without a name the part of the address before the @ is used, with its space removed.
    EXPECT_EQ (GetDisplayName ("", "ann lee@example.com"), "annlee");
}

TEST (TextHelpers, TranslationKeepsTheTrailingNumberOutside)
{
    // JUCE takes ownership of the mappings and deletes them when they are replaced, so the test
    // must not delete them itself.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n\"Track\" = \"Spur\"\n\"Kick 1 Snare\" = \"Kicke 1 Snare\"\n\"Loop 10 Loop\" = \"Schleife 10\"\n", false));
    EXPECT_EQ (TranslateKeepingNumber ("Track 12"), "Spur 12");
    EXPECT_EQ (TranslateKeepingNumber ("Kick 1 Snare 1"), "Kicke 1 Snare 1") << "only the trailing number is set apart";
    // The lookup uses "Loop 10 Loop". Its translation ends in a number of its own, and the number
    // set apart is still added after it.
    EXPECT_EQ (TranslateKeepingNumber ("Loop 10 Loop 1"), "Schleife 10 1");
    EXPECT_EQ (TranslateKeepingNumber ("Track"), "Spur");
    // The mappings are global. Left in place, they would translate text in later tests.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (TextHelpers, WrappedLineCounts)
{
    // With a monospaced font a line's width depends on its letter count alone. The letter is
    // measured because the font differs between systems.
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    const float letter = font.getStringWidthFloat ("a");
    ASSERT_GT (letter, 0.0f);
    const int tenLetters = (int) std::ceil (letter * 10.0f) + 1;

    EXPECT_EQ (CountWrappedLines ("aaaa", font, tenLetters), 1);
    // "aaaa bbbb" is nine letters and fits a line of ten, so "cccc" goes to the second line.
    EXPECT_EQ (CountWrappedLines ("aaaa bbbb cccc", font, tenLetters), 2);
    EXPECT_EQ (CountWrappedLines ("one\ntwo\nthree", font, 1000), 3);
    // 25 letters in lines of ten make 10 + 10 + 5.
    EXPECT_EQ (CountWrappedLines ("aaaaaaaaaaaaaaaaaaaaaaaaa", font, tenLetters), 3) << "a word without breaks is cut";
    EXPECT_EQ (CountWrappedLines ("ab", font, 1), 2) << "each letter alone is wider than the line";
    EXPECT_EQ (CountWrappedLines (juce::String::repeatedString ("x\n", 250), font, 1000), 1) << "more than 200 lines counts as 1";
}

TEST (TextHelpers, CountryAndStateListsFillOnce)
{
    juce::StringArray countries;
    FillCountryList (countries);
    EXPECT_EQ (countries.size(), 239);
    EXPECT_EQ (countries[0], "Afghanistan");
    EXPECT_EQ (countries[238], "Zimbabwe");
    EXPECT_TRUE (countries.contains ("Cote D'ivoire"));
    EXPECT_TRUE (countries.contains ("Congo, The Democratic Republic of The"));
    // A list that already has entries is left alone, so a second call does not double it. The
    // state list below keeps its single foreign entry for the same reason.
    FillCountryList (countries);
    EXPECT_EQ (countries.size(), 239);

    juce::StringArray states { "Already" };
    FillStateList (states);
    EXPECT_EQ (states.size(), 1);
    states.clear();
    FillStateList (states);
    EXPECT_EQ (states.size(), 51);
    EXPECT_EQ (states[8], "District Of Columbia");
}
