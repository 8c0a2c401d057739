/*
 * Stores, looks up and clears one password per login through libsecret's blocking calls. Each
 * operation first checks for a session bus and a non-empty login, then passes the schema from
 * SchemaFor and a GError that LogFailure reports and frees. A failed call therefore reaches the
 * caller only as false or an empty optional, with the reason in the log.
 */
#include "platform/SecretStore.h"

#include "platform/Log.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace
{
/** One schema per name, made on first use and kept for the run (libsecret keeps a pointer). */
const SecretSchema* SchemaFor (const char* name)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<SecretSchema>> schemas;
    const std::lock_guard<std::mutex> l (lock);
    // The map holds pointers, so a schema keeps its address when others are added.
    auto& slot = schemas[name];
    if (slot == nullptr)
    {
        slot = std::make_unique<SecretSchema>();
        // The schema keeps the caller's pointer, not a copy, so name must stay valid for the whole
        // run, as a string literal does.
        slot->name = name;
        slot->flags = SECRET_SCHEMA_NONE;
        slot->attributes[0].name = "login";
        slot->attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        // A null name ends the attribute list.
        slot->attributes[1].name = nullptr;
    }
    return slot.get();
}

void LogFailure (const char* what, GError* error)
{
    // The message names the failing call; it never holds the secret.
    LogLine (juce::String ("secret store: ") + what + " failed" + (error != nullptr ? juce::String (": ") + juce::String::fromUTF8 (error->message) : juce::String()));
    if (error != nullptr)
        g_error_free (error);
}
} // namespace

bool SecretStore::IsAvailable()
{
    // Without a configured bus libsecret would try to launch one; the password stays in memory.
    const char* bus = std::getenv ("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable counts as no bus.
    return bus != nullptr && *bus != 0;
}

bool SecretStore::Store (const char* schema, const juce::String& login, const juce::String& password)
{
    if (! IsAvailable() || login.isEmpty())
        return false;
    GError* error = nullptr;
    const auto label = juce::String ("Tinderbolt: ") + login;
    // The attribute pairs are variadic and must end with nullptr; the name "login" must match the
    // schema.
    const bool ok = secret_password_store_sync (SchemaFor (schema), SECRET_COLLECTION_DEFAULT, label.toRawUTF8(),
                                                password.toRawUTF8(), nullptr, &error, "login", login.toRawUTF8(), nullptr);
    if (! ok || error != nullptr)
    {
        LogFailure ("storing", error);
        return false;
    }
    return true;
}

std::optional<juce::String> SecretStore::Lookup (const char* schema, const juce::String& login)
{
    if (! IsAvailable() || login.isEmpty())
        return std::nullopt;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync (SchemaFor (schema), nullptr, &error, "login", login.toRawUTF8(), nullptr);
    if (error != nullptr)
    {
        LogFailure ("looking up", error);
        return std::nullopt;
    }
    // No error and no result means that nothing is stored for this login.
    if (found == nullptr)
        return std::nullopt;
    juce::String password = juce::String::fromUTF8 (found);
    secret_password_free (found);   // wipes the copy before freeing it
    return password;
}

bool SecretStore::Clear (const char* schema, const juce::String& login)
{
    if (! IsAvailable() || login.isEmpty())
        return false;
    GError* error = nullptr;
    const bool removed = secret_password_clear_sync (SchemaFor (schema), nullptr, &error, "login", login.toRawUTF8(), nullptr);
    if (error != nullptr)
    {
        LogFailure ("clearing", error);
        return false;
    }
    // False without a log line means that no item matched.
    return removed;
}
