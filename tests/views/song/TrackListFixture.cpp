/*
 * Builds a song on the test server and puts a track list for it on the harness window, so that
 * tests can drive both and read back what was sent. SetUp comes first, then AddTracks and
 * ShowList; HeaderOf dereferences the list, so it needs ShowList before it. Changes go out through
 * the server, and Deliver then flushes until the list has caught up, which is why the helpers that
 * change something end with it.
 */
#include "tests/views/song/TrackListFixture.h"

#include "app/FileHelpers.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

class TrackListFixture::Forwarder : public GuiCallback
{
public:
    explicit Forwarder (TrackListView& v) : view (v) {}
    void UpdateGui (const ServerNotification& n) override { view.UpdateGui (n); }

private:
    TrackListView& view;
};

void TrackListFixture::SetUp()
{
    song = ui.GetServer().AddSong ("Song");
    ui.Run ([this] {
        CallServer (DT_SONG, DF_SELECT, ServerValue::FromInt (0));
        // The window holds the list at the size the song view gives it on a 1280 x 800 screen.
        ui.GetContent().getTopLevelComponent()->setSize (1280, 800);
    });
    Deliver();
}

void TrackListFixture::TearDown()
{
    // The forwarder holds a plain reference to the list, so it goes first.
    forwarder.reset();
    list.reset();
}

void TrackListFixture::AddTracks (std::initializer_list<int> kinds)
{
    ui.Run ([&] {
        for (int kind : kinds)
            CallServer (DT_TRACK, DF_ADD, ServerValue::FromString ({}), ServerValue::FromInt (kind));
    });
    Deliver();
}

void TrackListFixture::ShowList (int width, int height, bool clip)
{
    // The song's view mode is set before the list exists, so the list is built with the mode
    // already in place.
    Set (DT_SONG, clip ? DF_SHOW_CLIP_VIEW : DF_SHOW_TIMELINE_VIEW, ServerValue::FromBool (true));
    list = ui.Make<TrackListView>();
    forwarder = ui.Make<Forwarder> (*list);
    ui.Show (*list, { 0, 0, width, height });
    ui.Run ([this, clip] { clip ? list->ShowClipGrid() : list->ShowTimeline(); });
    Deliver();
}

void TrackListFixture::Deliver()
{
    // Handling one notification may queue others, so a round that took some is followed by
    // another. Four rounds at most keep notifications that go on causing new ones from looping
    // forever.
    for (int i = 0; i < 4; ++i)
    {
        ui.Flush();
        if (ui.GetServer().TakeNotifications().isEmpty())
            break;
    }
    ui.Flush();
}

ServerValue TrackListFixture::Get (int target, int function, int index) const
{
    ServerValue result;
    // A negative index becomes an empty argument, so -1 can't be passed on as a number.
    ui.Run ([&] { result = CallServerDirect (target, function, index >= 0 ? ServerValue::FromInt (index) : ServerValue()); });
    return result;
}

void TrackListFixture::Set (int target, int function, const ServerValue& value, int index)
{
    // The index travels before the value: naming track 1 "B" sends 1, then "B".
    ui.Run ([&] { CallServer (target, function, index >= 0 ? ServerValue::FromInt (index) : ServerValue(), value); });
    Deliver();
}

TrackHeaderControl* TrackListFixture::HeaderOf (int track) const
{
    TrackHeaderControl* found = nullptr;
    ui.Run ([&] {
        for (int i = 0; i < list->GetNumHeaders(); ++i)
            if (auto* h = list->GetHeader (i); h->isVisible() && h->GetTrackIndex() == track)
                found = h;
    });
    return found;
}

juce::StringArray TrackListFixture::TakeCallsOf (std::initializer_list<int> functions)
{
    juce::StringArray kept;
    for (const auto& line : ui.TakeCalls())
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        // A line reads target, function, three arguments, as in "DT_TRACK DF_LIST_INDEX int:1
        // int:2 -", where "-" is an empty one. Shorter lines are dropped too.
        if (words.size() < 5 || (words[2] == "-" && words[3] == "-" && words[4] == "-"))
            continue;
        if (std::find (functions.begin(), functions.end(), ParseDataFunction (words[1])) != functions.end())
            kept.add (line);
    }
    return kept;
}

::testing::AssertionResult TrackListFixture::Golden (juce::Component& c, const juce::String& name)
{
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // The harness keeps its goldens in tests/ui/golden and its failures in tests/ui_output; the
    // song view's goldens are beside its tests, and its failures go to views/song/golden there.
    GetBinaryDirectory().getChildFile ("views/song/golden").createDirectory();
    ui.Run ([&] { result = UiHarness::MatchesGolden (c, "../../views/song/golden/" + name); });
    return result;
}
