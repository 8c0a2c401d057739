// The track header on the real server: which buttons and meters a row shows and where, for wide
// and narrow headers, short and tall rows, the timeline and the clip view and each kind of track;
// what a press, a click right of the icon and a double-click on the icon send; the "linked"
// indicator; and mute, solo and arm as the server keeps them, undone one step at a time.

#include "tests/views/song/TrackListFixture.h"

#include "app/OptionsData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/PopupWindow.h"

namespace
{
const auto leftButton = juce::ModifierKeys::leftButtonModifier;
using R = juce::Rectangle<int>;
}

TEST_F (TrackListFixture, HeaderLayoutFollowsWidthHeightViewAndKind)
{
    AddTracks ({ midiTrack, audioTrack, sendTrack });
    Set (DT_SONG, DF_SHOW_MASTER_TRACK, ServerValue::FromBool (true));
    ShowList (1280, 700);
    ASSERT_NE (Get (DT_TRACK, DF_TYPE, 3).GetInt() & TrackData::masterKind, 0);

    struct Case
    {
        bool wide;
        int height;
        bool clip;
        int track;   // 0 instrument, 1 audio, 2 send, 3 master
        // Expected bounds; empty: hidden.
        R icon, solo, mute, automation, arm, input, output;
        int inputFunction;
        bool armEnabled;
    };
    // At scale 1 the icon starts at border + corner = 7, under the 20-pixel name row at 3.
    const Case cases[] = {
        { false, 108, false, 0, R (7, 23, 65, 40), {}, {}, {}, {}, {}, {}, DF_MIDI_INPUT_VU, true },
        { false, 109, false, 1, R (7, 23, 65, 80), {}, {}, {}, {}, {}, {}, DF_AUDIO_INPUT_VU, true },
        // Short rows: mute and solo side by side, never automation or arm.
        { true, 108, false, 0, R (7, 23, 65, 40), R (137, 23, 65, 40), R (72, 23, 65, 40), {}, {}, R (202, 23, 24, 40),
          R (226, 23, 24, 40), DF_MIDI_INPUT_VU, true },
        // Tall rows in the timeline: solo over mute, automation over arm.
        { true, 109, false, 1, R (7, 23, 65, 80), R (72, 23, 65, 40), R (72, 63, 65, 40), R (137, 23, 65, 40),
          R (137, 63, 65, 40), R (202, 23, 24, 80), R (226, 23, 24, 80), DF_AUDIO_INPUT_VU, true },
        // The clip view has no automation or arm in the header.
        { true, 109, true, 1, R (7, 23, 65, 80), R (72, 23, 65, 40), R (72, 63, 65, 40), {}, {}, R (137, 23, 24, 80),
          R (161, 23, 24, 80), DF_AUDIO_INPUT_VU, true },
        // A send track cannot be armed; the master has neither solo, mute nor arm.
        { true, 109, false, 2, R (7, 23, 65, 80), R (72, 23, 65, 40), R (72, 63, 65, 40), R (137, 23, 65, 40),
          R (137, 63, 65, 40), R (202, 23, 24, 80), R (226, 23, 24, 80), DF_AUDIO_INPUT_VU, false },
        { true, 109, false, 3, R (7, 23, 65, 80), {}, {}, R (137, 23, 65, 40), {}, R (202, 23, 24, 80),
          R (226, 23, 24, 80), DF_AUDIO_INPUT_VU, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wide ? "wide " : "narrow ") + juce::String (c.height) + (c.clip ? " clip " : " timeline ")
                      + juce::String (c.track));
        Set (DT_SONG, c.clip ? DF_SHOW_CLIP_VIEW : DF_SHOW_TIMELINE_VIEW, ServerValue::FromBool (true));
        Set (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, ServerValue::FromBool (c.wide));
        auto* header = HeaderOf (c.track);
        ASSERT_NE (header, nullptr);
        ui.Run ([&] {
            header->setSize (header->getWidth(), c.height);
            header->Refresh();
            const auto shown = [] (juce::Component& child) { return child.isVisible() ? child.getBounds() : R(); };
            EXPECT_EQ (shown (header->GetIconButton()), c.icon);
            EXPECT_EQ (shown (header->GetSoloButton()), c.solo);
            EXPECT_EQ (shown (header->GetMuteButton()), c.mute);
            EXPECT_EQ (shown (header->GetAutomationButton()), c.automation);
            EXPECT_EQ (shown (header->GetArmButton()), c.arm);
            EXPECT_EQ (shown (header->GetInputMeter()), c.input);
            EXPECT_EQ (shown (header->GetOutputMeter()), c.output);
            EXPECT_EQ (header->GetArmButton().isEnabled(), c.armEnabled);
            if (c.track < 2)
                EXPECT_EQ (header->GetInputMeter().GetFunction(), c.inputFunction);
            EXPECT_EQ (header->GetOutputMeter().GetFunction(), DF_AUDIO_OUTPUT_VU);
            EXPECT_EQ (header->GetOutputMeter().GetIndex(), c.track);
            // Short rows show no icon.
            EXPECT_EQ (header->GetIconButton().GetImage().isValid(), c.height >= 109);
        });
    }
}

