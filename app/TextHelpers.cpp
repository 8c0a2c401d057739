/*
 * Converts between values and the short texts shown for them, with free functions that keep no
 * changing state. Positions, times, sizes and counts are formatted by splitting a number into
 * units, while note, month and placement words come from fixed tables. The name functions work on
 * a trailing number or on the part of an address before its "@". CountWrappedLines measures text
 * with a given font, and the two list functions fill a list that the caller owns.
 */
#include "app/TextHelpers.h"

#include "app/NumericHelpers.h"

#include <cmath>

// x counts quarter notes, whatever the signature. In 6/8 a bar lasts 4 / 8 * 6 = 3 of them, so x =
// 4 lies in bar 2; it is 8 eighths from the start, 8 modulo 6 is 2, hence beat 3, and the result
// is "2 . 3 . 1".
juce::String FormatBarsBeats (double x, int numerator, int denominator)
{
    // Values below 1 are raised to 1, which keeps the divisions below away from zero.
    const double n = juce::jmax (1, numerator), d = juce::jmax (1, denominator);
    const double barLength = 4.0 / d * n;

    const auto bar = (juce::int64) std::trunc (x / barLength) + 1;
    // x * d / 4 converts quarter notes into beats of the signature's unit, and d / 4 * barLength
    // equals the numerator, so the beat restarts with each bar.
    const auto beat = (juce::int64) std::trunc (PositiveModulo (x * d / 4.0, d / 4.0 * barLength)) + 1;
    // x * d counts quarters of a beat, so the sub-beat runs from 1 to 4.
    const auto sub = (juce::int64) std::trunc (PositiveModulo (x * d, 4.0)) + 1;

    return juce::String (bar) + " . " + juce::String (beat) + " . " + juce::String (sub);
}

juce::String FormatPlayTime (double beats, double bpm)
{
    // Beats divided by beats per minute gives minutes. A tempo of zero or less, like a negative
    // position, is shown as zero time.
    const double minutes = bpm > 0.0 ? juce::jmax (0.0, beats / bpm) : 0.0;

    auto hours = (juce::int64) std::trunc (minutes / 60.0);
    auto wholeMinutes = (juce::int64) std::trunc (minutes - 60.0 * (double) hours);
    // The seconds come from the fraction of the minute: 7530 beats at 120 are 62.75 minutes, which
    // gives 1 hour, 2 minutes and 0.75 * 60 = 45 seconds, "1h 2m 45.00s".
    const double seconds = (minutes - std::trunc (minutes)) * 60.0;
    auto wholeSeconds = (juce::int64) std::trunc (seconds);
    // Only the hundredths are rounded, the larger units are cut. 59.996 seconds give 59 and 100,
    // and the carries, run from the smallest unit up, turn that into "1m 00.00s".
    auto hundredths = (juce::int64) std::llround ((seconds - std::trunc (seconds)) * 100.0);

    // Rounding can reach the next unit; carry it so no field shows 100 or 60.
    if (hundredths >= 100) { hundredths = 0; ++wholeSeconds; }
    if (wholeSeconds >= 60) { wholeSeconds -= 60; ++wholeMinutes; }
    if (wholeMinutes >= 60) { wholeMinutes -= 60; ++hours; }

    juce::String text;
    if (hours > 0)
        text << hours << "h ";

    text << wholeMinutes << "m " << juce::String (wholeSeconds).paddedLeft ('0', 2)
         << "." << juce::String (hundredths).paddedLeft ('0', 2) << "s";
    return text;
}

juce::String GetNoteName (int n)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int octave = n / 12 - (n < 0 ? 1 : 0);
    // In C++ the remainder of a negative number is negative or zero. Adding 12 and taking the
    // remainder again keeps the index within 0..11: -1 gives 11, "B".
    return juce::String (names[((n % 12) + 12) % 12]) + juce::String (octave);
}

