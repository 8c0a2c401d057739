#pragma once

#include "tests/ui/UiHarness.h"

#include "server/DataTypes.h"
#include "ui/DialogStack.h"
#include "ui/FileBrowserBig.h"

/** A small tree of folders and files with fixed sizes and times:
    Alpha/Deep/, Beta/, sub/, notes.txt, song.song, take.wav (a short sine). */
struct FileFixture
{
    juce::File root;

    void Build (const juce::File& folder)
    {
        root = folder;
        root.deleteRecursively();
        const juce::Time fixed (2024, 2, 14, 9, 30, 0, 0, true);
        for (const char* dir : { "Alpha/Deep", "Beta", "sub" })
            root.getChildFile (dir).createDirectory();
        root.getChildFile ("notes.txt").replaceWithText ("some notes\n");
        root.getChildFile ("song.song").replaceWithText ("<song/>\n");
        WriteSine (root.getChildFile ("take.wav"), 440.0);
        for (const char* name : { "notes.txt", "song.song", "take.wav", "Alpha", "Beta", "sub" })
            root.getChildFile (name).setLastModificationTime (fixed);
    }

    /** A mono 16-bit WAV of 0.1 s at 44.1 kHz. */
    static void WriteSine (const juce::File& file, double hz)
    {
        file.deleteFile();
        juce::AudioBuffer<float> buffer (1, 4410);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 44100.0));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
};

/** A list of texts however they were made. */
inline juce::StringArray Lines (std::initializer_list<juce::String> lines)
{
    juce::StringArray all;
    for (const auto& line : lines)
        all.add (line);
    return all;
}

/** Waits until the browser's folder is scanned and the list shows it. */
inline void WaitForScan (UiHarness& ui, FileBrowserBigComponent& browser)
{
    for (int i = 0; i < 500; ++i)
    {
        bool loading = true;
        ui.Run ([&] { loading = browser.GetContentsList().isStillLoading(); });
        if (! loading)
            break;
        juce::Thread::sleep (10);
    }
    ui.Flush();
}

/** The harness with the fixture tree in its library, the keyboard question answered by a test
    handler, the previews heard by the server's own audition handler and written down, and every
    dialog closed after each test. */
class FileTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        ui.RecordHandlers ({ DF_AUDITION });
        fixture.Build (ui.GetServer().GetLibrary().getChildFile ("Tree"));
    }
    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    UiHarness ui;
    FileFixture fixture;
};