TEST_F (TrackListFixture, APressSelectsAndAClickRightOfTheIconSwitchesAllHeaders)
{
    AddTracks ({ midiTrack, midiTrack, midiTrack });
    ShowList (1280, 700);
    Set (DT_TRACK, DF_SELECT, {}, 0);
    ui.RecordEveryCall();
    ui.TakeCalls();

    ui.Click (*HeaderOf (2), { 30, 10 });
    Deliver();
    EXPECT_EQ (TakeCallsOf ({ DF_SELECT, DF_SHOW_TRACK_HEADER_WIDE }),
               juce::StringArray ("DT_TRACK DF_SELECT int:2 - -", "DT_PATTERN DF_SELECT int:0 bool:true bool:true"));
    EXPECT_EQ (Get (DT_TRACK, DF_SELECT).GetInt(), 2);
    EXPECT_TRUE (HeaderOf (2)->HasSelectedLook());
    EXPECT_FALSE (HeaderOf (0)->HasSelectedLook());

    // Right of the icon (here in the name row, above the buttons a wide header has), on the
    // selected track: only the width changes, for every row.
    for (const auto& [wide, width] : { std::pair (true, 256), std::pair (false, 102) })
    {
        ui.Click (*HeaderOf (2), { 90, 10 });
        Deliver();
        EXPECT_EQ (TakeCallsOf ({ DF_SELECT, DF_SHOW_TRACK_HEADER_WIDE }),
                   juce::StringArray ("DT_SONG DF_SHOW_TRACK_HEADER_WIDE - bool:" + juce::String (wide ? "true" : "false") + " -"));
        for (int track = 0; track < 3; ++track)
            EXPECT_EQ (HeaderOf (track)->getWidth(), width) << track;
    }
}

