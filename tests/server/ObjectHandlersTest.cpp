// The adding, naming, colour, interface and list-query handlers against bad arguments: every
// call answers its miss value and leaves the set as it was, and a sweep of every id over every
// target with hostile values keeps the model's invariants (run under ASan and UBSan).

#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/ClipPatternData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/SongXmlNames.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/ServerNames.h"
#include "server/UndoHistory.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/CaseRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** The rules every handler leaves the model in; the first broken one, or empty. */
juce::String BrokenInvariant (Server& server)
{
    // Held from the first check to the last, so that no other thread can change the set halfway
    // through the walk.
    const ServerLock::ScopedLockType sl (server.GetServerLock());
    auto* set = server.GetCurrentSet();
    // Without a set there is nothing to check, which counts as unbroken.
    if (set == nullptr)
        return {};
    // The upper bound is at least 1, so an empty list may have 0 selected as well as -1. With
    // three children -1 to 2 pass.
    auto selectionInRange = [] (const ChildListData& list) {
        const int selected = list.GetSelectedChildIndex();
        return selected >= -1 && selected < juce::jmax (1, list.GetCount());
    };
    if (! selectionInRange (*set))
        return "the set's selection is out of range";
    for (int s = 0; s < set->GetCount(); ++s)
    {
        auto* song = set->GetSong (s);
        auto* bank = song->GetRackBank();
        if (! selectionInRange (*song) || ! selectionInRange (*bank))
            return "a song's selection is out of range";
        for (int t = 0; t < song->GetCount(); ++t)
        {
            auto* track = song->GetTrack (t);
            // Only a master track found before the end is reported; a song without one passes. The
            // master rack is treated the same way below.
            if (track->IsMasterTrack() && t != song->GetCount() - 1)
                return "the master track is not last";
            // A track may have no output rack, but one that it has must be listed in the same
            // song's bank.
            if (track->GetOutputRack() != nullptr && bank->IndexOfChildObject (track->GetOutputRack()) < 0)
                return "an output rack is not in the bank";
            for (int c = 0; c < track->GetClipSlotCount(); ++c)
                if (auto* clip = track->GetClipPattern (c); clip != nullptr && clip->GetSceneIndex() != c)
                    return "a clip's scene is not its slot";
        }
        for (int r = 0; r < bank->GetCount(); ++r)
        {
            auto* rack = bank->GetRack (r);
            if (rack->IsMasterRack() && r != bank->GetCount() - 1)
                return "the master rack is not last";
            if (! selectionInRange (*rack))
                return "a rack's selection is out of range";
            // A chain that says it has an instrument must name an existing slot of the instrument
            // type. Chains without one are skipped, whatever their index holds.
            for (int c = 0; c < rack->GetCount(); ++c)
                if (auto* chain = rack->GetSignalChain (c); chain != nullptr && chain->HasInstrument())
                    if (auto* slot = chain->GetProcessor (chain->GetInstrumentIndex()); slot == nullptr || slot->GetProcessorType() != 4)
                        return "the instrument index names no instrument";
        }
    }
    return {};
}

// The functions that the sweep below tries on each target. A function missing here is not swept,
// so a new handler of this group needs its id added.
const int kFunctions[] = { DF_ADD, DF_NAME, DF_FILENAME, DF_DESCRIPTION, DF_LINK_DESCRIPTION, DF_COLOR, DF_LAST_COLOR,
                           DF_INTERFACE_SHORT_DESCRIPTION, DF_INTERFACE_LONG_DESCRIPTION, DF_TOOLTIP_MODE,
                           DF_ONSCREEN_QWERTY_MODE, DF_SOUND_BROWSER_ON_STARTUP, DF_BLOCK_CCS, DF_PRINT_AUTOMATION,
                           DF_LIST_SIZE, DF_SELECTED_LIST_SIZE, DF_IS_SLOT_USED, DF_DOES_PARENT_EXIST,
                           DF_GET_STREAM_PROCESSOR, DF_GENERATOR_INDEX, DF_SERVER_OBJECT };

