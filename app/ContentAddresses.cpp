/*
 * Splits a URL into scheme, host, port and path and compares these parts with a list of trusted
 * forms, so that a URL is judged by where it leads and not by how its text begins. The list is put
 * together again for each check, from the settings or, while the test service is active, from that
 * service's two bases.
 */
#include "app/ContentAddresses.h"

#include "app/FileNames.h"
#include "app/TestServiceOverride.h"
#include "platform/SettingsStore.h"

namespace
{
juce::String Setting (const char* name, const char* fallback)
{
    return SettingsStore::GetValue (juce::String ("HKEY_LOCAL_MACHINE\\Software\\Quorvale\\Content\\") + name, fallback);
}
} // namespace

WebAddress ParseWebAddress (const juce::String& url)
{
    // The result starts out invalid and becomes valid only at the end, so an early return may
    // leave some parts filled in: check valid before using them.
    WebAddress p;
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
    const auto authority = rest.substring (0, end);
    // A user part ("host@elsewhere") names another host than the one it shows.
    if (authority.isEmpty() || authority.containsChar ('@'))
        return p;
    auto host = authority;
    p.port = p.scheme == "https" ? "443" : "80";
    if (host.containsChar (':'))
    {
        const auto port = host.fromLastOccurrenceOf (":", false, false);
        host = host.upToLastOccurrenceOf (":", false, false);
        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return p;
        // Going through a number drops leading zeros, so "0443" becomes "443" and matches in the
        // text comparison of ports.
        p.port = juce::String (port.getIntValue());
    }
    p.host = host.toLowerCase();
    p.path = rest.substring (end);
    if (p.path.isEmpty() || ! p.path.startsWithChar ('/'))
        p.path = "/" + p.path;
    p.valid = p.host.isNotEmpty();
    return p;
}

juce::String GetRegistryVendorId()
{
    if (SettingsStore::ValueExists (SettingsPaths::vendorId))
        return SettingsStore::GetValue (SettingsPaths::vendorId);
    return "Quorvale";
}

juce::String GetVendorId() { return GetRegistryVendorId(); }

juce::Array<TrustedAddress> GetTrustedContentAddresses()
{
    // While the test stand-in is in use, its own bases are the only trusted addresses.
    const auto test = GetTestServiceOverride();
    if (test.active)
    {
        juce::Array<TrustedAddress> addresses;
        for (const auto& base : { test.prod, test.dev })
        {
            // The bases pass through the same parser as the URLs, so their host is in lower case
            // and their port filled in. If neither parses, the list is empty and no URL is
            // trusted.
            const auto parsed = ParseWebAddress (base);
            if (parsed.valid)
                addresses.add ({ parsed.scheme, parsed.host, parsed.path, parsed.port });
        }
        return addresses;
    }

    const auto mainHost = Setting ("MainHost", "www.quorvale.com");
    const auto productHost = Setting ("ProductHost", "www.tinderbolt.com");
    const auto devHost = Setting ("DevelopmentHost", "dev.quorvale.com");
    const auto storageHost = Setting ("StorageHost", "storage.quorvale.com");
    const auto productBucket = Setting ("ProductBucket", "tinderbolt-content");
    const auto soundBucket = Setting ("SoundPackBucket", "tinderbolt-soundpacks");

    juce::Array<TrustedAddress> addresses;
    // The port is left out and so stands for the scheme's default. The slash after a bucket's name
    // matters: without it a bucket whose name merely begins with the same text would match as
    // well.
    for (auto& a : std::initializer_list<TrustedAddress> { { "http", mainHost, "/" },
             { "https", mainHost, "/" },
             { "http", productHost, "/" },
             { "https", productHost, "/" },
             { "http", devHost, "/" },
             { "https", productBucket + "." + storageHost, "/" },
             { "https", storageHost, "/" + productBucket + "/" },
             { "https", soundBucket + "." + storageHost, "/" },
             { "https", storageHost, "/" + soundBucket + "/" } })
        addresses.add (a);
    return addresses;
}

bool IsTrustedContentUrl (const juce::String& url)
{
    if (url.isEmpty())
        return false;
    const auto parsed = ParseWebAddress (url);
    if (! parsed.valid)
        return false;
    for (auto& address : GetTrustedContentAddresses())
    {
        const auto port = address.port.isNotEmpty() ? address.port : juce::String (address.scheme == "https" ? "443" : "80");
        if (parsed.scheme == address.scheme && parsed.host == address.host.toLowerCase() && parsed.port == port
            && parsed.path.startsWith (address.pathPrefix))
            return true;
    }
    return false;
}
