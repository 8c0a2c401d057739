// The lesson player over the real main window: a lesson played through the real server dims
// everything but the step's target, Next and the user's own action on the target move it on,
// clicks elsewhere are swallowed, and the last step closes without asking.

#include "app/MainWindow.h"
#include "app/MainWindowContentComponent.h"
#include "app/OptionsData.h"
#include "home/lessons/LessonData.h"
#include "home/lessons/LessonEditorContent.h"
#include "home/lessons/LessonEditorWindow.h"
#include "home/lessons/LessonMetrics.h"
#include "home/lessons/LessonStepItem.h"
#include "home/lessons/LessonStepData.h"
#include "home/lessons/LessonView.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiHarness.h"
#include "ui/BaseGuiControl.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "ui/PopupWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// 0 welcome; 1 the mixer button, completed by showing the mixer; 2 finished.
const char* const lessonXml = "<lesson version=\"2\">"
                              "<step first_step=\"1\"><name>Welcome</name><description>Let us begin.</description></step>"
                              "<step target=\"DT_SONG\" function=\"DF_SHOW_MIXER_VIEW\" wait_for_input=\"1\" track_index=\"1\">"
                              "<name>Open the mixer</name><description>Click the mixer button to see every track's level.</description></step>"
                              "<step last_step=\"1\"><name>Lesson Finished</name></step>"
                              "</lesson>";

