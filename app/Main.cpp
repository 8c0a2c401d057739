// The program's entry. The start-up sequence of the shell builds on this: it finds the
// library, reads the options and opens the main window.

#include "app/AppState.h"
#include "app/BuildInfo.h"
#include "app/LibraryFolder.h"
#include "app/OptionsData.h"
#include "app/SystemInfo.h"
#include "app/WindowScheme.h"
#include "platform/Log.h"
#include "platform/SystemQueries.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The scheme's SVG icons are JUCE drawables, which live in the GUI layer.
class DrawableIcon : public WindowScheme::VectorIcon
{
public:
    explicit DrawableIcon (std::unique_ptr<juce::Drawable> d) : drawable (std::move (d)) {}

    juce::Rectangle<float> GetBounds() const override { return drawable->getDrawableBounds(); }

    void DrawWithin (juce::Graphics& g, juce::Rectangle<float> area) const override
    {
        drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }

private:
    std::unique_ptr<juce::Drawable> drawable;
};

std::unique_ptr<WindowScheme::VectorIcon> LoadDrawableIcon (const juce::File& file)
{
    auto drawable = juce::Drawable::createFromImageFile (file);
    if (drawable == nullptr)
        return {};
    return std::make_unique<DrawableIcon> (std::move (drawable));
}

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

        windowScheme = std::make_unique<WindowScheme>();
        windowScheme->SetVectorIconLoader (LoadDrawableIcon);
        SetColourModeListener ([this] (int mode)
        {
            if (windowScheme != nullptr)
                windowScheme->SetColourMode (mode);
        });

        FindLibraryRoot();
        LoadOptions();

        if (GetOptions().device_name.IsEmpty())
        {
            GetOptions().device_name = GetDefaultDeviceName();
            SaveOptions();
        }

        const auto& options = GetOptions();
        windowScheme->SetSchemeSize (options.ui_scale, options.control_width_to_height_ratio, options.width, options.height);

        mainWindow = std::make_unique<MainWindow>();
        LogLine ("HostApplication::handleMessage() - created MainWindow");
    }

    void shutdown() override
    {
        SetApplicationClosing (true);
        mainWindow.reset();
        SetColourModeListener ({});
        windowScheme.reset();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<WindowScheme> windowScheme;
    std::unique_ptr<MainWindow> mainWindow;
};
} // namespace

START_JUCE_APPLICATION (HostApplication)