int ParseMonthName (const juce::String& word)
{
    static const char* const full[] = { "january", "february", "march", "april", "may", "june", "july",
                                        "august", "september", "october", "november", "december" };
    // "may" has only its full form.
    static const char* const shortForms[] = { "jan", "feb", "mar", "apr", nullptr, "jun", "jul",
                                              "aug", "sep", "oct", "nov", "dec" };

    const auto w = word.trim().toLowerCase();
    // Whole words are compared, so " Feb " gives 2 but "sept" gives 0. The null test must come
    // first, since the short form of May has no text to compare with.
    for (int i = 0; i < 12; ++i)
        if (w == full[i] || (shortForms[i] != nullptr && w == shortForms[i]))
            return i + 1;

    return 0;
}

juce::String FormatByteSize (juce::int64 n)
{
    constexpr juce::int64 kilo = 1024, mega = kilo * 1024, giga = mega * 1024;

    // Gigabytes start only at 10 because the division drops the remainder: 9 GiB shows as "9216MB"
    // rather than a coarse "9GB". In the same way 1536 bytes show as "1KB".
    if (n >= 10 * giga) return juce::String (n / giga) + "GB";
    if (n >= mega)      return juce::String (n / mega) + "MB";
    // Negative values end here too and are shown as the bare number.
    if (n < kilo)       return juce::String (n);
    return juce::String (n / kilo) + "KB";
}

juce::String FormatWithThousandsSeparators (juce::int64 value)
{
    // The cast comes before the negation because the magnitude of the smallest 64-bit value has no
    // signed form; unsigned negation is defined for it.
    const auto digits = juce::String (value < 0 ? -(juce::uint64) value : (juce::uint64) value);
    const int count = digits.length();

    juce::String result (value < 0 ? "-" : "");
    for (int i = 0; i < count; ++i)
    {
        result << digits[i];
        // A comma follows a digit when a multiple of three digits is still to come. The first test
        // excludes the end, where zero digits remain. For 1234567 the commas follow the digits at
        // 0 and 3, giving "1,234,567".
        if (i < count - 3 && (count - i - 1) % 3 == 0)
            result << ",";
    }
    return result;
}

juce::String HighScoreDisplayName (const juce::String& firstName, const juce::String& email)
{
    if (firstName.isNotEmpty())
        return firstName;
    const auto compact = email.removeCharacters (" ");
    return compact.contains ("@") ? compact.upToFirstOccurrenceOf ("@", false, false) : compact;
}

juce::String TranslateKeepingNumber (const juce::String& s)
{
    const int k = s.getTrailingIntValue();
    if (k <= 0)
        return juce::translate (s);

    // The suffix is rebuilt from the parsed number, so it must match the text exactly. "Track 12"
    // translates "Track" and keeps " 12", while "Track 007" and "Track12" are translated whole.
    const auto suffix = " " + juce::String (k);
    if (s.endsWith (suffix))
        return juce::translate (s.dropLastCharacters (suffix.length())) + suffix; // only the trailing one

    return juce::translate (s);
}

juce::String MakeNextNumberedName (const juce::String& name)
{
    const auto s = name.trimEnd();
    const int k = s.getTrailingIntValue();

    // The number need not stand right after the "#": "Take #1 b2" gives "Take #1 b3". Without a "
    // #" a number counts as part of the name, so "Track 5" gives "Track 5 #2".
    if (s.indexOf (" #") > 0 && k > 0 && s.endsWith (juce::String (k)))
        return s.substring (0, s.lastIndexOfIgnoreCase (juce::String (k))) + juce::String (k + 1);

    return s + " #2";
}

int ParsePlacement (const juce::String& word)
{
    static const char* const words[] = { "auto", "bottom", "top", "left", "right", "center" };
    const auto w = word.trim();
    // The search skips index 0, because "auto" and unknown words share the result 1. The code is
    // the index plus one: "top" at index 2 gives 3.
    for (int i = 1; i < 6; ++i)
        if (w.equalsIgnoreCase (words[i]))
            return i + 1;

    return 1;
}