// Fixture that puts a real MainWindow over a real server holding a two-track song. Tests attach a
// lesson to that song with Play, drive the window with synthetic keys and mouse events, and call
// AwaitShown before reading anything. Component state is read inside ui.Run and queued work is let
// through with ui.Flush between those calls. Lesson() finds the lesson through the server each
// time, since some tests close or reload the song.
class LessonPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The options are set before the window is made below, so the window is built with them.
        // Fixed bounds keep the layout the same from run to run, which the golden pictures and the
        // fixed probe points rely on.
        auto& options = GetOptions();
        options.SetWindowBounds ({ 100, 80, 1000, 700 });
        options.full_screen = false;
        options.full_window = false;
        options.use_open_gl = false;
        // A virtual call works here because SetUp runs after the whole object is constructed, so
        // LessonEditor's override is the one reached. In a constructor the base version would
        // answer.
        options.lesson_editor_mode = EditorMode();
        // Short, not none: the pause lets the restore's own notifications (which the views hear
        // on the broadcaster's poll) arrive before the step is shown, as the program's does.
        LessonStepData::SetRestoreSettleTime (40);
        // Connects the lesson data to the controls: the handler turns a step's target, function
        // and index into an address and hands back the result of the search among the controls. It
        // is static state shared by all lessons, so TearDown has to clear it again.
        ui.Run ([] {
            LessonStepData::SetHighlightHandler ([] (const LessonStepData& step) {
                LessonStepAddress address;
                address.dataType = step.GetTarget();
                address.function = step.GetFunction();
                address.index = step.GetIndex();
                return HighlightLessonStepOnControls (address);
            });
        });
        auto& harness = ui.GetServer();
        // Two tracks, so that index 1 exists: the lessons below restore or point at the second
        // track, and its selection can be told apart from the first one's.
        song = harness.AddSong ("Lesson");
        harness.AddTrack (song, "Drums");
        harness.AddTrack (song, "Bass");
        window = ui.Make<MainWindow> (false);
        ui.Run ([this] { window->GetContent().ShowSongView(); });
        // The window may need several rounds of messages before its content is on screen. Flush
        // stays outside ui.Run so that the queued messages are handled between two looks at
        // isShowing.
        ASSERT_TRUE (WaitUntil ([this] {
            ui.Flush();
            bool showing = false;
            ui.Run ([&] { showing = Content().isShowing(); });
            return showing;
        }));
    }

    // LessonEditor overrides this to get the same fixture with the editor switched on.
    virtual bool EditorMode() const { return false; }

    void TearDown() override
    {
        // The lesson is taken off the current song while the window still exists, and under the
        // server lock because the song belongs to the server. The song is looked up afresh instead
        // of using the member, since a test may have closed or replaced it; with no song open
        // there is nothing to detach.
        ui.Run ([this] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            if (auto* current = ui.GetServer().GetServer().GetSong (-1))
                current->SetLesson (nullptr);
        });
        // The window goes before the handler is cleared and the options are put back, so it lives
        // its whole life under the settings it was made with. The handler, the settle time and the
        // editor option outlive the fixture and would otherwise leak into later tests.
        window.reset();
        GetOptions().lesson_editor_mode = false;
        ui.Run ([] { LessonStepData::SetHighlightHandler ({}); });
        LessonStepData::SetRestoreSettleTime (450);
    }

    // Index -1 asks for the current song. The lock covers the lookup only, not the use of the
    // pointer, so a result holds until the song or its lesson is replaced and is best fetched
    // again after any such step. Null means that no song is open or that it has no lesson.
    LessonData* Lesson() const
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* current = ui.GetServer().GetServer().GetSong (-1);
        return current != nullptr ? current->GetLesson() : nullptr;
    }

    void Play (const juce::String& xml = lessonXml)
    {
        // The XML is parsed before the lock is taken, so the lock is held just for handing the
        // lesson over. The song owns it from then on. An ASSERT in a lambda leaves the lambda
        // only, so a lesson that fails to parse shows up again as "no lesson" in the wait below.
        ui.Run ([this, &xml] {
            auto lesson = std::make_unique<LessonData>();
            const auto root = juce::parseXML (xml);
            ASSERT_TRUE (root != nullptr && lesson->ReadXml (*root));
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->SetLesson (std::move (lesson));
        });
        // Playing goes through the server by step index, as a separate call after the lesson is
        // attached, because the step is looked up in the current song's lesson.
        ui.Run ([] { CallServer (DT_LESSON_STEP, DF_PLAY, ServerValue::FromInt (0)); });
        ASSERT_TRUE (AwaitShown (0));
    }

    /** Until the step is current, restored and its bubble placed; else what was seen. */
    ::testing::AssertionResult AwaitShown (int index)
    {
        // Written anew on each poll, so on a timeout it holds the last state seen, for example
        // "current 1 restoring view": the step was chosen but its restore had not ended and the
        // bubble was not up.
        juce::String seen;
        const bool shown = WaitUntil ([&] {
            ui.Flush();
            bool done = false;
            ui.Run ([&] {
                // An index off the list gives a null step, so the wait runs to its timeout and
                // reports the state instead of dereferencing it.
                auto* lesson = Lesson();
                auto* step = lesson != nullptr ? lesson->GetStep (index) : nullptr;
                seen = lesson == nullptr ? "no lesson"
                                         : "current " + juce::String (lesson->GetCurrentStep()) + (step != nullptr && step->IsApplying() ? " applying" : "")
                                               + (lesson->IsRestoring() ? " restoring" : "") + (View().isVisible() ? " view" : "")
                                               + (View().GetLessonWindow().isVisible() ? " window" : "");
                // The current index alone proves little, as it changes as soon as a step is asked
                // for. The step must also have stopped applying, the restore must be over, and
                // both the dimming view and its bubble window must be visible before bounds and
                // pictures mean anything.
                done = lesson != nullptr && lesson->GetCurrentStep() == index && step != nullptr && ! step->IsApplying()
                       && ! lesson->IsRestoring() && View().isVisible() && View().GetLessonWindow().isVisible();
            });
            return done;
        });
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "step " << index << " not shown: " << seen;
    }

    MainWindowContentComponent& Content() const { return window->GetContent(); }
    LessonView& View() const { return Content().GetLessonView(); }
    LessonBubble& Bubble() const { return View().GetLessonWindow().GetBubble(); }

    /** The visible buttons of the bubble, by their texts. */
    juce::String Buttons() const
    {
        // The texts come in the fixed order of the list below, whatever the layout on screen, so a
        // middle step gives "Back,Next" and a waiting one just "Back". Call it inside ui.Run.
        juce::StringArray shown;
        for (auto* b : { &Bubble().GetBackButton(), &Bubble().GetNextButton(), &Bubble().GetRestartButton(),
                         &Bubble().GetMoreLessonsButton() })
            if (b->isVisible())
                shown.add (b->getButtonText());
        return shown.joinIntoString (",");
    }

    /** Plays the lesson's last step and gives the centre of one of its buttons, in content
        coordinates. */
    juce::Point<int> LastStepButton (int lastIndex, juce::Button& (LessonBubble::*which)() noexcept)
    {
        ui.Run ([lastIndex] { CallServer (DT_LESSON_STEP, DF_PLAY, ServerValue::FromInt (lastIndex)); });
        // EXPECT and not ASSERT, because an ASSERT cannot return from a function that gives a
        // value. Callers therefore check HasFailure() before they click the point returned.
        EXPECT_TRUE (AwaitShown (lastIndex));
        juce::Point<int> centre;
        ui.Run ([&] {
            EXPECT_EQ (Buttons(), "Restart Lesson,More Lessons");
            auto& button = (Bubble().*which)();
            // The centre is taken in the button's own coordinates and mapped to the content's,
            // which is what ClickAt expects.
            centre = Content().getLocalPoint (&button, button.getLocalBounds().getCentre());
        });
        return centre;
    }

    /** The control of the song view that answers for the address, in content coordinates. */
    juce::Rectangle<int> FindControl (int dataType, int function, int index) const
    {
        // Walks the song view's component tree from parent to child and keeps the first showing
        // match; the result stays empty if there is none. A control with a negative index matches
        // whatever index is asked for, while one with an index must equal it: asking for 1 finds
        // the second track's mute button, and asking for -1 finds only controls without an index.
        juce::Rectangle<int> found;
        // A std::function and not auto, so that the lambda can call itself by name for the
        // children.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            if (auto* control = dynamic_cast<BaseGuiControl*> (&c);
                control != nullptr && found.isEmpty() && c.isShowing() && control->GetTarget() == dataType
                && control->GetFunction() == function && (control->GetIndex() < 0 || control->GetIndex() == index))
                found = Content().getLocalArea (&c, c.getLocalBounds());
            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (Content().GetSongView());
        return found;
    }

    /** A click at a point of the content through the main window's own peer. */
    void ClickAt (juce::Point<int> at) { ClickOn (Content(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
    // Event time in milliseconds for the synthetic mouse events. It is counted by hand and only
    // goes up, so the gaps between events do not depend on how fast the test runs.
    juce::int64 peerTime = 1000000;

    /** The pointer moved over a component through the peer of its window, no button held. */
    void MoveTo (juce::Component& c, juce::Point<int> at)
    {
        peerTime += 10;
        ui.Run ([&] {
            auto* peer = c.getPeer();
            ASSERT_NE (peer, nullptr);
            // JUCE also reads the buttons and modifier keys from this global, so it is set to
            // agree with the event; a value left by an earlier press would make the move look like
            // a drag.
            juce::ModifierKeys::currentModifiers = {};
            // The peer takes positions relative to the component it was made for, so the point is
            // converted from c's coordinates first.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    peer->getComponent().getLocalPoint (&c, at).toFloat(), {},
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, peerTime);
        });
    }

    /** A click on a component through the peer of the window it shows in (the main window's,
        or a popup's of its own): move, press, release. */
    void ClickOn (juce::Component& c, juce::Point<int> at, juce::ModifierKeys button)
    {
        // The first pass has no button down and brings the pointer onto the component, the second
        // presses, and the third releases by sending no modifiers again. A press without the move
        // before it could be handled with the pointer still at its old place.
        for (const auto mods : { juce::ModifierKeys(), button, juce::ModifierKeys() })
        {
            peerTime += 10;
            ui.Run ([&] {
                auto* peer = c.getPeer();
                ASSERT_NE (peer, nullptr);
                juce::ModifierKeys::currentModifiers = mods;
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                        peer->getComponent().getLocalPoint (&c, at).toFloat(), mods,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, peerTime);
            });
        }
        // Keeps two clicks from being joined into a double-click. In a first click from 1000000
        // the press is at 1000020 and the clock ends at 1001030; the next click presses at
        // 1001050, more than a second later.
        peerTime += 1000;
        ui.Flush();
    }

    // These two ask the server and not the controls, so they tell whether an action took effect
    // and not just whether a button looks pressed.
    int SelectedTrack() const { return CallServerDirect (DT_TRACK, DF_SELECT).GetInt(); }
    bool MixerShown() const { return CallServerDirect (DT_SONG, DF_SHOW_MIXER_VIEW).GetBool(); }

    // Mutable because the const helpers above run code and reach the server through it. It is
    // declared before the window, so it is also destroyed after it.
    mutable UiHarness ui;
    std::shared_ptr<MainWindow> window;
    // Not owned here: the song belongs to the server. Play attaches lessons to it, so tests that
    // close the song or open another set it to null.
    SongData* song = nullptr;
};

