// The mixer page on a real song: k tracks give k - 1 scrolling strips bound to tracks 0 .. k - 2
// and the master's strip at the right edge, rebuilt when a track comes or goes and re-bound in
// place otherwise; the layout with and without the mini timeline bar and the scroll bar; the
// shadow against the master strip.

#include "tests/views/song/SongViewTestSupport.h"

#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/GuiCallback.h"
#include "server/ServerFacade.h"
#include "views/song/MixerView.h"
#include "views/song/TimelineStyle.h"

namespace
{
// The song view's part: it hands the mixer every notification.
class MixerHost : public GuiCallback
{
public:
    explicit MixerHost (MixerView& m) : mixer (m) {}
    void UpdateGui (const ServerNotification& n) override { mixer.UpdateGui (n); }

private:
    MixerView& mixer;
};

class Mixer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Drums", "Bass", "Keys" }, [] (SongData&) {});
        ShowTimeline (true);
        mixer = ui.Make<MixerView>();
        host = ui.Make<MixerHost> (*mixer);
    }

    // The clip view replaces the timeline view.
    void ShowTimeline (bool timeline)
    {
        ui.Run ([timeline] { CallServer (DT_SONG, timeline ? DF_SHOW_TIMELINE_VIEW : DF_SHOW_CLIP_VIEW, {}, ServerValue::FromBool (true)); });
        ui.Flush();
    }

    int TrackCount()
    {
        int n = 0;
        ui.Run ([&] { n = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt(); });
        return n;
    }

    void AddTracks (int count)
    {
        for (int i = 0; i < count; ++i)
            ui.Run ([] { CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (3)); });
        ui.Flush();
    }

    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<MixerView> mixer;
    std::shared_ptr<MixerHost> host;
};

TEST_F (Mixer, KTracksGiveKMinusOneStripsAndTheMasterAtTheRightEdge)
{
    // Spacing 3, strip 148, control height 40, label height 20 at scale 1.
    constexpr int s = 3, w = 148, ch = 40, l = 20, width = 1000, height = 500;
    struct Case { const char* what; int addTracks; bool timeline; bool scrolls; };
    const Case cases[] = {
        { "few strips: the viewport is only as wide as they are", 0, true, false },
        { "the timeline hidden: no mini bar, strips from the spacing", 0, false, false },
        { "more strips than fit: the scroll bar takes a control height", 4, true, true },
    };
    ui.Show (*mixer, { 0, 0, width, height });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ShowTimeline (c.timeline);
        AddTracks (c.addTracks);
        ui.Run ([&] { mixer->UpdateGui ({ DT_SONG, DF_SHOW_MIXER_VIEW, {}, {}, {} }); });
        const int k = TrackCount();
        ui.Run ([&] {
            const int n = k - 1;
            ASSERT_EQ (mixer->GetStripCount(), n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (mixer->GetStrip (i).GetTrack(), i);
            EXPECT_EQ (mixer->GetMasterStrip().GetTrack(), n);
            EXPECT_EQ (mixer->GetMiniTimeline().isVisible(), c.timeline);
            const int top = c.timeline ? l + ch + 2 * s : s;
            const int u = height - ch - top;
            EXPECT_EQ (mixer->GetViewport().getBounds(), juce::Rectangle<int> (s, top, juce::jmin (w * n, width - w - s), u));
            EXPECT_EQ (mixer->GetMasterStrip().getBounds(), juce::Rectangle<int> (width - s - w, top, w, u));
            EXPECT_EQ (mixer->GetViewport().getHorizontalScrollBar().isVisible(), c.scrolls);
            const int stripHeight = c.scrolls ? u - ch : u;
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (mixer->GetStrip (i).getBounds(), juce::Rectangle<int> (i * w, 0, w, stripHeight));
        });
    }
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*mixer, SongViewGolden ("MixerView"))); });
}

TEST_F (Mixer, StripsAreMadeAgainOnlyWhenTheTrackCountChanges)
{
    ui.Show (*mixer, { 0, 0, 900, 400 });
    const auto firstStrip = [&] { TrackInspector* p = nullptr; ui.Run ([&] { p = &mixer->GetStrip (0); }); return p; };
    const auto count = [&] { int n = 0; ui.Run ([&] { n = mixer->GetStripCount(); }); return n; };
    const int k = TrackCount();
    EXPECT_EQ (count(), k - 1);
    auto* before = firstStrip();

    // A re-bind in place: the same strips.
    ui.Run ([&] { mixer->UpdateGui ({ DT_TRACK, DF_REMOVE, {}, {}, {} }); });
    EXPECT_EQ (firstStrip(), before);

    // A track added through the server reaches the mixer by its notification.
    AddTracks (1);
    EXPECT_EQ (TrackCount(), k + 1);
    EXPECT_EQ (count(), k);
    ui.Run ([&] { EXPECT_EQ (mixer->GetMasterStrip().GetTrack(), k); });
}

TEST_F (Mixer, TheMasterShadowShowsOnlyWhereTheStripsReachTheMaster)
{
    constexpr int width = 1000, height = 400;
    const auto style = TimelineStyle::Current();
    // The layer drawn over the strips alone, on a clear image: its alpha across the shadow's
    // 6 pixels, which end at the master strip's x plus the spacing.
    const auto shadowAlphas = [&] {
        juce::Array<int> alphas;
        ui.Run ([&] {
            juce::Image layer (juce::Image::ARGB, width, height, true);
            juce::Graphics g (layer);
            mixer->paintOverChildren (g);
            const int right = mixer->GetMasterStrip().getX() + style.spacing;
            for (int x = right - style.edgeShadowWidth - 1; x <= right; ++x)
                alphas.add (layer.getPixelAt (x, height - 60).getAlpha());
        });
        return alphas;
    };
    ui.Show (*mixer, { 0, 0, width, height });
    for (int a : shadowAlphas())
        EXPECT_EQ (a, 0) << "three strips end far from the master";
    AddTracks (5);
    const auto alphas = shadowAlphas();
    // Nothing outside the band; inside it the shade grows towards the master.
    EXPECT_EQ (alphas.getFirst(), 0);
    EXPECT_EQ (alphas.getLast(), 0);
    for (int i = 2; i < alphas.size() - 1; ++i)
        EXPECT_GT (alphas[i], alphas[i - 1]) << i;
    EXPECT_GT (alphas[alphas.size() - 2], 150);
}
}