class ObjectHandlers : public ::testing::Test
{
protected:
    ObjectHandlers()
    {
        // The song has to come first, since the tracks and the pattern are added to it.
        CallServer (DT_SONG, DF_ADD, ServerValue::FromString ("Song"), {}, {});
        // One track of each of the four kinds. The rows with bad selectors count on this number,
        // so another track here would make index 5 a valid one.
        for (int kind : { 1, 2, 3, 4 })
            CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (kind), {});
        // The inserting test looks for this pattern on the first track, as its timeline pattern 0.
        CallServer (DT_PATTERN, DF_ADD, ServerValue::FromDouble (0.0), ServerValue::FromDouble (4.0), ServerValue::FromInt (0));
        // The drum track's kit loads on a job, which has its own news.
        harness.WaitForJobs();
        // Drops what the set-up queued, so that each test compares only the notifications it
        // caused itself.
        harness.TakeNotifications();
    }

    ServerHarness harness;
};
} // namespace

TEST_F (ObjectHandlers, BadSelectorsAnswerTheMissValueAndChangeNothing)
{
    // The description of the whole set, compared again after the last row.
    const auto before = harness.DescribeSet();
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        int target, function;
        ServerValue a1, a2, a3;
        // The answer as FormatValue writes it; "-" is an empty value, which differs from an empty
        // text (str:) or a false (bool:false).
        const char* expected;
    };
    const Row rows[] = {
        // Four tracks and the master track: 5 is the count.
        { DT_TRACK, DF_NAME, ServerValue::FromInt (5), ServerValue::FromString ("x"), {}, "-" },
        { DT_TRACK, DF_NAME, ServerValue::FromInt (1000), ServerValue::FromString ("x"), {}, "-" },
        { DT_TRACK, DF_NAME, ServerValue::FromInt (std::numeric_limits<int>::max()), ServerValue::FromString ("x"), {}, "-" },
        { DT_SONG, DF_NAME, ServerValue::FromInt (1), ServerValue::FromString ("x"), {}, "-" },
        { DT_PATTERN, DF_NAME, ServerValue::FromInt (1000), ServerValue::FromString ("x"), {}, "-" },
        { DT_RACK, DF_NAME, ServerValue::FromInt (1000), ServerValue::FromString ("x"), {}, "-" },
        { DT_TRACK, DF_DESCRIPTION, ServerValue::FromInt (1000), ServerValue::FromString ("x"), {}, "-" },
        { DT_SONG, DF_COLOR, ServerValue::FromInt (1000), ServerValue::FromInt (5), {}, "-" },
        { DT_CLIP_SCENE, DF_COLOR, ServerValue::FromInt (std::numeric_limits<int>::max()), ServerValue::FromInt (5), {}, "-" },
        { DT_TRACK, DF_LIST_SIZE, ServerValue::FromInt (1), {}, {}, "-" },
        { DT_PATTERN, DF_LIST_SIZE, ServerValue::FromInt (1000), {}, {}, "-" },
        { DT_TRACK, DF_IS_SLOT_USED, ServerValue::FromInt (5), {}, {}, "-" },
        { DT_CLIP_PATTERN, DF_IS_SLOT_USED, ServerValue::FromInt (1000), {}, {}, "bool:false" },
        { DT_STREAM_PROCESSOR, DF_BLOCK_CCS, ServerValue::FromInt (1000), ServerValue::FromBool (false), {}, "bool:true" },
        { DT_SIGNAL_CHAIN, DF_GET_STREAM_PROCESSOR, ServerValue::FromInt (0), ServerValue::FromInt (1000), {}, "-" },
        { DT_SIGNAL_CHAIN, DF_GENERATOR_INDEX, ServerValue::FromInt (1000), {}, {}, "int:-1" },
        // Text where an int is wanted, NaN and infinities.
        // A kind given as text is no kind: no track, the selected track's name.
        { DT_TRACK, DF_ADD, {}, ServerValue::FromString ("1"), {}, "str:Track" },
        { DT_PATTERN, DF_ADD, ServerValue::FromDouble (nan), ServerValue::FromDouble (4.0), ServerValue::FromString ("x"), "-" },
        { DT_NOTE, DF_ADD, ServerValue::FromString ("60"), ServerValue::FromDouble (inf), ServerValue::FromDouble (-inf), "-" },
        { DT_CLIP_SCENE, DF_ADD, ServerValue::FromDouble (nan), {}, ServerValue::FromInt (1000), "-" },
        // Unknown and malformed uids; a live control made from something that is not one.
        { DT_LIVE_CONTROL, DF_LINK_DESCRIPTION, ServerValue::FromInt (0), ServerValue::FromInt (0), ServerValue::FromString ("{00000000-0000-0000-0000-000000000000}"), "str:" },
        { DT_LIVE_CONTROL, DF_LINK_DESCRIPTION, ServerValue::FromInt (0), ServerValue::FromInt (0), ServerValue::FromString ("not a uid"), "str:" },
        { DT_LIVE_CONTROL, DF_ADD, ServerValue::FromString ("{not-a-uid}"), {}, {}, "-" },
    };
    // The rows run one after another on the same set, without a reset between them. An answer is
    // checked for each row, but a change to the set shows only in the comparison after the loop.
    for (auto& row : rows)
    {
        const auto result = CallServer (row.target, row.function, row.a1, row.a2, row.a3);
        EXPECT_EQ (FormatValue (result), row.expected) << GetDataTypeName (row.target) << " " << GetDataFunctionName (row.function);
    }
    // The rows may have queued notifications; they are taken out here without being compared.
    harness.TakeNotifications();
    EXPECT_EQ (harness.DescribeSet(), before);
    EXPECT_EQ (BrokenInvariant (harness.GetServer()), "");
}

