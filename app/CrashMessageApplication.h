#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The process that the crash handler starts with the message switch: it tells the user what
    happened (the diagnostic file's place, or that none could be written), which the crashed
    process itself may no longer do safely, and ends when the user presses OK. */
class CrashMessageApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tinderbolt"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override;
    void shutdown() override {}

    /** The message for the zip's path (empty: no diagnostic file). */
    static juce::String GetMessage (const juce::String& zipPath);
};
