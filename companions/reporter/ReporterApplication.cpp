/*
 * Startup takes one of two paths. A non-empty first argument is sent as a crash report before any
 * skin or window exists, and the program then quits; otherwise the skin is loaded and the window
 * opened. Shutdown follows either path, so both members may still be null there.
 */
#include "companions/reporter/ReporterApplication.h"

#include "app/BuildInfo.h"
#include "app/FileNames.h"
#include "companions/common/SkinSettings.h"
#include "companions/reporter/CrashReport.h"

namespace Companions
{
const juce::String ReporterApplication::getApplicationName()
{
    return juce::String (BuildInfo::applicationName) + " Reporter Window";
}

void ReporterApplication::initialise (const juce::String&)
{
    // The framework joins the arguments with quotes around blanks; the query is the first one.
    const auto arguments = getCommandLineParameterArray();
    const auto query = arguments.isEmpty() ? juce::String() : arguments[0];

    if (query.isNotEmpty())
    {
        CrashReport::SendCrashReport (query, CrashReport::GetServiceBases(),
                                      GetLibraryFolder().getChildFile (FileNames::dumpFilesFolder));
        quit();
        return;
    }

    LoadSkinSettings();
    lookAndFeel = std::make_unique<CustomLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    window = std::make_unique<ReporterWindow> (ReporterWindow::Options {});
}

void ReporterApplication::shutdown()
{
    // The window goes before the look-and-feel it may draw with, and the default pointer is
    // cleared before its object is freed.
    window.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}
} // namespace Companions