TEST_F (ObjectHandlers, EveryIdOnEveryTargetWithHostileValuesKeepsTheInvariants)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The empty value, integers below and above the valid indexes, doubles that are not finite, a
    // malformed uid and an empty text. The sweep picks its three arguments from this table by
    // position.
    const ServerValue values[] = { {},
                                   ServerValue::FromInt (-1),
                                   ServerValue::FromInt (1000),
                                   ServerValue::FromInt (std::numeric_limits<int>::max()),
                                   ServerValue::FromInt (std::numeric_limits<int>::min()),
                                   ServerValue::FromDouble (nan),
                                   ServerValue::FromDouble (-std::numeric_limits<double>::infinity()),
                                   ServerValue::FromString ("{bad uid}"),
                                   ServerValue::MakeEmptyText() };
    // Two minutes for the whole sweep, checked after each call so that the failure comes near the
    // call that used up the time.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    for (int function : kFunctions)
        for (int target = 0; target < kNumDataTypeSlots; ++target)
            for (size_t v = 0; v < std::size (values); ++v)
            {
                const auto& a = values[v];
                // The offsets 3 and 5 wrap around the nine values, so each call gets three
                // different ones and each value takes each argument position once. For v = 7 the
                // arguments are the bad uid, then entry 1 (-1), then entry 3 (the largest int).
                const auto& b = values[(v + 3) % std::size (values)];
                CallServer (target, function, a, b, values[(v + 5) % std::size (values)]);
                ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "the sweep hangs";
            }
    harness.TakeNotifications();
    // Some of these calls may rightly change the set, an add for example, so the rules are checked
    // here and not an unchanged description.
    EXPECT_EQ (BrokenInvariant (harness.GetServer()), "");
}

TEST_F (ObjectHandlers, TheTooltipSwitchClearsTheStatusTextsOnlyWhenItChanges)
{
    auto& server = harness.GetServer();
    // Both texts are filled, so that the clearing of each can be seen.
    server.SetStatusMessage ("Saved", "detail");
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_TOOLTIP_MODE, ServerValue::FromBool (false), {}, {})), "bool:false");
    EXPECT_EQ (server.GetStatusMessage(), "Saved") << "the same value leaves the texts";
    // The call before left the switch at false, so this one is a real change and has to clear both
    // texts.
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_TOOLTIP_MODE, ServerValue::FromBool (true), {}, {})), "bool:true");
    EXPECT_EQ (server.GetStatusMessage(), "");
    EXPECT_EQ (server.GetStatusMessageDetail(), "");
}

