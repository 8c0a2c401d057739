/*
 * Starts the watcher: look-and-feel, skin and language come first, then a ProgressWindow whose
 * block name and trace file can be replaced through two environment variables. If that window
 * finds no record, the program ends with return value 1. Otherwise the window lives until
 * shutdown, and its reload hook loads the language into the same look-and-feel again.
 */
#include "companions/watcher/WatcherApplication.h"

#include "app/BuildInfo.h"
#include "app/FileNames.h"
#include "companions/common/SkinSettings.h"
#include "companions/watcher/WatcherLanguage.h"
#include "platform/Log.h"

#include <cstdlib>

namespace Companions
{
namespace
{
// An unset variable and an empty one both read as empty, so either leaves the default option in
// place.
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

juce::File userFolder()
{
    return GetLibraryFolder().getChildFile (FileNames::userFolder);
}
} // namespace

const juce::String WatcherApplication::getApplicationName()
{
    return juce::String (BuildInfo::applicationName) + " Progress Window";
}

void WatcherApplication::LoadSkinAndLanguageSettings (CustomLookAndFeel& laf)
{
    laf.setDefaultSansSerifTypefaceName ("Arial");
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);
    LoadSkinSettings();
    LoadLanguage (userFolder(), laf);
}

void WatcherApplication::initialise (const juce::String&)
{
    lookAndFeel = std::make_unique<CustomLookAndFeel>();
    LoadSkinAndLanguageSettings (*lookAndFeel);

    ProgressWindow::Options options;
    if (const auto block = environment ("TINDERBOLT_WATCHER_BLOCK"); block.isNotEmpty())
        options.blockName = block;
    if (const auto trace = environment ("TINDERBOLT_WATCHER_TRACE"); trace.isNotEmpty())
        options.trace = juce::File (trace);
    options.onReloadLanguage = [this] { LoadLanguage (userFolder(), *lookAndFeel); };

    window = std::make_unique<ProgressWindow> (options);
    if (! window->IsOpen())
    {
        LogLine ("watcher: no record \"" + options.blockName + "\"");
        // Writing the trace needs no record, but it does need the window, so it comes before the
        // reset.
        window->WriteTrace ("exit no-record");
        window.reset();
        setApplicationReturnValue (1);
        quit();
    }
}

void WatcherApplication::shutdown()
{
    // The window goes first, because its reload hook uses the look-and-feel. After a failed start
    // it is already null, and the reset does nothing.
    window.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}
} // namespace Companions