juce::Colour PixelAt (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }
} // namespace

// Plays the built-in three-step lesson from start to end in one run, because each stage starts
// from the state the one before it left: centred welcome, waiting step with a hole, the user's
// click, the closing step.
TEST_F (LessonPlayer, DimsAllButTheTargetAndMovesOnWithNextAndWithTheUsersOwnAction)
{
    juce::Image before;
    // Taken before any lesson exists, as the undimmed reference for the welcome step.
    ui.Run ([&] { before = UiHarness::Snapshot (Content()); });
    Play();

    // The welcome step points at the window's centre: centred bubble, Next only, all dimmed.
    juce::Rectangle<int> bubbleBounds;
    juce::Image dimmed;
    ui.Run ([&] {
        EXPECT_EQ (View().getBounds(), Content().getLocalBounds());
        // A highlight of no width stands for a step without a target, so there is no hole to draw
        // and the bubble is centred.
        EXPECT_EQ (View().GetHighlight().getWidth(), 0);
        EXPECT_EQ (Buttons(), "Next");
        bubbleBounds = Bubble().getBounds();
        EXPECT_NEAR (bubbleBounds.getCentreX(), Content().getWidth() / 2, 1);
        EXPECT_NEAR (bubbleBounds.getCentreY(), Content().getHeight() / 2, 1);
        EXPECT_FALSE (View().GetLessonWindow().GetArrow().isVisible()) << "a centred bubble has no arrow";
        dimmed = UiHarness::Snapshot (Content());
    });
    // Outside the bubble every pixel is the picture under black at 0.65: 35 % of each channel.
    for (const juce::Point<int> p : { juce::Point<int> (20, 20), { Content().getWidth() - 20, Content().getHeight() - 20 },
                                     { 40, Content().getHeight() / 2 } })
    {
        // Black at 0.65 leaves 0.35 of each channel, so a value of 200 should become 70. The
        // tolerance of 3 absorbs rounding in the blending.
        const auto a = PixelAt (before, p), b = PixelAt (dimmed, p);
        EXPECT_NEAR (b.getRed(), a.getRed() * 0.35, 3) << p.toString();
        EXPECT_NEAR (b.getGreen(), a.getGreen() * 0.35, 3) << p.toString();
        EXPECT_NEAR (b.getBlue(), a.getBlue() * 0.35, 3) << p.toString();
    }

    // Return is Next: the mixer step is restored (the second track selected) and points at the
    // mixer button.
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::returnKey));
    const bool shownOne = AwaitShown (1);
    ASSERT_TRUE (shownOne);
    juce::Rectangle<int> target;
    juce::Image shown;
    ui.Run ([&] {
        target = FindControl (DT_SONG, DF_SHOW_MIXER_VIEW, -1);
        EXPECT_FALSE (target.isEmpty()) << "the mixer button is on screen";
        EXPECT_EQ (View().GetHighlight(), target) << "the hole is the control's bounds";
        EXPECT_EQ (Buttons(), "Back") << "a step waiting for input has no Next";
        EXPECT_FALSE (Bubble().getBounds().intersects (target));
        // The pulse may be absent, so it is checked for null. When present it must cover exactly
        // the hole, and it is hidden before either picture below is taken.
        if (auto* pulse = View().GetPulse())
        {
            EXPECT_EQ (pulse->getBounds(), target);
            pulse->setVisible (false); // its phase moves with the clock; the picture is taken without it
        }
        EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (Content()),
                                                   GetSourceDirectory().getChildFile ("tests/home/golden"), "lesson_player_wait_step"));
        shown = UiHarness::Snapshot (Content());
        before = shown;
    });
    // Checked again outside the lambda, where an ASSERT really ends the test; the code below uses
    // the centre of this rectangle for probing and clicking.
    ASSERT_FALSE (target.isEmpty());
    // Inside the hole the control is as it is without the lesson; everywhere outside the hole,
    // the bubble and its arrow, each channel is 35 % of the plain picture's (black at 0.65).
    {
        juce::Image plain;
        juce::Array<juce::Rectangle<int>> lit;
        ui.Run ([&] {
            auto& w = View().GetLessonWindow();
            // The four areas that are not dimmed: the hole, the bubble, its arrow and the close
            // button. The probes below skip them.
            lit = { target, w.GetBubble().getBounds(), w.GetArrow().getBounds(), w.GetCloseButton().getBounds() };
            // Hiding the view for one snapshot gives the plain picture in the very state the step
            // restored. The picture from the start of the test would not do, as the second track
            // was not yet selected by the step.
            View().setVisible (false);
            plain = UiHarness::Snapshot (Content());
            View().setVisible (true);
        });
        // The second point lies 2 pixels inside the corner, so a hole that is shifted or too small
        // by more than that is noticed as well as one that is missing.
        for (const juce::Point<int> p : { target.getCentre(), target.getTopLeft() + juce::Point<int> (2, 2) })
            EXPECT_EQ (PixelAt (shown, p), PixelAt (plain, p)) << p.toString();
        int probed = 0, bright = 0;
        // A coarse grid is enough to find a patch that is not dimmed and keeps the test quick. A
        // picture of 1000 by 700 would give 143 by 100, or 14300 points, before the lit areas are
        // skipped.
        for (int y = 2; y < plain.getHeight(); y += 7)
            for (int x = 2; x < plain.getWidth(); x += 7)
            {
                // Widened by 2 pixels so that smoothed edges of the lit parts are not taken for
                // dimmed background.
                if (std::any_of (lit.begin(), lit.end(), [&] (auto r) { return r.expanded (2).contains (x, y); }))
                    continue;
                const auto a = plain.getPixelAt (x, y), b = shown.getPixelAt (x, y);
                ++probed;
                // Dark pixels say nothing about dimming: a channel of 4 should become 1.4, and an
                // undimmed 4 is still within the tolerance of 3. Bright ones decide, since 128
                // must fall to about 45, so they are counted and at least one is required below.
                bright += a.getBrightness() > 0.5f ? 1 : 0;
                ASSERT_NEAR (b.getRed(), a.getRed() * 0.35, 3) << x << "," << y;
                ASSERT_NEAR (b.getGreen(), a.getGreen() * 0.35, 3) << x << "," << y;
                ASSERT_NEAR (b.getBlue(), a.getBlue() * 0.35, 3) << x << "," << y;
            }
        // Guards against a loop that passes because nearly every point was skipped or the picture
        // was too small.
        EXPECT_GT (probed, 5000);
        EXPECT_GT (bright, 0) << "the probes cross bright parts of the song view";
    }

    // Return does nothing on a step that waits; a click beside the target changes nothing.
    EXPECT_EQ (SelectedTrack(), 1) << "restored";
    // The mixer has to be hidden here, or finding it shown after the click would prove nothing.
    ASSERT_FALSE (MixerShown());
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::returnKey));
    ui.Flush();
    EXPECT_EQ (Lesson()->GetCurrentStep(), 1);
    ClickAt ({ 10, 300 }); // beside the target, over the track list
    ui.Flush();
    EXPECT_FALSE (MixerShown());
    EXPECT_EQ (Lesson()->GetCurrentStep(), 1);

    // The user's own click on the target reaches the real button and completes the step.
    ClickAt (target.getCentre());
    // Reaching the closing step shows that the server's notification about the mixer completed the
    // waiting step, without Next being pressed.
    const bool shownTwo = AwaitShown (2);
    ASSERT_TRUE (shownTwo);
    EXPECT_TRUE (MixerShown()) << "the click reached the real button";
    ui.Run ([&] {
        EXPECT_EQ (Buttons(), "Restart Lesson,More Lessons");
    });
    // The last step closes at once with Escape.
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    EXPECT_FALSE (Lesson()->IsActive());
    ui.Run ([&] { EXPECT_FALSE (View().isVisible()); });
}

