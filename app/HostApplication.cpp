#include "app/HostApplication.h"

#include "app/AlienwareLightFX.h"
#include "app/AnimatedSplashScreen.h"
#include "app/AppState.h"
#include "app/AudioFormats.h"
#include "app/BuildInfo.h"
#include "app/CrashHandler.h"
#include "app/CustomMessage.h"
#include "app/DrawableIcon.h"
#include "app/DrawingHelpers.h"
#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/InterfaceScaler.h"
#include "app/LibraryFolder.h"
#include "app/MainWindow.h"
#include "app/MainWindowContentComponent.h"
#include "app/OptionsData.h"
#include "app/Profiler.h"
#include "app/ShellQuit.h"
#include "plugins/RewirePanel.h"
#include "app/SkinInstaller.h"
#include "app/StartupSwitches.h"
#include "app/SystemInfo.h"
#include "app/WebServiceHook.h"
#include "app/WindowScheme.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "game/ClientHighScores.h"
#include "game/HighScoreLists.h"
#include "game/HighScoreService.h"
#include "game/TinderInvaders.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/ControllerValueTable.h"
#include "engine/Particles.h"
#include "engine/VUMeterMaster.h"
#include "home/languages/LanguageManager.h"
#include "home/lessons/LessonStepData.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "model/SignalChainPool.h"
#include "online/client/ClientServer.h"
#include "online/transfer/ClientClient.h"
#include "online/store/StorePackageList.h"
#include "online/store/StoreTabList.h"
#include "home/screen/HomeScreenBanners.h"
#include "app/ServiceSettings.h"
#include "online/account/UserInfo.h"
#include "online/updater/AutoUpdateWindow.h"
#include "online/updater/ContentUpdaterWindow.h"
#include "online/updater/UpdateOffer.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/SystemQueries.h"
#include "platform/Threading.h"
#include "plugins/InternalPresetListCollection.h"
#include "plugins/PluginFormats.h"
#include "ui/CommonDialog.h"
#include "views/song/PlayMarkerBroadcaster.h"
#include "server/DataTypes.h"
#include "server/MixdownRenderer.h"
#include "server/RenderTest.h"
#include "server/Server.h"
#include "server/ServerFacade.h"
#include "plugins/PluginScanManager.h"
#include "ui/BaseGuiControl.h"
#include "ui/CustomLookAndFeel.h"
#include "plugins/midi/editors/MidiEffectEditors.h"
#include "views/effects/EffectEditors.h"
#include "instruments/editors/InstrumentEditors.h"
#include "ui/PopupWindow.h"
#include "ui/SmallDialogs.h"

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

