#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Passwords kept in the desktop's Secret Service (libsecret) for the current user, one per
    account name under a schema of the program. Without a session bus or a Secret Service, or
    when a call fails, nothing is stored: the caller keeps the password in memory only. Nothing
    here logs a password. Any thread (each call blocks until the service answers). */
class SecretStore
{
public:
    /** The schema "org.quorvale.Tinderbolt.SoundCloud" with the attribute "login". */
    static constexpr const char* soundCloudSchema = "org.quorvale.Tinderbolt.SoundCloud";

    /** True when a session bus is configured (the service itself may still be missing). */
    static bool IsAvailable();

    static bool Store (const char* schema, const juce::String& login, const juce::String& password);
    static std::optional<juce::String> Lookup (const char* schema, const juce::String& login);
    static bool Clear (const char* schema, const juce::String& login);
};