TEST_F (ObjectHandlers, InsertingTakesOnlyAnObjectOfTheTargetsClassThatIsNotInTheListYet)
{
    auto* song = harness.GetServer().GetSong (-1);
    ASSERT_NE (song, nullptr);
    const auto before = harness.DescribeSet();
    // The value carries the track object itself, which the song already holds as its first track.
    const auto track = ServerValue().SetServerObject (song->GetTrack (0));

    // A pattern where a note is wanted, a track where a song is wanted, a track the song holds.
    CallServer (DT_NOTE, DF_ADD_OBJECT, {}, ServerValue().SetServerObject (song->GetTrack (0)->GetTimelinePattern (0)), {});
    CallServer (DT_SONG, DF_ADD_OBJECT, {}, track, {});
    CallServer (DT_TRACK, DF_ADD_OBJECT, {}, track, {});
    // The same function adds a track further down; with a song as its target it has to do nothing.
    CallServer (DT_SONG, DF_ADD_SHARED, {}, {}, {});
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "");
    EXPECT_EQ (harness.DescribeSet(), before);

    // The drum track's sampler is the set's one shared instrument: a new track plays it too.
    auto* drumChain = song->GetTrack (1)->GetOutputRack()->GetSignalChain (0);
    // The comparisons below would mean little if the drum chain had no instrument, as null would
    // equal an empty answer's object.
    ASSERT_NE (drumChain->GetInstrument(), nullptr);
    EXPECT_EQ (CallServer (DT_SHARED_PLUGIN, DF_PROPERTIES, ServerValue::FromInt (0)).GetServerObject(), drumChain->GetInstrument());
    EXPECT_EQ (CallServer (DT_SHARED_PLUGIN, DF_PROPERTIES).GetServerObject(), drumChain->GetInstrument()) << "the selected one";
    // Index 1 lies past the only shared instrument, so the answer is empty and not the selected
    // one.
    EXPECT_TRUE (CallServer (DT_SHARED_PLUGIN, DF_PROPERTIES, ServerValue::FromInt (1)).IsEmpty());
    const int trackCount = song->GetCount();
    CallServer (DT_TRACK, DF_ADD_SHARED, {}, {}, {});
    // The new track is announced first and its selection second; a view that handled them the
    // other way round would look for a track it does not know yet.
    EXPECT_EQ (harness.TakeNotifications(), juce::StringArray ({ "DT_TRACK DF_ADD - - -", "DT_TRACK DF_SELECT - - -" }));
    ASSERT_EQ (song->GetCount(), trackCount + 1);
    auto* sharing = song->GetTrack (-1)->GetOutputRack()->GetSignalChain (0)->GetInstrument();
    ASSERT_NE (sharing, nullptr);
    // What the two tracks share is the plugin holder, so the holders are compared and not the
    // slots.
    EXPECT_EQ (sharing->GetPluginHolder(), drumChain->GetInstrument()->GetPluginHolder());
    EXPECT_EQ (BrokenInvariant (harness.GetServer()), "");

    // A track of its own comes with its rack, which joins the bank at the same place.
    TrackData::Ptr extra (new TrackData (1));
    // The test keeps its own references to the track and the rack, so the pointers compared below
    // stay valid whatever the handler does.
    RackData::Ptr rack (new RackData (RackData::instrumentRack));
    // The rack is attached before the track is handed over, since the handler has to find it there
    // to put it in the bank.
    extra->SetOutputRack (rack.get());
    // Counted again here, because the sharing track above has already made the song longer.
    const int tracks = song->GetCount(), racks = song->GetRackBank()->GetCount();
    CallServer (DT_TRACK, DF_ADD_OBJECT, ServerValue::FromInt (1), ServerValue().SetServerObject (extra.get()), {});
    EXPECT_EQ (harness.TakeNotifications(), juce::StringArray ("DT_TRACK DF_ADD - - -"));
    EXPECT_EQ (song->GetCount(), tracks + 1);
    EXPECT_EQ (song->GetRackBank()->GetCount(), racks + 1);
    // The very object that was passed in is now in the list, at the index given as the first
    // argument, and not a copy of it.
    EXPECT_EQ (song->GetTrack (1), extra.get());
    EXPECT_EQ (song->GetRackBank()->GetRack (1), rack.get());
    EXPECT_EQ (BrokenInvariant (harness.GetServer()), "");
}