// Goes through the lesson with Next, one table row per step, and compares position, buttons and
// picture. Rows are matched to steps by index, so a step added to the lesson file needs a row at
// the same place.
TEST_F (LessonPlayer, EveryStepOfAHandWrittenLessonShowsItsBubbleHoleAndButtons)
{
    const auto fixture = GetSourceDirectory().getChildFile ("tests/home/fixtures/lesson_tour.lesson");
    Play (fixture.loadFileAsString());
    struct Case
    {
        // A data type of 0 marks a centred step without a target.
        int dataType, function, index;   // the target, none for a centred step
        const char* buttons;
        const char* golden;
    };
    const Case cases[] = {
        { 0, 0, -1, "Next", "lesson_tour_welcome" },
        { DT_SONG, DF_SHOW_MIXER_VIEW, -1, "Back,Next", "lesson_tour_mixer" },
        { DT_GLOBAL, DF_UNDO, -1, "Back,Next", "lesson_tour_undo" },
        { 0, 0, -1, "Restart Lesson,More Lessons", "lesson_tour_finished" },
    };
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // Play has already shown step 0, so Next is clicked only for the rows after it.
        if (i > 0)
        {
            juce::Point<int> next;
            // ClickOn takes a point in the coordinates of the component it is given, so this
            // centre is not mapped to the content.
            ui.Run ([&] { next = Bubble().GetNextButton().getLocalBounds().getCentre(); });
            ClickOn (Bubble().GetNextButton(), next, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
            const auto shown = AwaitShown (i);
            ASSERT_TRUE (shown) << c.golden;
        }
        // The pointer leaves the bubble, so no button is pictured under it: the buttons of a step
        // appear where the last step's were, and which of them the pointer is found over depends
        // on when the window's own mouse moves arrive.
        MoveTo (Content(), { Content().getWidth() / 2, Content().getHeight() - 120 });
        ui.Flush();
        ui.Run ([&] {
            auto& w = View().GetLessonWindow();
            for (auto* b : { &Bubble().GetBackButton(), &Bubble().GetNextButton(), &Bubble().GetRestartButton(),
                             &Bubble().GetMoreLessonsButton() })
                EXPECT_FALSE (b->isOver()) << c.golden << ": " << b->getButtonText();
            EXPECT_EQ (Buttons(), c.buttons) << c.golden;
            if (c.dataType == 0)
            {
                EXPECT_EQ (View().GetHighlight().getWidth(), 0) << c.golden;
                // One pixel of slack, because halving an odd size or remainder rounds: a width of
                // 1001 gives 500.
                EXPECT_NEAR (Bubble().getBounds().getCentreX(), Content().getWidth() / 2, 1) << c.golden;
                EXPECT_NEAR (Bubble().getBounds().getCentreY(), Content().getHeight() / 2, 1) << c.golden;
                EXPECT_FALSE (w.GetArrow().isVisible()) << c.golden;
            }
            else
            {
                const auto target = FindControl (c.dataType, c.function, c.index);
                ASSERT_FALSE (target.isEmpty()) << c.golden;
                EXPECT_EQ (View().GetHighlight(), target) << c.golden;
                EXPECT_FALSE (Bubble().getBounds().intersects (target)) << c.golden;
                EXPECT_TRUE (w.GetArrow().isVisible()) << c.golden;
                if (c.function == DF_UNDO)
                    EXPECT_LE (Bubble().getRight(), target.getX()) << "the step asks for the left side, not the room below";
            }
            if (auto* pulse = View().GetPulse())
                pulse->setVisible (false); // its phase moves with the clock
            // The picture comes last in the lambda, after the pulse is hidden and the pointer has
            // been moved away.
            EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (Content()),
                                                       GetSourceDirectory().getChildFile ("tests/home/golden"), c.golden));
        });
    }
}

