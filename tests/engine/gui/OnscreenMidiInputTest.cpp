// The on-screen MIDI input as a player meets it: the panel at the bottom of the real song view,
// keys and pads pressed through the window's peer, the notes it sends to the server's MIDI input
// in order, and what the track's instrument hears of them on the offline device.

#include "tests/views/song/SongFrameFixture.h"
#include "tests/views/song/SongViewTestSupport.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "engine/OfflineAudioIODevice.h"
#include "engine/gui/DrumPadControl.h"
#include "engine/gui/OnscreenMidiInputControl.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "plugins/PluginInstanceHolder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>

namespace
{
using Mods = juce::ModifierKeys;

/** An instrument that writes down the note events its blocks receive: note, velocity (0 for a
    note-off). Its blocks run on the test thread, which reads the log between them. */
class NoteLogInstrument : public InternalPlugin
{
public:
    struct Event { int note, velocity; };

    NoteLogInstrument() : InternalPlugin (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())) {}
    int GetPluginType() const override { return 26; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOnOrOff() && count < (int) events.size())
                events[(size_t) count++] = { m.getNoteNumber(), m.isNoteOn() ? m.getVelocity() : 0 };
        }
    }

    juce::String Take()
    {
        juce::StringArray lines;
        for (int i = taken; i < count; ++i)
            lines.add (juce::String (events[(size_t) i].note) + "/" + juce::String (events[(size_t) i].velocity));
        taken = count.load();
        return lines.joinIntoString (" ");
    }

private:
    std::array<Event, 512> events {};
    std::atomic<int> count { 0 };
    int taken = 0;
};

class OnscreenInput : public SongFrameTest
{
protected:
    void SetUp() override
    {
        SongFrameTest::SetUp();
        Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, true);
        Deliver();
        // Made and deleted on the message thread, whose calls it hears: the observer has no
        // hand-over of its own.
        ui.Run ([this] { calls = std::make_unique<UndoableCalls>(); });
    }
    void TearDown() override
    {
        ui.Run ([this] { calls.reset(); });
        SongFrameTest::TearDown();
    }

    OnscreenMidiInputControl& Panel() { return view->onscreenInput; }
    OnscreenMidiKeyboard& Keys() { return Panel().GetKeyboard(); }

    /** The notes sent to the MIDI input and the drum sounds selected since the last call. */
    juce::StringArray Sent()
    {
        ui.Flush();
        juce::StringArray kept;
        for (const auto& line : calls->Take())
            if (line.contains ("DF_MIDI_INPUT_MESSAGE") || line.startsWith ("DT_DRUM_SOUND DF_SELECT")
                || line.contains ("DF_SHOW_ONSCREEN_MIDI_INPUT"))
                kept.add (line);
        return kept;
    }
    static juce::String Note (int note, int velocity)
    {
        return "DT_GLOBAL DF_MIDI_INPUT_MESSAGE midi:144 " + juce::String (note) + " " + juce::String (velocity) + " - -";
    }

    /** The centre of a white key's lower half (below the black keys), in keyboard coordinates. */
    juce::Point<int> WhiteKey (int note, float fraction = 0.8f)
    {
        juce::Point<int> p;
        ui.Run ([&] {
            const auto key = Keys().GetDrawnKeyPosition (note);
            p = { (key.getStart() + key.getEnd()) / 2, (int) (fraction * (Keys().getHeight() - 1)) };
        });
        return p;
    }

    NoteLogInstrument* AddLoggingInstrument()
    {
        auto processor = std::make_unique<NoteLogInstrument>();
        auto* made = processor.get();
        AddInstrument (std::move (processor));
        return made;
    }

    /** The processor in a new instrument slot of the instrument track, ready to play. */
    void AddInstrument (std::unique_ptr<InternalPlugin> processor)
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->GetIOBox().SetNumAudioOutputs (2);
        auto* rack = song->GetTrack (midiTrack)->GetOutputRack();
        if (rack->GetSignalChain (0) == nullptr)
            rack->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
        StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::instrument);
        rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
        processor->setPlayHead (&slot->GetPlayHead());
        processor->NumberParameters();
        slot->AttachPlugin (new PluginInstanceHolder (std::move (processor), {}));
        slot->SetReady (true);
    }

    bool OpenDevice (double captureSeconds = 0.0)
    {
        const auto settings = captureSeconds > 0.0 ? ServerHarness::CapturingDevice (captureSeconds) : ServerHarness::SteppedDevice();
        return ui.GetServer().OpenOfflineDevice (settings) && ui.GetServer().RunBlocks (2) == 2;
    }

    std::unique_ptr<UndoableCalls> calls;
};
} // namespace