TEST_F (ObjectHandlers, LiveControlsAreCopiedRenamedAndColouredThroughTheirList)
{
    auto* song = harness.GetServer().GetSong (-1);
    auto* list = song->GetLiveControlList();
    LiveControlData::Ptr first (new LiveControlData());
    first->SetName ("Cutoff", false);
    CallServer (DT_LIVE_CONTROL, DF_ADD_OBJECT, {}, ServerValue().SetServerObject (first.get()), {});
    // This function puts the object itself in the list, so first is also control 0 from here on.
    // DF_ADD below makes a copy instead.
    ASSERT_EQ (list->GetCount(), 1);
    harness.TakeNotifications();

    // A copy of the control, named like it; the result is the copy's uid.
    const auto uid = CallServer (DT_LIVE_CONTROL, DF_ADD, ServerValue().SetServerObject (first.get()), {}, {});
    ASSERT_EQ (list->GetCount(), 2);
    auto* copy = list->GetControl (1);
    EXPECT_EQ (uid.GetString(), copy->GetUidString());
    EXPECT_EQ (copy->GetName(), "Cutoff");
    EXPECT_EQ (harness.TakeNotifications(), juce::StringArray ({ "DT_LIVE_CONTROL DF_ADD - - -", "DT_LIVE_CONTROL DF_SELECT - - -" }));

    // Its own name queues nothing; a new one a notification with the name and the uid.
    CallServer (DT_LIVE_CONTROL, DF_NAME, ServerValue::FromInt (1), ServerValue::FromString ("Cutoff"), {});
    // An unchanged name is filtered out, so views are not told of a rename that did not happen.
    EXPECT_TRUE (harness.TakeNotifications().isEmpty());
    CallServer (DT_LIVE_CONTROL, DF_NAME, ServerValue::FromInt (1), ServerValue::FromString ("Resonance"), {});
    EXPECT_EQ (harness.TakeNotifications(), juce::StringArray ("DT_LIVE_CONTROL DF_NAME str:Resonance - str:" + copy->GetUidString()));
    // Renaming the copy leaves the control it was made from alone: the two share no name.
    EXPECT_EQ (first->GetName(), "Cutoff");

    // A colour goes to every selected control, whichever one a1 names, and becomes the last one.
    for (int i = 0; i < list->GetCount(); ++i)
        list->GetControl (i)->SetSelected (i == 1);
    // The colour does not fit in a positive int, so it travels as -16711936; getARGB gives the
    // unsigned form back.
    const auto green = (int) 0xff00ff00u;
    const auto result = CallServer (DT_LIVE_CONTROL, DF_COLOR, ServerValue::FromInt (0), ServerValue::FromInt (green), {});
    // The answer is the colour of the control that the first argument names, here control 0. That
    // one is not selected, so the answer is its old colour and not green.
    EXPECT_EQ (FormatValue (result), "colour:" + first->GetColour().toDisplayString (true).toLowerCase());
    EXPECT_NE (first->GetColour().getARGB(), 0xff00ff00u) << "not selected";
    EXPECT_EQ (copy->GetColour().getARGB(), 0xff00ff00u);
    EXPECT_EQ (FormatValue (CallServer (DT_LIVE_CONTROL, DF_LAST_COLOR, {}, {}, {})), "int:" + juce::String (green));
    // The notification follows the named control as well: it carries the colour and uid of first,
    // although the copy is the one that changed.
    EXPECT_EQ (harness.TakeNotifications(),
               juce::StringArray ("DT_LIVE_CONTROL DF_COLOR int:" + juce::String ((int) first->GetColour().getARGB()) + " - str:" + first->GetUidString()));
}

