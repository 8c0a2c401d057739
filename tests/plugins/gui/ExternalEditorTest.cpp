// The editor of a plug-in that runs in a real container process, shown by ExternalPluginEditor in
// a window of the test: the container's own editor window is adopted (the screen shows the
// fixture editor's colour where the rules put it), the scroll bars move it, and a container
// killed while it shows leaves the stopped-working text. The screen is read back from the X
// server, since the adopted window is drawn by the container, not by this process.

#include "tests/ui/UiHarness.h"

#include "app/EngineGlobals.h"
#include "app/WindowScheme.h"
#include "model/StreamProcessorData.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginInstanceHolder.h"
#include "plugins/PluginList.h"
#include "plugins/PluginProcessInstance.h"
#include "plugins/ProcessPluginWindow.h"
#include "plugins/gui/ExternalPluginEditor.h"
#include "plugins/gui/PluginClippingDesktopWindow.h"
#include "ui/MainWindowContent.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace
{
constexpr juce::uint32 editorColour = 0x1fb45a; // the fixture's, without alpha
constexpr int viewportWidth = 500, viewportHeight = 400;

// The bundle around the fixture's binary (<bundle>/Contents/<arch>-linux/<name>.so).
juce::String bundleOf (const char* binary)
{
    return juce::File (binary).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}
const juce::String editorBundle = bundleOf (TINDERBOLT_FIXTURE_GAIN_EDITOR_BINARY);
const juce::String hangingEditorBundle = bundleOf (TINDERBOLT_FIXTURE_EDITOR_HANG_BINARY);

/** The screen as the X server shows it, every window of every process included. */
class Screen
{
public:
    Screen() : display (XOpenDisplay (nullptr)) {}
    ~Screen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** 0xRRGGBB at a point of the screen. */
    juce::uint32 Pixel (juce::Point<int> at) const
    {
        XImage* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xffffffffu;
        const auto pixel = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffffu;
        XDestroyImage (image);
        return pixel;
    }

    /** How many pixels of the area have the colour, and how many are light (text on dark). */
    std::pair<int, int> Count (juce::Rectangle<int> area, juce::uint32 colour) const
    {
        XImage* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                   (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return { -1, -1 };
        int same = 0, light = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = (juce::uint32) XGetPixel (image, x, y) & 0xffffffu;
                same += p == colour ? 1 : 0;
                light += ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && (p & 0xff) > 200 ? 1 : 0;
            }
        XDestroyImage (image);
        return { same, light };
    }

    /** Where a window's top left corner is on the screen. */
    juce::Point<int> WindowOrigin (juce::uint32 window) const
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates (display, (::Window) window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y };
    }

    bool IsOpen() const noexcept { return display != nullptr; }
    juce::uint32 Root() const { return (juce::uint32) DefaultRootWindow (display); }

    /** The window's parent in the window tree. */
    juce::uint32 Parent (juce::uint32 window) const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, (::Window) window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        return (juce::uint32) parent;
    }

private:
    Display* display;
};

class ExternalEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (screen.IsOpen());
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (512);
        PluginProcessInstance::SetContainerDirectory (TINDERBOLT_CONTAINER_DIR);
        previousList = GetPublishedPluginList();
        auto list = std::make_shared<PluginList>();
        for (const auto& bundle : { editorBundle, hangingEditorBundle })
        {
            PluginInfo e;
            e.name = juce::File (bundle).getFileNameWithoutExtension();
            e.filename = juce::File (bundle).getFileName();
            e.full_filename = bundle;
            e.format = PluginInfo::formatVst3;
            e.description.pluginFormatName = "VST3";
            list->AddPluginInfo (e);
        }
        PublishPluginList (list);
    }

    void TearDown() override
    {
        Close();
        PublishPluginList (previousList);
        unsetenv ("TINDERBOLT_FIXTURE_EDITOR_SIZE");
    }

    void Close()
    {
        ui.Run ([this] {
            editor.reset();
            window.reset();
            slot = nullptr;
        });
        processWindow = nullptr;
    }

    /** The fixture in its container with an editor of the size, shown in a window of the test
        whose viewport is 500 x 400. */
    void Open (juce::Point<int> editorSize, const std::function<void()>& beforeEditor = {})
    {
        setenv ("TINDERBOLT_FIXTURE_EDITOR_SIZE", (juce::String (editorSize.x) + "x" + juce::String (editorSize.y)).toRawUTF8(), 1);
        auto found = FindPluginDescriptions (editorBundle, "VST3");
        ASSERT_FALSE (found.isEmpty());
        auto made = PluginProcessInstance::Create (*found[0]);
        ASSERT_NE (made, nullptr);
        instance = dynamic_cast<PluginProcessInstance*> (made.get());
        if (beforeEditor)
            beforeEditor();
        ui.Run ([&] {
            slot = new StreamProcessorData (StreamProcessorData::audioEffect);
            slot->AttachPlugin (new PluginInstanceHolder (std::move (made), {}));
            window = std::make_unique<juce::DocumentWindow> ("Editor Host", juce::Colours::darkgrey, 0, true);
            window->setUsingNativeTitleBar (false);
            window->setTitleBarHeight (0);
            auto* content = new juce::Component();
            content->setSize (640, 520);
            window->setContentOwned (content, true);
            window->setTopLeftPosition (60, 50);
            window->setVisible (true);
            window->toFront (false);
            editor = std::make_unique<ExternalPluginEditor> (slot.get());
            content->addAndMakeVisible (*editor);
            editor->setBounds (40, 30, viewportWidth, viewportHeight);
            ASSERT_NE (editor->GetEditor(), nullptr);
            processWindow = dynamic_cast<ProcessPluginWindow*> (editor->GetEditor());
        });
        ASSERT_NE (processWindow, nullptr);
        ui.Run ([&] { origin = editor->GetViewport().getScreenPosition(); });
    }

    /** Pumps the message loop until the condition holds, for at most ten seconds: the container
        draws in its own time. */
    bool WaitFor (const std::function<bool()>& condition, juce::uint32 timeoutMs = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            ui.Flush();
            if (condition())
                return true;
        }
        return condition();
    }

    bool Green (int x, int y) const { return screen.Pixel (origin + juce::Point<int> (x, y)) == editorColour; }

    UiHarness ui;
    Screen screen;
    std::shared_ptr<PluginList> previousList;
    PluginProcessInstance* instance = nullptr;
    StreamProcessorData::Ptr slot;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<ExternalPluginEditor> editor;
    ProcessPluginWindow* processWindow = nullptr;
    juce::Point<int> origin;
};
} // namespace