TEST_F (OnscreenInput, AKeyPlaysWithTheVelocityOfWhereItIsPressedAndEndsOnRelease)
{
    // Key width 40 (the control height), keys 204 high inside the panel's margin, black keys
    // 0.6 of that. The velocity 0.1 + 0.9 f of the fraction f down the key goes out as
    // round (v x 62 + 65); a black key measures f over its own length.
    ui.Run ([&] {
        ASSERT_TRUE (Keys().isShowing());
        EXPECT_EQ (Keys().GetKeyWidth(), 40.0f);
        EXPECT_EQ (Keys().getHeight(), 204);
        EXPECT_EQ (Keys().GetBlackKeyLength(), 122);
        EXPECT_EQ (Keys().GetLowestVisibleKey(), 48.0f);
    });
    struct Case { const char* name; juce::Point<int> at; int note; int across; };
    const Case cases[] = {
        { "top edge of C", { 10, 0 }, 48, 204 },   // f 0: 0.1 -> 71
        { "half way down C", { 10, 102 }, 48, 204 },
        { "far edge of C", { 10, 203 }, 48, 204 },
        { "E beside the D sharp", { 100, 150 }, 52, 204 },
        { "half way down C sharp", { 37, 61 }, 49, 122 },
        { "the next octave's C", { 290, 203 }, 60, 204 },
    };
    for (const auto& c : cases)
    {
        ui.Press (Keys(), c.at, Mods::leftButtonModifier);
        ui.Release (Keys(), c.at, {});
        const double velocity = juce::jlimit (0.0, 1.0, 0.1 + 0.9 * c.at.y / c.across);
        EXPECT_EQ (Sent(), Lines ({ Note (c.note, (int) std::lround (velocity * 62.0 + 65.0)), Note (c.note, 0) }))
            << c.name;
    }

    // The state's own velocity takes the same scale: 0.5 on middle C gives 96.
    ui.Run ([&] {
        Panel().GetKeyboardState().noteOn (1, 60, 0.5f);
        Panel().GetKeyboardState().noteOff (1, 60, 0.0f);
    });
    EXPECT_EQ (Sent(), Lines ({ Note (60, 96), Note (60, 0) }));
}

TEST_F (OnscreenInput, WhatTheKeysSendIsWhatTheTracksInstrumentHearsAndTheScaleLockSnapsIt)
{
    auto* instrument = AddLoggingInstrument();
    ASSERT_TRUE (OpenDevice());
    instrument->Take();

    // Without the scale lock every white key is its own note. With the song's C pentatonic
    // lock (five degrees) the keyboard shows five keys an octave playing C D E F G, and the
    // track puts those keys on the scale: C D E G A.
    struct Case { const char* name; bool locked; std::vector<int> sent, heard; };
    const Case cases[] = {
        { "no lock", false, { 48, 50, 52, 53, 55 }, { 48, 50, 52, 53, 55 } },
        { "C pentatonic", true, { 48, 50, 52, 53, 55 }, { 48, 50, 52, 55, 57 } },
    };
    for (const auto& c : cases)
    {
        Call (DT_SONG, DF_SCALE_LOCK_KEY, ServerValue::FromInt (0));
        Call (DT_SONG, DF_SCALE_LOCK_MODE, ServerValue::FromInt (3));
        Call (DT_SONG, DF_SCALE_LOCK_ACTIVE, ServerValue::FromBool (c.locked));
        Deliver();
        Sent();
        ui.Run ([&] {
            EXPECT_EQ (Keys().IsScaleMode(), c.locked) << c.name;
            EXPECT_EQ (Keys().GetKeysPerOctave(), c.locked ? 5 : 7) << c.name;
        });
        juce::StringArray expectedSent, expectedHeard;
        for (int i = 0; i < 5; ++i)
        {
            const juce::Point<int> at { 20 + 40 * i, 150 };   // the i-th key, f = 150 / 204
            const int v = (int) std::lround ((0.1 + 0.9 * 150.0 / 204.0) * 62.0 + 65.0);
            ui.Press (Keys(), at, Mods::leftButtonModifier);
            ASSERT_EQ (ui.GetServer().RunBlocks (2), 2);
            ui.Release (Keys(), at, {});
            ASSERT_EQ (ui.GetServer().RunBlocks (2), 2);
            expectedSent.addArray ({ Note (c.sent[(size_t) i], v), Note (c.sent[(size_t) i], 0) });
            expectedHeard.addArray ({ juce::String (c.heard[(size_t) i]) + "/" + juce::String (v),
                                      juce::String (c.heard[(size_t) i]) + "/0" });
        }
        EXPECT_EQ (Sent(), expectedSent) << c.name;
        EXPECT_EQ (instrument->Take(), expectedHeard.joinIntoString (" ")) << c.name;
    }
}

