#pragma once

#include "tests/common/ServerHarness.h"
#include "ui/ModalDialogListener.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class CommonDialog;
class DialogStack;
class WindowScheme;

namespace juce
{
// Readable failures for the tables of calls and results.
inline void PrintTo (const StringArray& lines, std::ostream* out) { *out << "[" << lines.joinIntoString (" | ") << "]"; }
inline void PrintTo (const Array<int>& values, std::ostream* out)
{
    StringArray texts;
    for (int v : values)
        texts.add (String (v));
    PrintTo (texts, out);
}
}

/** The results a dialog listener was given, in order. */
class DialogResults : public ModalDialogListener
{
public:
    void DialogFinished (CommonDialog*, int result) override { results.add (result); }
    juce::Array<int> results;
};

/** The toolkit's test bed: the real server of ServerHarness, the generated skin in dark mode at
    scale 1 (ratio 1 / 0.62, DejaVu Sans, fade time 0), the look-and-feel, the lesson-step list and
    the shared popup window, and a real top-level window whose content stands in for the main
    window's and owns the real dialog stack. Input goes through the window's peer, so the framework's hit-testing, focus and
    click counting run. The toolkit's clock is the harness's, moved by Advance. Every step runs
    on the message thread through Run. */
class UiHarness
{
public:
    static constexpr int windowWidth = 800, windowHeight = 600;

    explicit UiHarness (double scale = 1.0);
    ~UiHarness();

    ServerHarness& GetServer() noexcept { return server; }
    void Run (const std::function<void()>& function) const { server.RunOnMessageThread (function); }
    /** Lets everything posted so far run (asynchronous clicks, updates, focus changes). */
    void Flush() const;

    /** A component made and deleted on the message thread (controls join the lesson-step list
        there). The harness must outlive it. */
    template <typename T, typename... Args>
    std::shared_ptr<T> Make (Args&&... args)
    {
        T* made = nullptr;
        Run ([&] { made = new T (std::forward<Args> (args)...); });
        return std::shared_ptr<T> (made, [this] (T* p) { Run ([p] { delete p; }); });
    }

    juce::Component& GetContent() const noexcept;
    /** Adds the component to the window's content at the bounds (message thread). */
    void Show (juce::Component& component, juce::Rectangle<int> bounds) const;

    // Input through the peer, at a point of the component. The peer's own clock moves by a second
    // per press unless told otherwise, so presses are single clicks by default. The framework has
    // no touch sources on Linux: a touch arrives as a pen, which is not a mouse either.
    enum class Source { mouse, touch };
    void Press (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source = Source::mouse,
                int touchIndex = 0, int gapMs = 1000);
    void Release (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source = Source::mouse,
                  int touchIndex = 0);
    void Click (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                Source source = Source::mouse, int touchIndex = 0);
    /** A click whose press closes what it lands on; Click itself allows for that now. */
    void ClickClosing (juce::Component& c, juce::Point<int> at);
    void Move (juce::Component& c, juce::Point<int> at);
    void Drag (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
               Source source = Source::mouse, int touchIndex = 0);
    void Key (const juce::KeyPress& key);
    /** The key as the window hands it to a focused component: to the component, then up its
        parents until one takes it. Parallel test runs share one X display, whose focus moves
        between their windows, so a key meant for one component does not depend on it. */
    void KeyTo (juce::Component& c, const juce::KeyPress& key);

    // The toolkit's millisecond clock.
    juce::uint32 Now() const noexcept { return now.load(); }
    void SetNow (juce::uint32 ms) noexcept { now.store (ms); }
    void Advance (juce::uint32 ms) noexcept { now.fetch_add (ms); }

    /** Test handlers for functions whose families have not landed: each call is written down
        ("DT_x DF_y a1 a2 a3"); a call with a non-empty a2 stores it as the state of (target,
        function) and answers it, any other call answers the stored state (empty at first). */
    void AddTestHandlers (std::initializer_list<int> functions);
    /** Writes down the calls of the functions' registered (real) handlers as AddTestHandlers
        does, and lets each handler answer. */
    void RecordHandlers (std::initializer_list<int> functions);
    void SetState (int target, int function, const ServerValue& value);
    juce::StringArray TakeCalls();
    /** TakeCalls without the dialog stack's hooks and the on-screen keyboard question, which
        every dialog's layout and deletion ask. */
    juce::StringArray TakeServerCalls();
    /** Writes a line among the calls, so that callbacks show where they ran. */
    void Note (const juce::String& line);
    WindowScheme& GetScheme() const noexcept { return *scheme; }

    /** The lesson overlay's highlights, as "x y w h -> cx cy". */
    juce::StringArray TakeHighlights();
    juce::Component& GetLessonOverlay() const noexcept;
    /** The host content's real dialog stack; its hooks write "hook ..." lines among the calls. */
    DialogStack& GetDialogs() const noexcept;
    /** The dialog on top of the stack, or null (any thread: asks on the message thread). */
    CommonDialog* GetTopDialog() const;
    void SetPluginEditorOpen (bool open);

    /** The component's pixels at scale 1 (or the given scale) against tests/ui/golden/<name>.png,
        per channel within the tolerance; a mismatch writes <name>.actual.png and <name>.diff.png
        into the build's tests folder. UPDATE_GOLDENS=1 rewrites the golden. Message thread. */
    static ::testing::AssertionResult MatchesGolden (juce::Component& c, const juce::String& name, float scale = 1.0f,
                                                     int tolerance = 8);
    /** The same comparison for any picture (a crop of the screen) against goldenFolder/<name>.png. */
    static ::testing::AssertionResult ImageMatchesGolden (const juce::Image& image, const juce::File& goldenFolder,
                                                          const juce::String& name, int tolerance = 8);
    static juce::Image Snapshot (juce::Component& c, float scale = 1.0f);

    /** Writes down every call that enters through CallServer and CallServerDirect, in the form
        of AddTestHandlers' lines, instead of only those of the test handlers. */
    void RecordEveryCall();

    /** The time viewport of the model object that the real viewport handlers serve for the
        data type: the current song's (DT_SONG), the pattern of the current kind at the index
        (DT_PATTERN, DT_CLIP_PATTERN), or the clip grid's scenes (DT_CLIP_SCENE, whose bounds
        are 0 and the scene count, so the given ones are not written). Message thread or not. */
    struct Viewport { double lower = 0.0, upper = 0.0, start = 0.0, end = 0.0; };
    void SetViewport (int target, const Viewport& viewport, int index = -1);
    Viewport GetViewport (int target, int index = -1);

private:
    class Host;

    juce::ComponentPeer& Peer() const;
    void Send (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, Source source, int touchIndex);
    void SendInPeer (juce::Point<float> inPeer, juce::ModifierKeys mods, Source source, int touchIndex);

    ServerHarness server;
    std::unique_ptr<WindowScheme> scheme;
    std::unique_ptr<Host> host;
    std::atomic<juce::uint32> now { 100000 };
    juce::int64 peerTime = 1000000;

    juce::CriticalSection lock;
    juce::StringArray calls;
    std::map<std::pair<int, int>, ServerValue> states;
    class CallRecorder;
    std::unique_ptr<CallRecorder> recorder;
};
