// The joystick by mouse through the window's peer and its options, the game's keys held through
// the X server, and the game's sound heard on its drum track through the offline device.

#include "tests/game/MiniGameFixture.h"
#include "tests/common/TestSupport.h"

#include "app/OptionsData.h"
#include "engine/OfflineAudioIODevice.h"
#include "game/TinderInvadersGameScreen.h"
#include "game/TinderInvadersJoystick.h"
#include "model/SongData.h"

namespace
{
using Mods = juce::ModifierKeys;

// Adds nothing to the fixture, but gives these tests a suite name of their own.
class Joystick : public MiniGameFixture
{
};
} // namespace

TEST_F (Joystick, ACentrePressGivesNothingDragsStopAtTheEndsAndReleaseCentresAtOnce)
{
    auto stick = ui.Make<TinderInvadersJoystick>();
    ui.Show (*stick, { 10, 10, 142, 71 });
    ui.Run ([&] {
        // The travel is half the width less half the height in whole pixels: 142 / 2 − 71 / 2 = 71
        // − 35 = 36 to either side. A position is the offset from the centre divided by it.
        EXPECT_EQ (stick->GetTravel(), 71 - 35);
        EXPECT_EQ (stick->GetPosition(), 0.0);
    });
    // The steps form one gesture, so their order matters: the single press comes first and the
    // drags continue it. At x = 71 + 18 the position is 18 / 36 = 0.5, at 71 − 9 it is −0.25, and
    // points beyond an end stop at ±1.
    struct Step { const char* name; int x; bool drag; double want; };
    const Step steps[] = {
        { "press at the centre", 71, false, 0.0 },
        { "a little right", 71 + 18, true, 0.5 },
        { "past the right end", 300, true, 1.0 },
        { "past the left end", -200, true, -1.0 },
        { "a little left", 71 - 9, true, -0.25 },
    };
    for (const auto& s : steps)
    {
        if (s.drag)
            ui.Drag (*stick, { s.x, 30 });
        else
            ui.Press (*stick, { s.x, 30 }, Mods::leftButtonModifier);
        ui.Run ([&] { EXPECT_DOUBLE_EQ (stick->GetPosition(), s.want) << s.name; });
    }
    // Released where the last drag ended, at −0.25, so the 0 below can only come from the release
    // itself.
    ui.Release (*stick, { 71 - 9, 30 }, {});
    ui.Run ([&] {
        EXPECT_EQ (stick->GetPosition(), 0.0);
        EXPECT_FALSE (stick->IsPressed());
    });
}

TEST_F (Joystick, ItsOptionsAreClampedAndSizeItAgainstTheFireButton)
{
    struct Case { double width, dead; int wantWidth; double wantDead; };
    // The width is a multiple of the fire button's 71 px, held between 1.5 and 3: 5.0 gives 3 × 71
    // = 213, and 1.0 gives 1.5 × 71 = 106.5, cut to 106. The dead space is held between 0 and
    // 0.75.
    for (const auto& c : { Case { 5.0, -1.0, 3 * 71, 0.0 }, Case { 2.0, 0.15, 2 * 71, 0.15 }, Case { 1.0, 0.9, 106, 0.75 } })
    {
        // Set before the dialog opens; each case builds a new dialog under its own options.
        GetOptions().joystick_width = c.width;
        GetOptions().joystick_dead_space = c.dead;
        auto* dialog = Open();
        Post (dialog, MessageId::PlayMiniGame);
        ui.Run ([&] {
            auto& screen = dialog->GetGameScreen();
            EXPECT_EQ (screen.GetState().fire.bounds.getHeight(), 71);
            EXPECT_EQ (screen.GetJoystick().getWidth(), c.wantWidth) << c.width;
            EXPECT_EQ (screen.GetJoystick().getHeight(), 71);
            EXPECT_EQ (TinderInvadersJoystick::GetDeadSpace(), c.wantDead);
        });
        Close (dialog);
    }
    // The options outlive the dialogs, so the last case's values must not stay behind for later
    // tests.
    GetOptions().joystick_width = 2.0;
    GetOptions().joystick_dead_space = 0.15;
}

TEST_F (Joystick, TheStickSteersTheShipPastTheDeadSpaceOnly)
{
    auto* dialog = Open();
    Post (dialog, MessageId::PlayMiniGame);
    auto& screen = dialog->GetGameScreen();
    auto& stick = screen.GetJoystick();
    ui.Run ([&] { screen.Pause(); }); // the test's own ticks only
    // dx is the press's offset from the centre, want the ship's move in one tick. With a travel of
    // 36 and a dead space of 0.15, 5 px is 0.139 and gives nothing, while 30 px (0.83) and 60 px
    // (stopped at 1) both give the full 11 px.
    struct Case { int dx; int want; };
    for (const auto& c : { Case { 0, 0 }, Case { 5, 0 }, Case { -30, -11 }, Case { 60, 11 } })
    {
        int x = 0;
        ui.Run ([&] {
            screen.GetState().ship.bounds.setX (400);
            x = stick.getWidth() / 2;
        });
        ui.Press (stick, { x + c.dx, 30 }, Mods::leftButtonModifier);
        ui.Run ([&] {
            // No missile can hit the ship in this tick, and each case starts from the same
            // counter. Called directly, Step moves the ship even while the game is paused.
            screen.GetState().invaderMissiles.clear();
            screen.GetState().stepCounter = 1;
            screen.Step();
            EXPECT_EQ (screen.GetState().ship.bounds.getX() - 400, c.want) << c.dx;
        });
        ui.Release (stick, { x + c.dx, 30 }, {});
    }
}