TEST_F (ExternalEditor, ASmallEditorIsAdoptedCentredInTheViewport)
{
    Open ({ 300, 200 });
    // The container paints in its own time: its corners too.
    ASSERT_TRUE (WaitFor ([&] { return Green (250, 200) && Green (100, 100) && Green (399, 299); })) << "the container's editor shows";
    ui.Run ([&] {
        EXPECT_TRUE (processWindow->IsAdopted());
        EXPECT_NE (processWindow->GetEditorWindow(), 0u);
        EXPECT_EQ (processWindow->getBounds(), juce::Rectangle<int> (0, 0, 300, 200)) << "the editor takes the window's size";
        ASSERT_NE (editor->GetClippingWindow(), nullptr);
        EXPECT_EQ (editor->GetClippingWindow()->getLocalBounds(), juce::Rectangle<int> (0, 0, 300, 200));
        EXPECT_TRUE (GetMainWindowContent()->IsPluginEditorWindowOpen());
    });

    // 100 pixels right and down of the viewport's corner, exactly the editor's size.
    struct Probe { int x, y; bool green; };
    for (const auto& p : { Probe { 100, 100, true }, Probe { 399, 299, true }, Probe { 99, 150, false }, Probe { 400, 150, false },
                           Probe { 250, 99, false }, Probe { 250, 300, false }, Probe { 5, 5, false } })
        EXPECT_EQ (Green (p.x, p.y), p.green) << p.x << "," << p.y;

    // Hidden (the panel's parameter list in its place), the window is let go; shown again, it
    // is adopted again.
    ui.Run ([&] { editor->setVisible (false); });
    EXPECT_TRUE (WaitFor ([&] { return ! Green (250, 200); }));
    ui.Run ([&] {
        EXPECT_EQ (editor->GetClippingWindow(), nullptr);
        EXPECT_FALSE (processWindow->IsAdopted());
    });
    ui.Run ([&] { editor->setVisible (true); });
    EXPECT_TRUE (WaitFor ([&] { return Green (250, 200) && Green (100, 100) && Green (399, 299); }));
    ui.Run ([&] { EXPECT_TRUE (processWindow->IsAdopted()); });

    ui.Run ([&] { editor.reset(); });
    ui.Run ([&] { EXPECT_FALSE (GetMainWindowContent()->IsPluginEditorWindowOpen()); });
}

TEST_F (ExternalEditor, ALargeEditorIsCutToTheViewportAndScrolls)
{
    Open ({ 800, 600 });
    const int t = WindowScheme::GetCurrentMetrics().scrollBarWidth;
    ASSERT_GT (t, 0);
    ASSERT_TRUE (WaitFor ([&] { return Green (0, 0) && Green (viewportWidth - t - 1, viewportHeight - t - 1); }));
    ui.Run ([&] {
        ASSERT_NE (editor->GetClippingWindow(), nullptr);
        EXPECT_EQ (editor->GetClippingWindow()->getLocalBounds(), juce::Rectangle<int> (0, 0, viewportWidth - t, viewportHeight - t));
    });

    // The native window cuts the editor where the scroll bars begin.
    struct Probe { int x, y; bool green; };
    for (const auto& p : { Probe { 0, 0, true }, Probe { viewportWidth - t - 1, viewportHeight - t - 1, true },
                           Probe { viewportWidth - t + 1, 10, false }, Probe { 10, viewportHeight - t + 1, false } })
        EXPECT_EQ (Green (p.x, p.y), p.green) << p.x << "," << p.y;

    // The horizontal bar at 120 puts the editor, and the container's window with it, at -120.
    ui.Run ([&] { editor->GetViewport().getHorizontalScrollBar().setCurrentRangeStart (120.0); });
    ui.Flush(); // the bar tells its listeners from the message loop
    ui.Run ([&] { EXPECT_EQ (processWindow->getX(), -120); });
    const auto containerWindow = processWindow->GetEditorWindow();
    EXPECT_TRUE (WaitFor ([&] { return screen.WindowOrigin (containerWindow) == origin + juce::Point<int> (-120, 0); }))
        << screen.WindowOrigin (containerWindow).toString() << " against " << origin.toString();
    EXPECT_TRUE (Green (0, 0)) << "still covered";
    EXPECT_FALSE (Green (-2, 10)) << "nothing left of the viewport";

    ui.Run ([&] { editor->GetViewport().getVerticalScrollBar().setCurrentRangeStart (50.0); });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (processWindow->getPosition(), juce::Point<int> (-120, -50)); });
    EXPECT_TRUE (WaitFor ([&] { return screen.WindowOrigin (containerWindow) == origin + juce::Point<int> (-120, -50); }));
}

