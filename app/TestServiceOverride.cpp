/*
 * Turns one environment string into a set of test service addresses, all or nothing.
 * GetTestServiceOverride reads the variable and hands its text to ParseTestServiceOverride, which
 * splits it into key=value pairs and checks the URLs with isLoopbackUrl. The first bad pair
 * discards the whole result, and active is set only after both prod and dev were accepted.
 */
#include "app/TestServiceOverride.h"

#include <cstdlib>

namespace
{
// True for "http://127.0.0.1[:port][/path...]" and the same with https.
bool isLoopbackUrl (const juce::String& url)
{
    juce::String rest;
    if (url.startsWith ("http://"))
        rest = url.substring (7);
    else if (url.startsWith ("https://"))
        rest = url.substring (8);
    else
        return false;

    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    // A user part would make "127.0.0.1@elsewhere" name another host.
    if (authority.containsChar ('@'))
        return false;

    const auto colon = authority.indexOfChar (':');
    const auto host = colon < 0 ? authority : authority.substring (0, colon);
    if (host != "127.0.0.1")
        return false;

    if (colon >= 0)
    {
        const auto port = authority.substring (colon + 1);
        // The length test comes before getIntValue(), so at most five digits are converted and the
        // number cannot overflow. 65535 passes, 65536 does not.
        if (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789") || port.getIntValue() > 65535)
            return false;
    }
    return true;
}
} // namespace

TestServiceOverride ParseTestServiceOverride (const juce::String& text)
{
    TestServiceOverride result;
    bool haveProd = false, haveDev = false;

    for (const auto& pair : juce::StringArray::fromTokens (text, ";", ""))
    {
        if (pair.isEmpty())
            continue;

        // Only the first equals sign splits the pair, so a value may contain more of them. A pair
        // without a key fails.
        const auto equals = pair.indexOfChar ('=');
        if (equals <= 0)
            return {};

        const auto key = pair.substring (0, equals);
        const auto value = pair.substring (equals + 1);

        // A second prod, dev or ca falls through to the last branch and voids everything; a
        // repeated short is accepted and the last one counts.
        if (key == "prod" && ! haveProd && isLoopbackUrl (value))
        {
            result.prod = value;
            haveProd = true;
        }
        else if (key == "dev" && ! haveDev && isLoopbackUrl (value))
        {
            result.dev = value;
            haveDev = true;
        }
        else if (key == "ca" && result.ca.isEmpty() && value.isNotEmpty())
            result.ca = value;
        else if (key == "short" && (value == "0" || value == "1"))
            result.shortTimeouts = value == "1";
        else
            return {};
    }

    if (! haveProd || ! haveDev)
        return {};

    result.active = true;
    return result;
}

TestServiceOverride GetTestServiceOverride()
{
    const char* text = std::getenv ("TINDERBOLT_TEST_SERVICE");
    return text == nullptr ? TestServiceOverride {} : ParseTestServiceOverride (juce::String::fromUTF8 (text));
}
