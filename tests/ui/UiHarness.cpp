/*
 * Drives real components in a real window and collects what they ask of the server and of their
 * host content. The constructor builds the surroundings on the message thread and the destructor
 * takes them down there. Input helpers turn a point of a component into a point of the host and
 * hand it to the window's peer, with a clock of their own. Test handlers, dialog hooks and the
 * optional recorder append text lines to one list under one lock, which TakeCalls empties after a
 * flush. Snapshots are compared with golden files pixel by pixel.
 */
#include "tests/ui/UiHarness.h"

#include "app/DrawableIcon.h"
#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "app/SkinInstaller.h"
#include "app/WindowScheme.h"
#include "model/ClipSceneListData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/GuiCallbackBroadcaster.h"
#include "server/ServerFacade.h"
#include "ui/BaseGuiControl.h"
#include "ui/CommonDialog.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogStack.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"
#include "ui/UiClock.h"

class UiHarness::Host : public juce::Component,
                        public MainWindowContent
{
public:
    // The lambda reads the flag when the stack asks, so a change made by SetPluginEditorOpen
    // counts from the next question on.
    Host() : dialogs (*this, [this] { return pluginEditorOpen; })
    {
        // An opaque component promises to cover its whole area, which paint keeps by filling
        // everything with one solid colour.
        setOpaque (true);
        overlay.setWantsKeyboardFocus (true);
        // Added without being made visible, so the overlay stays hidden until the code under test
        // shows it.
        addChildComponent (overlay);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101820)); }

    juce::Component* GetFloatingWindowParent() override { return this; }
    void ShowLessonHighlight (juce::Rectangle<int> area, juce::Point<int> centre) override
    {
        // An area at (10, 20) sized 30 by 40 with centre (25, 40) becomes "10 20 30 40 -> 25 40".
        // The lock is the host's own and pairs with TakeHighlights.
        const juce::ScopedLock sl (lock);
        highlights.add (juce::String (area.getX()) + " " + juce::String (area.getY()) + " " + juce::String (area.getWidth())
                        + " " + juce::String (area.getHeight()) + " -> " + juce::String (centre.x) + " "
                        + juce::String (centre.y));
    }
    juce::Component* GetLessonOverlay() override { return &overlay; }
    bool IsPluginEditorWindowOpen() const override { return pluginEditorOpen; }
    void SetPluginEditorWindowOpen (bool open) override { pluginEditorOpen = open; }
    DialogStack* GetDialogStack() override { return &dialogs; }

    juce::Component overlay;
    juce::CriticalSection lock;
    juce::StringArray highlights;
    bool pluginEditorOpen = false;
    // Last: its wrappers are children of this component.
    DialogStack dialogs;
};

UiHarness::UiHarness (double scale)
{
    PrepareXlibAsInTheProgram();
    Run ([this, scale]
    {
        auto& options = GetOptions();
        options.animation_fade_in_out_time = 0;
        options.interface_color_mode = 0;
        // Time for the toolkit stands still at the value of now until a test calls Advance or
        // SetNow. The function captures this harness, so the destructor has to replace it.
        SetUiMillisecondClock ([this] { return now.load(); });

        InstallMissingSkinFiles (GetBinaryDirectory().getChildFile ("content/Skins"), juce::File (GetSkinsDirectory()));
        scheme = std::make_unique<WindowScheme>();
        scheme->SetVectorIconLoader (LoadDrawableIcon);
        scheme->SetSchemeSize (scale, SchemeMetrics::optionsDefaultRatio, 1280, 800);

        CreateLessonStepControlList();
        CreateCustomLookAndFeel ("DejaVu Sans");
        // The listener looks the look-and-feel up at each call and tolerates null, because the
        // destructor deletes the look-and-feel while the scheme still exists. It is set before
        // ApplyLookAndFeelColours below, so it is in place for that first application.
        scheme->SetLookAndFeelColourListener ([] (const SchemePalette& palette) {
            if (auto* lf = GetCustomLookAndFeel())
                CustomLookAndFeel::ApplyColours (*lf, palette);
        });
        scheme->ApplyLookAndFeelColours();
        PopupWindow::CreateShared();

        host = std::make_unique<Host>();
        host->setBounds (0, 0, windowWidth, windowHeight);
        // Puts the host on the desktop as a window of its own, which gives it the peer that all
        // input goes through. Style flags of 0 ask for no title bar or border.
        host->addToDesktop (0);
        host->setVisible (true);
        host->toFront (true);
        SetMainWindowContent (host.get());

        // Each hook leaves a line in the same list as the server calls, so a test can check the
        // order of both. The lines start with "hook", which is how TakeServerCalls drops them.
        DialogStack::Hooks hooks;
        hooks.dialogPushed = [this] { Note ("hook pushed"); };
        hooks.backgroundAnimation = [this] (bool on) { Note (on ? "hook animation on" : "hook animation off"); };
        hooks.hidePluginEditor = [this] { Note ("hook hide plug-in editor"); };
        hooks.hideProgress = [this] { Note ("hook hide progress"); };
        hooks.closeStore = [this] { Note ("hook close store"); };
        hooks.closeLesson = [this] { Note ("hook close lesson"); };
        host->dialogs.SetHooks (std::move (hooks));
    });
    Flush();
    // The window's focus arrives from the X server later, and a busy machine makes it later
    // still: until it has come, no component can take the keyboard focus, so keys sent to the
    // window would go to the content instead of the component a step focused.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    // Asks again in a new Run each time instead of waiting inside one, because the message thread
    // must be free between the questions to receive the focus event. After ten seconds the loop
    // gives up without failing, and the harness goes on unfocused.
    for (bool focused = false; ! focused && juce::Time::getMillisecondCounter() < deadline;)
        Run ([&] { focused = host->getPeer() != nullptr && host->getPeer()->isFocused(); });
    // The first events a new window's peer sees only tell it where the mouse is.
    Move (*host, { 1, 1 });
    Flush();
}

