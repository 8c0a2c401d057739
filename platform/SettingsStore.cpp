/*
 * Keeps registry-style values in two XML files, one for the user and one for the machine.
 * parsePath splits a path into hive, key and name; the hive selects the file, which is read anew
 * for each call, and findValue looks for the matching element. Changes are made in that tree and
 * the whole file is then written back, for the user hive only. One process-wide lock guards this
 * work.
 */
#include "platform/SettingsStore.h"

#include "platform/AtomicFileWriter.h"
#include "platform/XmlReader.h"

namespace
{
juce::CriticalSection& storeLock()
{
    static juce::CriticalSection lock;
    return lock;
}

enum class Hive { user, machine, invalid };

struct ParsedPath
{
    Hive hive = Hive::invalid;
    juce::String key;   // without hive, no leading or trailing backslash
    juce::String name;  // empty for the key's default value
};

ParsedPath parsePath (const juce::String& path)
{
    ParsedPath result;
    auto p = path.replaceCharacter ('/', '\\');
    auto hive = p.upToFirstOccurrenceOf ("\\", false, false);

    if (hive.equalsIgnoreCase ("HKEY_CURRENT_USER") || hive.equalsIgnoreCase ("HKCU"))
        result.hive = Hive::user;
    else if (hive.equalsIgnoreCase ("HKEY_LOCAL_MACHINE") || hive.equalsIgnoreCase ("HKLM"))
        result.hive = Hive::machine;
    else
        return result;

    auto rest = p.fromFirstOccurrenceOf ("\\", false, false);
    // "HKCU/Software/App/Volume" gives key "Software\App" and name "Volume"; a trailing backslash,
    // as in "HKCU\Software\App\", leaves the name empty.
    result.key = rest.upToLastOccurrenceOf ("\\", false, false);
    result.name = rest.fromLastOccurrenceOf ("\\", false, false);

    if (! rest.containsChar ('\\'))
    {
        // With no backslash left, as in "HKCU\Software", both calls above return the whole text,
        // so the name must be cleared to mean the key's default value.
        result.key = rest;
        result.name = {};
    }

    result.key = result.key.trimCharactersAtStart ("\\").trimCharactersAtEnd ("\\");
    return result;
}

juce::File fileFor (Hive hive)
{
    return hive == Hive::user ? SettingsStore::GetUserStoreFile() : SettingsStore::GetMachineStoreFile();
}

std::unique_ptr<juce::XmlElement> readHive (Hive hive)
{
    auto file = fileFor (hive);
    if (file.existsAsFile())
        if (auto xml = ParseWholeXmlFile (file); xml != nullptr && xml->hasTagName ("settings"))
            return xml;

    // A missing, unparsable or differently rooted file reads as an empty store, so callers never
    // get null.
    return std::make_unique<juce::XmlElement> ("settings");
}

// The result points into root and lives only as long as it.
juce::XmlElement* findValue (juce::XmlElement& root, const ParsedPath& p)
{
    for (auto* e : root.getChildWithTagNameIterator ("value"))
        if (e->getStringAttribute ("key").equalsIgnoreCase (p.key)
            && e->getStringAttribute ("name").equalsIgnoreCase (p.name))
            return e;

    return nullptr;
}

bool writeHive (Hive hive, const juce::XmlElement& root)
{
    if (hive != Hive::user)
        return false;

    return WriteFileAtomically (fileFor (hive), root.toString());
}

juce::File fromEnvironment (const char* variable)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    // A relative path counts as unset, and an empty File tells the caller to use its default
    // location.
    return value.isNotEmpty() && juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
}
} // namespace

juce::File SettingsStore::GetUserStoreFile()
{
    auto overridden = fromEnvironment ("TINDERBOLT_USER_SETTINGS");
    if (overridden != juce::File())
        return overridden;

    auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    auto base = config.isNotEmpty() && juce::File::isAbsolutePath (config)
                    ? juce::File (config)
                    : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile ("Tinderbolt").getChildFile ("settings.xml");
}

juce::File SettingsStore::GetMachineStoreFile()
{
    auto overridden = fromEnvironment ("TINDERBOLT_MACHINE_SETTINGS");
    if (overridden != juce::File())
        return overridden;

    return juce::File ("/etc/tinderbolt/settings.xml");
}

juce::String SettingsStore::GetValue (const juce::String& path, const juce::String& defaultValue)
{
    auto p = parsePath (path);
    if (p.hive == Hive::invalid)
        return defaultValue;

    const juce::ScopedLock sl (storeLock());
    auto root = readHive (p.hive);
    // A value stored as empty text is returned as such; the default is for a missing one.
    if (auto* e = findValue (*root, p))
        return e->getAllSubText();

    return defaultValue;
}

bool SettingsStore::ValueExists (const juce::String& path)
{
    auto p = parsePath (path);
    if (p.hive == Hive::invalid)
        return false;

    const juce::ScopedLock sl (storeLock());
    auto root = readHive (p.hive);
    return findValue (*root, p) != nullptr;
}

bool SettingsStore::SetValue (const juce::String& path, const juce::String& value)
{
    auto p = parsePath (path);
    if (p.hive != Hive::user)
        return false;

    // The lock spans read, change and write; released in between, two threads could each write
    // back a tree without the other's change.
    const juce::ScopedLock sl (storeLock());
    auto root = readHive (p.hive);
    auto* e = findValue (*root, p);

    if (e == nullptr)
    {
        e = root->createNewChildElement ("value");
        e->setAttribute ("key", p.key);
        e->setAttribute ("name", p.name);
    }

    // GetValue joins all text below the element, so the old text must go before the new is added.
    e->deleteAllChildElements();
    e->addTextElement (value);
    return writeHive (p.hive, *root);
}

bool SettingsStore::DeleteValue (const juce::String& path)
{
    auto p = parsePath (path);
    if (p.hive != Hive::user)
        return false;

    const juce::ScopedLock sl (storeLock());
    auto root = readHive (p.hive);
    // A value that was not there gives false and leaves the file untouched.
    if (auto* e = findValue (*root, p))
    {
        root->removeChildElement (e, true);
        return writeHive (p.hive, *root);
    }

    return false;
}
