/*
 * Drives the static SettingsStore calls through a ScopedSettingsStore that each test creates first
 * and whose UserFile and MachineFile stand for the two hives. A path is a hive, a key and, after
 * the last backslash, a value name. Values written through the user hive are read back in the same
 * test, while the machine hive is filled by writing its XML file directly. Damaged files, unknown
 * hives and parallel writers cover the failing and contended cases.
 */
#include "platform/SettingsStore.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

TEST (SettingsStore, WritesReadsAndDeletesValuesOfTheUserHive)
{
    ScopedSettingsStore store;
    const juce::String path = "HKEY_CURRENT_USER\\Software\\Quorvale\\Update\\BuildNumber";

    EXPECT_FALSE (SettingsStore::ValueExists (path));
    // A value that does not exist yields the caller's default, so a reader needs no ValueExists
    // call first.
    EXPECT_EQ (SettingsStore::GetValue (path, "none"), "none");

    ASSERT_TRUE (SettingsStore::SetValue (path, "6114"));
    EXPECT_TRUE (SettingsStore::ValueExists (path));
    EXPECT_EQ (SettingsStore::GetValue (path), "6114");

    // Key paths compare without regard to case and accept the short hive name, as the registry does.
    EXPECT_EQ (SettingsStore::GetValue ("HKCU\\software\\quorvale\\update\\buildnumber"), "6114");

    // Writing to an existing value replaces it: the read below gives 6115 and no longer 6114.
    ASSERT_TRUE (SettingsStore::SetValue (path, "6115"));
    EXPECT_EQ (SettingsStore::GetValue (path), "6115");

    EXPECT_TRUE (SettingsStore::DeleteValue (path));
    EXPECT_FALSE (SettingsStore::ValueExists (path));
}

TEST (SettingsStore, DefaultValueOfAKeyIsDistinctFromItsNamedValues)
{
    ScopedSettingsStore store;
    // The trailing backslash leaves the value name empty, which addresses the default value of the
    // Library key.
    ASSERT_TRUE (SettingsStore::SetValue ("HKEY_CURRENT_USER\\Software\\Quorvale\\Library\\", "/lib/root"));
    ASSERT_TRUE (SettingsStore::SetValue ("HKEY_CURRENT_USER\\Software\\Quorvale\\Library\\Other", "x"));

    EXPECT_EQ (SettingsStore::GetValue ("HKEY_CURRENT_USER\\Software\\Quorvale\\Library\\"), "/lib/root");
    EXPECT_EQ (SettingsStore::GetValue ("HKEY_CURRENT_USER\\Software\\Quorvale\\Library\\Other"), "x");
    // Quorvale exists as a parent of Library, but a key without a default value of its own must
    // not report one.
    EXPECT_FALSE (SettingsStore::ValueExists ("HKEY_CURRENT_USER\\Software\\Quorvale\\"));
}

TEST (SettingsStore, MachineHiveIsReadOnlyAndReadFromItsFile)
{
    ScopedSettingsStore store;
    // The folder has to exist before the text can be written into it.
    store.MachineFile().getParentDirectory().createDirectory();
    store.MachineFile().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<settings><value key="Software\Quorvale\Library" name="">/opt/library</value></settings>)");

    EXPECT_EQ (SettingsStore::GetValue ("HKEY_LOCAL_MACHINE\\Software\\Quorvale\\Library\\"), "/opt/library");
    // The refused write must also leave the stored value alone, which the repeated read checks.
    EXPECT_FALSE (SettingsStore::SetValue ("HKEY_LOCAL_MACHINE\\Software\\Quorvale\\Library\\", "/elsewhere"));
    EXPECT_EQ (SettingsStore::GetValue ("HKEY_LOCAL_MACHINE\\Software\\Quorvale\\Library\\"), "/opt/library");
    // A machine value does not show through under the same key of the user hive.
    EXPECT_FALSE (SettingsStore::ValueExists ("HKEY_CURRENT_USER\\Software\\Quorvale\\Library\\"));
}

TEST (SettingsStore, DamagedOrForeignFilesReadAsEmptyAndUnknownHivesAreRejected)
{
    ScopedSettingsStore store;
    store.UserFile().getParentDirectory().createDirectory();
    store.UserFile().replaceWithText ("not <xml");

    EXPECT_FALSE (SettingsStore::ValueExists ("HKCU\\Software\\A\\B"));
    EXPECT_FALSE (SettingsStore::SetValue ("HKEY_CLASSES_ROOT\\A\\B", "x"));
    // A path without any backslash names no hive, so the read falls back to the default.
    EXPECT_EQ (SettingsStore::GetValue ("nonsense", "d"), "d");
}

TEST (SettingsStore, ConcurrentWritersLoseNoValue)
{
    ScopedSettingsStore store;
    juce::OwnedArray<juce::Thread> threads;

    // Each writer uses its own index in the value names, so no two threads write the same value. A
    // value missing at the end was therefore lost between writers, not overwritten by a later one.
    struct Writer : juce::Thread
    {
        explicit Writer (int i) : Thread ("writer"), index (i) {}
        void run() override
        {
            for (int n = 0; n < 10; ++n)
                SettingsStore::SetValue ("HKCU\\Software\\Test\\v" + juce::String (index) + "_" + juce::String (n), juce::String (n));
        }
        int index;
    };

    for (int i = 0; i < 4; ++i)
        threads.add (new Writer (i))->startThread();
    // The reads below start after the writers have been waited for, up to ten seconds each.
    for (auto* t : threads)
        t->waitForThreadToExit (10000);

    // Four writers with ten values each make 40 reads; v2_7, for example, must hold 7.
    for (int i = 0; i < 4; ++i)
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ (SettingsStore::GetValue ("HKCU\\Software\\Test\\v" + juce::String (i) + "_" + juce::String (n)), juce::String (n));
}