UiHarness::~UiHarness()
{
    // The main content pointer is cleared before the host it points to is deleted. The server is
    // the first member, so it is still there for this Run and outlasts the other members.
    Run ([this]
    {
        PopupWindow::DeleteShared();
        SetMainWindowContent (nullptr);
        host.reset();
        DeleteCustomLookAndFeel();
        DeleteLessonStepControlList();
        scheme.reset();
        SetUiMillisecondClock ({});
    });
}

void UiHarness::Flush() const
{
    // Three rounds: work posted by the work that the round before ran. Each round also hands the
    // views what other threads queued for them, which the broadcaster's poll would deliver a few
    // milliseconds later and a busy machine later still.
    for (int i = 0; i < 3; ++i)
        Run ([this] { server.GetServer().GetGuiBroadcaster().DrainQueue(); });
}

juce::Component& UiHarness::GetContent() const noexcept { return *host; }
juce::Component& UiHarness::GetLessonOverlay() const noexcept { return host->overlay; }
DialogStack& UiHarness::GetDialogs() const noexcept { return host->dialogs; }

CommonDialog* UiHarness::GetTopDialog() const
{
    // The pointer leaves the Run that fetched it, so it is good only while that dialog stays open.
    // With an empty stack it remains null.
    CommonDialog* top = nullptr;
    Run ([&] {
        if (auto* view = host->dialogs.GetTop())
            top = &view->GetDialog();
    });
    return top;
}

void UiHarness::SetPluginEditorOpen (bool open)
{
    // Only the flag changes: no hook runs and no line is written.
    Run ([this, open] { host->pluginEditorOpen = open; });
}

void UiHarness::Show (juce::Component& component, juce::Rectangle<int> bounds) const
{
    Run ([&] {
        // The host does not take ownership. The caller keeps the component alive, and a deleted
        // component leaves its parent by itself.
        host->addAndMakeVisible (component);
        component.setBounds (bounds);
    });
}

juce::ComponentPeer& UiHarness::Peer() const
{
    // The peer exists from addToDesktop in the constructor until the host is deleted. Callers ask
    // for it inside a Run.
    auto* peer = host->getPeer();
    jassert (peer != nullptr);
    return *peer;
}

void UiHarness::Send (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source, int touchIndex)
{
    // The point is converted on the message thread, with the layout as it is at that moment. For a
    // component at (10, 10) in the host, its point (5, 50) becomes (15, 60).
    Run ([&] { SendInPeer (host->getLocalPoint (&c, at).toFloat(), mods, source, touchIndex); });
}

void UiHarness::SendInPeer (juce::Point<float> inPeer, juce::ModifierKeys mods, Source source, int touchIndex)
{
    // Code that reads the global modifier state instead of the event's must see the same buttons
    // and keys, so both are given the same value. Must run on the message thread.
    juce::ModifierKeys::currentModifiers = mods;
    Peer().handleMouseEvent (source == Source::mouse ? juce::MouseInputSource::InputSourceType::mouse
                                                     : juce::MouseInputSource::InputSourceType::pen,
                             inPeer, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, peerTime, {}, touchIndex);
}