TEST_F (OnscreenInput, MiddleCOnTheElectroSynthSoundsAtItsPitch)
{
    AddInstrument (CreateInternalPlugin (InternalPluginType::typeElectroSynth, nullptr, false));
    ASSERT_TRUE (OpenDevice (3.0));
    auto* device = ui.GetServer().GetOfflineDevice();
    const juce::Point<int> middleC { 290, 150 };   // the next octave's C from 48
    ui.Press (Keys(), middleC, Mods::leftButtonModifier);
    EXPECT_TRUE (Sent()[0].startsWith ("DT_GLOBAL DF_MIDI_INPUT_MESSAGE midi:144 60 "));
    const int start = device->GetNumCapturedFrames();
    ASSERT_EQ (ui.GetServer().RunBlocks (60), 60);
    ui.Release (Keys(), middleC, {});
    const int frames = device->GetNumCapturedFrames() - start;
    ASSERT_GE (frames, 60 * 512);
    // The steady part of the note: the last 16384 frames of the held note.
    juce::AudioBuffer<float> held (1, 16384);
    held.copyFrom (0, 0, device->GetCapturedOutput (0) + start + frames - 16384, 16384);
    ASSERT_GT (InstrumentTests::Rms (held, 0, 0, 16384), 1.0e-3) << "the note sounds";
    EXPECT_NEAR (InstrumentTests::PeakFrequency (held, 0, 0, 16384, 44100.0, 100.0, 1000.0), 261.63, 1.0);
}

TEST_F (OnscreenInput, AKeyHeldByTwoPointersEndsWhenBothHaveLeft)
{
    const juce::Point<int> c { 10, 150 };
    ui.Press (Keys(), c, Mods::leftButtonModifier, UiHarness::Source::mouse);
    ui.Press (Keys(), c, Mods::leftButtonModifier, UiHarness::Source::touch, 0);
    const auto pressed = Sent();
    ASSERT_EQ (pressed.size(), 1) << pressed.joinIntoString (" | ");
    EXPECT_TRUE (pressed[0].startsWith ("DT_GLOBAL DF_MIDI_INPUT_MESSAGE midi:144 48 ")) << pressed[0];
    ui.Release (Keys(), c, {}, UiHarness::Source::mouse);
    EXPECT_EQ (Sent(), juce::StringArray()) << "the touch still holds it";
    ui.Release (Keys(), c, {}, UiHarness::Source::touch, 0);
    EXPECT_EQ (Sent(), Lines ({ Note (48, 0) }));
}

TEST_F (OnscreenInput, NoNoteHangsWhenThePointerLeavesOrThePanelGoes)
{
    const juce::Point<int> c { 10, 150 };
    const int v = (int) std::lround ((0.1 + 0.9 * 150.0 / 204.0) * 62.0 + 65.0);
    enum Ending { dragOff, closeButton, hiddenByTheServer, viewDeleted };
    struct Case { const char* name; Ending ending; juce::StringArray after; };
    const juce::String hide = "DT_SONG DF_SHOW_ONSCREEN_MIDI_INPUT - bool:false -";
    const Case cases[] = {
        { "dragged off the keys", dragOff, { Note (48, 0) } },
        { "the close button", closeButton, { Note (48, 0), hide } },
        { "hidden by the server", hiddenByTheServer, { Note (48, 0) } },
        { "the song view deleted", viewDeleted, { Note (48, 0) } },
    };
    for (const auto& k : cases)
    {
        // The mouse holds the key when it drags off; a touch holds it while the mouse closes.
        const auto source = k.ending == dragOff ? UiHarness::Source::mouse : UiHarness::Source::touch;
        ui.Press (Keys(), c, Mods::leftButtonModifier, source, 0);
        EXPECT_EQ (Sent(), Lines ({ Note (48, v) })) << k.name;
        switch (k.ending)
        {
            case dragOff: ui.Drag (Keys(), { 10, 260 }); break;
            case closeButton: ui.Click (Panel().GetCloseButton(), { 10, 10 }); break;
            case hiddenByTheServer: Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, false); Deliver(); break;
            case viewDeleted: ui.Run ([&] { forwarder.reset(); view.reset(); }); break;
        }
        juce::StringArray after;
        for (const auto& line : Sent())
            if (! line.contains ("DF_SHOW_ONSCREEN_MIDI_INPUT") || k.ending == closeButton)
                after.add (line);
        EXPECT_EQ (after, k.after) << k.name;
        if (view == nullptr)
            break;
        ui.Release (Keys(), { 10, 260 }, {}, source, 0);
        EXPECT_EQ (Sent(), juce::StringArray()) << k.name << ": nothing more on the release";
        Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, true);
        Deliver();
        Sent();
    }
}