TEST_F (TrackListFixture, DoubleClickOnTheIconOpensTheTracksEditorOrInstrument)
{
    AddTracks ({ midiTrack, midiTrack, drumTrack, audioTrack });
    ShowList (1280, 700);

    // Track 1's chain: a MIDI effect before its instrument, so the instrument is processor 1.
    StreamProcessorData::Ptr effect = new StreamProcessorData (StreamProcessorData::midiEffect);
    StreamProcessorData::Ptr instrument = new StreamProcessorData (StreamProcessorData::instrument);
    ui.Run ([&] {
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (1));
        const ScopedServerLock sl;
        auto* chain = GetSignalChain (-1);
        ASSERT_NE (chain, nullptr);
        chain->AddProcessor (instrument.get(), -1);
        chain->AddProcessor (effect.get(), -1);
        EXPECT_EQ (chain->GetInstrumentIndex(), 1);
    });
    Set (DT_TRACK, DF_SELECT, {}, 0);
    ui.RecordEveryCall();

    struct Case
    {
        int track;
        juce::StringArray calls;
    };
    const Case cases[] = {
        // An instrument track without an instrument: the browser on its instrument tab.
        { 0, { "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:1 bool:true -" } },
        // Behind a MIDI effect: the instrument itself, not processor 0.
        { 1, { "DT_STREAM_PROCESSOR DF_SELECT int:1 - -", "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_EDITOR - bool:true -" } },
        // A drum track shown in the step sequencer opens its pattern editor, or closes it.
        { 2, { "DT_PATTERN DF_SHOW_PATTERN_EDITOR - bool:true -" } },
        { -2, { "DT_SONG DF_SHOW_TRACKS - bool:true -" } },
        { 3, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.track);
        ui.Advance (2000);
        const bool editorOpen = c.track < 0;
        const int track = std::abs (c.track);
        if (editorOpen)
        {
            ui.Run ([&] { ui.GetServer().AddPattern (GetTrack (track), 0.0, 4.0); });
            Set (DT_TRACK, DF_SELECT, {}, track);
            ui.Run ([&] { CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true)); });
            Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, ServerValue::FromBool (true));
            ASSERT_TRUE (Get (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool());
        }
        auto* header = HeaderOf (track);
        ASSERT_NE (header, nullptr);
        ui.Run ([&] { header->setSize (header->getWidth(), 109); header->Refresh(); });
        auto& icon = header->GetIconButton();
        ui.TakeCalls();
        ui.Press (icon, { 20, 20 }, leftButton);
        ui.Release (icon, { 20, 20 }, {});
        // A single press opens nothing.
        EXPECT_TRUE (TakeCallsOf ({ DF_SHOW_PLUGIN_BROWSER, DF_SHOW_PLUGIN_EDITOR, DF_SHOW_PATTERN_EDITOR, DF_SHOW_TRACKS }).isEmpty());
        // What the double-click opens may rebuild the rows before the release, which then
        // lands where the icon was.
        juce::Point<int> inWindow;
        ui.Run ([&] { inWindow = ui.GetContent().getLocalPoint (&icon, juce::Point<int> (22, 20)); });
        ui.Press (icon, { 22, 20 }, leftButton, UiHarness::Source::mouse, 0, 100);
        ui.Release (ui.GetContent(), inWindow, {});
        juce::StringArray calls;
        for (const auto& line : TakeCallsOf ({ DF_SHOW_PLUGIN_BROWSER, DF_SHOW_PLUGIN_EDITOR, DF_SHOW_PATTERN_EDITOR, DF_SHOW_TRACKS, DF_SELECT }))
            if (line.startsWith ("DT_STREAM_PROCESSOR") || line.contains ("SHOW"))
                calls.add (line);
        EXPECT_EQ (calls, c.calls);
        Deliver();
        EXPECT_EQ (Get (DT_TRACK, DF_SELECT).GetInt(), track);
    }
}

TEST_F (TrackListFixture, LinkedShowsOnARowWhoseOutputIsItself)
{
    AddTracks ({ midiTrack, midiTrack });
    ShowList (1280, 700);
    Set (DT_TRACK, DF_SELECT, {}, 0);
    // The routing handler refuses a track as its own output, so the song holds it as a file would.
    ui.Run ([&] {
        const ScopedServerLock sl;
        GetTrack (1)->SetOutputTrack (GetTrack (1));
    });
    ASSERT_EQ (Get (DT_TRACK, DF_OUTPUT_TARGET, 1).GetInt(), 1);
    ui.Run ([&] { HeaderOf (1)->Refresh(); HeaderOf (0)->Refresh(); });
    ui.Run ([&] {
        EXPECT_TRUE (HeaderOf (1)->GetLinkedIndicator().isVisible());
        EXPECT_EQ (HeaderOf (1)->GetLinkedIndicator().getText(), "linked");
        EXPECT_FALSE (HeaderOf (0)->GetLinkedIndicator().isVisible());
    });
    EXPECT_TRUE (Golden (ui.GetContent(), "track_headers_linked"));

    // The selected look hides it.
    Set (DT_TRACK, DF_SELECT, {}, 1);
    ui.Run ([&] { EXPECT_FALSE (HeaderOf (1)->GetLinkedIndicator().isVisible()); });
}

