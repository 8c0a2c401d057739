#pragma once

#include <juce_core/juce_core.h>

/** Where the web service is: deployment settings in the machine hive of the settings store
    (an installer writes them), or the test stand-in named by TINDERBOLT_TEST_SERVICE. Every value
    is empty unless configured, and an empty base sends nothing. Any thread. */
class ServiceSettings
{
public:
    /** The production and development base addresses, each ending in "/". */
    static juce::String GetProductionBase();
    static juce::String GetDevelopmentBase();

    /** The base the option use_dev_registration_server selects. */
    static juce::String GetBase (bool useDevelopment);

    /** The CA file the stand-in's certificates chain to; empty outside tests. */
    static juce::File GetCertificateAuthorityFile();

    /** Time-outs shortened for the stand-in's stall faults. */
    static bool UseShortTimeouts();

    /** True while the stand-in override is active: then only 127.0.0.1 is contacted. */
    static bool IsTestService();

    /** The installer signing key: the Ed25519 public key as PEM text, or empty. */
    static juce::String GetInstallerSigningKey();

    /** True when the address may be contacted at all: https, and while the override is active
        only at 127.0.0.1. */
    static bool IsAllowedAddress (const juce::String& url);

    /** SoundCloud's API: its https base (ending in "/"), and the program's client id and secret
        (each 32 lower-case hexadecimal digits). Empty unless an installer set them. */
    static juce::String GetSoundCloudBase();
    static juce::String GetSoundCloudClientId();
    static juce::String GetSoundCloudClientSecret();
    /** 32 lower-case hexadecimal digits. */
    static bool IsClientKey (const juce::String& text);
    /** The name of the first SoundCloud setting that is missing or malformed, empty when all
        three are usable (the name, never the value, may be logged). */
    static juce::String FindBadSoundCloudSetting();

    /** Setting paths in the machine hive. */
    static constexpr const char* productionPath = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\WebService\\ProductionURL";
    static constexpr const char* developmentPath = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\WebService\\DevelopmentURL";
    static constexpr const char* soundCloudBasePath = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\SoundCloud\\BaseURL";
    static constexpr const char* soundCloudClientIdPath = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\SoundCloud\\ClientID";
    static constexpr const char* soundCloudClientSecretPath = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\SoundCloud\\ClientSecret";
    static constexpr const char* signingKeyPath = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\Update\\InstallerSigningKey";
};

/** The parts of an address that trust is decided on (a user part makes it invalid). */
struct ParsedServiceUrl
{
    juce::String scheme, host, path;
    int port = 0;
    bool valid = false;

    static ParsedServiceUrl Parse (const juce::String& url);
    bool SameOrigin (const ParsedServiceUrl& other) const noexcept
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};
