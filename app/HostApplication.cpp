#include "app/HostApplication.h"

#include "app/AppState.h"
#include "app/AudioFormats.h"
#include "app/BuildInfo.h"
#include "app/CustomMessage.h"
#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/LibraryFolder.h"
#include "app/OptionsData.h"
#include "app/Profiler.h"
#include "app/StartupSwitches.h"
#include "app/SystemInfo.h"
#include "app/WindowScheme.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/ControllerValueTable.h"
#include "engine/Particles.h"
#include "engine/VUMeterMaster.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "model/SignalChainPool.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/SystemQueries.h"
#include "platform/Threading.h"
#include "plugins/InternalPresetListCollection.h"
#include "plugins/PluginFormats.h"
#include "server/DataTypes.h"
#include "server/MixdownRenderer.h"
#include "server/RenderTest.h"
#include "server/Server.h"
#include "server/ServerFacade.h"
#include "server/seams/PluginScanManager.h"

#include <atomic>
#include <csignal>

namespace
{
HostApplication* applicationInstance = nullptr;

// The global services this file creates and deletes; the others keep their own globals.
std::unique_ptr<Server> serverInstance;
std::unique_ptr<VUMeterMaster> vuMeterMaster;
juce::String systemInfoText;

// SIGTERM and SIGINT ask for the same orderly quit as the exit item; the handler only sets the
// flag, which the message thread polls.
volatile std::sig_atomic_t terminationRequested = 0;
extern "C" void OnTerminationSignal (int) { terminationRequested = 1; }

void InstallTerminationHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}

constexpr int terminationPollMs = 100;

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

void LogBanner()
{
    static const char* const lines[] = {
        "--------------------------------------------------",
        " _____ _           _           _           _ _   ",
        "|_   _(_)_ __   __| | ___ _ __| |__   ___ | | |_ ",
        "  | | | | '_ \\ / _` |/ _ \\ '__| '_ \\ / _ \\| | __|",
        "  | | | | | | | (_| |  __/ |  | |_) | (_) | | |_ ",
        "  |_| |_|_| |_|\\__,_|\\___|_|  |_.__/ \\___/|_|\\__|",
        "",
        "--------------------------------------------------",
    };
    for (const auto* line : lines)
        LogLine (line);
}
} // namespace

//==================================================================================================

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

    void closeButtonPressed() override { RequestQuit(); }
};

//==================================================================================================

HostApplication::HostApplication() : juce::Thread ("Startup Thread") {}

HostApplication::~HostApplication()
{
    // The start-up thread posts message 45 as its last step; it is long over by now.
    stopThread (1000);
}

const juce::String HostApplication::getApplicationName()    { return BuildInfo::applicationName; }
const juce::String HostApplication::getApplicationVersion() { return BuildInfo::applicationVersion; }

HostApplication* HostApplication::GetInstance() noexcept { return applicationInstance; }

void HostApplication::initialise (const juce::String& commandLine)
{
    SetApplicationClosing (false);
    SetQuitRequested (false);
    SetLaunchStore (false, "Home");

    LogBanner();

    auto& desktop = juce::Desktop::getInstance();
    DisplayFigures figures;
    figures.desktopScale = desktop.getGlobalScaleFactor();
    if (auto* display = desktop.getDisplays().getPrimaryDisplay())
    {
        figures.totalArea = display->totalArea;
        figures.userArea = display->userArea;
        figures.dpi = display->dpi;
    }
    SetDisplayFigures (figures);

    LogLine (juce::String::formatted ("System stats Cores # %d Memory %d meg Speed %d mhz", SystemQueries::GetNumCpus(),
                                      SystemQueries::GetMemorySizeMB(), SystemQueries::GetCpuSpeedMHz()));
    LogLine (juce::String::formatted ("Screen width %d height %d juce scale factor %2.2f", figures.totalArea.getWidth(),
                                      figures.totalArea.getHeight(), figures.desktopScale));

    const auto switches = ParseStartupSwitches (commandLine);
    SetLaunchStore (switches.launchStore, switches.storePage);
    SetPluginRescanRequested (switches.rescanPlugins);
    renderTest = switches.renderTest;

    FindLibraryRoot();

    windowScheme = std::make_unique<WindowScheme>();
    windowScheme->SetVectorIconLoader (LoadDrawableIcon);
    SetColourModeListener ([this] (int mode)
    {
        if (windowScheme != nullptr)
            windowScheme->SetColourMode (mode);
    });

    applicationInstance = this;
    InstallTerminationHandlers();
    startTimer (terminationPollMs);

    // Without the content updater the program starts on whatever content the library holds.
    InitializeTinderbolt (false);
}

void HostApplication::InitializeTinderbolt (bool contentJustInstalled)
{
    TB_ASSERT_MESSAGE_THREAD;
    LoadOptions();
    auto& options = GetOptions();

    if (options.device_name.IsEmpty())
    {
        options.device_name = GetDefaultDeviceName();
        SaveOptions();
    }

    if (contentJustInstalled)
    {
        options.QVL30_tree_downloaded = true;
        SaveOptions();
    }

    LogLine (juce::String::formatted ("InitializeTinderBolt ui_scale in: %f", options.ui_scale.load()));

    serverInstance = std::make_unique<Server>();
    serverInstance->CreateControlInputManager();

    startThread();
}