// Escape halfway through a lesson must raise a question and leave the lesson running; the question
// is not answered here, so TearDown finds the lesson still attached.
TEST_F (LessonPlayer, EscapeBeforeTheLastStepAsksFirst)
{
    EXPECT_EQ (window->GetContent().GetLessonEditor(), nullptr) << "no editor outside lesson editor mode";
    Play();
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    // The cast gives null both when no dialog is up and when the top one is of another kind;
    // either way the content's own stack is tried next.
    auto* dialog = dynamic_cast<OkCancelDialog*> (ui.GetTopDialog());
    if (dialog == nullptr)
    {
        // The main window's content holds its own stack.
        ui.Run ([&] {
            auto& stack = Content().GetDialogs();
            // The newest dialog is the last entry, at size minus one, so an empty stack has to be
            // ruled out first.
            if (stack.GetSize() > 0)
                dialog = dynamic_cast<OkCancelDialog*> (&stack.Get (stack.GetSize() - 1)->GetDialog());
        });
    }
    ASSERT_NE (dialog, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetMessageLabel().getText(),
                   "Are you sure you want to exit this lesson?\n\nYou will need to start from the beginning if you leave.");
    });
    EXPECT_TRUE (Lesson()->IsActive()) << "nothing closes before the answer";
}

TEST_F (LessonPlayer, MoreLessonsAtTheLastStepClosesTheSongAndShowsTheLessonScreen)
{
    Play();
    // Index 2 is the last of the three steps in the built-in lesson.
    const auto more = LastStepButton (2, &LessonBubble::GetMoreLessonsButton);
    ASSERT_FALSE (HasFailure());
    // Sets a known starting point: with the song on screen and the lesson screen reported as not
    // shown, the change after the click can only come from the button.
    CallServer (DT_SONG, DF_SHOW_SONG, {}, ServerValue::FromBool (true)); // the song is on screen
    ASSERT_FALSE (CallServerDirect (DT_GLOBAL, DF_SHOW_LESSON_SCREEN).GetBool());
    ClickAt (more);
    // The click starts a chain of work that need not be finished when ClickAt returns, so the
    // result is polled for.
    ASSERT_TRUE (WaitUntil ([&] {
        ui.Flush();
        return CallServerDirect (DT_GLOBAL, DF_SHOW_LESSON_SCREEN).GetBool();
    })) << "the lesson screen is shown";
    ui.Run ([&] { EXPECT_EQ (ui.GetServer().GetServer().GetSong (-1), nullptr) << "the lesson's song is closed"; });
    // The server has closed the song, so the pointer no longer refers to anything.
    song = nullptr;
}

TEST_F (LessonPlayer, AStepNamingAnUnknownFunctionIsPassedOverAndTheNextStepsControlIsShown)
{
    Play ("<lesson version=\"2\">"
          "<step first_step=\"1\"><name>Welcome</name></step>"
          "<step target=\"DT_SONG\" function=\"DF_NO_SUCH_THING\"><name>Gone</name></step>"
          "<step target=\"DT_SONG\" function=\"DF_SHOW_MIXER_VIEW\" justification=\"TOP\"><name>The mixer</name>"
          "<description>Every track's level and pan.</description></step>"
          "<step last_step=\"1\"><name>Lesson Finished</name></step>"
          "</lesson>");
    // A single Return goes from step 0 to step 2, as step 1 finds no control to point at and does
    // not wait for the user.
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (AwaitShown (2)) << "no control answers for the unknown function, so its step is passed over";
    ui.Run ([&] {
        // A function name that is not known is read as 0 and the step stays in the list, so the
        // indices of the steps after it do not shift.
        EXPECT_EQ (Lesson()->GetStep (1)->GetFunction(), 0);
        const auto target = FindControl (DT_SONG, DF_SHOW_MIXER_VIEW, -1);
        ASSERT_FALSE (target.isEmpty());
        EXPECT_EQ (View().GetHighlight(), target);
        EXPECT_LE (Bubble().getBottom(), target.getY()) << "the step asks for the side above (its name in capitals)";
        EXPECT_EQ (Buttons(), "Back,Next");
    });
}

