#pragma once

#include <juce_core/juce_core.h>

/** The machine description sent with the web-service session start: "LogonName=…&FullUserName=…"
    and so on. Every value is percent-encoded, so a name holding "&", "=" or a blank cannot
    change the query. Built once, on first use. */
juce::String GetSystemInfoQuery();

/** The same facts unencoded, read once: for callers that encode with their own set. The keys
    in the order of the query. */
juce::StringPairArray GetSystemInfoValues();
juce::StringArray GetSystemInfoKeys();

/** The same text built from the given values (key order fixed). */
juce::String BuildSystemInfoQuery (const juce::StringPairArray& values);

/** Percent-encodes every byte of the UTF-8 text except A-Z a-z 0-9 - . _ ~ */
juce::String PercentEncode (const juce::String& text);

/** The inverse of PercentEncode: every "%XX" (two hexadecimal digits, either case) becomes that
    byte and the bytes are read as UTF-8. Anything else, a "%" without two digits or a "+"
    included, stays as it is, so an unencoded plain value reads unchanged. A text whose escapes
    spell bytes that are not well-formed UTF-8 is returned as it is. */
juce::String PercentDecode (const juce::String& text);

/** The computer's name, the default of the option device_name. */
juce::String GetDefaultDeviceName();

/** The whole text inside the named child element with white space trimmed from both ends; empty
    when the element is null or has no such child. For the web service's replies. */
juce::String GetXmlChildTextTrimmed (const juce::XmlElement* element, juce::StringRef childName);

/** "year-month-day hours:minutes:seconds" with the month counted from 0, as local time.
    Valid: years 2013..2019, months 0..11, days 1..31, hours 0..23, minutes and seconds 0..59;
    a missing part reads as 0. Anything else gives 1 January 2000, 00:00:00. */
juce::Time ParseDateTime (const juce::String& text);

void SleepMs (int milliseconds);

/** Copies count bytes when they fit in the destination; returns false (and copies nothing)
    when they do not or a pointer is null. */
bool CopyBytesSafe (void* destination, size_t destinationSize, const void* source, size_t count) noexcept;

/** floor(x + 0.5) as an int. */
int RoundHalfUp (double x) noexcept;

/** sqrt(dpi / 360) for a main display above 360 DPI, else 1. */
double GetDpiScale();