// Printing the rack's automation into the selected patterns of the selected track: each of them
// gets the curve from its own start (positions relative to it, the value there carried over), the
// unselected one nothing; printing again replaces the copy instead of adding a second one.
TEST (ObjectHandlerPrinting, TheRackCurveIsCopiedIntoEachSelectedPatternOnce)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    auto* track = harness.AddTrack (song, "Keys");
    PatternData* patterns[] = { harness.AddPattern (track, 0, 4), harness.AddPattern (track, 4, 8),
                                harness.AddPattern (track, 8, 12) };
    {
        // The model is edited directly here and not through a server call, so the test has to take
        // the lock itself.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Printing works on the selected track, so the song needs its selection before the call.
        // The selection flags of the patterns are set separately below.
        song->SetSelectedChild (0);
        track->SetSelectedChild (0);
        // Leaves out the middle pattern, to show that the copy goes by each pattern's own flag and
        // not by a range from first to last.
        for (int p : { 0, 1, 2 })
            patterns[p]->SetSelected (p != 1);
        AutomationCurveData::Ptr curve = new AutomationCurveData (DT_RACK_AUTOMATION_CURVE);
        curve->SetTarget (track->GetOutputRack(), DT_RACK, DF_POST_GAIN, 0);
        curve->AddPoint (0.0, 0.2, false, true);
        // From 0.2 at beat 0 to 0.8 at beat 12 the curve rises by 0.05 a beat, so each pattern
        // start has a value of its own.
        curve->AddPoint (12.0, 0.8, false, true);
        track->GetOutputRack()->GetAutomationSet()->AddCurve (curve.get());
    }
    // Clears what the set-up queued, so that the check for silence after the loop sees only the
    // printing.
    harness.TakeNotifications();

    // The first round makes the copies. The second has to find them and still end with one curve
    // in each pattern.
    for (int round = 0; round < 2; ++round)
    {
        CallServer (DT_PATTERN_AUTOMATION_CURVE, DF_PRINT_AUTOMATION, ServerValue::FromInt (0), {}, {});
        // Taken after the call and given up at the end of each round; it covers the reading of the
        // patterns.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        for (int p : { 0, 2 })
        {
            auto* set = patterns[p]->GetAutomationSet();
            ASSERT_EQ (set->GetNumCurves(), 1) << "pattern " << p << ", round " << round;
            auto* copy = set->GetCurve (0);
            EXPECT_EQ (copy->GetTargetObject(), track->GetOutputRack());
            EXPECT_EQ (copy->GetFunction(), DF_POST_GAIN);
            const double start = patterns[p]->GetStartBeat();
            // The pattern that starts at beat 8 has to begin at 0.2 + 0.6 * 8 / 12 = 0.6, though
            // the rack's curve has no point there. Two beats later it has to be at 0.7.
            EXPECT_NEAR (copy->ValueAt (0.0), 0.2 + 0.6 * start / 12.0, 1e-9) << "pattern " << p;
            EXPECT_NEAR (copy->ValueAt (2.0), 0.2 + 0.6 * (start + 2.0) / 12.0, 1e-9) << "pattern " << p;
            EXPECT_EQ (set->GetSelectedChildIndex(), 0) << "the printed curve is the pattern's current one";
        }
        EXPECT_EQ (patterns[1]->GetAutomationSet()->GetNumCurves(), 0) << "an unselected pattern";
    }
    EXPECT_TRUE (harness.TakeNotifications().isEmpty()) << "printing queues nothing itself";

    // With no curve named, every curve of the rack; with one the rack lacks, nothing more.
    CallServer (DT_PATTERN_AUTOMATION_CURVE, DF_PRINT_AUTOMATION, ServerValue::FromInt (5), {}, {});
    // The rack has a single curve, so printing them all replaces the same copy once more and the
    // counts below stay at 1.
    CallServer (DT_PATTERN_AUTOMATION_CURVE, DF_PRINT_AUTOMATION, {}, {}, {});
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    EXPECT_EQ (patterns[0]->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ (patterns[2]->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ (patterns[1]->GetAutomationSet()->GetNumCurves(), 0);
}

// Adds of objects that have no snapshot (chains, live controls, songs) take no undo point: the
// history's current step and both flags stay as the fixture's track and pattern adds left them.
TEST_F (ObjectHandlers, AddsWithoutASnapshotLeaveTheUndoHistoryAsItWas)
{
    auto& server = harness.GetServer();
    auto* history = server.GetUndoHistory();
    auto* song = server.GetSong (-1);
    // Only compared by address, to see whether the history has moved to another step.
    UndoAction* current = nullptr;
    bool couldUndo = false, couldRedo = true;
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        // The chain is added to the selected rack, so rack 0 is selected here; its chain count is
        // the one read before and after.
        song->GetRackBank()->SetSelectedChild (0);
        current = history->GetCurrent();
        couldUndo = history->CanUndo();
        couldRedo = history->CanRedo();
    }
    ASSERT_NE (current, nullptr);
    // There has to be something to undo already, or an unchanged history would prove little.
    ASSERT_TRUE (couldUndo);

    LiveControlData::Ptr control (new LiveControlData());
    // The control goes into the list before the counts are read. The DF_ADD below copies it, and
    // only that copy counts as new.
    CallServer (DT_LIVE_CONTROL, DF_ADD_OBJECT, {}, ServerValue().SetServerObject (control.get()), {});
    struct Call { const char* what; int target; ServerValue a1; };
    const Call calls[] = {
        { "a chain", DT_SIGNAL_CHAIN, {} },
        { "a live control", DT_LIVE_CONTROL, ServerValue().SetServerObject (control.get()) },
        { "a song", DT_SONG, ServerValue::FromString ("Other") },
    };
    // The sizes before the adds, in the order of the calls above. Without them an add that failed
    // would also leave the history alone and pass.
    int counts[] = { 0, 0, 0 };
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        counts[0] = song->GetRackBank()->GetRack (0)->GetCount();
        counts[1] = song->GetLiveControlList()->GetCount();
        counts[2] = server.GetCurrentSet()->GetCount();
    }
    for (const auto& call : calls)
    {
        CallServer (call.target, DF_ADD, call.a1, {}, {});
        // Taken anew after each call, for reading the history only.
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        EXPECT_EQ (history->GetCurrent(), current) << call.what;
        EXPECT_EQ (history->CanUndo(), couldUndo) << call.what;
        EXPECT_EQ (history->CanRedo(), couldRedo) << call.what;
    }
    const ServerLock::ScopedLockType sl (server.GetServerLock());
    // The song pointer was fetched before the calls, so it still means the first song although
    // another has been added since.
    EXPECT_EQ (song->GetRackBank()->GetRack (0)->GetCount(), counts[0] + 1) << "the chain was added";
    EXPECT_EQ (song->GetLiveControlList()->GetCount(), counts[1] + 1) << "the control was added";
    EXPECT_EQ (server.GetCurrentSet()->GetCount(), counts[2] + 1) << "the song was added";
}