// Two steps point at the same button and differ in the side asked for and in waiting, so any
// difference in bubble and buttons comes from those attributes.
TEST_F (LessonPlayer, AMuteStepPointsAtTheSecondTracksMuteButtonBelowItOrAboveWhenTopIsAskedAndTheClickMutes)
{
    Play ("<lesson version=\"2\">"
          "<step first_step=\"1\"><name>Welcome</name></step>"
          "<step target=\"DT_TRACK\" function=\"DF_MUTE\" index=\"1\" track_index=\"1\" show_track_header_wide=\"1\">"
          "<name>Mute</name>"
          "<description>This button silences the bass.</description></step>"
          "<step target=\"DT_TRACK\" function=\"DF_MUTE\" index=\"1\" track_index=\"1\" show_track_header_wide=\"1\" justification=\"TOP\""
          " wait_for_input=\"1\">"
          "<name>Mute it</name><description>Now click it.</description></step>"
          "<step last_step=\"1\"><name>Lesson Finished</name></step>"
          "</lesson>");
    // Selects the first track beforehand, so that finding track 1 selected later proves that the
    // step restored it.
    ui.Run ([&] { CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (0)); });
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (AwaitShown (1));
    juce::Rectangle<int> target;
    ui.Run ([&] {
        EXPECT_EQ (SelectedTrack(), 1) << "the step's recorded selection is restored";
        EXPECT_TRUE (CallServerDirect (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE).GetBool()) << "and the wide headers, which show the mute button";
        // Index 1 is needed here because each track has a mute button; it picks the one in the
        // second track's header.
        target = FindControl (DT_TRACK, DF_MUTE, 1);
        ASSERT_FALSE (target.isEmpty());
        EXPECT_EQ (View().GetHighlight(), target);
        EXPECT_GE (Bubble().getY(), target.getBottom()) << "there is room below, so the automatic side is below";
        EXPECT_EQ (Buttons(), "Back,Next");
    });

    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (AwaitShown (2));
    ui.Run ([&] {
        EXPECT_EQ (View().GetHighlight(), target);
        EXPECT_LE (Bubble().getBottom(), target.getY()) << "\"TOP\" asks for the side above";
        EXPECT_EQ (Buttons(), "Back") << "a step that waits has no Next";
        // Not muted yet, so the value read after the click must come from the click. Index 1 is
        // again the second track.
        EXPECT_FALSE (CallServerDirect (DT_TRACK, DF_MUTE, ServerValue::FromInt (1)).GetBool());
    });
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::returnKey));
    ui.Flush();
    EXPECT_EQ (Lesson()->GetCurrentStep(), 2) << "Return does not pass a step that waits";

    // The target found for the earlier step still holds, as the highlight was just checked to be
    // the same rectangle.
    ClickAt (target.getCentre());
    ASSERT_TRUE (AwaitShown (3)) << "the click on the mute button is the awaited action";
    ui.Run ([&] { EXPECT_TRUE (CallServerDirect (DT_TRACK, DF_MUTE, ServerValue::FromInt (1)).GetBool()) << "it reached the real button"; });
}

// Asks for a side where the bubble cannot fit and checks its inner layout, so a bubble squeezed
// against the window's edge may not overlap its buttons or let its text run into them.
TEST_F (LessonPlayer, ABubbleForcedToASideWithoutRoomKeepsItsButtonsApartAndItsTextInside)
{
    // The mixer button sits at the window's bottom-left corner: there is no room on its left.
    Play ("<lesson version=\"2\">"
          "<step first_step=\"1\"><name>Welcome</name></step>"
          "<step target=\"DT_SONG\" function=\"DF_SHOW_MIXER_VIEW\" justification=\"left\"><name>The mixer</name>"
          "<description>This button opens the mixer, where every track of the song shows its level, its pan and "
          "its sends, and where the master strip sets the level of the whole mix.</description></step>"
          "<step last_step=\"1\"><name>Lesson Finished</name></step>"
          "</lesson>");
    ui.KeyTo (Bubble(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (AwaitShown (1));
    ui.Run ([&] {
        const auto bubble = Bubble().getBounds();
        // These bounds are relative to the bubble, so they are compared with its local bounds and
        // not with its place in the window.
        const auto back = Bubble().GetBackButton().getBounds(), next = Bubble().GetNextButton().getBounds();
        EXPECT_EQ (Buttons(), "Back,Next");
        EXPECT_TRUE (Bubble().getLocalBounds().contains (back) && Bubble().getLocalBounds().contains (next))
            << back.toString() << " " << next.toString() << " in " << bubble.toString();
        EXPECT_GE (next.getX() - back.getRight(), back.getWidth()) << "room for the progress bar between them";
        EXPECT_GE (bubble.getX(), -12) << "inside the window";
        // The description wraps at the width the bubble ends with and stays above the buttons.
        const auto m = LessonMetrics::Current();
        // Wraps the text again with the bubble's final width less six spacings, then adds the
        // height of the lines to the top of the text. With a top of 60 and 5 lines of 16 the text
        // would end at 140, so Back may not start above 140.
        const int lines = LayoutDialogText (Lesson()->GetStep (1)->GetDescription(), m.textFont, bubble.getWidth() - 6 * m.spacing);
        const int textTop = m.margin + m.buttonHeight + m.paragraphGap;
        EXPECT_LE (textTop + lines * (int) m.fontHeight, back.getY()) << lines << " lines";
    });
}

TEST_F (LessonPlayer, RestartLessonAtTheLastStepReloadsTheSongAndPlaysFromTheFirstStep)
{
    // The song saved with the hand-written lesson beside it, then opened as a user opens it.
    auto& harness = ui.GetServer();
    const auto songs = harness.GetLibrary().getChildFile ("Songs");
    ASSERT_TRUE (songs.createDirectory().wasOk());
    const auto songFile = songs.getChildFile ("Tour.song");
    // The path given is Songs/Tour.song, but the song is stored in a folder of its own name, as
    // Songs/Tour/Tour.song. Saving runs as a job, so the file can be looked for only after
    // WaitForJobs.
    CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (songFile.getFullPathName()));
    harness.WaitForJobs();
    const auto saved = songs.getChildFile ("Tour/Tour.song");
    ASSERT_TRUE (saved.existsAsFile());
    // The lesson is found by its place and name, beside the song with the same base name, so it
    // must be copied there before the song is loaded.
    ASSERT_TRUE (GetSourceDirectory().getChildFile ("tests/home/fixtures/lesson_tour.lesson").copyFileTo (saved.withFileExtension ("lesson")));
    ui.Run ([&] { CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (saved.getFullPathName())); });
    harness.WaitForJobs();
    ASSERT_TRUE (AwaitShown (0)) << "a loaded lesson starts at its first step";
    // Kept only to compare addresses: a different current song after the restart shows that the
    // file was really opened again and the old song not just rewound.
    SongData* opened = nullptr;
    ui.Run ([&] { opened = ui.GetServer().GetServer().GetSong (-1); });
    song = nullptr;

    // The fixture has four steps, so the last one is at index 3.
    const auto restart = LastStepButton (3, &LessonBubble::GetRestartButton);
    ASSERT_FALSE (HasFailure());
    ClickAt (restart);
    harness.WaitForJobs();
    // Waiting for step 0 alone could be satisfied too early, so the change of song is awaited
    // first and the first step after it.
    ASSERT_TRUE (WaitUntil ([&] {
        ui.Flush();
        bool reloaded = false;
        ui.Run ([&] { reloaded = ui.GetServer().GetServer().GetSong (-1) != opened; });
        return reloaded;
    })) << "the song is opened again from its file";
    ASSERT_TRUE (AwaitShown (0));
    ui.Run ([&] {
        // All four steps are back, so the lesson was read again together with the song.
        EXPECT_EQ (Lesson()->GetNumSteps(), 4);
        EXPECT_EQ (Buttons(), "Next");
        EXPECT_EQ (CallServerDirect (DT_SONG, DF_FILENAME).GetString(), saved.getFullPathName());
    });
}