TEST_F (TrackListFixture, MuteSoloAndArmAreTheServersAndUndoRestoresEachRow)
{
    AddTracks ({ audioTrack, audioTrack, midiTrack });
    Set (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, ServerValue::FromBool (true));
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    ShowList (1280, 700);
    ui.RecordEveryCall();
    ui.TakeCalls();

    struct Step
    {
        int track, function;
    };
    const Step steps[] = { { 0, DF_MUTE }, { 1, DF_SOLO }, { 1, DF_ARM_RECORD }, { 2, DF_MUTE } };
    const auto button = [this] (const Step& s) -> juce::Button& {
        auto* header = HeaderOf (s.track);
        return s.function == DF_MUTE ? header->GetMuteButton()
                                     : s.function == DF_SOLO ? header->GetSoloButton() : (juce::Button&) header->GetArmButton();
    };
    for (const auto& s : steps)
    {
        ui.Click (button (s), { 20, 20 });
        Deliver();
        const auto calls = TakeCallsOf ({ s.function });
        EXPECT_TRUE (calls.contains ("DT_TRACK " + juce::String (s.function == DF_MUTE ? "DF_MUTE" : s.function == DF_SOLO ? "DF_SOLO" : "DF_ARM_RECORD")
                                     + " int:" + juce::String (s.track) + " bool:true -"))
            << calls.joinIntoString (" | ");
        EXPECT_TRUE (Get (DT_TRACK, s.function, s.track).GetBool());
        if (s.function != DF_ARM_RECORD)
            EXPECT_TRUE (button (s).getToggleState());
    }
    EXPECT_TRUE (Golden (ui.GetContent(), "track_headers_wide_mute_solo_arm"));

    // Each undo takes back one switch, newest first, and the header shows it.
    for (int i = juce::numElementsInArray (steps); --i >= 0;)
    {
        const auto& s = steps[i];
        SCOPED_TRACE (i);
        Set (DT_GLOBAL, DF_UNDO, ServerValue::FromBool (true));
        EXPECT_FALSE (Get (DT_TRACK, s.function, s.track).GetBool());
        if (s.function != DF_ARM_RECORD)
            EXPECT_FALSE (button (s).getToggleState());
        for (int j = 0; j < i; ++j)
            EXPECT_TRUE (Get (DT_TRACK, steps[j].function, steps[j].track).GetBool()) << j;
    }
}

TEST_F (TrackListFixture, InLessonEditingTheIconOffersAStepForTheWholeRow)
{
    AddTracks ({ midiTrack, midiTrack });
    ShowList (1280, 700);
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    auto& lessonMode = GetOptions().lesson_editor_mode;
    const bool wasOn = lessonMode.load();
    lessonMode.store (true);
    ui.RecordEveryCall();

    auto& icon = HeaderOf (1)->GetIconButton();
    ui.Press (icon, { 20, 20 }, juce::ModifierKeys::rightButtonModifier);
    ui.Release (icon, { 20, 20 }, {});
    ui.Flush();
    bool offered = false;
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        for (int i = 0; i < popup->GetNumRows(); ++i)
            offered = offered || popup->GetRow (i)->GetItemId() == TrackHeaderButton::trackRowLessonItem;
        popup->Hide();
    });
    EXPECT_TRUE (offered);
    ui.TakeCalls();
    ui.Run ([&] { HeaderOf (1)->GetIconButton().modalStateFinished (TrackHeaderButton::trackRowLessonItem); });
    EXPECT_EQ (TakeCallsOf ({ DF_ADD }), juce::StringArray ("DT_LESSON_STEP DF_ADD int:" + juce::String (DT_TRACK) + " int:"
                                                            + juce::String (DF_PROPERTIES) + " int:1"));
    lessonMode.store (wasOn);
}