TEST_F (ExternalEditor, AKilledContainerLeavesTheStoppedText)
{
    Open ({ 300, 200 });
    ASSERT_TRUE (WaitFor ([&] { return Green (250, 200); }));
    const auto pid = (pid_t) instance->GetContainerProcessId();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill (pid, SIGKILL), 0);

    // The heartbeat finds the death; the window lets the gone window go and the text shows.
    ASSERT_TRUE (WaitFor ([&] {
        bool released = false;
        ui.Run ([&] { released = ! processWindow->IsAdopted(); });
        return released && ! Green (250, 200);
    }));
    EXPECT_TRUE (instance->IsDead());

    const juce::Rectangle<int> area (origin.x + 100, origin.y + 100, 300, 200);
    ASSERT_TRUE (WaitFor ([&] { return screen.Count (area, editorColour).second > 200; })) << "the text is drawn";
    const auto [green, light] = screen.Count (area, editorColour);
    EXPECT_EQ (green, 0);
    EXPECT_LT (light, 300 * 200 / 4) << "text on the background, not a light fill";

    ui.Run ([&] {
        ASSERT_NE (editor->GetClippingWindow(), nullptr);
        EXPECT_TRUE (UiHarness::MatchesGolden (*editor->GetClippingWindow(), "../../plugins/gui/golden/external_editor_stopped"));
    });
}

// An editor that blocks the container's message thread for 6 s: the container's watchdog ends it
// (after 5 s), and the host reports the death.
TEST_F (ExternalEditor, AnEditorThatBlocksItsContainerEndsIt)
{
    auto found = FindPluginDescriptions (hangingEditorBundle, "VST3");
    ASSERT_FALSE (found.isEmpty());
    auto made = PluginProcessInstance::Create (*found[0]);
    ASSERT_NE (made, nullptr);
    auto* hanging = dynamic_cast<PluginProcessInstance*> (made.get());
    const auto pid = (pid_t) hanging->GetContainerProcessId();
    ui.GetServer().TakeNotifications();

    hanging->OpenContainerEditor();
    juce::StringArray notices;
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (WaitFor ([&] {
        notices.addArray (ui.GetServer().TakeNotifications());
        return hanging->IsDead() && notices.joinIntoString ("\n").contains ("DF_DEATH")
            && ui.GetServer().GetServer().GetStatusMessage() == hanging->getName() + " Plugin Died";
    }, 20000)) << notices.joinIntoString ("\n") << "\n" << ui.GetServer().GetServer().GetStatusMessage();
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 4000u) << "not before the watchdog's time";
    ASSERT_NE (hanging->GetRecord(), nullptr);
    EXPECT_EQ (hanging->GetRecord()->closing.load(), 1) << "the watchdog marked the record";
    EXPECT_TRUE (::kill (pid, 0) != 0 && errno == ESRCH) << "the container is reaped";
    ui.Run ([&] { made.reset(); });
}

// The window id comes from the container's record: a container that names a window of the
// program itself, or one of no process of ours, gets nothing adopted.
TEST_F (ExternalEditor, AWindowThatIsNotTheContainersIsNeverAdopted)
{
    juce::uint32 ownWindow = 0;
    ui.Run ([&] { ownWindow = (juce::uint32) (juce::pointer_sized_uint) ui.GetContent().getPeer()->getNativeHandle(); });
    struct Case { const char* what; juce::uint32 window; };
    for (const auto& c : { Case { "the program's own window", ownWindow }, Case { "the screen's root", screen.Root() } })
    {
        SCOPED_TRACE (c.what);
        Open ({ 300, 200 }, [&] { instance->GetRecord()->editorWindowHandle = c.window; });
        ASSERT_NE (processWindow, nullptr);
        for (int i = 0; i < 5; ++i)
            ui.Flush();
        ui.Run ([&] { EXPECT_FALSE (processWindow->IsAdopted()); });
        EXPECT_EQ (screen.Parent (ownWindow), screen.Root()) << "the program's window stays where it was";
        EXPECT_FALSE (Green (250, 200));
        Close();
    }
}
