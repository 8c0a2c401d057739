#pragma once

#include "app/AppState.h"
#include "app/OptionsData.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

/** A fresh options record with its library in a temporary folder and the settings store in
    temporary files; no audio device is asked for. */
class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetOptions().SetDefaults();
        SetDefaultAudioDeviceFinder ([] { return juce::String ("Test Output"); });
        SetMainWindowStateQuery ({});

        DisplayFigures figures;
        figures.totalArea = { 0, 0, 1920, 1080 };
        figures.userArea = { 0, 0, 1920, 1040 };
        SetDisplayFigures (figures);

        root = temp / "Library";
        GetOptions().CreateLibraryFolders (root.getFullPathName());
    }

    void TearDown() override
    {
        SetDefaultAudioDeviceFinder ({});
        GetOptions().SetDefaults();
    }

    juce::File UserFolder() const { return root.getChildFile ("User"); }

    static juce::File Fixture (const juce::String& relative)
    {
        return GetSourceDirectory().getChildFile ("tests/app/fixtures").getChildFile (relative);
    }

    TempFolder temp;
    ScopedSettingsStore store;
    juce::File root;
};
