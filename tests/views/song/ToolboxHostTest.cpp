// The song screen's transport bar as the toolbox's host: its tool button opens the timeline's
// window in the timeline view and the clip grid's in the clip view, both anchored under the
// button, and a view switch closes a window of the other view.

#include "tests/views/song/SongFrameFixture.h"

namespace
{
class ToolboxHost : public SongFrameTest
{
protected:
    TransportView& Bar() { return view->transportView; }

    void ClickButton()
    {
        ui.Advance (1000);
        ui.Click (Bar().toolboxButton, { 30, 20 });
        Deliver();
    }

    bool Shown (juce::Component& c)
    {
        bool showing = false;
        ui.Run ([&] { showing = c.isShowing(); });
        return showing;
    }
};
} // namespace

TEST_F (ToolboxHost, TheTransportBarOpensTheWindowOfTheViewShown)
{
    struct Case
    {
        const char* what;
        int view;
        bool clipWindow;
    };
    const Case cases[] = {
        { "timeline", DF_SHOW_TIMELINE_VIEW, false },
        { "clip view", DF_SHOW_CLIP_VIEW, true },
        { "timeline again", DF_SHOW_TIMELINE_VIEW, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Set (DT_SONG, c.view, true);
        Deliver();
        FloatingWindow& expected = c.clipWindow ? (FloatingWindow&) Bar().clipViewToolboxWindow
                                                : (FloatingWindow&) Bar().timelineToolboxWindow;
        FloatingWindow& other = c.clipWindow ? (FloatingWindow&) Bar().timelineToolboxWindow
                                             : (FloatingWindow&) Bar().clipViewToolboxWindow;
        ui.Run ([&] {
            ASSERT_TRUE (Bar().toolboxButton.isShowing());
            EXPECT_EQ (Bar().toolboxButton.GetWindow(), &expected);
        });
        ClickButton();
        EXPECT_TRUE (Shown (expected));
        EXPECT_FALSE (Shown (other));
        ui.Run ([&] {
            // Under the button, its right edge near the button's.
            const auto button = Bar().toolboxButton.getScreenBounds(), window = expected.getScreenBounds();
            EXPECT_GE (window.getY(), button.getBottom() - 12);
            EXPECT_NEAR (window.getRight(), button.getRight(), 30);
            EXPECT_TRUE (CallServerDirect (DT_SONG, DF_SHOW_TOOLBOX_WINDOW).GetBool());
        });
    }

    // The timeline's window is open: switching to the clip view closes it and the flag.
    Set (DT_SONG, DF_SHOW_CLIP_VIEW, true);
    Deliver();
    EXPECT_FALSE (Shown (Bar().timelineToolboxWindow));
    EXPECT_FALSE (Shown (Bar().clipViewToolboxWindow));
    ui.Run ([&] { EXPECT_FALSE (CallServerDirect (DT_SONG, DF_SHOW_TOOLBOX_WINDOW).GetBool()); });
}
