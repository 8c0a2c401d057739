#pragma once

#include "companions/common/CustomLookAndFeel.h"
#include "companions/watcher/ProgressWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Companions
{
/** The watcher program: loads the skin and the language, opens the progress window over the
    record the main program's link created, and ends on the quit command, when the heartbeat
    stops, or at once (status 1) when there is no record.

    Tests may set TINDERBOLT_WATCHER_BLOCK (the record's name) and TINDERBOLT_WATCHER_TRACE (a
    file that gets "ready", a line per message and "exit <reason>"). */
class WatcherApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** Skin, look-and-feel and language, read at start. */
    static void LoadSkinAndLanguageSettings (CustomLookAndFeel& lookAndFeel);

private:
    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
    std::unique_ptr<ProgressWindow> window;
};
} // namespace Companions