void UiHarness::Press (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source, int touchIndex,
                       int gapMs)
{
    // The peer reports only the state of the buttons, and the framework takes a change of that
    // state for a press or release. So the pointer first arrives without a button, then the same
    // point is sent with the button down. A press, Release and a second press with gapMs 100 lie
    // 110 ms apart, close enough for a double click.
    peerTime += gapMs;
    Send (c, at, mods.withoutMouseButtons(), source, touchIndex);
    Send (c, at, mods, source, touchIndex);
}

void UiHarness::Release (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source, int touchIndex)
{
    peerTime += 10;
    // Dropping the mouse buttons from mods is what makes this a release; keys such as shift stay
    // held. Nothing is flushed here, so work posted by the release may still be waiting when this
    // returns.
    Send (c, at, mods.withoutMouseButtons(), source, touchIndex);
}

void UiHarness::Click (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source, int touchIndex)
{
    // A button that closes its dialog acts on the press, and the stack may delete it before the
    // release arrives: the release then lands where the button was.
    juce::Component::SafePointer<juce::Component> target;
    juce::Point<int> inHost;
    Run ([&] { target = &c; inHost = host->getLocalPoint (&c, at); });
    Press (c, at, mods, source, touchIndex);
    peerTime += 10;
    Run ([&] {
        // A component that survived the press may have moved because of it, so its point is
        // converted again. Only for a deleted one does the point saved before the press serve.
        const auto point = target != nullptr ? host->getLocalPoint (target.getComponent(), at) : inHost;
        SendInPeer (point.toFloat(), mods.withoutMouseButtons(), source, touchIndex);
    });
    Flush();
}

void UiHarness::ClickClosing (juce::Component& c, juce::Point<int> at)
{
    Click (c, at);
}

void UiHarness::Move (juce::Component& c, juce::Point<int> at)
{
    peerTime += 10;
    Send (c, at, {}, Source::mouse, 0);
}

void UiHarness::Drag (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source, int touchIndex)
{
    peerTime += 10;
    // Continues a press only if a button is already down. Without an earlier Press, the button in
    // mods would count as a new press at this point.
    Send (c, at, mods, source, touchIndex);
}

void UiHarness::KeyTo (juce::Component& c, const juce::KeyPress& key)
{
    Run ([&] {
        // The loop's condition does the work: it ends at the first component whose keyPressed
        // returns true, or past the topmost parent. Only keyPressed is called, so key listeners
        // attached to the components are not asked, unlike with Key.
        for (auto* target = &c; target != nullptr && ! target->keyPressed (key); target = target->getParentComponent())
        {
        }
    });
    Flush();
}

void UiHarness::Key (const juce::KeyPress& key)
{
    // The peer picks the receiver by keyboard focus, so the component under test must have been
    // focused first.
    Run ([&] { Peer().handleKeyPress (key); });
    Flush();
}