// The crash handler writes its dumps into the library and shows its messages through a new
// process of this program.
void PrepareCrashHandler()
{
    const juce::String root = GetOptions().library_root.Get();
    if (root.isNotEmpty())
        CrashHandler::SetDumpFolder (juce::File (root).getChildFile (FileNames::dumpFilesFolder).getFullPathName());
    CrashHandler::SetMessageProgram (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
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

ClientHighScores clientHighScores;

// One line per global service made or deleted, so that their order can be read from the log.
void LogCreated (const juce::String& service) { LogLine ("created " + service); }
void LogDeleted (const juce::String& service, bool existed = true) { if (existed) LogLine ("deleted " + service); }

} // namespace

//==================================================================================================

HostApplication::HostApplication() : juce::Thread ("Startup Thread") {}

HostApplication::~HostApplication()
{
    splashScreen.reset();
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
    PrepareCrashHandler();
    // The skin's files that the library lacks come from the build; existing ones stay.
    InstallSkinFromBuild();

    // The controls that lessons point at register from their first construction on.
    CreateLessonStepControlList();
    LogCreated ("control registry");
    interfaceScaler = std::make_unique<InterfaceScaler>();
    LogCreated ("InterfaceScaler");
    windowScheme = std::make_unique<WindowScheme>();
    LogCreated ("WindowScheme");
    windowScheme->SetVectorIconLoader (LoadDrawableIcon);
    LessonStepData::SetHighlightHandler ([] (const LessonStepData& step)
    {
        LessonStepAddress address;
        address.dataType = step.GetTarget();
        address.function = step.GetFunction();
        address.index = step.GetIndex();
        address.data1 = step.GetData1();
        address.data2 = step.GetData2();
        return HighlightLessonStepOnControls (address);
    });
    windowScheme->SetLookAndFeelColourListener ([] (const SchemePalette& palette)
    {
        if (auto* lookAndFeel = GetCustomLookAndFeel())
            CustomLookAndFeel::ApplyColours (*lookAndFeel, palette);
    });
    // The language in force gives the look-and-feel its font.
    languageManager = std::make_unique<LanguageManager> (juce::File (GetOptions().library_root.Get()));
    LogCreated ("LanguageManager");
    CreateCustomLookAndFeel (GetDefaultFontName());
    LogCreated ("CustomLookAndFeel");
    RegisterMidiEffectEditors();   // the built-in MIDI effects open their editors from here on
    RegisterEffectEditors();       // and the built-in audio effects theirs
    RegisterInstrumentEditors();   // and the built-in instruments theirs
    TinderInvaders::Register();     // the about dialog and the transport open the mini-game
    HighScoreService::SetInstance (&clientHighScores);
    SetColourModeListener ([this] (int mode)
    {
        if (windowScheme != nullptr)
            windowScheme->SetColourMode (mode);
    });

    applicationInstance = this;
    InstallTerminationHandlers();
    startTimer (terminationPollMs);
    interfaceScaler->CalculateMaxScaleFactor();

    if (IsContentInstalled())
    {
        InitializeTinderbolt (false);
    }
    else
    {
        interfaceScaler->SetDefaultScale (interfaceScaler->CalculateDefaultScale());
        const auto base = ServiceSettings::GetProductionBase();
        if (! ServiceSettings::IsAllowedAddress (base))
            RunContentUpdaterStandIn();   // no usable service configured: the content the build ships
        else
            ShowContentUpdater (base);
    }
}

void HostApplication::ShowContentUpdater (const juce::String& productionBase)
{
    TB_ASSERT_MESSAGE_THREAD;
    const juce::File library (GetOptions().library_root.Get().replaceCharacter ('\\', '/'));
    ContentUpdaterControl::Callbacks callbacks;
    // The window goes after the panel's message has returned.
    callbacks.installed = [this]
    {
        juce::MessageManager::callAsync ([this]
        {
            contentUpdaterWindow.reset();
            InitializeTinderbolt (true);
        });
    };
    callbacks.quit = [this]
    {
        juce::MessageManager::callAsync ([this]
        {
            contentUpdaterWindow.reset();
            juce::JUCEApplication::quit();
        });
    };
    contentUpdaterWindow = std::make_unique<ContentUpdaterWindow> (library, productionBase, std::move (callbacks));
}

void HostApplication::RunContentUpdaterStandIn()
{
    LogLine ("Content updater stand-in: installing the build's skin");
    InstallSkinFromBuild();
    InitializeTinderbolt (true);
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

    CrashHandler::SetUseDevServer (options.use_dev_registration_server);
    interfaceScaler->CalculateMaxScaleFactor();

    if (contentJustInstalled)
    {
        options.QVL30_tree_downloaded = true;
        SaveOptions();
        // The content just installed may hold language packs and the choice of one.
        if (languageManager != nullptr)
            languageManager->ScanLanguages();
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (GetDefaultFontName());
    }

    LogLine (juce::String::formatted ("InitializeTinderBolt ui_scale in: %f", options.ui_scale.load()));
    options.ui_scale = juce::jlimit (InterfaceScaler::GetMinScale(), interfaceScaler->GetMaxScale(), options.ui_scale.load());
    LogLine (juce::String::formatted ("InitializeTinderBolt ui_scale constrained: %f", options.ui_scale.load()));

    windowScheme->ApplyLookAndFeelColours();

    if (! SystemQueries::IsDebuggerAttached())
    {
        splashScreen.reset();
        const auto root = GetOptions().library_root.Get().replaceCharacter ('\\', '/');
        splashScreen = std::make_unique<AnimatedSplashScreen> (juce::File (root + "/Skins/Splash"));
        LogCreated ("AnimatedSplashScreen");
    }

    serverInstance = std::make_unique<Server>();
    LogCreated ("Server");
    // Here rather than on the start-up thread: the control-input manager opens the MIDI inputs
    // as it is made, and loaded into a ReWire host they must be the host's buses.
    ConnectRewireDevice ([] (const juce::String& message) { ShowAlert (message); });
    LogCreated ("ReWire connection");
    serverInstance->CreateControlInputManager();
    LogCreated ("control-input manager");
    PopupWindow::CreateShared();
    LogCreated ("PopupWindow");

    startupThreadStarted = true;
    startThread();
}

//==================================================================================================
// The "Startup Thread".

void HostApplication::run()
{
    CrashHandler::PrepareThread();
    const auto startTime = juce::Time::getMillisecondCounter();
    auto& options = GetOptions();
    const bool debugger = SystemQueries::IsDebuggerAttached();

    UserInfo::GetInstance().LoadFile();
    LogCreated ("UserInfo");

    if (! debugger)
    {
        // The hook's listeners belong to windows, which live on the message thread.
        juce::MessageManager::callAsync ([] { if (! IsApplicationClosing()) InstallKeyboardHook(); });
        LogCreated ("keyboard hook");
    }

    lightFX = std::make_unique<AlienwareLightFX>();
    LogCreated ("AlienwareLightFX");

    GetAudioFormatManager();
    LogCreated ("audio format manager");
    {
        PluginScanManager::Settings scans;
        scans.scannerMissing = []
        {
            if (HasMainWindowMessageTarget())
                PostMainWindowObjectMessage (MessageId::ShowDialog,
                                             new OkDialog (TRANS ("Cannot find Plugin Scanner, Try reinstalling."),
                                                           TRANS ("Error Will Robinson")));
        };
        CreatePluginScanManager (std::move (scans));
        LogCreated ("PluginScanManager");
    }
    GetPluginFormatManager();
    LogCreated ("plug-in format manager");
    GetAudioParticlePool();
    LogCreated ("AudioParticlePool");
    GetMidiParticlePool();
    LogCreated ("MidiParticlePool");
    CreateAudioFileStreamThread();
    LogCreated ("AudioFileStreamThread");
    CreateAudioStreamRecorderThreadPool();
    LogCreated ("AudioStreamRecorderThreadPool");
    CreateDrumSamplerRenderThread();
    LogCreated ("DrumSamplerRenderThread");
    GetControllerValueTable();
    LogCreated ("controller value table");
    if (options.maximize_thread_use)
    {
        CreateSignalChainPool();
        LogCreated ("SignalChain Pool");
    }
    CreateWorkerThreadPools();
    LogCreated ("WorkerThreadPool");
    LogCreated ("DiskLoader");

    vuMeterMaster = std::make_unique<VUMeterMaster>();
    SetVUMeterMaster (vuMeterMaster.get());
    vuMeterMaster->Start();
    LogCreated ("VUMeterMaster");

    SettingsStore::SetValue (SettingsPaths::buildNumber, juce::String (BuildInfo::buildNumber));
    interfaceScaler->SetDefaultScale (interfaceScaler->CalculateDefaultScale());
    systemInfoText = GetSystemInfoQuery();
    // The ReWire connection was made before the control-input manager (InitializeTinderbolt),
    // and the scheme's sizes follow at message 45.

    // The banner sets, which the client's session start fills.
    CreateHomeBannerSets ([] (const juce::String& list) { LogCreated ("HomeScreenBanners " + list); });

    // The store's catalogue (empty until the session brings it) and its download thread; its
    // bundle, tab and file lists start empty with it, the campaigns with the client.
    {
        StorePackageList::Environment store;
        store.reloadPresets = []
        {
            if (auto* presets = GetInternalPresetListCollection())
                presets->ReloadAll();
        };
        store.reloadCovers = []
        {
            juce::MessageManager::callAsync ([] {
                if (auto* scheme = WindowScheme::GetInstance())
                    scheme->LoadSongCovers();
            });
        };
        storePackageList = std::make_unique<StorePackageList> (store);
        StorePackageList::SetInstance (storePackageList.get());
        LogCreated ("StorePackageList");
        LogCreated ("store lists");
    }

    // The update offer, unless a debugger is attached; with no service configured there is none.
    int updateOffered = 0;
    if (! debugger)
    {
        if (auto offer = UpdateOffer::Query (ServiceSettings::GetBase (options.use_dev_registration_server),
                                             LanguageManager::GetLanguageCodeInForce(),
                                             [this] { return threadShouldExit(); }))
        {
            updateOffer = std::make_unique<UpdateOffer> (std::move (*offer));
            updateOffered = 1;
        }
        LogCreated ("update check");
    }

    // The one reader of the play position; the views that show it come at message 45.
    playMarkerBroadcaster = std::make_unique<PlayMarkerBroadcaster>();
    LogCreated ("PlayMarkerBroadcaster");

    CreateInternalPresetListCollection();
    LogCreated ("InternalPresetListCollection");
    CreateAudioMemoryRecordingPool();
    LogCreated ("AudioMemoryRecordingPool");

    // Without privileges the system keeps the normal class; the request is logged either way.
    juce::Process::setPriority (juce::Process::RealtimePriority);
    LogLine ("process priority: real-time class requested");
    juce::MouseEvent::setDoubleClickTimeout (500);
    // This system has no COM to initialise for the thread.

    serverInstance->Initialize();

    // The device song transfer listens before the session starts, which reports its port.
    transferService = std::make_unique<ClientClient>();
    ClientClient::SetInstance (transferService.get());
    transferService->StartListening();
    LogCreated ("ClientClient");

    // The web-service client, and its session start at once. With no service configured the
    // base is empty and nothing is sent.
    {
        ClientServer::Environment environment;
        environment.localPort = [] { auto* t = ClientClient::GetInstance(); return t != nullptr ? t->GetListeningPort() : 0; };
        environment.localAddresses = [] { auto* t = ClientClient::GetInstance(); return t != nullptr ? t->GetLocalAddressList() : juce::StringArray(); };
        environment.setLocalDevices = [] (const juce::XmlElement& reply) { if (auto* t = ClientClient::GetInstance()) t->SetLocalDevices (&reply); };
        environment.languageCode = [] { return LanguageManager::GetLanguageCodeInForce(); };
        environment.shuttingDown = [] { return IsApplicationClosing(); };
        environment.highScoreReply = [] (const juce::XmlElement* reply) { HighScoreLists::Deliver (reply); };
        webServiceClient = std::make_unique<ClientServer> (ServiceSettings::GetBase (options.use_dev_registration_server), environment);
        webServiceClient->SetCampaignListEnabled (true);
        webServiceClient->SetUsingDevServer (options.use_dev_registration_server);
        ClientServer::SetInstance (webServiceClient.get());
        LogCreated ("ClientServer");
        SetWebServiceRequestHook ([] (int number, const juce::String& a)
        {
            if (auto* client = ClientServer::GetInstance())
                client->QueueRequest (number, a);
        });
        webServiceClient->QueueRequest (1);
    }

    const auto elapsed = (juce::int32) (juce::Time::getMillisecondCounter() - startTime);
    const int duration = options.splash_screen_duration;
    if (elapsed < duration && ! debugger)
        wait (duration - elapsed);   // a quit during the wait ends it

    PostCustomMessage (this, MessageId::StartupFinished, updateOffered, {});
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

    // An offered update shows its window first; the main window waits hidden for its outcome.
    const bool startHidden = updateAvailable && updateOffer != nullptr;
    if (startHidden)
    {
        const juce::File library (options.library_root.Get().replaceCharacter ('\\', '/'));
        autoUpdateWindow = std::make_unique<AutoUpdateWindow> (*updateOffer, library, ServiceSettings::GetInstallerSigningKey(),
                                                               options.ui_scale.load(), [this] (int id, int forced)
        {
            juce::MessageManager::callAsync ([this, id, forced]
            {
                autoUpdateWindow.reset();
                PostMainWindowMessage (id, forced, {});
            });
        });
        LogCreated ("AutoUpdateWindow");
    }
    mainWindow = std::make_unique<MainWindow> (startHidden);
    LogLine ("HostApplication::handleMessage() - created MainWindow");
    if (auto* client = ClientServer::GetInstance())
    {
        if (client->IsOnline())
            PostCustomMessage (mainWindow.get(), MessageId::SessionUp, 0, {});
        else if (client->IsOffline())
            PostCustomMessage (mainWindow.get(), MessageId::ServiceOffline, 0, {});
    }
    SetQuitRequestHandler ([] { RequestQuit(); });
    if (serverInstance != nullptr)
        serverInstance->SetTopLevelWindowCallback (mainWindow.get());

    if (serverInstance != nullptr && options.dual_screen)
    {
        secondMainWindow = CreateSecondMainWindow (startHidden);
        LogCreated ("second MainWindow");
    }
    // The hook made by the start-up thread reaches the windows opened since.
    if (! SystemQueries::IsDebuggerAttached())
        InstallKeyboardHook();
    StartRewireThreads();

    const juce::File pluginInfo (GetUserDirectory() + "/" + FileNames::pluginInfo);
    if (options.scan_plugins_on_startup || ! pluginInfo.existsAsFile() || IsPluginRescanRequested())
        if (auto* scans = GetPluginScanManager())
            scans->StartScan();

    if (! updateAvailable)
    {
        CallServer (DT_GLOBAL, DF_SHOW_HOME_SCREEN, ServerValue::FromBool (true));
        // A song auto-saved by a run that did not end cleanly is offered back.
        const auto autoSave = GetAutoSaveSongFile();
        if (autoSave.isNotEmpty() && juce::File (autoSave).existsAsFile())
            if (auto* content = GetMainWindowContentComponent())
                content->PostShowDialog (new LoadAutoSaveDialog());
    }

    if (splashScreen != nullptr)
    {
        LogLine (juce::String::formatted ("Displayed %d splash screen frames", splashScreen->GetFramesDisplayed()));
        splashScreen.reset();
        LogDeleted ("AnimatedSplashScreen");
    }

    if (renderTest)
        CallServer (DT_SONG, DF_RENDER_TEST);
}

//==================================================================================================

void HostApplication::suspended()
{
    LogLine ("app suspended");
    if (! IsApplicationClosing())
        PauseMiniGame();
    if (IsQuitRequested() || serverInstance == nullptr)
        return;
    if (CallServerDirect (DT_SONG, DF_PLAY).GetBool())
        CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
    CallServer (DT_AUTOSAVE_SONG, DF_SAVE);
}

void HostApplication::resumed()
{
    LogLine ("app resumed");
    PostMiniGameMessage (MessageId::ResumeMiniGame, 0, {});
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
        {
            CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
            LogLine ("RequestQuit: song stopped");
        }
        MainWindow::RestoreTabletScale();
        SaveOptions();
        LogLine ("RequestQuit: options saved");
        CallServer (DT_GLOBAL, DF_CLOSE);
    }
    // A ReWire host that still holds the device keeps the program open; the song is stopped
    // and the options are saved all the same.
    if (! IsRewireCloseOK())
    {
        LogLine ("quit refused: the ReWire host does not allow the panel to close");
        SetQuitRequested (false);   // a later suspend still saves the song
        ShowAlert ("Cannot exit because ReWire connection is in use.");
        return;
    }
    if (IsLoadedAsRewireDevice())
        ShutdownRewire();
    juce::JUCEApplication::quit();
}