juce::String PlacementName (int code)
{
    static const char* const words[] = { "auto", "bottom", "top", "left", "right", "center" };
    return code >= 2 && code <= 6 ? words[code - 1] : "auto";
}

// Adds up the widths of single characters and goes back to the last blank when a line overflows.
// With characters 10 wide and a width of 50, "abc defg" overflows at "e"; counting resumes at "d",
// and the result is 2. Empty text counts as one line.
int CountWrappedLines (const juce::String& text, const juce::Font& font, int width)
{
    int lines = 1;
    float sum = 0.0f;
    int lastBreak = -1;
    int lineStart = 0;
    const int length = text.length();

    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];

        if (c == '\n')
        {
            ++lines;
            sum = 0.0f;
            lastBreak = -1;
            lineStart = i + 1;
            continue;
        }

        // The blank is noted before the width test, so a blank that itself overflows becomes the
        // break and does not start the next line.
        if (juce::CharacterFunctions::isWhitespace (c))
            lastBreak = i;

        sum += font.getStringWidthFloat (juce::String::charToString (c));

        if (std::ceil (sum) > (float) width)
        {
            // Without this exception the step back below would meet the same character again and
            // add lines until the limit is reached.
            if (i == lineStart)
                continue;        // a character wider than the line stays on it alone

            ++lines;
            if (lastBreak >= 0)
                i = lastBreak;   // resume after the remembered break
            else
                --i;             // resume at this character, which starts the new line
            sum = 0.0f;
            lastBreak = -1;
            lineStart = i + 1;
        }

        if (lines > 200)
            return 1;
    }

    return lines;
}

juce::String GetDisplayName (const juce::String& name, const juce::String& email)
{
    if (name.isNotEmpty())
        return name;

    return email.removeCharacters (" ").upToFirstOccurrenceOf ("@", false, false);
}

