#pragma once

#include "companions/common/CustomLookAndFeel.h"
#include "companions/reporter/ReporterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Companions
{
/** The reporter program. With the crash handler's query as its argument it sends the crash
    report and quits, showing nothing; with no argument it opens the reporter window. */
class ReporterApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

private:
    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
    std::unique_ptr<ReporterWindow> window;
};
} // namespace Companions
