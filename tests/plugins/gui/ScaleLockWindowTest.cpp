// The scale lock window on a real window and the real server's scale-lock handlers: the rows
// follow the song's lock, its choices go to the song, and a refresh asks nothing of anyone.

#include "tests/views/song/SongViewTestSupport.h"

#include "model/SongData.h"
#include "plugins/gui/ScaleLockWindow.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
using Mods = juce::ModifierKeys;

class ScaleLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Keys" }, [] (SongData&) {});
        window = ui.Make<ScaleLockWindow>();
        anchor = ui.Make<juce::Component>();
        ui.Show (*anchor, { 20, 20, 60, 30 });
        ui.Run ([&] { window->Show (anchor.get(), FloatingWindow::placeBelow); });
        ui.Flush();
        // Made and deleted on the message thread, whose calls it hears.
        ui.Run ([this] { recorder = std::make_unique<UndoableCalls>(); });
    }
    void TearDown() override
    {
        ui.Run ([this] { recorder.reset(); });
        ui.Run ([&] { window->Hide(); });
        window.reset();
        anchor.reset();
    }
    void Set (int function, const ServerValue& value)
    {
        ui.Run ([&] { CallServer (DT_SONG, function, {}, value); });
        ui.GetServer().TakeNotifications();
        ui.Flush();
    }
    /** Whether the key and mode rows (label and box) are enabled. */
    juce::String Rows()
    {
        juce::String rows;
        ui.Run ([&] {
            rows << (window->GetKeyLabel().isEnabled() ? "key " : "-key ") << (window->GetKeyBox().isEnabled() ? "box " : "-box ")
                 << (window->GetModeLabel().isEnabled() ? "mode " : "-mode ") << (window->GetModeBox().isEnabled() ? "box" : "-box");
        });
        return rows;
    }

    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<ScaleLockWindow> window;
    std::shared_ptr<juce::Component> anchor;
    std::unique_ptr<UndoableCalls> recorder;
};
} // namespace

TEST_F (ScaleLock, TheRowsAreEnabledExactlyWhileTheLockIsOn)
{
    ui.Run ([&] { ASSERT_TRUE (window->isShowing()); });
    EXPECT_EQ (Rows(), "-key -box -mode -box");
    EXPECT_TRUE (UiHarness::MatchesGolden (*window, "../../plugins/gui/golden/scale_lock_off"));

    // The button sends its state; the lock's notification enables the rows at once.
    auto& calls = *recorder;
    calls.Take();
    ui.Click (window->GetActiveButton(), { 10, 10 });
    ui.Flush();
    EXPECT_EQ (calls.Take(), Lines ({ "DT_SONG DF_SCALE_LOCK_ACTIVE int:-1 bool:true -" }));
    ui.GetServer().TakeNotifications();
    ui.Flush();
    EXPECT_EQ (Rows(), "key box mode box");
    EXPECT_TRUE (UiHarness::MatchesGolden (*window, "../../plugins/gui/golden/scale_lock_on"));

    Set (DF_SCALE_LOCK_ACTIVE, ServerValue::FromBool (false));
    EXPECT_EQ (Rows(), "-key -box -mode -box");
}

TEST_F (ScaleLock, ChoicesGoToTheSongAndARefreshSendsNothing)
{
    Set (DF_SCALE_LOCK_ACTIVE, ServerValue::FromBool (true));
    auto& calls = *recorder;
    calls.Take();
    struct Case { const char* name; bool key; juce::String item; juce::String sent; };
    const Case cases[] = {
        { "the key D", true, "D", "DT_SONG DF_SCALE_LOCK_KEY - int:2 -" },
        { "Japanese", false, "Japanese", "DT_SONG DF_SCALE_LOCK_MODE - int:14 -" },
        { "Pentatonic", false, "Pentatonic", "DT_SONG DF_SCALE_LOCK_MODE - int:3 -" },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            auto& box = c.key ? window->GetKeyBox() : window->GetModeBox();
            box.SelectItemByText (c.item);
            box.SetSelectedIndex (box.GetSelectedIndex(), true);
        });
        ui.Flush();
        EXPECT_EQ (Only (calls.Take(), { "DF_SCALE_LOCK_KEY", "DF_SCALE_LOCK_MODE" }), Lines ({ c.sent })) << c.name;
    }
    ui.Run ([&] {
        EXPECT_EQ (song->GetScaleLock()->GetKey(), 2);
        EXPECT_EQ (song->GetScaleLock()->GetMode(), 3);
    });

    // The key changed elsewhere: the next show shows it, and telling no listener sends nothing.
    Set (DF_SCALE_LOCK_KEY, ServerValue::FromInt (7));
    calls.Take();
    ui.Run ([&] { window->Hide(); });
    ui.Advance (1000);
    ui.Run ([&] { window->Show (anchor.get(), FloatingWindow::placeBelow); });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (window->GetKeyBox().GetSelectedText(), "G"); });
    EXPECT_TRUE (Only (calls.Take(), { "DF_SCALE_LOCK_KEY", "DF_SCALE_LOCK_MODE" }).isEmpty());
}
