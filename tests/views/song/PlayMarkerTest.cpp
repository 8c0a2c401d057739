// The play-position broadcaster and the play marker on the real server: registration order,
// one query per tick for every callback, the position k blocks after Play, the looped
// pattern's local beat, and a moving marker that repaints only its two columns.

#include "tests/views/song/SongFrameFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "views/song/PlayMarkerControl.h"

#include <set>

namespace
{
class PlayPosition : public SongFrameTest
{
};

/** A callback that writes its name and the position it heard. */
class LoggingCallback : public PlayMarkerCallback
{
public:
    LoggingCallback (juce::StringArray& l, const juce::String& n) : log (l), name (n) {}
    void PlayMarkerChanged (double beats) override
    {
        log.add (name);
        last = beats;
    }
    juce::StringArray& log;
    juce::String name;
    double last = -1.0;
};

/** Stands in the marker's image cache, so that every area the marker asks to repaint is
    noted, exactly and at once (a window's own paints come late and merged); it paints nothing
    itself, which the snapshots below do not need. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { whole = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area.toString());
        return false;
    }
    void releaseResources() override {}

    juce::StringArray areas;
    bool whole = false;
};
} // namespace

TEST_F (PlayPosition, CallbacksHearTheTickInRegistrationOrderAndLeaveWhollyWhenRemoved)
{
    // Only this test's callbacks: the song screen's timeline listens too.
    ui.Run ([&] { forwarder.reset(); view.reset(); });
    juce::StringArray log;
    ui.Run ([&] {
        LoggingCallback a (log, "a"), b (log, "b");
        broadcaster->AddCallback (&a);   // a second occurrence
        broadcaster->Broadcast();
        EXPECT_EQ (log, juce::StringArray ({ "a", "b", "a" }));
        log.clear();
        broadcaster->RemoveCallback (&a);
        broadcaster->Broadcast();
        EXPECT_EQ (log, juce::StringArray ("b"));
        EXPECT_EQ (broadcaster->GetCallbackCount(), 1);
    });
    ui.Run ([&] { EXPECT_EQ (broadcaster->GetCallbackCount(), 0); });

    // Made while no broadcaster exists, a callback registers nowhere and leaves safely.
    ui.Run ([&] {
        broadcaster.reset();
        LoggingCallback orphan (log, "orphan");
        broadcaster = std::make_unique<PlayMarkerBroadcaster> (false);
        EXPECT_EQ (broadcaster->GetCallbackCount(), 0);
    });
}

TEST_F (PlayPosition, OneQueryPerTickServesEveryCallbackAndKBlocksAfterPlayTheyHearTheFormula)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    juce::StringArray log;
    std::vector<std::unique_ptr<LoggingCallback>> callbacks;
    ui.Run ([&] {
        for (int i = 0; i < 16; ++i)
            callbacks.push_back (std::make_unique<LoggingCallback> (log, juce::String (i)));
    });
    // Only the broadcaster asks while the song screen (whose timeline listens too) is away.
    ui.Run ([&] { forwarder.reset(); view.reset(); });
    Set (DT_SONG, DF_PLAY, true);
    for (const int k : { 1, 7, 32 })
    {
        const int before = (int) (song->GetPlayPosition() / (512.0 / 44100.0 * 2.0) + 0.5);
        ASSERT_EQ (ui.GetServer().RunBlocks (k - before), k - before);
        ui.RecordEveryCall();
        Deliver();
        ui.TakeServerCalls();
        ui.Run ([&] { broadcaster->Broadcast(); });
        EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ("DT_SONG DF_PLAY_MARKER - - -")) << k;
        ui.Run ([&] {
            for (auto& c : callbacks)
                EXPECT_NEAR (c->last, k * 512.0 / 44100.0 * 120.0 / 60.0, 1e-9) << k;
        });
    }
    ui.Run ([&] { callbacks.clear(); });
}

TEST_F (PlayPosition, TheLoopedPatternsLocalBeat)
{
    struct Case
    {
        const char* name;
        double p, start, end, offset;
        bool loop;
        double loopStart, loopEnd;
        bool shown;
        double local;
    };
    const Case cases[] = {
        { "looped 0..4 at beat 8, played at 13.5", 13.5, 8, 24, 0, true, 0, 4, true, 1.5 },
        { "at its start", 8, 8, 24, 0, true, 0, 4, true, 0 },
        { "a whole loop on", 12, 8, 24, 0, true, 0, 4, true, 0 },
        { "just before a loop's end", 11.999, 8, 24, 0, true, 0, 4, true, 3.999 },
        { "at its end: none", 24, 8, 24, 0, true, 0, 4, false, 0 },
        { "before its start: none", 7.5, 8, 24, 0, true, 0, 4, false, 0 },
        { "unlooped", 13.5, 8, 24, 0, false, 0, 4, true, 5.5 },
        { "unlooped with a play offset", 9, 8, 24, 2, false, 0, 4, true, 3 },
        { "a loop 2..4 starts after the lead-in", 9, 8, 24, 0, true, 2, 4, true, 1 },
        { "and wraps within it", 11, 8, 24, 0, true, 2, 4, true, 3 },
        { "an empty loop: none", 13, 8, 24, 0, true, 4, 4, false, 0 },
    };
    for (const auto& c : cases)
    {
        double local = -1.0;
        EXPECT_EQ (PlayMarkerControl::ComputeLocalBeat (c.p, c.start, c.end, c.offset, c.loop, c.loopStart, c.loopEnd, local),
                   c.shown)
            << c.name;
        if (c.shown)
            EXPECT_NEAR (local, c.local, 1e-9) << c.name;
    }
}

TEST_F (PlayPosition, TheMarkerShowsWhereThePatternPlaysAndRepaintsOnlyItsTwoColumns)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        pattern->SetLoop (true);
        pattern->SetLoopStart (0.0);
        pattern->SetLoopEnd (4.0);
        pattern->SetViewportStart (0.0);
        pattern->SetViewportEnd (16.0);
        pattern->SetPlayingFlag (true);
    }
    auto marker = ui.Make<PlayMarkerControl>();
    auto* recorder = new RepaintRecorder();
    ui.Run ([&] {
        view->setVisible (false);
        marker->SetMode (DT_PATTERN);
    });
    ui.Show (*marker, { 0, 0, 320, 100 });   // 20 pixels a beat

    struct Case
    {
        const char* name;
        double p;
        int x;
        std::vector<juce::Rectangle<int>> repainted;
    };
    const Case cases[] = {
        { "local beat 1.5, nothing drawn before", 13.5, 30, { { 0, 0, 2, 100 }, { 30, 0, 3, 100 } } },
        { "the next tick moves on: the old and the new column only", 14.5, 50, { { 30, 0, 3, 100 }, { 50, 0, 3, 100 } } },
        { "standing still repaints nothing", 14.5, 50, {} },
        { "at the pattern's end: gone", 24.0, -1, { { 50, 0, 3, 100 }, { 0, 0, 2, 100 } } },
        { "back in", 9.0, 20, { { 0, 0, 2, 100 }, { 20, 0, 3, 100 } } },
    };
    ui.Run ([&] { marker->setCachedComponentImage (recorder); });
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            recorder->areas.clear();
            recorder->whole = false;
            marker->PlayMarkerChanged (c.p);
            EXPECT_EQ (marker->GetMarkerX(), c.x) << c.name;
            juce::StringArray expected;
            for (auto r : c.repainted)
                expected.add (r.toString());
            EXPECT_EQ (recorder->areas, expected) << c.name;
            EXPECT_FALSE (recorder->whole) << c.name;
            // The paint is what remembers the drawn column.
            juce::Image image (juce::Image::ARGB, 320, 100, true);
            juce::Graphics g (image);
            marker->paint (g);
        });
    }
    ui.Run ([&] { marker->setCachedComponentImage (nullptr); });
    ui.Run ([&] { marker->PlayMarkerChanged (14.5); });

    // Three lines: contrasting, the accent, contrasting.
    ui.Run ([&] {
        const auto image = UiHarness::Snapshot (*marker);
        const auto accent = GetDrawingPalette().GetRoles().accent;
        EXPECT_EQ (image.getPixelAt (51, 40), accent);
        EXPECT_EQ (image.getPixelAt (50, 40), accent.contrasting (1.0f));
        EXPECT_EQ (image.getPixelAt (52, 40), accent.contrasting (1.0f));
        EXPECT_EQ (image.getPixelAt (49, 40).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (53, 40).getAlpha(), 0);
    });

    // Recording: the record colour at half alpha in the middle.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        pattern->SetRecordingFlag (true);
    }
    ui.Run ([&] {
        marker->PlayMarkerChanged (14.5);
        EXPECT_TRUE (marker->IsRecording());
        const auto image = UiHarness::Snapshot (*marker);
        const auto half = GetDrawingPalette().GetRoles().record.withAlpha (0.5f);
        const auto seen = image.getPixelAt (51, 40);
        EXPECT_NEAR (seen.getAlpha(), half.getAlpha(), 2);
    });

    // Stopped, a zero-length viewport, or a hidden marker: no marker, and no work while hidden.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        pattern->SetPlayingFlag (false);
    }
    ui.Run ([&] { marker->PlayMarkerChanged (14.5); EXPECT_EQ (marker->GetMarkerX(), -1); });
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        pattern->SetPlayingFlag (true);
        pattern->SetViewportEnd (0.0);
    }
    ui.Run ([&] { marker->PlayMarkerChanged (14.5); EXPECT_EQ (marker->GetMarkerX(), -1); });
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        pattern->SetViewportEnd (16.0);
    }
    ui.Run ([&] {
        marker->setVisible (false);
        marker->PlayMarkerChanged (14.5);
        EXPECT_EQ (marker->GetMarkerX(), -1) << "a hidden marker does not look";
    });
}