TEST_F (OnscreenInput, TheOctaveButtonsMoveByTwelveAndStopAtTheEnds)
{
    struct Case { const char* name; bool up; std::vector<float> lowest; };
    const Case cases[] = {
        { "down", false, { 36, 24, 12, 0, 0 } },
        { "up", true, { 60, 72, 84, 96, 96 } },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { Keys().SetLowestVisibleKey (48.0f); });
        auto& button = c.up ? Panel().GetOctaveUpButton() : Panel().GetOctaveDownButton();
        for (float expected : c.lowest)
        {
            ui.Click (button, { 10, 60 });
            ui.Flush();
            ui.Run ([&] { EXPECT_EQ (Keys().GetLowestVisibleKey(), expected) << c.name; });
        }
    }
    // The lowest key decides what a press plays.
    ui.Press (Keys(), { 10, 150 }, Mods::leftButtonModifier);
    ui.Release (Keys(), { 10, 150 }, {});
    const auto sent = Sent();
    ASSERT_EQ (sent.size(), 2);
    EXPECT_TRUE (sent[0].startsWith ("DT_GLOBAL DF_MIDI_INPUT_MESSAGE midi:144 96 ")) << sent[0];
}

TEST_F (OnscreenInput, PadsFollowTheDrumSamplersSoundsAndPlayByWhereTheyArePressed)
{
    // A sampler on the drum track, with named sounds the test adds and removes.
    DrumSampler* sampler = nullptr;
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* rack = song->GetTrack (drumTrack)->GetOutputRack();
        SignalChainData::Ptr chain = new SignalChainData();
        rack->AppendChild (chain.get());
        rack->SetSelectedChild (rack->GetCount() - 1);
        StreamProcessorData::Ptr slot = new StreamProcessorData (4);
        chain->AddProcessor (slot.get(), -1);
        slot->CreateDrumSampler();
        sampler = slot->GetDrumSampler();
    }
    Select (drumTrack);
    ASSERT_NE (sampler, nullptr);
    const auto setSounds = [&] (int n) {
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            while (sampler->GetNumSounds() > n)
                sampler->RemoveSound (sampler->GetNumSounds() - 1);
            while (sampler->GetNumSounds() < n)
                sampler->AddSound()->SetName ("Hit " + juce::String (sampler->GetNumSounds()));
        }
        ui.Run ([&] { NotifyGui (DT_DRUM_SOUND, DF_REMOVE); });
        Deliver();
    };

    setSounds (10);
    Sent();
    struct Case { const char* name; int sounds; int inUse, built; juce::String firstLabel; };
    const Case cases[] = {
        { "ten named sounds", 10, 10, 10, "Hit 1" },
        { "fewer sounds hide the extra pads", 6, 6, 10, "Hit 1" },
        { "no sounds lay out nothing", 0, 0, 10, {} },
    };
    for (const auto& c : cases)
    {
        setSounds (c.sounds);
        ui.Run ([&] {
            auto& pads = Panel().GetPads();
            EXPECT_TRUE (Panel().IsShowingPads()) << c.name;
            EXPECT_EQ (pads.GetNumPadsInUse(), c.inUse) << c.name;
            EXPECT_EQ (pads.GetNumPadsBuilt(), c.built) << c.name;
            int shown = 0;
            for (int i = 0; i < pads.GetNumPadsBuilt(); ++i)
                if (pads.GetPad (i)->isVisible())
                    ++shown;
            EXPECT_EQ (shown, c.inUse) << c.name;
            if (c.inUse > 0)
            {
                EXPECT_EQ (pads.GetPad (0)->GetLabel(), c.firstLabel) << c.name;
            }
        });
    }

    // A drum track without a sampler plays sixteen pads, 36 to 51.
    Call (DT_TRACK, DF_TYPE, ServerValue::FromInt (TrackData::instrumentKind | TrackData::drumKind));
    Select (midiTrack);
    Select (drumTrack);
    Deliver();
    ui.Run ([&] {
        auto& pads = Panel().GetPads();
        ASSERT_EQ (pads.GetNumPadsInUse(), 16);
        EXPECT_EQ (pads.GetPad (0)->GetNote(), 36);
        EXPECT_EQ (pads.GetPad (15)->GetNote(), 51);
        EXPECT_EQ (pads.GetPad (15)->GetLabel(), "16");
    });
    Sent();

    // Per axis 65 at the edge rising to 127 at the centre; the smaller axis counts. A pad of
    // an odd size has no pixel at its exact centre, so the middle pixel gives a little less.
    struct Press { const char* name; int pad; bool centre; };
    const Press presses[] = {
        { "the first pad's middle", 0, true },
        { "the third pad's corner", 2, false },
    };
    for (const auto& c : presses)
    {
        DrumPadButton* pad = nullptr;
        juce::Point<int> at;
        juce::Rectangle<int> size;
        ui.Run ([&] {
            pad = Panel().GetPads().GetPad (c.pad);
            size = pad->getLocalBounds();
            at = c.centre ? size.getCentre() : juce::Point<int> (0, 0);
        });
        const auto axis = [] (double position, double length) {
            return std::max (5.0, (1.0 - std::abs (length / 2 - position) / (length / 2)) * 62.0 + 65.0);
        };
        const int velocity = (int) std::lround (std::min (axis (at.x, size.getWidth()), axis (at.y, size.getHeight())));
        EXPECT_EQ (velocity >= 126, c.centre) << c.name;
        if (! c.centre)
        {
            EXPECT_EQ (velocity, 65);
        }
        ui.Press (*pad, at, Mods::leftButtonModifier);
        ui.Release (*pad, at, {});
        EXPECT_EQ (Sent(), Lines ({ Note (36 + c.pad, velocity), "DT_DRUM_SOUND DF_SELECT int:" + juce::String (c.pad) + " - -",
                                    Note (36 + c.pad, 0) }))
            << c.name;
    }
}

