/*
 * Supplies the service's base addresses, certificate file, timeouts and signing key, and decides
 * which addresses may be contacted. Values come from the settings store unless the test override
 * is active; the override is read afresh on each call. Address checks rest on ParsedServiceUrl,
 * which splits a URL into its parts and marks it valid at its last step.
 */
#include "online/client/ServiceSettings.h"

#include "app/TestServiceOverride.h"
#include "platform/SettingsStore.h"

namespace
{
// An empty base stays empty, so a missing setting does not turn into the path "/".
juce::String WithSlash (juce::String base)
{
    base = base.trim();
    if (base.isNotEmpty() && ! base.endsWithChar ('/'))
        base << "/";
    return base;
}
} // namespace

// Splits the text after "://" at the first "/", "?" or "#". For "Host:8443?x=1" the authority ends
// at 9, giving the host "host", the port 8443 and the path "/?x=1". An early return leaves the
// parts found so far, so callers must check valid first.
ParsedServiceUrl ParsedServiceUrl::Parse (const juce::String& url)
{
    ParsedServiceUrl p;
    const int colon = url.indexOf ("://");
    if (colon <= 0 || url.containsAnyOf (" \t\r\n\\"))
        return p;
    p.scheme = url.substring (0, colon).toLowerCase();
    const auto rest = url.substring (colon + 3);
    int end = rest.length();
    for (auto* stop : { "/", "?", "#" })
    {
        const int at = rest.indexOf (stop);
        if (at >= 0)
            end = juce::jmin (end, at);
    }
    auto authority = rest.substring (0, end);
    if (authority.containsChar ('@'))
    {
        p.userInfo = authority.upToLastOccurrenceOf ("@", false, false);
        // Splitting at the last "@" keeps earlier ones in the user part: "a@b@host" has the host
        // "host".
        authority = authority.fromLastOccurrenceOf ("@", false, false);
    }
    p.port = p.scheme == "https" ? 443 : 80;
    if (authority.containsChar (':'))
    {
        const auto port = authority.fromLastOccurrenceOf (":", false, false);
        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return p;
        p.port = port.getIntValue();
        authority = authority.upToLastOccurrenceOf (":", false, false);
    }
    p.host = authority.toLowerCase();
    p.path = rest.substring (end);
    if (! p.path.startsWithChar ('/'))
        p.path = "/" + p.path;
    p.valid = p.host.isNotEmpty() && p.port > 0 && p.port < 65536;
    return p;
}

// An active override wins even when its address is empty; the stored production address is then
// not used instead.
juce::String ServiceSettings::GetProductionBase()
{
    const auto test = GetTestServiceOverride();
    if (test.active)
        return WithSlash (test.prod);
    return WithSlash (SettingsStore::GetValue (productionPath));
}

juce::String ServiceSettings::GetDevelopmentBase()
{
    const auto test = GetTestServiceOverride();
    if (test.active)
        return WithSlash (test.dev);
    return WithSlash (SettingsStore::GetValue (developmentPath));
}

juce::String ServiceSettings::GetBase (bool useDevelopment)
{
    return useDevelopment ? GetDevelopmentBase() : GetProductionBase();
}

// An empty File means that no special certificate file applies, and HttpExchange then leaves
// libcurl's default in place. A relative path in the override is ignored.
juce::File ServiceSettings::GetCertificateAuthorityFile()
{
    const auto test = GetTestServiceOverride();
    if (test.active && test.ca.isNotEmpty() && juce::File::isAbsolutePath (test.ca))
        return juce::File (test.ca);
    return {};
}

bool ServiceSettings::UseShortTimeouts()
{
    const auto test = GetTestServiceOverride();
    return test.active && test.shortTimeouts;
}

bool ServiceSettings::IsTestService()
{
    return GetTestServiceOverride().active;
}

juce::String ServiceSettings::GetInstallerSigningKey()
{
    return SettingsStore::GetValue (signingKeyPath).trim();
}

bool ServiceSettings::IsAllowedAddress (const juce::String& url)
{
    const auto parsed = ParsedServiceUrl::Parse (url);
    if (! parsed.valid || parsed.scheme != "https" || parsed.userInfo.isNotEmpty())
        return false;
    // With the test service active, just the loopback address passes, on whatever port; otherwise
    // every host is accepted over https.
    if (IsTestService())
        return parsed.host == "127.0.0.1";
    return true;
}