TEST_F (Joystick, HeldKeysMoveAndFireAndBothArrowsLeaveTheShipToTheStick)
{
    auto* dialog = Open();
    Post (dialog, MessageId::PlayMiniGame);
    auto& screen = dialog->GetGameScreen();
    ui.Run ([&] {
        screen.Pause(); // the test's own ticks only
        screen.getTopLevelComponent()->toFront (true);
        screen.grabKeyboardFocus();
    });
    // The focus arrives with the X server's answer, which a loaded machine sends late.
    ASSERT_TRUE (WaitUntil ([&] {
        bool focused = false;
        ui.Run ([&] { focused = screen.hasKeyboardFocus (true); });
        return focused;
    }, 5000));
    ui.Flush();
    auto xdotool = [] (const juce::String& args) {
        juce::ChildProcess p;
        ASSERT_TRUE (p.start ("xdotool " + args));
        // Waiting for the process to end means the key event has been sent before the next tick is
        // asked for.
        p.waitForProcessToFinish (10000);
    };
    auto tick = [&] (int count) {
        for (int k = 0; k < count; ++k)
        {
            // Key events that have arrived are handled before the tick looks at the keys.
            ui.Flush();
            ui.Run ([&] {
                screen.GetState().invaderMissiles.clear();
                screen.GetState().bonusShip.visible = false;
                screen.Step();
            });
        }
    };
    int x0 = 0;
    ui.Run ([&] {
        screen.GetState().ship.bounds.setX (400);
        x0 = 400;
    });
    xdotool ("keydown Right");
    tick (3);
    ui.Run ([&] { EXPECT_EQ (screen.GetState().ship.bounds.getX(), x0 + 33); });
    xdotool ("keydown Left");
    tick (3);
    ui.Run ([&] { EXPECT_EQ (screen.GetState().ship.bounds.getX(), x0 + 33) << "both held: the centred stick"; });
    // Left is still down, so two ticks of 11 px take the ship from 433 back to 411, which is x0 +
    // 11.
    xdotool ("keyup Right");
    tick (2);
    ui.Run ([&] { EXPECT_EQ (screen.GetState().ship.bounds.getX(), x0 + 11); });
    xdotool ("keyup Left");
    tick (1);
    ui.Run ([&] {
        EXPECT_EQ (screen.GetState().leftKey, 0);
        EXPECT_EQ (screen.GetState().rightKey, 0);
    });

    xdotool ("keydown space");
    tick (1);
    ui.Run ([&] {
        EXPECT_TRUE (screen.GetState().playerMissile.visible);
        EXPECT_TRUE (screen.GetState().firePressedShown);
        EXPECT_EQ (screen.GetState().shotsFired, 1);
    });
    xdotool ("keyup space");
    tick (1);
    ui.Run ([&] {
        EXPECT_EQ (screen.GetState().fireKey, 0);
        EXPECT_FALSE (screen.GetState().firePressedShown);
    });
}

TEST_F (Joystick, TheBonusPadSoundsOnTheGamesDrumTrack)
{
    auto* dialog = OpenOnTheOfflineDevice (3.0);
    ASSERT_NE (dialog, nullptr);
    auto* device = ui.GetServer().GetOfflineDevice();
    // Opening the dialog has already captured some blocks, so the search starts from the count
    // reached here.
    const int start = device->GetNumCapturedFrames();
    ui.Run ([&] { dialog->PlaySound (9); });
    ui.GetServer().RunBlocks (20);
    const int end = device->GetNumCapturedFrames();
    // 4410 frames are 0.1 s at 44100 Hz, the whole length of the pad's sample.
    ASSERT_GT (end - start, 4410);

    // Pad 9's sample is a 2200 Hz sine: count the zero crossings where the output is loud.
    const float* left = device->GetCapturedOutput (0);
    ASSERT_NE (left, nullptr);
    // The sample peaks at 0.5, so the first frame above 0.01 marks its start and any silence ahead
    // of it is passed over.
    int onset = -1;
    for (int i = start; i < end && onset < 0; ++i)
        if (std::abs (left[i]) > 0.01f)
            onset = i;
    ASSERT_GE (onset, 0) << "the pad was heard";
    // Half the sample's length, so the window ends before the burst does.
    const int window = 2205; // 50 ms
    ASSERT_LT (onset + window, end);
    int crossings = 0;
    for (int i = onset + 1; i < onset + window; ++i)
        crossings += (left[i - 1] < 0.0f) != (left[i] < 0.0f) ? 1 : 0;
    const double expected = 2.0 * 2200.0 * window / 44100.0; // 220
    // Pad 8, at 1980 Hz, would give 198 crossings, so a tolerance of 6 still tells the
    // neighbouring pads apart.
    EXPECT_NEAR (crossings, expected, 6.0);
}