TEST_F (OnscreenInput, OpeningTheNoteVelocityOrPanEditorClosesThePanel)
{
    for (int function : { DF_SHOW_NOTE_VELOCITY_EDITOR, DF_SHOW_NOTE_PAN_EDITOR })
    {
        Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, true);
        Deliver();
        Sent();
        ui.Run ([&] { NotifyGui (DT_PATTERN, function, ServerValue::FromBool (false)); });
        Deliver();
        EXPECT_EQ (Sent(), juce::StringArray()) << "closing the editor leaves the panel";
        ui.Run ([&] { NotifyGui (DT_PATTERN, function, ServerValue::FromBool (true)); });
        Deliver();
        EXPECT_EQ (Sent(), Lines ({ "DT_SONG DF_SHOW_ONSCREEN_MIDI_INPUT - bool:false -" }));
        ui.Run ([&] { EXPECT_FALSE (Panel().isVisible()); });
    }
}

TEST (DrumPadLayout, RowsFollowTheCountAndTheAreasShape)
{
    using Rect = juce::Rectangle<int>;
    struct Case { const char* name; int n, w, h; int rows, columns; Rect first, last; };
    const Case cases[] = {
        { "16 in a square: 4 x 4", 16, 400, 400, 4, 4, { 0, 0, 100, 100 }, { 300, 300, 100, 100 } },
        { "16 four times wider: 2 x 8", 16, 800, 200, 2, 8, { 0, 0, 100, 100 }, { 700, 100, 100, 100 } },
        { "16 eight times wider: 1 x 16", 16, 1600, 200, 1, 16, { 0, 0, 100, 200 }, { 1500, 0, 100, 200 } },
        { "10 in a square: 3 rows of 4", 10, 400, 300, 3, 4, { 0, 0, 100, 100 }, { 100, 200, 100, 100 } },
        { "one pad", 1, 300, 200, 1, 1, { 0, 0, 300, 200 }, { 0, 0, 300, 200 } },
    };
    for (const auto& c : cases)
    {
        const auto boxes = DrumPadControl::LayoutPads (c.n, c.w, c.h);
        ASSERT_EQ ((int) boxes.size(), c.n) << c.name;
        EXPECT_EQ (boxes.front(), c.first) << c.name;
        EXPECT_EQ (boxes.back(), c.last) << c.name;
        int rows = 0, columns = 0;
        for (const auto& b : boxes)
        {
            rows = juce::jmax (rows, b.getY() / juce::jmax (1, b.getHeight()) + 1);
            columns = juce::jmax (columns, b.getX() / juce::jmax (1, b.getWidth()) + 1);
            EXPECT_LE (b.getRight(), c.w) << c.name;
        }
        EXPECT_EQ (rows, c.rows) << c.name;
        EXPECT_EQ (columns, c.columns) << c.name;
    }
    // A sampler without sounds, or no room, lays out nothing instead of dividing by zero.
    EXPECT_TRUE (DrumPadControl::LayoutPads (0, 400, 100).empty());
    EXPECT_TRUE (DrumPadControl::LayoutPads (16, 400, 0).empty());
}