namespace
{
// The same window and song with lesson editor mode on, which makes the window create its editor.
// The helpers act through the server or the editor's own controls and flush afterwards, so a test
// can read the rows straight after each call.
class LessonEditor : public LessonPlayer
{
protected:
    bool EditorMode() const override { return true; }

    // Usable only in editor mode, as GetLessonEditor() gives null otherwise.
    LessonEditorContent& Editor() const { return window->GetContent().GetLessonEditor()->GetEditor(); }

    /** The header's text and the list's rows. */
    juce::String Rows() const
    {
        // One string for the whole state, such as "2 / 3 Steps | 1 : Welcome to this lesson |
        // ...". Comparing it checks the header, the order, the numbering and the names at once.
        juce::StringArray rows;
        ui.Run ([&] {
            rows.add (Editor().GetToolBar().GetLabel().getText());
            std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
                if (auto* item = dynamic_cast<LessonStepItem*> (&c))
                    rows.add (item->GetText());
                for (auto* child : c.getChildren())
                    walk (*child);
            };
            walk (Editor().GetList());
        });
        return rows.joinIntoString (" | ");
    }

    void Add (int dataType, int function, int index = -1)
    {
        // Sends the target of the new step as three values: data type, function and index, where
        // -1 means no index. The server picks the place in the list itself.
        ui.Run ([&] { CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (dataType), ServerValue::FromInt (function),
                                  ServerValue::FromInt (index)); });
        ui.Flush();
    }

    void Press (juce::Button& button)
    {
        // In JUCE triggerClick only posts a message, so the button's action has not run until the
        // flush below.
        ui.Run ([&] { button.triggerClick(); });
        ui.Flush();
    }
};
} // namespace