void FillCountryList (juce::StringArray& list)
{
    // addTokens appends, so without this test a second call would list the countries twice.
    if (! list.isEmpty())
        return;

    // The names are separated by semicolons because some contain commas, such as "Korea, Republic
    // of".
    list.addTokens ("Afghanistan;Albania;Algeria;American Samoa;Andorra;Angola;Anguilla;Antarctica;Antigua and Barbuda;"
                    "Argentina;Armenia;Aruba;Australia;Austria;Azerbaijan;Bahamas;Bahrain;Bangladesh;Barbados;Belarus;"
                    "Belgium;Belize;Benin;Bermuda;Bhutan;Bolivia;Bosnia and Herzegovina;Botswana;Bouvet Island;Brazil;"
                    "British Indian Ocean Territory;Brunei Darussalam;Bulgaria;Burkina Faso;Burundi;Cambodia;Cameroon;"
                    "Canada;Cape Verde;Cayman Islands;Central African Republic;Chad;Chile;China;Christmas Island;"
                    "Cocos (Keeling) Islands;Colombia;Comoros;Congo;Congo, The Democratic Republic of The;Cook Islands;"
                    "Costa Rica;Cote D'ivoire;Croatia;Cuba;Cyprus;Czech Republic;Denmark;Djibouti;Dominica;"
                    "Dominican Republic;Ecuador;Egypt;El Salvador;Equatorial Guinea;Eritrea;Estonia;Ethiopia;"
                    "Falkland Islands (Malvinas);Faroe Islands;Fiji;Finland;France;French Guiana;French Polynesia;"
                    "French Southern Territories;Gabon;Gambia;Georgia;Germany;Ghana;Gibraltar;Greece;Greenland;Grenada;"
                    "Guadeloupe;Guam;Guatemala;Guinea;Guinea-bissau;Guyana;Haiti;Heard Island and Mcdonald Islands;"
                    "Holy See (Vatican City State);Honduras;Hong Kong;Hungary;Iceland;India;Indonesia;"
                    "Iran, Islamic Republic of;Iraq;Ireland;Israel;Italy;Jamaica;Japan;Jordan;Kazakhstan;Kenya;Kiribati;"
                    "Korea, Democratic People's Republic of;Korea, Republic of;Kuwait;Kyrgyzstan;"
                    "Lao People's Democratic Republic;Latvia;Lebanon;Lesotho;Liberia;Libyan Arab Jamahiriya;Liechtenstein;"
                    "Lithuania;Luxembourg;Macao;Macedonia, The Former Yugoslav Republic of;Madagascar;Malawi;Malaysia;"
                    "Maldives;Mali;Malta;Marshall Islands;Martinique;Mauritania;Mauritius;Mayotte;Mexico;"
                    "Micronesia, Federated States of;Moldova, Republic of;Monaco;Mongolia;Montserrat;Morocco;Mozambique;"
                    "Myanmar;Namibia;Nauru;Nepal;Netherlands;Netherlands Antilles;New Caledonia;New Zealand;Nicaragua;"
                    "Niger;Nigeria;Niue;Norfolk Island;Northern Mariana Islands;Norway;Oman;Pakistan;Palau;"
                    "Palestinian Territory, Occupied;Panama;Papua New Guinea;Paraguay;Peru;Philippines;Pitcairn;Poland;"
                    "Portugal;Puerto Rico;Qatar;Reunion;Romania;Russian Federation;Rwanda;Saint Helena;"
                    "Saint Kitts and Nevis;Saint Lucia;Saint Pierre and Miquelon;Saint Vincent and The Grenadines;Samoa;"
                    "San Marino;Sao Tome and Principe;Saudi Arabia;Senegal;Serbia and Montenegro;Seychelles;Sierra Leone;"
                    "Singapore;Slovakia;Slovenia;Solomon Islands;Somalia;South Africa;"
                    "South Georgia and The South Sandwich Islands;Spain;Sri Lanka;Sudan;Suriname;Svalbard and Jan Mayen;"
                    "Swaziland;Sweden;Switzerland;Syrian Arab Republic;Taiwan, Province of China;Tajikistan;"
                    "Tanzania, United Republic of;Thailand;Timor-leste;Togo;Tokelau;Tonga;Trinidad and Tobago;Tunisia;"
                    "Turkey;Turkmenistan;Turks and Caicos Islands;Tuvalu;Uganda;Ukraine;United Arab Emirates;"
                    "United Kingdom;United States;United States Minor Outlying Islands;Uruguay;Uzbekistan;Vanuatu;"
                    "Venezuela;Viet Nam;Virgin Islands, British;Virgin Islands, U.S.;Wallis and Futuna;Western Sahara;"
                    "Yemen;Zambia;Zimbabwe",
                    ";", {});
}

void FillStateList (juce::StringArray& list)
{
    if (! list.isEmpty())
        return;

    // The District Of Columbia is among the names, so the list has 51 entries.
    list.addTokens ("Alabama;Alaska;Arizona;Arkansas;California;Colorado;Connecticut;Delaware;District Of Columbia;"
                    "Florida;Georgia;Hawaii;Idaho;Illinois;Indiana;Iowa;Kansas;Kentucky;Louisiana;Maine;Maryland;"
                    "Massachusetts;Michigan;Minnesota;Mississippi;Missouri;Montana;Nebraska;Nevada;New Hampshire;"
                    "New Jersey;New Mexico;New York;North Carolina;North Dakota;Ohio;Oklahoma;Oregon;Pennsylvania;"
                    "Rhode Island;South Carolina;South Dakota;Tennessee;Texas;Utah;Vermont;Virginia;Washington;"
                    "West Virginia;Wisconsin;Wyoming",
                    ";", {});
}
