#pragma once

#include <juce_core/juce_core.h>

/** The text layer of the language and translation files: line splitting, the UTF-16LE encoding
    they are written in, and the escaping that keeps a text whole inside a ".locale" pair or a
    tab-separated row. Pure functions; any thread. */

/** The lines of a text split at CR, LF or CR LF. A final line break ends the last line and
    starts no empty one. */
juce::StringArray SplitTextLines (const juce::String& text);

/** FF FE, then the text in UTF-16 little-endian; characters above U+FFFF as surrogate pairs. */
juce::MemoryBlock EncodeUtf16LE (const juce::String& text);

/** Text data: UTF-16 (either byte order) after its byte-order mark, with surrogate pairs joined
    and lone surrogates replaced; else UTF-8 with or without its mark; else 8-bit Latin-1. */
juce::String DecodeTextData (const void* data, size_t size);

/** A file's text: UTF-16 with its byte-order mark, or UTF-8 with or without one (8-bit text
    that is not UTF-8 is taken as Latin-1). Empty for a missing file or one above maxBytes. */
juce::String ReadTextFileForImport (const juce::File& file, juce::int64 maxBytes = 64 * 1024 * 1024);

/** The text made safe for juce::LocalisedStrings, whose quote scans read past a line's end
    when a quoted line lacks a closing quote: such lines are dropped, every other line kept. */
juce::String GuardLocalisedText (juce::String text);

/** A text as it goes between the quotes of a ".locale" pair: a double quote not already preceded
    by a backslash becomes \", CR, LF and TAB become \r, \n and \t, which the framework's
    localised-strings reader turns back. Texts already in this form come back byte-identical. */
juce::String EscapeLocaleText (const juce::String& text);

/** A text as it goes into a column of a tab-separated file: the same escapes, so that neither a
    TAB, a line break nor a quote (where the reader ends a value) splits or cuts the text. */
juce::String EscapeColumnText (const juce::String& text);

/** A text as it goes into a column of the store's five-column file: TAB, CR and LF only. That
    reader ends no field at a quote; it drops one at a field's edges instead, which an escaped
    quote there would not survive. */
juce::String EscapeStoreColumnText (const juce::String& text);

/** The quote normalisation of the text-file readers, over a whole line: """ → ", "" " → ",
    ""  " → ", " "" → ", "" → ', and "…" → "...". */
juce::String NormaliseQuotes (const juce::String& line);

/** Index of the first double quote at or after start that no backslash precedes; -1 when none. */
int FindUnescapedQuote (const juce::String& text, int start);
