/*
 * Gathers facts about the machine into a percent-encoded query and holds small helpers for text,
 * XML, dates, bytes and numbers. The system values are read once into a static, and the query is
 * built once from them, so later changes to the machine do not show until the program restarts.
 * The query follows the key table, not the order in which the values were set.
 */
#include "app/SystemInfo.h"

#include "app/AppState.h"
#include "platform/SystemQueries.h"
#include "platform/Utf8Text.h"

#include <cmath>
#include <cstring>
#include <iterator>

juce::String PercentEncode (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    juce::String result;

    for (auto* p = utf8.getAddress(); *p != 0; ++p)
    {
        // Unsigned, because a negative char would widen to an int with eight hexadecimal digits
        // instead of two.
        const auto c = (unsigned char) *p;
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                                || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
            result << (char) c;
        else
            result << "%" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
    }

    return result;
}

juce::String PercentDecode (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    const auto* p = utf8.getAddress();
    const auto length = std::strlen (p);
    juce::MemoryOutputStream bytes;

    for (size_t i = 0; i < length; ++i)
    {
        if (p[i] == '%')
        {
            // The length checks give -1 for a "%" at the very end, so "50%" falls through and
            // keeps its sign.
            const int hi = i + 1 < length ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[i + 1]) : -1;
            const int lo = i + 2 < length ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[i + 2]) : -1;
            if (hi >= 0 && lo >= 0)
            {
                bytes.writeByte ((char) ((hi << 4) | lo));
                // Skips the two digits; the loop's own step passes the "%".
                i += 2;
                continue;
            }
        }
        bytes.writeByte (p[i]);
    }

    // Escapes that spell no well-formed UTF-8 are not decoded: the text stays as it came.
    return Utf8Text::Decode (bytes.getData(), bytes.getDataSize()).value_or (text);
}

namespace
{
// Both the order of the query and the names looked up in the values. A key added here must also be
// set in readSystemValues, or it is sent with an empty value; one set only there is never sent.
const char* const queryKeys[] = { "LogonName", "FullUserName", "ComputerName", "OSName", "Is64Bit", "UserLanguage",
                                   "UserRegion", "DisplayLanguage", "MemorySize", "NumCPUs", "CPUVendor", "CPUSpeed",
                                   "HasMMX", "HasSSE", "HasSSE2", "Has3DNow" };

juce::StringPairArray readSystemValues()
{
    using namespace SystemQueries;
    const auto flag = [] (bool b) { return juce::String (b ? "1" : "0"); };

    juce::StringPairArray v;
    v.set ("LogonName", GetLogonName());
    v.set ("FullUserName", GetFullUserName());
    v.set ("ComputerName", GetComputerName());
    v.set ("OSName", GetOperatingSystemName());
    v.set ("Is64Bit", flag (IsOperatingSystem64Bit()));
    v.set ("UserLanguage", GetUserLanguage());
    v.set ("UserRegion", GetUserRegion());
    v.set ("DisplayLanguage", GetDisplayLanguage());
    v.set ("MemorySize", juce::String (GetMemorySizeMB()));
    v.set ("NumCPUs", juce::String (GetNumCpus()));
    v.set ("CPUVendor", GetCpuVendor());
    v.set ("CPUSpeed", juce::String (GetCpuSpeedMHz()));
    v.set ("HasMMX", flag (HasMMX()));
    v.set ("HasSSE", flag (HasSSE()));
    v.set ("HasSSE2", flag (HasSSE2()));
    v.set ("Has3DNow", flag (Has3DNow()));
    return v;
}
} // namespace

juce::String BuildSystemInfoQuery (const juce::StringPairArray& values)
{
    juce::String query;
    for (auto* key : queryKeys)
    {
        if (query.isNotEmpty())
            query << "&";
        query << key << "=" << PercentEncode (values[key]);
    }
    return query;
}

juce::StringArray GetSystemInfoKeys()
{
    return juce::StringArray (queryKeys, (int) std::size (queryKeys));
}

juce::StringPairArray GetSystemInfoValues()
{
    // The language initialises a local static once even when several threads arrive together; each
    // caller then gets its own copy.
    static const juce::StringPairArray values = readSystemValues();
    return values;
}

juce::String GetSystemInfoQuery()
{
    static const juce::String query = BuildSystemInfoQuery (GetSystemInfoValues());
    return query;
}

juce::String GetDefaultDeviceName()
{
    return SystemQueries::GetComputerName();
}

juce::String GetXmlChildTextTrimmed (const juce::XmlElement* element, juce::StringRef childName)
{
    if (element == nullptr)
        return {};

    if (auto* child = element->getChildByName (childName))
        return child->getAllSubText().trim();

    return {};
}

// Cuts the text at each expected separator in turn. With the month counted from 0, "2015-0-31
// 12:30:05" gives 31 January 2015, 12:30:05.
juce::Time ParseDateTime (const juce::String& text)
{
    const juce::Time fallback (2000, 0, 1, 0, 0, 0, 0, true);
    const char* separators[] = { "-", "-", " ", ":", ":" };

    int fields[6] = {};
    auto rest = text;
    bool missing = false;

    for (int i = 0; i < 6; ++i)
    {
        if (missing)
            break;

        if (i < 5)
        {
            const int at = rest.indexOf (separators[i]);
            if (at < 0)
            {
                // A part counts only if its separator follows: "2015-3-7 12:30" gives 12:00:00,
                // and "2015-3-7" leaves the day at 0, which the range check turns into the
                // fallback.
                missing = true; // this part and all after it count as 0
                break;
            }
            fields[i] = rest.substring (0, at).trim().getIntValue();
            rest = rest.substring (at + 1);
        }
        else
        {
            // The seconds are the last part and have no separator after them, so the whole rest is
            // read.
            fields[i] = rest.trim().getIntValue();
        }
    }

    const int year = fields[0], month = fields[1], day = fields[2], hours = fields[3], minutes = fields[4], seconds = fields[5];
    const bool valid = year >= 2013 && year <= 2019 && month >= 0 && month <= 11 && day >= 1 && day <= 31
                       && hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59;

    return valid ? juce::Time (year, month, day, hours, minutes, seconds, 0, true) : fallback;
}

void SleepMs (int milliseconds)
{
    juce::Thread::sleep (milliseconds);
}

bool CopyBytesSafe (void* destination, size_t destinationSize, const void* source, size_t count) noexcept
{
    // A null source is accepted when count is 0. The two ranges must not overlap, as memcpy
    // requires.
    if (destination == nullptr || (source == nullptr && count > 0) || count > destinationSize)
        return false;

    if (count > 0)
        std::memcpy (destination, source, count);

    return true;
}

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2. The result must fit in an
// int.
int RoundHalfUp (double x) noexcept
{
    return (int) std::floor (x + 0.5);
}

double GetDpiScale()
{
    const double dpi = GetDisplayFigures().dpi;
    // Grows with the square root, so four times the threshold, 1440 DPI, gives 2. At 360 the root
    // is 1, so the scale has no jump there.
    return dpi > 360.0 ? std::sqrt (dpi / 360.0) : 1.0;
}