//==================================================================================================
// The "Startup Thread".

void HostApplication::run()
{
    const auto startTime = juce::Time::getMillisecondCounter();
    auto& options = GetOptions();

    GetAudioFormatManager();
    GetPluginScanManager();
    GetPluginFormatManager();
    GetAudioParticlePool();
    GetMidiParticlePool();
    CreateAudioFileStreamThread();
    CreateAudioStreamRecorderThreadPool();
    CreateDrumSamplerRenderThread();
    GetControllerValueTable();
    if (options.maximize_thread_use)
        CreateSignalChainPool();
    CreateWorkerThreadPools();

    vuMeterMaster = std::make_unique<VUMeterMaster>();
    SetVUMeterMaster (vuMeterMaster.get());

    SettingsStore::SetValue (SettingsPaths::buildNumber, juce::String (BuildInfo::buildNumber));
    systemInfoText = GetSystemInfoQuery();

    CreateInternalPresetListCollection();
    CreateAudioMemoryRecordingPool();

    juce::Process::setPriority (juce::Process::RealtimePriority);
    juce::MouseEvent::setDoubleClickTimeout (500);

    serverInstance->Initialize();

    const auto elapsed = (juce::int32) (juce::Time::getMillisecondCounter() - startTime);
    const int duration = options.splash_screen_duration;
    if (elapsed < duration && ! SystemQueries::IsDebuggerAttached())
        wait (duration - elapsed);   // a quit during the wait ends it

    // No update check exists: message 45 always says that none is available.
    PostCustomMessage (this, MessageId::StartupFinished, 0, {});
}

//==================================================================================================
// Message 45.

void HostApplication::handleMessage (const juce::Message& message)
{
    const auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr || custom->id != MessageId::StartupFinished)
        return;

    const Profiler profiler ("HostApp::handleMessage");
    const bool updateAvailable = custom->value == 1;
    auto& options = GetOptions();

    // The scheme's sizes are rebuilt here rather than on the start-up thread: its icons are
    // drawables, which are components and belong to the message thread.
    if (windowScheme != nullptr)
        windowScheme->SetSchemeSize (options.ui_scale, options.control_width_to_height_ratio, options.width, options.height);

    mainWindow = std::make_unique<MainWindow>();
    LogLine ("HostApplication::handleMessage() - created MainWindow");

    if (serverInstance != nullptr && options.dual_screen)
    {
        secondMainWindow = std::make_unique<MainWindow>();
        secondMainWindow->setTopLeftPosition (secondMainWindow->getPosition() + juce::Point<int> (100, 100));
    }

    const juce::File pluginInfo (GetUserDirectory() + "/" + FileNames::pluginInfo);
    if (options.scan_plugins_on_startup || ! pluginInfo.existsAsFile() || IsPluginRescanRequested())
        GetPluginScanManager().StartScan();

    if (! updateAvailable)
        CallServer (DT_GLOBAL, DF_SHOW_HOME_SCREEN, ServerValue::FromBool (true));

    if (renderTest)
        CallServer (DT_SONG, DF_RENDER_TEST);
}

//==================================================================================================

void HostApplication::suspended()
{
    LogLine ("app suspended");
    if (IsQuitRequested() || serverInstance == nullptr)
        return;
    if (CallServerDirect (DT_SONG, DF_PLAY).GetBool())
        CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
    CallServer (DT_AUTOSAVE_SONG, DF_SAVE);
}

void HostApplication::resumed()
{
    LogLine ("app resumed");
}

void HostApplication::timerCallback()
{
    if (terminationRequested == 0)
        return;
    stopTimer();
    LogLine ("termination signal: quitting");
    RequestQuit();
}

void RequestQuit()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetQuitRequested (true);
    if (serverInstance != nullptr)
    {
        if (CallServerDirect (DT_SONG, DF_PLAY).GetBool())
            CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
        SaveOptions();
        CallServer (DT_GLOBAL, DF_CLOSE);
    }
    juce::JUCEApplication::quit();
}

//==================================================================================================
// Shutdown, the creation order reversed.

void HostApplication::shutdown()
{
    SetApplicationClosing (true);
    stopTimer();

    // The start-up thread may still be at work when a quit comes early; its services are
    // deleted only once it has finished making them.
    stopThread (-1);

    if (serverInstance != nullptr)
    {
        // The render test and a mixdown drive the engine, and the engine's blocks use the
        // streaming and render threads deleted below: all of them stop first.
        if (auto* test = serverInstance->GetRenderTest())
            test->Stop();
        if (auto* renderer = serverInstance->GetMixdownRenderer())
            renderer->Cancel();
        if (auto* engine = serverInstance->GetAudioEngine())
            engine->Stop();
    }

    SetVUMeterMaster (nullptr);
    vuMeterMaster.reset();
    DeleteAudioMemoryRecordingPool();
    DeleteAudioStreamRecorderThreadPool();
    DeleteAudioFileStreamThread();
    DeleteDrumSamplerRenderThread();
    DeleteWorkerThreadPools();
    mainWindow.reset();
    secondMainWindow.reset();
    serverInstance.reset();
    DeleteSignalChainPool();
    SetColourModeListener ({});
    windowScheme.reset();
    DeleteInternalPresetListCollection();
    applicationInstance = nullptr;
    LogLine ("shutdown complete");
}