TEST_F (OnscreenInput, GoldensOfTheKeysThePadsAndTheScaleLock)
{
    ui.Press (Keys(), { 100, 150 }, Mods::leftButtonModifier, UiHarness::Source::touch, 0);
    ui.Run ([&] {
        Keys().timerCallback();
        EXPECT_TRUE (UiHarness::MatchesGolden (Panel(), "../../engine/gui/golden/keys_with_e_held"));
        // Pixel rules: the held E is the key-down colour, its neighbour D the white-key colour.
        const auto image = UiHarness::Snapshot (Panel());
        const auto keys = Keys().getBoundsInParent();
        const auto held = image.getPixelAt (keys.getX() + 100, keys.getY() + 180);
        const auto free = image.getPixelAt (keys.getX() + 60, keys.getY() + 180);
        using K = juce::MidiKeyboardComponent;
        // The touch is still over it, so the pointer's overlay lies on the key-down one.
        const auto near = [] (juce::Colour a, juce::Colour b) {
            return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
                   && std::abs (a.getBlue() - b.getBlue()) <= 2;
        };
        const auto down = Keys().findColour (K::whiteNoteColourId)
                              .overlaidWith (Keys().findColour (K::keyDownOverlayColourId))
                              .overlaidWith (Keys().findColour (K::mouseOverKeyOverlayColourId));
        EXPECT_TRUE (near (held, down)) << held.toDisplayString (true) << " " << down.toDisplayString (true);
        EXPECT_TRUE (near (free, Keys().findColour (K::whiteNoteColourId))) << free.toDisplayString (true);
    });
    ui.Release (Keys(), { 100, 150 }, {}, UiHarness::Source::touch, 0);

    Call (DT_SONG, DF_SCALE_LOCK_MODE, ServerValue::FromInt (3));
    Call (DT_SONG, DF_SCALE_LOCK_ACTIVE, ServerValue::FromBool (true));
    Deliver();
    ui.Run ([&] { Keys().timerCallback(); EXPECT_TRUE (UiHarness::MatchesGolden (Panel(), "../../engine/gui/golden/keys_scale_lock")); });

    // Sixteen pads (a drum track without a sampler), the second held at its centre.
    Select (drumTrack);
    Call (DT_TRACK, DF_TYPE, ServerValue::FromInt (TrackData::instrumentKind | TrackData::drumKind));
    Select (midiTrack);
    Select (drumTrack);
    Deliver();
    DrumPadButton* pad = nullptr;
    ui.Run ([&] { pad = Panel().GetPads().GetPad (1); });
    ASSERT_NE (pad, nullptr);
    ui.Press (*pad, { 30, 30 }, Mods::leftButtonModifier, UiHarness::Source::touch, 0);
    ui.Run ([&] {
        EXPECT_TRUE (UiHarness::MatchesGolden (Panel(), "../../engine/gui/golden/pads"));
        // Pixel rule: a held pad is its colour darkened by 2 x (1 - velocity / 127), flat.
        const auto image = UiHarness::Snapshot (Panel());
        const auto area = pad->getBoundsInParent() + Panel().GetPads().getPosition();
        const double velocity = pad->GetLastVelocity();
        EXPECT_LT (velocity, 100.0);
        const auto expected = pad->GetPadColour().darker ((float) (2.0 * (1.0 - velocity / 127.0)));
        for (const auto p : { juce::Point<int> (area.getX() + 8, area.getCentreY()), juce::Point<int> (area.getRight() - 8, area.getY() + 8) })
        {
            const auto seen = image.getPixelAt (p.x, p.y);
            EXPECT_NEAR (seen.getRed(), expected.getRed(), 2) << p.toString();
            EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 2) << p.toString();
            EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 2) << p.toString();
        }
    });
    ui.Release (*pad, { 30, 30 }, {}, UiHarness::Source::touch, 0);
}

