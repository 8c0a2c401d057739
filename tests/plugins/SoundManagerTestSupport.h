#pragma once

// A temporary library filled from tests/fixtures/sound, with the trash and time zone pinned.

#include "app/OptionsData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

class SoundLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousRoot = GetOptions().library_root.Get();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        GetOptions().library_root = root.getFullPathName();
        const auto fixtures = GetSourceDirectory().getChildFile ("tests/fixtures/sound");
        ASSERT_TRUE (fixtures.isDirectory());
        ASSERT_TRUE (fixtures.copyDirectoryTo (root));
    }

    void TearDown() override { GetOptions().library_root = previousRoot; }

    juce::File Lib (const juce::String& path) const { return root.getChildFile (path); }
    juce::File User (const juce::String& name) const { return Lib ("User/" + name); }

    /** A scanned plug-in: an instrument, an effect (audio in and out) or a MIDI effect. */
    static PluginInfo Plugin (const juce::String& name, const juce::String& path, int bits)
    {
        PluginInfo entry;
        entry.name = name;
        entry.format = PluginInfo::formatVst;
        entry.full_filename = path;
        entry.filename = juce::File (path).getFileName();
        entry.description.name = name;
        entry.description.pluginFormatName = "VST";
        entry.description.fileOrIdentifier = path;
        entry.description.isInstrument = (bits & PluginInfo::kindInstrument) != 0;
        entry.description.numInputChannels = (bits & PluginInfo::kindAudioEffect) != 0 ? 2 : 0;
        entry.description.numOutputChannels = (bits & PluginInfo::kindMidiEffect) != 0 ? 0 : 2;
        return entry;
    }

    /** The names of a results group (or of "All"), built-in plug-ins left out, as JSON. */
    static std::string Names (const SoundManager& manager, int group = 0, bool withBuiltIns = false)
    {
        juce::Array<juce::var> names;
        if (auto* g = manager.GetResultsGroup (group))
            for (int i = 0; i < g->GetCount(); ++i)
                if (auto* sound = g->GetSound (i); sound != nullptr && (withBuiltIns || ! sound->IsInternalPlugin()))
                    names.add (sound->GetName());
        // One line, without the blank after each comma.
        return juce::JSON::toString (juce::var (names), true).replace ("\", \"", "\",\"").toStdString();
    }

    ScopedEnvironment tz { "TZ", "UTC" };
    TempFolder temp;
    ScopedEnvironment trash { "XDG_DATA_HOME", (temp / "data").getFullPathName() };
    juce::File root = temp / "Library";
    juce::String previousRoot;
};
