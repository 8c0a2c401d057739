// The program's entry. The start-up sequence of the shell builds on this: it finds the
// library, reads the options and opens the main window.

#include "app/AppState.h"
#include "app/BuildInfo.h"
#include "app/LibraryFolder.h"
#include "app/OptionsData.h"
#include "app/SystemInfo.h"
#include "platform/Log.h"
#include "platform/SystemQueries.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow()
        : DocumentWindow (BuildInfo::applicationName, juce::Colours::black, DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (GetOptions().width, GetOptions().height);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

class HostApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return BuildInfo::applicationName; }
    const juce::String getApplicationVersion() override { return BuildInfo::applicationVersion; }
    bool moreThanOneInstanceAllowed() override           { return false; }

    void initialise (const juce::String&) override
    {
        SetApplicationClosing (false);
        LogLine ("--------------------------------------------------");
        LogLine ("  T I N D E R B O L T");
        LogLine ("--------------------------------------------------");
        LogLine (juce::String::formatted ("System stats Cores # %d Memory %d meg Speed %d mhz",
                                          SystemQueries::GetNumCpus(), SystemQueries::GetMemorySizeMB(),
                                          SystemQueries::GetCpuSpeedMHz()));

        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        {
            DisplayFigures figures;
            figures.totalArea = display->totalArea;
            figures.userArea = display->userArea;
            figures.dpi = display->dpi;
            figures.desktopScale = juce::Desktop::getInstance().getGlobalScaleFactor();
            SetDisplayFigures (figures);
        }

        FindLibraryRoot();
        LoadOptions();

        if (GetOptions().device_name.IsEmpty())
        {
            GetOptions().device_name = GetDefaultDeviceName();
            SaveOptions();
        }

        mainWindow = std::make_unique<MainWindow>();
        LogLine ("HostApplication::handleMessage() - created MainWindow");
    }

    void shutdown() override
    {
        SetApplicationClosing (true);
        mainWindow.reset();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<MainWindow> mainWindow;
};
} // namespace

START_JUCE_APPLICATION (HostApplication)