TEST_F (OnscreenInput, TheSizeHandleResizesFromTheBottomAndTheRatioLasts)
{
    // 600 high: the panel takes round (0.35 x 600) = 210 above the bottom edge (and the song
    // view keeps it below the full height up to 238).
    juce::Rectangle<int> before;
    ui.Run ([&] { before = Panel().getBounds(); });
    ASSERT_EQ (before.getHeight(), 210);
    ui.Press (Panel().GetSizeHandle(), { 10, 10 }, Mods::leftButtonModifier);
    ui.Drag (Panel().GetSizeHandle(), { 10, -10 });
    ui.Run ([&] {
        EXPECT_EQ (Panel().getHeight(), 230);
        EXPECT_EQ (Panel().getBottom(), before.getBottom());
    });
    ui.Release (Panel().GetSizeHandle(), { 10, -10 }, {});
    Deliver();
    ui.Run ([&] {
        EXPECT_NEAR (Panel().GetHeightRatio(), 230.0 / 600.0, 1e-9);
        // The song view lays out from the new ratio: the editor gives way.
        EXPECT_EQ (Panel().getBounds(), before.withTop (before.getBottom() - 230));
        EXPECT_EQ (view->editorView.getBottom(), before.getBottom() - 230);
    });

    // Never below the skin's minimum height.
    ui.Press (Panel().GetSizeHandle(), { 10, 10 }, Mods::leftButtonModifier);
    ui.Drag (Panel().GetSizeHandle(), { 10, 400 });
    ui.Run ([&] { EXPECT_EQ (Panel().getHeight(), GetDrawingMetrics().onScreenKeyboardMinimumHeight); });
    ui.Release (Panel().GetSizeHandle(), { 10, 400 }, {});
    Deliver();
}

TEST_F (OnscreenInput, TheStepDownButtonShrinksAFullHeightPanelAndClosesItBelowTheMinimum)
{
    // A panel on its own at the bottom of a 500-high parent, in its full-height form.
    auto parent = ui.Make<juce::Component>();
    auto panel = ui.Make<OnscreenMidiInputControl>();
    ui.Run ([&] {
        parent->addAndMakeVisible (*panel);
        panel->setBounds (0, 49, 700, 451);
        panel->ShowFullHeightButton (true);
        panel->ShowResizeBar (false);
    });
    ui.Show (*parent, { 0, 0, 700, 500 });
    calls->Take();
    ui.Click (panel->GetMinimiseButton(), { 10, 10 });
    ui.Flush();
    const int step = GetDrawingMetrics().controlHeight;
    ui.Run ([&] {
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 49 + step, 700, 451 - step));
        EXPECT_FALSE (panel->IsFullHeight());
        EXPECT_TRUE (panel->IsResizeBarShown());
        EXPECT_NEAR (panel->GetHeightRatio(), (451 - step) / 500.0, 1e-9);
    });
    EXPECT_EQ (Only (calls->Take(), { "DF_MINIMIZE", "DF_SHOW_ONSCREEN_MIDI_INPUT" }),
               Lines ({ "DT_ONSCREEN_MIDI_INPUT DF_MINIMIZE - bool:true -" }));

    // A panel that a step would take below the minimum closes instead.
    ui.Run ([&] {
        panel->ShowFullHeightButton (true);
        panel->setBounds (0, 100, 700, GetDrawingMetrics().onScreenKeyboardMinimumHeight + step - 1);
    });
    ui.Click (panel->GetMinimiseButton(), { 10, 10 });
    ui.Flush();
    EXPECT_EQ (Only (calls->Take(), { "DF_MINIMIZE", "DF_SHOW_ONSCREEN_MIDI_INPUT" }),
               Lines ({ "DT_SONG DF_SHOW_ONSCREEN_MIDI_INPUT - bool:false -" }));
    panel.reset();
    parent.reset();
}

namespace
{
/** The notes a keyboard switches in its state, as "on n" and "off n". */
class StateLog : public juce::MidiKeyboardState::Listener
{
public:
    void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override { lines.add ("on " + juce::String (note)); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { lines.add ("off " + juce::String (note)); }
    juce::StringArray Take() { auto t = lines; lines.clear(); return t; }
    juce::StringArray lines;
};

/** A keyboard on its own in the window, playing a state the test listens to. */
class OnscreenMidiKeyboardAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.addListener (&log);
        keys = ui.Make<OnscreenMidiKeyboard> (state);
        ui.Show (*keys, { 0, 0, 600, 100 });
    }
    void TearDown() override
    {
        keys.reset();
        state.removeListener (&log);
    }

