// The inspector's fold rule over the track's section flags, its heights, and the notifications
// that make it read the track again.

#include "tests/views/song/InspectorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"

namespace
{
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }

class Inspector : public InspectorTest
{
protected:
    /** The track's three flags through the server, those opened later last. */
    void OpenSections (int track, std::initializer_list<int> opened, std::initializer_list<int> closed = {})
    {
        ui.Run ([&] {
            for (int function : closed)
                CallServer (DT_TRACK, function, Int (track), Bool (false));
            for (int function : opened)
                CallServer (DT_TRACK, function, Int (track), Bool (true));
        });
        Deliver();
    }

    struct Expanded
    {
        bool strip, chain, sends;
        bool operator== (const Expanded& o) const { return strip == o.strip && chain == o.chain && sends == o.sends; }
        friend std::ostream& operator<< (std::ostream& out, const Expanded& e)
        {
            return out << "strip " << e.strip << " chain " << e.chain << " sends " << e.sends;
        }
    };
    Expanded Sections()
    {
        Expanded e {};
        ui.Run ([&] {
            e = { inspector->GetChannelStrip().IsExpanded(), inspector->GetSignalChain().IsExpanded(),
                  inspector->GetSends().IsExpanded() };
        });
        return e;
    }
};

} // namespace

TEST_F (Inspector, OnlyTheSectionOpenedLastStaysExpandedWhenTheyDoNotFitAndTheFlagsStaySet)
{
    const auto& m = GetDrawingMetrics();
    struct Case
    {
        const char* name;
        std::initializer_list<int> opened;   // in order, the last is the last opened
        std::initializer_list<int> closed;
        int height;
        Expanded expected;
    };
    const int S = DF_SHOW_CHANNEL_STRIP, C = DF_SHOW_SIGNAL_CHAIN, E = DF_SHOW_SENDS_INSPECTOR;
    const Case cases[] = {
        { "all fit", { S, C, E }, {}, inspectorHeight, { true, true, true } },
        { "too short, strip last", { C, E, S }, {}, 400, { true, false, false } },
        { "too short, chain last", { S, E, C }, {}, 400, { false, true, false } },
        { "too short, sends last", { S, C, E }, {}, 400, { false, false, true } },
        { "too short, sends closed, chain last", { S, C }, { E }, 400, { false, true, false } },
        { "fits, chain closed", { S, E }, { C }, inspectorHeight, { true, false, true } },
    };
    for (const auto& c : cases)
    {
        ShowTrack (audio1);
        ui.Run ([&] { inspector->setSize (inspectorWidth, c.height); });
        OpenSections (audio1, c.opened, c.closed);
        // The sums are those of the last layout, so a second pass sees this track's heights.
        ShowTrack (audio1);
        EXPECT_EQ (Sections(), c.expected) << c.name;
        ui.Run ([&] {
            auto* track = song->GetTrack (audio1);
            for (int function : c.opened)
                EXPECT_EQ (function == S ? track->GetShowChannelStrip() : function == C ? track->GetShowSignalChain()
                                                                                        : track->GetShowSendsInspector(),
                           true) << c.name << ": the model's flag stays set";
            // The sections stack without gaps and a collapsed one is a header row.
            auto& strip = inspector->GetChannelStrip();
            auto& chain = inspector->GetSignalChain();
            auto& sends = inspector->GetSends();
            EXPECT_EQ (strip.getHeight(), c.expected.strip ? 329 : m.controlHeight) << c.name;
            EXPECT_EQ (chain.getY(), strip.getBottom()) << c.name;
            EXPECT_EQ (sends.getY(), chain.getBottom()) << c.name;
            if (! c.expected.chain)
                EXPECT_EQ (chain.getHeight(), m.controlHeight) << c.name;
            if (! c.expected.sends)
                EXPECT_EQ (sends.getHeight(), m.controlHeight) << c.name;
        });
    }
}

TEST_F (Inspector, SectionNotificationsOfAnotherTrackUndoAndZeroHeight)
{
    ShowTrack (audio1);
    ui.Run ([&] { inspector->setSize (inspectorWidth, 400); });
    OpenSections (audio1, { DF_SHOW_SIGNAL_CHAIN, DF_SHOW_SENDS_INSPECTOR });
    ASSERT_EQ (inspector->GetLastOpenedSection(), DF_SHOW_SENDS_INSPECTOR);

    // Opening a section of another track leaves the last opened one alone.
    OpenSections (audio2, { DF_SHOW_CHANNEL_STRIP });
    EXPECT_EQ (inspector->GetLastOpenedSection(), DF_SHOW_SENDS_INSPECTOR);
    // Closing one on the shown track does not make it the last opened.
    OpenSections (audio1, {}, { DF_SHOW_CHANNEL_STRIP });
    EXPECT_EQ (inspector->GetLastOpenedSection(), DF_SHOW_SENDS_INSPECTOR);

    // The same track again without force reads nothing; an undo reads everything.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->GetTrack (audio1)->SetName ("Renamed", true);
    });
    ShowTrack (audio1, false);
    EXPECT_EQ (inspector->GetChannelStrip().GetNameLabel().getText(), "Low Sine");
    ui.Run ([&] { inspector->ServerValueChanged (ServerNotification (DT_SONG, DF_UNDO, {}, {}, {})); });
    EXPECT_EQ (inspector->GetChannelStrip().GetNameLabel().getText(), "Renamed");

    // A zero-height inspector (a collapsed owner) lays nothing out.
    ui.Run ([&] {
        inspector->GetSignalChain().setTopLeftPosition (0, 12345);
        inspector->setSize (inspectorWidth, 0);
        EXPECT_EQ (inspector->GetSignalChain().getY(), 12345);
    });

    // The song-wide toggles of the master strip make their section the last opened, unless
    // the master track itself is shown.
    ShowTrack (audio1);
    ui.Run ([&] { CallServer (DT_SONG, DF_SHOW_CHANNEL_STRIP, {}, Bool (true)); });
    Deliver();
    EXPECT_EQ (inspector->GetLastOpenedSection(), DF_SHOW_CHANNEL_STRIP);
    ShowTrack (master);
    ui.Run ([&] { CallServer (DT_SONG, DF_SHOW_SIGNAL_CHAIN, {}, Bool (true)); });
    Deliver();
    EXPECT_EQ (inspector->GetLastOpenedSection(), DF_SHOW_CHANNEL_STRIP);
}
