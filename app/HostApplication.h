#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AlienwareLightFX;
class AnimatedSplashScreen;
class ClientServer;
class ClientClient;
class StorePackageList;
class ContentUpdaterWindow;
class AutoUpdateWindow;
struct UpdateOffer;
class InterfaceScaler;
class LanguageManager;
class MainWindow;
class PlayMarkerBroadcaster;
class Server;
class WindowScheme;

/** The application object: start-up on the message thread (initialise, then
    InitializeTinderbolt, which creates the server), the global services on the "Startup
    Thread", and message 45 back on the message thread, which opens the main window and, with
    "-RenderTest", starts the render test. Shutdown stops the engine's users first, then deletes
    the services in its own order, the web-service client last. Each service made or deleted
    writes one log line. */
class HostApplication : public juce::JUCEApplication,
                        private juce::Thread,
                        private juce::MessageListener,
                        private juce::Timer
{
public:
    HostApplication();
    ~HostApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override;
    void resumed() override;
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    /** The second half of start-up; contentJustInstalled when the content library has just
        been downloaded. Message thread. */
    void InitializeTinderbolt (bool contentJustInstalled);

    bool IsRenderTestRun() const noexcept { return renderTest; }

    static HostApplication* GetInstance() noexcept;

private:
    void run() override;                                   // the "Startup Thread"
    void handleMessage (const juce::Message&) override;    // message 45
    void timerCallback() override;                         // a termination signal asks to quit

    void CreateMainWindow();
    /** Stands in for the content updater until the online services exist: installs the build's
        skin and continues the start-up as after a download. */
    void RunContentUpdaterStandIn();
    void ShowContentUpdater (const juce::String& productionBase);

    bool renderTest = false;
    bool startupThreadStarted = false;   // message thread
    std::unique_ptr<AnimatedSplashScreen> splashScreen;
    std::unique_ptr<InterfaceScaler> interfaceScaler;
    std::unique_ptr<WindowScheme> windowScheme;
    std::unique_ptr<LanguageManager> languageManager;
    std::unique_ptr<PlayMarkerBroadcaster> playMarkerBroadcaster;
    std::unique_ptr<AlienwareLightFX> lightFX;
    std::unique_ptr<MainWindow> mainWindow, secondMainWindow;
    std::unique_ptr<ContentUpdaterWindow> contentUpdaterWindow;
    std::unique_ptr<UpdateOffer> updateOffer;             // written by the start-up thread before message 45
    std::unique_ptr<AutoUpdateWindow> autoUpdateWindow;
    std::unique_ptr<ClientClient> transferService;    // device song transfer; stopped after the session ends
    std::unique_ptr<StorePackageList> storePackageList;  // the store's catalogue and download thread
    std::unique_ptr<ClientServer> webServiceClient;   // deleted last of the services
};

/** The quit request of the exit item and the main window: stops the song, saves the options,
    closes the server's set and asks the framework to quit, unless a ReWire host holds the
    device (an alert says so; the song stays stopped and the options saved). Message thread. */
void RequestQuit();