// A sound-library category is renamed by its index, so a namesake keeps its name; the first
// category (every sound of the kind), an empty or non-text name and a missing index rename nothing.
TEST (ObjectHandlerNames, ALibraryCategoryIsRenamedByItsIndex)
{
    ServerHarness harness;
    auto* library = harness.GetServer().GetSoundManager();
    ASSERT_NE (library, nullptr);
    const int type = DT_AUDIO_EFFECT_PLUGIN_CATEGORY;
    // New categories are expected at the end of the list, which the indexes count - 2 and count -
    // 1 below rely on.
    library->AddNewGroup (type, -1, "Mine");
    library->AddNewGroup (type, -1, "Yours");
    const int count = library->GetCategoryCount (type);
    const int mine = count - 2, yours = count - 1;
    // Kept to show later that the first category's name has not changed.
    const auto first = library->GetGroupName (type, 0);
    harness.TakeNotifications();

    // Left without a second argument, the call renames nothing and answers the current name, so
    // the helper serves as a getter as well.
    const auto name = [&] (int index, ServerValue a2 = {}) { return FormatValue (CallServer (type, DF_NAME, ServerValue::FromInt (index), a2, {})); };
    EXPECT_EQ (name (mine, ServerValue::FromString ("Keys")), "str:Keys");
    EXPECT_EQ (harness.TakeNotifications(), juce::StringArray ("DT_AUDIO_EFFECT_PLUGIN_CATEGORY DF_NAME - - -"));
    // From here on both categories are called Keys, and only the index can tell them apart.
    name (yours, ServerValue::FromString ("Keys"));
    EXPECT_EQ (library->GetGroupName (type, mine), "Keys") << "the namesake keeps its name";
    harness.TakeNotifications();

    // The answers of these refused renames are not looked at; the names, the count and the silence
    // checked at the end show that nothing happened.
    name (0, ServerValue::FromString ("Other"));
    name (mine, ServerValue::FromString (""));
    name (mine, ServerValue::FromInt (5));
    // The index count is one past the last category, so it misses just as -1 does, and the answer
    // is empty.
    EXPECT_EQ (name (count, ServerValue::FromString ("Other")), "-");
    EXPECT_EQ (name (-1, ServerValue::FromString ("Other")), "-");
    EXPECT_EQ (library->GetGroupName (type, 0), first);
    EXPECT_EQ (name (mine), "str:Keys");
    EXPECT_EQ (library->GetCategoryCount (type), count);
    EXPECT_TRUE (harness.TakeNotifications().isEmpty());
}

