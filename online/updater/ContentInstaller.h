#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The content updater's work, on its thread: asks the production service where the library
    archive is, downloads it from a trusted https address into "<library>/TB_QVL.zip", unpacks it
    over the library through the checked unpacker while keeping the user's options file, and
    deletes the archive. Reports go through the callback (any thread): 27 progress in percent,
    32 installing, 28 installed, 29 failed (value 1 when the unpack failed, else 0). */
class ContentInstaller
{
public:
    enum Report { progress = 27, installed = 28, failed = 29, installing = 32 };

    using Reporter = std::function<void (int id, int value, const juce::String& text)>;

    ContentInstaller (juce::File libraryFolder, juce::String productionBase);

    /** Runs the whole install; returns at once when the abort check turns true (no report then). */
    void Run (const Reporter& report, const std::function<bool()>& shouldAbort);

    juce::File GetArchiveFile() const { return library.getChildFile ("TB_QVL.zip"); }

    static constexpr int buildNumber = 6114;

private:
    juce::File library;
    juce::String base;
};