    UiHarness ui;
    juce::MidiKeyboardState state;
    StateLog log;
    std::shared_ptr<OnscreenMidiKeyboard> keys;
};
} // namespace

TEST_F (OnscreenMidiKeyboardAlone, KeyModesDecideWhatAPressPlays)
{
    ui.Run ([&] {
        keys->DisableScrollButtons();
        keys->ClearKeyMappings();
        keys->SetLowestVisibleKey (48.0f);
    });
    const auto tap = [&] (juce::Point<int> at) {
        ui.Press (*keys, at, juce::ModifierKeys::leftButtonModifier);
        ui.Release (*keys, at, {});
        return log.Take().joinIntoString (" ");
    };

    // Before a key width is set only the black keys (default width 16, 60 long) answer.
    EXPECT_EQ (tap ({ 8, 90 }), "");
    EXPECT_EQ (tap ({ 12, 20 }), "on 49 off 49");

    // Equal keys: twelve keys of 20 pixels an octave, every semitone, also across the top.
    ui.Run ([&] { keys->SetKeyWidthAndMode (20.0f, true); });
    juce::StringArray equal;
    for (int i = 0; i < 13; ++i)
        equal.add (tap ({ 10 + 20 * i, 10 }));
    juce::StringArray expected;
    for (int i = 0; i < 13; ++i)
        expected.add ("on " + juce::String (48 + i) + " off " + juce::String (48 + i));
    EXPECT_EQ (equal, expected);

    // Standing, low notes at the bottom (the piano roll's keyboard): the bottom row is the lowest.
    ui.Run ([&] { keys->SetOrientation (OnscreenMidiKeyboard::verticalLowAtBottom); keys->setSize (100, 600); });
    EXPECT_EQ (tap ({ 50, 590 }), "on 48 off 48");
    EXPECT_EQ (tap ({ 50, 570 }), "on 49 off 49");
}

TEST_F (OnscreenMidiKeyboardAlone, MappedComputerKeysPlayFromTheMappingOctaveUntilReleasedOrFocusGoes)
{
    // The X server's own key state (xdotool on the test's display), read as the framework
    // reads it when a key event arrives.
    // The framework reads the key state from the X events it has taken in, which a busy machine
    // may not have done yet when xdotool returns: the state is read again until what it plays is
    // in (bounded), or, when nothing must play, once after the queued events were delivered. The
    // log is filled and read on the message thread only.
    const auto keyEvent = [&] (const char* action, const char* key, const juce::String& expected) {
        const auto command = juce::String ("xdotool ") + action + " " + key;
        EXPECT_EQ (std::system (command.toRawUTF8()), 0) << command;
        const bool down = juce::String (action) == "keydown";
        juce::StringArray played;
        const auto read = [&] { ui.Run ([&] { keys->keyStateChanged (down); played.addArray (log.Take()); }); };
        read();
        if (expected.isEmpty())
        {
            ui.Flush();
            read();
        }
        // Bounded by time: the first key event of a window takes its longest under a race checker.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (expected.isNotEmpty() && played.joinIntoString (" ") != expected && juce::Time::getMillisecondCounter() < deadline)
        {
            ui.Flush();
            read();
        }
        return played.joinIntoString (" ");
    };
    // "a" is the mapping octave's C (6 x 12), "k" the octave above, ";" its E. The window has
    // the display's focus, so the framework delivers the same events too: reading the state
    // twice changes nothing.
    EXPECT_EQ (keyEvent ("keydown", "a", "on 72"), "on 72");
    EXPECT_EQ (keyEvent ("keydown", "k", "on 84"), "on 84");
    EXPECT_EQ (keyEvent ("keyup", "a", "off 72"), "off 72");
    EXPECT_EQ (keyEvent ("keyup", "k", "off 84"), "off 84");
    EXPECT_EQ (keyEvent ("keydown", "semicolon", "on 88"), "on 88");
    // Focus moving away ends the keys still down.
    juce::StringArray ended;
    ui.Run ([&] { keys->focusLost (juce::Component::focusChangedDirectly); ended = log.Take(); });
    EXPECT_EQ (ended, Lines ({ "off 88" }));

    // An owner that clears the mapping plays nothing from the computer keyboard.
    ui.Run ([&] { keys->ClearKeyMappings(); });
    EXPECT_EQ (keyEvent ("keyup", "semicolon", {}), "");
    EXPECT_EQ (keyEvent ("keydown", "a", {}), "");
    EXPECT_EQ (keyEvent ("keyup", "a", {}), "");
}