// Each creating add that undo covers, checked on the song as it is saved (racks and bank, clip
// scenes and their selection, clips and patterns included): undo gives back the song before it
// byte for byte, redo the song after it; only the open view may differ.
TEST (ObjectHandlerUndo, UndoAndRedoOfEachAddGiveBackTheSavedSong)
{
    ServerHarness harness;
    CallServer (DT_SONG, DF_ADD, ServerValue::FromString ("Song"), {}, {});
    harness.WaitForJobs();
    auto& server = harness.GetServer();
    // Writes the song to XML text under the lock, so that two states can be compared as strings.
    // Without a song only the bare element is written.
    const auto saved = [&] {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        auto* song = server.GetSong (-1);
        juce::XmlElement element (SongXml::song);
        MovedFilesMap moved;
        if (song != nullptr)
            song->WriteXml (element, {}, moved);
        // The uid is left out, so the test does not require undo to give back the same one.
        element.removeAttribute ("uid");
        // Undo shows the view the change was made in; which one is open is no part of the content.
        element.removeAttribute ("track_view_state");
        return element.toString();
    };
    struct Add { const char* what; int target; ServerValue a1, a2, a3; };
    // Each add is redone before the next begins, so the song grows from entry to entry. The tracks
    // come first because the pattern and the clip need one to go on.
    const Add adds[] = {
        { "an instrument track", DT_TRACK, {}, ServerValue::FromInt (1), {} },
        { "an audio track", DT_TRACK, {}, ServerValue::FromInt (2), {} },
        { "a send track", DT_TRACK, {}, ServerValue::FromInt (3), {} },
        { "a pattern", DT_PATTERN, ServerValue::FromDouble (0.0), ServerValue::FromDouble (4.0), ServerValue::FromInt (0) },
        { "a clip scene", DT_CLIP_SCENE, {}, ServerValue::FromString ("Verse"), {} },
        { "a clip", DT_CLIP_PATTERN, ServerValue::FromInt (0), ServerValue::FromDouble (4.0), ServerValue::FromInt (0) },
    };
    // Puts a clock set by the test in place of the real one, so the time between adds does not
    // depend on how fast the test runs.
    UseTestClock (true);
    juce::uint32 clock = 10000;
    for (const auto& add : adds)
    {
        // Far apart on the undo clock, so that no two adds merge into one step.
        clock += 10000;
        // The clock starts at 10000 and is raised before each add, so the adds happen at 20000,
        // 30000 and so on up to 70000.
        SetTestClockMs (clock);
        // Waits for running jobs before each snapshot; one that finished between two of them could
        // change the saved text by itself.
        harness.WaitForJobs();
        const auto before = saved();
        CallServer (add.target, DF_ADD, add.a1, add.a2, add.a3);
        harness.WaitForJobs();
        const auto after = saved();
        // An add that did nothing would leave undo to take back an earlier step, and the
        // comparisons after it would mean nothing.
        ASSERT_NE (after, before) << add.what << " added nothing";
        CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {});
        harness.WaitForJobs();
        EXPECT_EQ (saved(), before) << "undo of " << add.what;
        CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true), {});
        harness.WaitForJobs();
        // Redo is compared with the state just after the add, so a part that undo removed and redo
        // left out would show here.
        EXPECT_EQ (saved(), after) << "redo of " << add.what;
        if (add.target == DT_TRACK)
        {
            const ServerLock::ScopedLockType sl (server.GetServerLock());
            // Selects the first track again, so that the adds after it start from the same track
            // and not from the audio or send track just made. It comes after the comparisons, and
            // the next snapshot already includes it.
            server.GetSong (-1)->SetSelectedChild (0);
        }
    }
    // Gives the real clock back for the tests that run after this one in the same program.
    UseTestClock (false);
}