//==================================================================================================
// Shutdown. The render test, a mixdown and the engine stop before the services they use go;
// the services that live as long as the process (the particle pools, the format managers, the
// controller value table and the user record) are not deleted.

void HostApplication::shutdown()
{
    SetApplicationClosing (true);
    stopTimer();
    // Once started, the start-up thread runs to its end (a quit only cuts the splash wait short),
    // so after the wait below either all of its services exist or none does.
    const bool madeByStartup = startupThreadStarted;
    RemoveKeyboardHook();
    LogDeleted ("keyboard hook", madeByStartup && ! SystemQueries::IsDebuggerAttached());

    // The start-up thread may still be at work when a quit comes early; its services are
    // deleted only once it has finished making them.
    stopThread (-1);
    contentUpdaterWindow.reset();   // their threads end at once through the transfer's abort check
    autoUpdateWindow.reset();

    // The session ends; the worker leaves once its queue is drained (at most 10 s here, then
    // the client's deletion at the end aborts the exchange in progress).
    SetWebServiceRequestHook ({});
    if (storePackageList != nullptr)
        storePackageList->StopStorePackageThread();
    if (webServiceClient != nullptr)
    {
        webServiceClient->QueueRequest (2, "1");
        for (int poll = 0; poll < 100 && webServiceClient->IsRunning() && webServiceClient->isThreadRunning(); ++poll)
            juce::Thread::sleep (100);
    }
    if (transferService != nullptr)
    {
        transferService->Stop();   // ends every connection and transfer, waiting for their threads
        ClientClient::SetInstance (nullptr);
        transferService.reset();
        LogDeleted ("ClientClient");
    }
    // The store's lists go once their thread has ended; the file and bundle lists are its own.
    if (storePackageList != nullptr)
    {
        StorePackageList::SetInstance (nullptr);
        storePackageList.reset();
        LogDeleted ("StorePackageList");
    }
    StoreTabList::Clear();
    if (webServiceClient != nullptr)
        webServiceClient->ClearCampaigns();
    LogDeleted ("store lists", madeByStartup);

    // The host's renders run the engine on the panel's thread: it ends before the engine does.
    ShutdownRewire();
    LogDeleted ("ReWire panel", serverInstance != nullptr);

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

    const bool popup = PopupWindow::GetShared() != nullptr;
    PopupWindow::DeleteShared();
    LogDeleted ("PopupWindow", popup);
    LessonStepData::SetHighlightHandler ({});
    const bool registry = LessonStepControlListExists();
    DeleteLessonStepControlList();   // the controls that outlive it find no list and skip it
    LogDeleted ("control registry", registry);
    SetVUMeterMaster (nullptr);
    const bool meters = vuMeterMaster != nullptr;
    vuMeterMaster.reset();
    LogDeleted ("VUMeterMaster", meters);
    const bool memoryPool = GetAudioMemoryRecordingPool() != nullptr;
    DeleteAudioMemoryRecordingPool();
    LogDeleted ("AudioMemoryRecordingPool", memoryPool);
    DeleteAudioStreamRecorderThreadPool();
    LogDeleted ("AudioStreamRecorderThreadPool", madeByStartup);
    DeleteAudioFileStreamThread();
    LogDeleted ("AudioFileStreamThread", madeByStartup);
    DeleteDrumSamplerRenderThread();
    LogDeleted ("DrumSamplerRenderThread", madeByStartup);
    DeleteWorkerThreadPools();
    LogDeleted ("WorkerThreadPool", madeByStartup);
    LogDeleted ("DiskLoader", madeByStartup);

    if (serverInstance != nullptr)
        serverInstance->SetTopLevelWindowCallback (nullptr);
    SetQuitRequestHandler ({});
    if (mainWindow != nullptr)
    {
        mainWindow.reset();
        LogDeleted ("MainWindow");
    }
    if (secondMainWindow != nullptr)
    {
        secondMainWindow.reset();
        LogDeleted ("second MainWindow");
    }
    if (splashScreen != nullptr)
    {
        splashScreen.reset();
        LogDeleted ("AnimatedSplashScreen");
    }
    const bool scaler = interfaceScaler != nullptr;
    interfaceScaler.reset();
    LogDeleted ("InterfaceScaler", scaler);
    if (serverInstance != nullptr)
    {
        serverInstance.reset();
        LogDeleted ("Server");
    }
    if (GetSignalChainPool() != nullptr)
    {
        DeleteSignalChainPool();
        LogDeleted ("SignalChain Pool");
    }
    SetColourModeListener ({});
    if (windowScheme != nullptr)
        windowScheme->SetLookAndFeelColourListener ({});
    const bool lookAndFeel = GetCustomLookAndFeel() != nullptr;
    DeleteCustomLookAndFeel();
    LogDeleted ("CustomLookAndFeel", lookAndFeel);
    const bool scans = GetPluginScanManager() != nullptr;
    DeletePluginScanManager();
    LogDeleted ("PluginScanManager", scans);
    const bool scheme = windowScheme != nullptr;
    windowScheme.reset();
    LogDeleted ("WindowScheme", scheme);
    if (playMarkerBroadcaster != nullptr)
    {
        playMarkerBroadcaster.reset();   // after every view that listened to it
        LogDeleted ("PlayMarkerBroadcaster");
    }
    const bool presets = GetInternalPresetListCollection() != nullptr;
    DeleteInternalPresetListCollection();
    LogDeleted ("InternalPresetListCollection", presets);
    const bool languages = languageManager != nullptr;
    languageManager.reset();
    LogDeleted ("LanguageManager", languages);
    DeleteHomeBannerSets ([] (const juce::String& list) { LogDeleted ("HomeScreenBanners " + list); });
    if (lightFX != nullptr)
    {
        lightFX.reset();
        LogDeleted ("AlienwareLightFX");
    }
    ClientServer::SetInstance (nullptr);
    HighScoreService::SetInstance (nullptr);
    if (webServiceClient != nullptr)
    {
        webServiceClient.reset();
        LogDeleted ("ClientServer");
    }
    applicationInstance = nullptr;
    LogLine ("shutdown complete");
}