void UiHarness::AddTestHandlers (std::initializer_list<int> functions)
{
    Run ([this, functions] {
        for (int f : functions)
            server.GetServer().RegisterHandler (f, [this] (int target, int function, const ServerValue& a1,
                                                           const ServerValue& a2, const ServerValue& a3) {
                // The lock covers both the list and the stored states, which the test thread
                // reaches through TakeCalls and SetState.
                const juce::ScopedLock sl (lock);
                if (recorder == nullptr)    // the recorder has written it down already
                    calls.add (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
                // The key leaves out a1 and a3, so calls that differ only there share one state. A
                // call with a2 = 5 stores and answers 5, and a later call with an empty a2 answers
                // 5 again.
                auto& state = states[{ target, function }];
                if (! a2.IsEmpty())
                    state = a2;
                return state;
            });
    });
}

void UiHarness::RecordHandlers (std::initializer_list<int> functions)
{
    Run ([this, functions] {
        for (int f : functions)
        {
            // The handler is looked up now and kept by the wrapper, so the real one must be
            // registered before this call.
            auto real = server.GetServer().GetHandler (f);
            server.GetServer().RegisterHandler (f, [this, real] (int target, int function, const ServerValue& a1,
                                                                 const ServerValue& a2, const ServerValue& a3) {
                if (recorder == nullptr)    // the recorder has written it down already
                {
                    // The lock ends with this block, before the real handler runs. That handler
                    // may take the server's locks or wait for another thread, and holding the
                    // list's lock meanwhile could block both.
                    const juce::ScopedLock sl (lock);
                    calls.add (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
                }
                return real != nullptr ? real (target, function, a1, a2, a3) : ServerValue();
            });
        }
    });
}

void UiHarness::SetState (int target, int function, const ServerValue& value)
{
    const juce::ScopedLock sl (lock);
    // Stores the value even when it is empty, which a call to the handler cannot do, and writes no
    // line.
    states[{ target, function }] = value;
}

void UiHarness::Note (const juce::String& line)
{
    const juce::ScopedLock sl (lock);
    calls.add (line);
}

juce::StringArray UiHarness::TakeServerCalls()
{
    juce::StringArray lines;
    // TakeCalls has emptied the list by now, so the lines filtered out here are gone for a later
    // TakeCalls as well.
    for (const auto& line : TakeCalls())
        if (line.startsWith ("DT_") && ! line.contains ("DF_ONSCREEN_QWERTY_MODE"))
            lines.add (line);
    return lines;
}

juce::StringArray UiHarness::TakeCalls()
{
    // Flush comes before the lock. Handlers run by the flush take the same lock, so waiting for
    // the message thread while holding it would never end.
    Flush();
    const juce::ScopedLock sl (lock);
    auto taken = calls;
    calls.clear();
    return taken;
}

juce::StringArray UiHarness::TakeHighlights()
{
    // Unlike TakeCalls this does not flush, so highlights that are shown by posted work need a
    // Flush first.
    const juce::ScopedLock sl (host->lock);
    auto taken = host->highlights;
    host->highlights.clear();
    return taken;
}

juce::Image UiHarness::Snapshot (juce::Component& c, float scale)
{
    // Painted on the message thread: the glyph cache is shared with the window's own painting, and
    // a snapshot painted beside it on another thread may draw a letter from a half-made glyph.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The call below blocks until the message thread has run the function, so the job may live
        // on this stack and carry the picture back.
        struct Job { juce::Component& component; float scale; juce::Image image; } job { c, scale, {} };
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* data) -> void* {
            auto& j = *static_cast<Job*> (data);
            j.image = j.component.createComponentSnapshot (j.component.getLocalBounds(), true, j.scale);
            return nullptr;
        }, &job);
        return job.image;
    }
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

::testing::AssertionResult UiHarness::MatchesGolden (juce::Component& c, const juce::String& name, float scale,
                                                     int tolerance)
{
    return ImageMatchesGolden (Snapshot (c, scale), GetSourceDirectory().getChildFile ("tests/ui/golden"), name, tolerance);
}

