/*
 * Reads service addresses and keys from the settings store and checks their form. While the test
 * override is active, the production and development bases come from it instead, and
 * IsAllowedAddress narrows the permitted host. Nothing is kept between calls: each getter asks its
 * source again.
 */
#include "app/ServiceSettings.h"

#include "app/ContentAddresses.h"
#include "app/TestServiceOverride.h"
#include "platform/SettingsStore.h"

namespace
{
juce::String WithSlash (juce::String base)
{
    base = base.trim();
    // An empty base stays empty rather than becoming a lone slash, so an unset value remains
    // recognisable.
    if (base.isNotEmpty() && ! base.endsWithChar ('/'))
        base << "/";
    return base;
}
} // namespace

ParsedServiceUrl ParsedServiceUrl::Parse (const juce::String& url)
{
    const auto address = ParseWebAddress (url);
    ParsedServiceUrl p;
    p.scheme = address.scheme;
    p.host = address.host;
    p.path = address.path;
    // Text that does not start with a number gives 0 here, which the range test then rejects. The
    // other fields are filled even for a bad address, so check valid before using them.
    p.port = address.port.getIntValue();
    p.valid = address.valid && p.port > 0 && p.port < 65536;
    return p;
}

juce::String ServiceSettings::GetProductionBase()
{
    const auto test = GetTestServiceOverride();
    // An active override with an empty base gives an empty result; the stored value does not step
    // in.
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
    if (! parsed.valid || parsed.scheme != "https")
        return false;
    // With the override active, the host must also be the loopback address in exactly this numeric
    // form, and https is still required.
    if (IsTestService())
        return parsed.host == "127.0.0.1";
    return true;
}

juce::String ServiceSettings::GetSoundCloudBase()
{
    return WithSlash (SettingsStore::GetValue (soundCloudBasePath));
}

juce::String ServiceSettings::GetSoundCloudClientId()
{
    return SettingsStore::GetValue (soundCloudClientIdPath).trim();
}

juce::String ServiceSettings::GetSoundCloudClientSecret()
{
    return SettingsStore::GetValue (soundCloudClientSecretPath).trim();
}

bool ServiceSettings::IsClientKey (const juce::String& text)
{
    return text.length() == 32 && text.containsOnly ("0123456789abcdef");
}

juce::String ServiceSettings::FindBadSoundCloudSetting()
{
    // The first setting that fails is named, so later ones may be bad too; an empty result means
    // that all three passed.
    if (! IsAllowedAddress (GetSoundCloudBase()))
        return "SoundCloud\\BaseURL";
    if (! IsClientKey (GetSoundCloudClientId()))
        return "SoundCloud\\ClientID";
    if (! IsClientKey (GetSoundCloudClientSecret()))
        return "SoundCloud\\ClientSecret";
    return {};
}