// One long session in the editor: each part works on the list the one before it left, so the order
// of the blocks matters. The rows are compared after each edit, and at the end the saved lesson is
// read back.
TEST_F (LessonEditor, AddsEditsMovesAndRemovesStepsAndTheLessonIsSavedWithTheSong)
{
    ASSERT_NE (window->GetContent().GetLessonEditor(), nullptr) << "lesson editor mode makes the editor";
    // The first number is the current index plus one, so index 0 of an empty list reads "1 / 0".
    EXPECT_EQ (Rows(), "1 / 0 Steps") << "no lesson yet";

    // "Add Lesson Step" picked from the mixer button's own menu, right-clicked and clicked
    // through the peers: the first added step makes the lesson and goes after the welcome step.
    juce::Rectangle<int> mixer;
    ASSERT_TRUE (WaitUntil ([&] {
        ui.Flush();
        ui.Run ([&] { mixer = FindControl (DT_SONG, DF_SHOW_MIXER_VIEW, -1); });
        return ! mixer.isEmpty();
    })) << "the mixer button is on screen";
    ClickOn (Content(), mixer.getCentre(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    // Stays null if the menu is not shown or the item is missing, as the ASSERT inside the lambda
    // does not end the test; the check after the lambda does.
    PopupWindow::Item* item = nullptr;
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        ASSERT_TRUE (popup->isVisible()) << "the right-click shows the menu";
        // GetRow gives null past the last row, which ends the loop.
        for (int i = 0; popup->GetRow (i) != nullptr; ++i)
            if (popup->GetRow (i)->GetText() == "Add Lesson Step")
                item = popup->GetRow (i);
    });
    ASSERT_NE (item, nullptr) << "lesson editor mode offers the item";
    ui.Run ([&] { EXPECT_EQ (item->GetItemId(), (int) BaseGuiControl::addLessonStepItem); });
    // The popup has a window of its own, so the click is sent through the item's peer, with a
    // point in the item's own coordinates.
    ClickOn (*item, { 10, 5 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    ui.Run ([] { EXPECT_FALSE (PopupWindow::GetShared()->isVisible()) << "the pick closes the menu"; });
    ui.Flush();
    // One added step makes three rows, because the new lesson brings its welcome and finished
    // steps with it. The added step becomes current, and its name is derived from its function.
    EXPECT_EQ (Rows(), "2 / 3 Steps | 1 : Welcome to this lesson | 2 : show mixer view | 3 : Lesson Finished");
    ui.Run ([&] {
        auto& inspector = Editor().GetInspector();
        EXPECT_EQ (inspector.GetNameEditor().GetText(), "show mixer view");
        EXPECT_EQ (inspector.GetTargetLabel().getText(), "DT_SONG");
        EXPECT_EQ (inspector.GetFunctionLabel().getText(), "DF_SHOW_MIXER_VIEW");
        EXPECT_FALSE (inspector.GetSearchEditor().isVisible()) << "no browser step";
        EXPECT_TRUE (inspector.GetRemoveButton().isEnabled());
        // Typing renames the step; the list follows at once.
        inspector.GetNameEditor().GetEditor().setText ("Open the mixer", true);
        // The second argument asks for the change to be notified as if typed; the step takes its
        // text from that notification, so the flush comes before the list is read.
        inspector.GetDescriptionEditor().GetEditor().setText ("The mixer shows every track.", true);
    });
    ui.Flush();
    EXPECT_EQ (Rows(), "2 / 3 Steps | 1 : Welcome to this lesson | 2 : Open the mixer | 3 : Lesson Finished");
    // The inspector acts on the current step, which is the mixer step at index 1.
    Press (Editor().GetInspector().GetWaitToggle());
    EXPECT_TRUE (Lesson()->GetStep (1)->GetWaitForInput());
    ui.Run ([&] {
        EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (Editor()), GetSourceDirectory().getChildFile ("tests/home/golden"),
                                                   "lesson_editor"));
    });
    EXPECT_EQ (Lesson()->GetStep (1)->GetDescription(), "The mixer shows every track.");

    // A browser step shows the search field; Move Up puts it before the mixer step.
    Add (DT_AUDIO_FILE_SOUND, DF_SELECT);
    // The new step goes in after the current one and ahead of the finished step, and becomes
    // current: position 3 of 4.
    EXPECT_EQ (Rows(), "3 / 4 Steps | 1 : Welcome to this lesson | 2 : Open the mixer | 3 : select | 4 : Lesson Finished");
    ui.Run ([&] { EXPECT_TRUE (Editor().GetInspector().GetSearchEditor().isVisible()); });
    Press (Editor().GetInspector().GetMoveUpButton());
    // The selection follows the moved step, so the header goes from 3 to 2 along with it.
    EXPECT_EQ (Rows(), "2 / 4 Steps | 1 : Welcome to this lesson | 2 : select | 3 : Open the mixer | 4 : Lesson Finished");
    // Move Up on the step at index 1 does nothing; Move Down before the finished step passes it.
    Press (Editor().GetInspector().GetMoveUpButton());
    EXPECT_EQ (Rows(), "2 / 4 Steps | 1 : Welcome to this lesson | 2 : select | 3 : Open the mixer | 4 : Lesson Finished");
    ui.Run ([] { CallServer (DT_LESSON_STEP, DF_SELECT, ServerValue::FromInt (2)); });
    ui.Flush();
    Press (Editor().GetInspector().GetMoveDownButton());
    EXPECT_EQ (Rows(), "4 / 4 Steps | 1 : Welcome to this lesson | 2 : select | 3 : Lesson Finished | 4 : Open the mixer");
    // Puts the mixer step back in front of the finished step: the index argument is left empty, so
    // the current step moves, and 2 is its new place in the list. The rows compared after the
    // removal below depend on this.
    ui.Run ([] { CallServer (DT_LESSON_STEP, DF_LIST_INDEX, {}, ServerValue::FromInt (2)); });
    ui.Flush();

    // The first and the last step cannot be moved or removed; Remove takes the current step.
    ui.Run ([] { CallServer (DT_LESSON_STEP, DF_SELECT, ServerValue::FromInt (0)); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (Editor().GetInspector().GetRemoveButton().isEnabled());
        EXPECT_FALSE (Editor().GetInspector().GetMoveDownButton().isEnabled());
    });
    ui.Run ([] { CallServer (DT_LESSON_STEP, DF_SELECT, ServerValue::FromInt (1)); });
    ui.Flush();
    Press (Editor().GetInspector().GetRemoveButton());
    // The header still says 2, as the step that followed the removed one has taken its index.
    EXPECT_EQ (Rows(), "2 / 3 Steps | 1 : Welcome to this lesson | 2 : Open the mixer | 3 : Lesson Finished");

    // "Add Splash Step" appends a centred window step after the finished step.
    ui.Run ([&] { Editor().GetList().MenuItemChosen (LessonStepListBox::addSplashStepId); });
    ui.Flush();
    // The splash step is added at the end without being selected, so the header keeps pointing at
    // position 2.
    EXPECT_EQ (Rows(), "2 / 4 Steps | 1 : Welcome to this lesson | 2 : Open the mixer | 3 : Lesson Finished | 4 : properties");
    EXPECT_EQ (Lesson()->GetStep (3)->GetJustification(), LessonStepData::justificationCenter);
    // Taken out again, so that the saved lesson has the three steps counted after reading it back.
    ui.Run ([] { CallServer (DT_LESSON_STEP, DF_REMOVE, ServerValue::FromInt (3)); });

    // Saved with the song in lesson editor mode; read back with the option off, it plays the
    // same steps, and a second save writes the same bytes.
    auto& harness = ui.GetServer();
    const auto songs = harness.GetLibrary().getChildFile ("Songs");
    ASSERT_TRUE (songs.createDirectory().wasOk());
    // Saved while editor mode is still on, and like the song itself the lesson lands in a folder
    // named after the song. The job has to finish before the file is read.
    CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (songs.getChildFile ("Lesson.song").getFullPathName()));
    harness.WaitForJobs();
    const auto lessonFile = songs.getChildFile ("Lesson/Lesson.lesson");
    ASSERT_TRUE (lessonFile.existsAsFile());
    const auto written = lessonFile.loadFileAsString();
    EXPECT_TRUE (written.contains ("<name>Open the mixer</name>")) << written;
    EXPECT_TRUE (written.contains ("wait_for_input=\"1\"")) << written;

    GetOptions().lesson_editor_mode = false;
    // A separate object, so that what it holds comes from the file alone and not from the lesson
    // still attached to the song.
    LessonData reread;
    ASSERT_TRUE (reread.Load (lessonFile.getFullPathName()));
    ASSERT_EQ (reread.GetNumSteps(), 3);
    EXPECT_EQ (reread.GetStep (1)->GetName(), "Open the mixer");
    EXPECT_EQ (reread.GetStep (1)->GetTarget(), DT_SONG);
    EXPECT_EQ (reread.GetStep (1)->GetFunction(), DF_SHOW_MIXER_VIEW);
    // Written under another name, so the first file stays as it was and the two texts can be
    // compared.
    const auto again = lessonFile.getSiblingFile ("again.lesson");
    ASSERT_TRUE (reread.Save (again.getFullPathName()));
    EXPECT_EQ (again.loadFileAsString(), written) << "save, load, save gives the same bytes";
}