::testing::AssertionResult UiHarness::ImageMatchesGolden (const juce::Image& image, const juce::File& goldenFolder,
                                                          const juce::String& name, int tolerance)
{
    // Both pictures are brought to ARGB so that the alpha channel can be compared too, whatever
    // format they came in.
    const auto actual = image.convertedToFormat (juce::Image::ARGB);
    const auto golden = goldenFolder.getChildFile (name + ".png");
    const auto out = GetBinaryDirectory().getChildFile ("tests/ui_output");
    out.createDirectory();
    const auto write = [] (const juce::Image& image, const juce::File& file) {
        // A file output stream appends to a file that exists, so the old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    };

    // In this mode nothing is compared: the golden is overwritten and the check succeeds.
    if (juce::SystemStats::getEnvironmentVariable ("UPDATE_GOLDENS", {}) == "1")
    {
        write (actual, golden);
        return ::testing::AssertionSuccess() << "rewrote " << golden.getFullPathName();
    }
    // A missing or unreadable file yields a null image, which stays null through the conversion
    // and is caught by the check below.
    const auto expected = juce::ImageFileFormat::loadFrom (golden).convertedToFormat (juce::Image::ARGB);
    if (! expected.isValid())
    {
        write (actual, out.getChildFile (name + ".actual.png"));
        return ::testing::AssertionFailure() << "no golden " << golden.getFullPathName();
    }
    // The loop below reads both pictures at the same coordinates, so the sizes must agree first.
    // No diff picture is written in this case.
    if (expected.getBounds() != actual.getBounds())
    {
        write (actual, out.getChildFile (name + ".actual.png"));
        return ::testing::AssertionFailure() << name << ": size " << actual.getWidth() << "x" << actual.getHeight()
                                             << ", golden " << expected.getWidth() << "x" << expected.getHeight();
    }

    juce::Image diff (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    int worst = 0, differing = 0;
    juce::Rectangle<int> area; // where the differing pixels lie, so a failure on a clean machine says where to look
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            // A pixel counts by its worst channel, not by the sum. With tolerance 8, a difference
            // of 8 in all four channels passes and 9 in one fails.
            const int d = juce::jmax (std::abs (a.getRed() - e.getRed()), std::abs (a.getGreen() - e.getGreen()),
                                      std::abs (a.getBlue() - e.getBlue()), std::abs (a.getAlpha() - e.getAlpha()));
            worst = juce::jmax (worst, d);
            if (d > tolerance)
            {
                ++differing;
                // The first differing pixel sets the area, later ones widen it.
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
                diff.setPixelAt (x, y, juce::Colours::red);
            }
        }
    // One pixel beyond the tolerance is enough to fail, however large the picture.
    if (differing == 0)
        return ::testing::AssertionSuccess();
    write (actual, out.getChildFile (name + ".actual.png"));
    write (diff, out.getChildFile (name + ".diff.png"));
    // The right and bottom edges are exclusive, hence the - 1: a single pixel at x 5 is reported
    // as 5..5.
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, by up to " << worst
                                         << ", within x " << area.getX() << ".." << area.getRight() - 1 << ", y "
                                         << area.getY() << ".." << area.getBottom() - 1;
}

// Observes server calls for as long as it exists. The recorder is the harness's last member, so it
// is destroyed first and detaches before the list and the lock that Note uses are gone.
class UiHarness::CallRecorder : public ServerCallObserver
{
public:
    explicit CallRecorder (UiHarness& h) : harness (h) { SetServerCallObserver (this); }
    ~CallRecorder() override { SetServerCallObserver (nullptr); }

    void ServerCalled (bool, int target, int function, const ServerValue& a1, const ServerValue& a2,
                       const ServerValue& a3) override
    {
        harness.Note (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
    }

private:
    UiHarness& harness;
};

void UiHarness::RecordEveryCall()
{
    // A second call keeps the recorder already there. Once set it stays until the harness ends,
    // and the handlers' own lines stay off.
    if (recorder == nullptr)
        recorder = std::make_unique<CallRecorder> (*this);
}

namespace
{
/** The song or pattern whose viewport the real handlers serve for the data type. */
template <typename Apply>
void withViewportOwner (Server& server, int target, int index, Apply&& apply)
{
    // The server lock is held over the lookup and over apply. Apply must compile for both a song
    // and a pattern, and it is not called at all when nothing is found or the target is another
    // type.
    const ServerLock::ScopedLockType sl (server.GetServerLock());
    if (target == DT_SONG)
    {
        if (auto* song = server.GetSong (-1))
            apply (*song);
    }
    else if (target == DT_PATTERN || target == DT_CLIP_PATTERN)
    {
        if (auto* pattern = server.GetPatternOfKind (target, index))
            apply (*pattern);
    }
}
}

void UiHarness::SetViewport (int target, const Viewport& viewport, int index)
{
    auto& s = server.GetServer();
    // The scene list has its own setters and no settable bounds, so it cannot go through
    // withViewportOwner. The index plays no part here.
    if (target == DT_CLIP_SCENE)
    {
        const ServerLock::ScopedLockType sl (s.GetServerLock());
        if (auto* song = s.GetSong (-1))
        {
            song->GetClipSceneList()->SetViewStartFromValue (viewport.start);
            song->GetClipSceneList()->SetViewEndFromValue (viewport.end);
        }
        return;
    }
    withViewportOwner (s, target, index, [&] (auto& owner) {
        owner.SetViewportLowerBound (viewport.lower);
        owner.SetViewportUpperBound (viewport.upper);
        owner.SetViewportStart (viewport.start);
        owner.SetViewportEnd (viewport.end);
    });
}

UiHarness::Viewport UiHarness::GetViewport (int target, int index)
{
    // Stays at four zeros when there is no song or pattern to ask, so a result of zeros does not
    // prove that one was found.
    Viewport v;
    auto& s = server.GetServer();
    if (target == DT_CLIP_SCENE)
    {
        const ServerLock::ScopedLockType sl (s.GetServerLock());
        if (auto* song = s.GetSong (-1))
        {
            auto* scenes = song->GetClipSceneList();
            v = { 0.0, (double) scenes->GetCount(), (double) scenes->GetViewStart(), (double) scenes->GetViewEnd() };
        }
        return v;
    }
    withViewportOwner (s, target, index, [&] (auto& owner) {
        v = { owner.GetViewportLowerBound(), owner.GetViewportUpperBound(), owner.GetViewportStart(), owner.GetViewportEnd() };
    });
    return v;
}
