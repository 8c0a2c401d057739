// The MIDI effects' editors in a real window: each opened through its effect's createEditor and
// driven through the window's peer, with a golden at its default and at an edited state.

#include "tests/ui/UiHarness.h"

#include "app/WindowScheme.h"
#include "plugins/midi/editors/MidiEffectEditors.h"
#include "plugins/midi/editors/PhraseArpEditor.h"
#include "server/DataTypes.h"

namespace
{
// The reader hook is given a plain function pointer, which can't capture the fixture, so the lock
// it returns lives at file scope; SetUp clears it before each test.
SongScaleLock testLock;
SongScaleLock readTestLock() { return testLock; }
// A clock in milliseconds that moves only when a test adds to it. SetUp doesn't put it back, so
// tests may rely on steps but not on the absolute value.
double clockMs = 5000.0;
double testClock() { return clockMs; }

class MidiEffectEditors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testLock = {};
        ui.Run ([] { RegisterMidiEffectEditors(); SetSongScaleLockReader (&readTestLock); });
    }

    void TearDown() override
    {
        ui.Run ([this] {
            // box points into the editor, so its list window is hidden while the editor still
            // exists. It is null when a test never called Choose.
            if (box != nullptr)
                box->GetListWindow().Hide();
            editor.reset();
        });
        SetSongScaleLockReader (nullptr);
    }

    /** Opens the effect's editor in the window. */
    template <typename Editor>
    Editor& Open (InternalPlugin& effect)
    {
        ui.Run ([&] {
            ASSERT_TRUE (effect.hasEditor());
            editor.reset (effect.createEditor());
        });
        auto* typed = dynamic_cast<Editor*> (editor.get());
        EXPECT_NE (typed, nullptr);
        ui.Show (*editor, editor->getBounds().withPosition (20, 20));
        return *typed;
    }

    /** Opens the drop-down's list and clicks the row. */
    void Choose (DropDownListBox& list, int row)
    {
        box = &list;
        // The extra second keeps this click from pairing with the previous one as a double-click.
        ui.Advance (1000);
        ui.Click (list, { list.getWidth() / 2, list.getHeight() - 8 });
        auto& rows = list.GetListWindow().GetList();
        juce::Point<int> at;
        ui.Run ([&] {
            ASSERT_TRUE (list.GetListWindow().isVisible());
            // true asks for the row's place relative to the list component, scrolling included,
            // which is the space Click works in. The row has to be in view to be hit.
            at = { 20, rows.getRowPosition (row, true).getCentreY() };
        });
        ui.Click (rows, at);
        ui.Flush();
    }

    UiHarness ui;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    DropDownListBox* box = nullptr;
};
} // namespace

TEST_F (MidiEffectEditors, OctaveShiftItemsSetTheirShift)
{
    OctaveShiftPlugin effect;
    effect.SetShift (-12);
    auto& view = Open<OctaveShiftEditor> (effect);
    ui.Run ([&] {
        EXPECT_EQ (view.GetOctaveList().GetSelectedText(), "-1 Octave");
        EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_octave_shift"));
    });

    // Row r stands for (r - 3) * 12 semitones: row 6 gives 36 and row 3 gives 0. The editor opens
    // on row 2, so each pick below changes the selection, and ending on row 5 leaves +12 for the
    // edited golden.
    const int shifts[] = { -36, -24, -12, 0, 12, 24, 36 };
    for (int row : { 6, 0, 3, 5 })
    {
        Choose (view.GetOctaveList(), row);
        EXPECT_EQ (effect.GetShift(), shifts[row]) << "row " << row;
    }
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_octave_shift_edited")); });
}

TEST_F (MidiEffectEditors, VelocityKnobsStartAtTheEffectsValuesAndSetThem)
{
    VelocityPlugin effect;
    effect.SetHighRange (0.8);
    effect.SetLowRange (0.25);
    effect.SetCompression (0.3);
    effect.SetRandomSpread (0.1);
    effect.SetRandomDistribution (0.6);
    auto& view = Open<VelocityEditor> (effect);
    ui.Run ([&] {
        EXPECT_DOUBLE_EQ (view.GetKnob (VelocityEditor::low).GetValue(), effect.GetLowRange());
        EXPECT_DOUBLE_EQ (view.GetKnob (VelocityEditor::high).GetValue(), effect.GetHighRange());
        EXPECT_DOUBLE_EQ (view.GetKnob (VelocityEditor::ratio).GetValue(), 0.3);
        EXPECT_DOUBLE_EQ (view.GetKnob (VelocityEditor::spread).GetValue(), 0.1);
        EXPECT_DOUBLE_EQ (view.GetKnob (VelocityEditor::distro).GetValue(), 0.6);
        EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_velocity"));
    });

    // A drag up raises each knob's value in its effect; a double-click resets it.
    const double resets[] = { 0.0, 1.0, 0.5, 0.0, 0.5 };
    // resets is indexed by the knob number that the switch below also uses, so reordering the
    // knobs means reordering resets.
    for (int k = 0; k < VelocityEditor::numKnobs; ++k)
    {
        SCOPED_TRACE (k);
        auto& knob = view.GetKnob (k);
        const auto read = [&] {
            switch (k)
            {
                case VelocityEditor::low: return effect.GetLowRange();
                case VelocityEditor::high: return effect.GetHighRange();
                case VelocityEditor::ratio: return effect.GetCompression();
                case VelocityEditor::spread: return effect.GetRandomSpread();
                default: return effect.GetRandomDistribution();
            }
        };
        if (k == VelocityEditor::high)
        {
            // High is at 0.8: a drag down lowers it.
            const double before = read();
            ui.Press (knob, { 30, 30 }, juce::ModifierKeys::leftButtonModifier);
            ui.Drag (knob, { 30, 60 });
            ui.Release (knob, { 30, 60 }, juce::ModifierKeys::leftButtonModifier);
            EXPECT_LT (read(), before);
        }
        else
        {
            // Screen y grows downwards, so 30 to 10 is an upward drag. These knobs start at 0.6 or
            // lower and have room to rise.
            const double before = read();
            ui.Press (knob, { 30, 30 }, juce::ModifierKeys::leftButtonModifier);
            ui.Drag (knob, { 30, 10 });
            ui.Release (knob, { 30, 10 }, juce::ModifierKeys::leftButtonModifier);
            EXPECT_GT (read(), before);
        }
        // The margin is half a step of 1/127, about 0.004, so the knob and the effect may differ
        // by the rounding to such a step.
        ui.Run ([&] { EXPECT_NEAR (knob.GetValue(), read(), 0.5 / 127.0); });

        // The last argument spaces the presses in time: 1000 keeps the first clear of the drag,
        // and 100 puts the second close enough behind it to form a double-click.
        ui.Press (knob, { 30, 30 }, juce::ModifierKeys::leftButtonModifier, UiHarness::Source::mouse, 0, 1000);
        ui.Release (knob, { 30, 30 }, juce::ModifierKeys::leftButtonModifier);
        ui.Press (knob, { 30, 30 }, juce::ModifierKeys::leftButtonModifier, UiHarness::Source::mouse, 0, 100);
        ui.Release (knob, { 30, 30 }, juce::ModifierKeys::leftButtonModifier);
        if (k == VelocityEditor::low || k == VelocityEditor::high)
            EXPECT_NEAR (read(), resets[k], 1.0 / 127.0);
        else
            EXPECT_DOUBLE_EQ (read(), resets[k]);
    }
    ui.Run ([&] {
        view.GetKnob (VelocityEditor::spread).SetValue (0.7);
        EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_velocity_edited"));
    });
}

TEST_F (MidiEffectEditors, RorudivShowsTheChordAndFollowsTheScaleLock)
{
    RorudivPlugin effect;
    auto& view = Open<RorudivEditor> (effect);
    const auto highlight = ui.GetScheme().GetPalette().GetRoles().highlight;
    auto lit = [&] {
        juce::Array<int> result;
        ui.Run ([&] {
            for (int s = 0; s < 12; ++s)
                if (view.GetNoteButton (s).findColour (juce::TextButton::buttonColourId) == highlight)
                    result.add (s);
        });
        return result;
    };
    ui.Run ([&] {
        EXPECT_EQ (view.GetChordTypeList().GetNumItems(), 14);
        EXPECT_FALSE (view.GetInversionList().isEnabled());
        EXPECT_FALSE (view.GetScaleLabel().isVisible());
        EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_rorudiv"));
    });

    // Row and chord type agree here because the list is still complete. Under a five-note lock
    // only types 0, 1, 5, 6 and 7 remain, and row 2 would no longer be type 2.
    Choose (view.GetChordTypeList(), 2);
    EXPECT_EQ (effect.GetChordType(), 2);
    EXPECT_EQ (lit(), juce::Array<int> ({ 0, 3, 7 })) << "Minor lights C, D#, G";
    ui.Run ([&] {
        EXPECT_TRUE (view.GetInversionList().isEnabled());
        EXPECT_EQ (view.GetInversionList().GetNumItems(), 3);
    });
    Choose (view.GetInversionList(), 1);
    EXPECT_EQ (effect.GetInversion(), 1);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_rorudiv_minor")); });

    // The song's scale lock goes on in D pentatonic: a notification refreshes the editor.
    testLock = { true, 2, 3 };
    // testLock holds on, key and mode: 2 is D, and 3 gives the pentatonic name checked below. The
    // notification itself carries empty values; the editor gets the lock through readTestLock, so
    // testLock must be changed first.
    ui.Run ([] { NotifyGui (DT_SONG, DF_SCALE_LOCK_ACTIVE, {}, {}, {}); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (view.GetScaleLabel().isVisible());
        EXPECT_EQ (view.GetScaleLabel().getText(), "Key Lock Active : D Pentatonic");
        const char* degrees[] = { "I", "II", "III", "IV", "V", "VI", "VII" };
        const int white[] = { 0, 2, 4, 5, 7, 9, 11 };
        for (int w = 0; w < 7; ++w)
        {
            EXPECT_EQ (view.GetNoteButton (white[w]).getButtonText(), degrees[w]);
            EXPECT_EQ (view.GetNoteButton (white[w]).isVisible(), w < 5) << degrees[w] << " in a five-note mode";
        }
        for (int black : { 1, 3, 6, 8, 10 })
            EXPECT_FALSE (view.GetNoteButton (black).isVisible());
        // Types 0, 1, 5, 6, 7 only, in a five-note scale.
        EXPECT_EQ (view.GetChordTypeList().GetNumItems(), 5);
    });

    // Mode 0 has seven notes, so VI and VII return on buttons 9 and 11 and the type list grows
    // from 5 to 7.
    testLock = { true, 2, 0 };
    ui.Run ([] { NotifyGui (DT_SONG, DF_SCALE_LOCK_MODE, {}, {}, {}); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (view.GetNoteButton (9).isVisible());
        EXPECT_TRUE (view.GetNoteButton (11).isVisible());
        EXPECT_EQ (view.GetChordTypeList().GetNumItems(), 7);
    });
}

TEST_F (MidiEffectEditors, PhraseArpEditorDrawsCellsAndFollowsPlayback)
{
    PhraseArpPlugin effect;
    effect.SetClock (&testClock);
    auto& view = Open<PhraseArpEditor> (effect);
    auto& notes = view.GetNoteEditor();
    ui.Run ([&] {
        EXPECT_EQ (view.GetLengthList().GetSelectedText(), "4 Beat");
        EXPECT_EQ (view.GetGridList().GetSelectedText(), "8 Cells");
        EXPECT_EQ (view.GetChordSizeList().GetSelectedText(), "4 Notes");
        EXPECT_FALSE (view.GetKeyLock().isEnabled()) << "no song scale lock";
        EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_phrase_arp"));
    });

    // A press at beat 1.2 of the lowest row makes the cell 1..1.5 (a grid step of 0.5); a drag
    // right by half a beat moves its end to 2.
    int label = 0, width = 0, height = 0;
    ui.Run ([&] { label = notes.GetLabelWidth(); width = notes.getWidth(); height = notes.getHeight(); });
    // Horizontal positions are taken right of the label column, where 4 beats fill the width. The
    // half-beat drag dx is an eighth of that.
    const int w = width - label - 1;
    const int x = label + (int) std::lround (1.2 / 4.0 * (width - label)), y = height - 5;
    const int dx = (int) std::lround (0.5 / 4.0 * w);
    // A shorter move would not count as a drag, and the end of the cell would stay at 1.5.
    ASSERT_GT (dx, ArpeggiatorNoteEditor::dragStart);
    ui.Press (notes, { x, y }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (notes, { x + dx / 2, y });
    ui.Drag (notes, { x + dx, y });
    ui.Release (notes, { x + dx, y }, juce::ModifierKeys::leftButtonModifier);
    ASSERT_EQ (effect.GetCellCount (0), 1);
    EXPECT_DOUBLE_EQ (effect.GetCell (0, 0).start, 1.0);
    EXPECT_DOUBLE_EQ (effect.GetCell (0, 0).end, 2.0);

    // A plain click on it removes it; a click on an empty place of rank 2 adds one step.
    ui.Click (notes, { x, y });
    EXPECT_EQ (effect.GetCellCount (0), 0);
    // Rank 0 is the bottom row, so in four rows rank 2 is the second from the top and begins at a
    // quarter of the height. 3 pixels past the label falls in the first grid step, 0 to 0.5.
    ui.Click (notes, { label + 3, height / 4 * 1 + 2 });
    ASSERT_EQ (effect.GetCellCount (2), 1);
    EXPECT_DOUBLE_EQ (effect.GetCell (2, 0).start, 0.0);
    EXPECT_DOUBLE_EQ (effect.GetCell (2, 0).end, 0.5);

    // x2 doubles below 32 beats, x1/2 halves from 1 beat; the grid halves from 2 cells and
    // doubles up to 16.
    auto press = [&] (ButtonControl& b, int times) { for (int i = 0; i < times; ++i) { ui.Advance (1000); ui.Click (b, { 5, 5 }); ui.Flush(); } };
    press (view.GetSpeedDouble(), 1);
    EXPECT_EQ (effect.GetPhraseLength(), 8.0);
    ui.Run ([&] { EXPECT_EQ (view.GetLengthList().GetSelectedText(), "8 Beat"); });
    press (view.GetSpeedDouble(), 3);
    EXPECT_EQ (effect.GetPhraseLength(), 32.0);
    // Six presses lead from 32 through 16, 8, 4, 2 and 1 to 0.5; the seventh changes nothing.
    press (view.GetSpeedHalf(), 7);
    EXPECT_EQ (effect.GetPhraseLength(), 0.5);
    press (view.GetSpeedDouble(), 3);
    EXPECT_EQ (effect.GetPhraseLength(), 4.0);
    press (view.GetGridDouble(), 3);
    EXPECT_EQ (effect.GetGridCells(), 32);
    // Five presses reach 1 and the sixth has no effect; the three doublings after it bring back
    // the 8 cells that the editor opened with.
    press (view.GetGridHalf(), 6);
    EXPECT_EQ (effect.GetGridCells(), 1);
    press (view.GetGridDouble(), 3);
    EXPECT_EQ (effect.GetGridCells(), 8);

    // The timer refreshes the controls once playback has set the changed flag.
    effect.SetChordNoteCount (3);
    // TakeChanged clears the flag, so the timer has nothing to pick up and the list still says 4
    // Notes although the effect already holds 3.
    effect.TakeChanged();
    ui.Run ([&] { view.timerCallback(); EXPECT_EQ (view.GetChordSizeList().GetSelectedText(), "4 Notes"); });
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    effect.prepareToPlay (48000.0, 512);
    effect.processBlock (audio, midi);
    clockMs += 10.0;
    ui.Run ([&] {
        view.timerCallback();
        EXPECT_EQ (view.GetChordSizeList().GetSelectedText(), "3 Notes");
        // The note played in the block has become the label of the lowest row; 60 is C4 in the
        // numbering used here.
        EXPECT_EQ (effect.GetRowLabel (0), "C4");
    });

    // Key Lock is enabled only while the song's scale lock is on.
    testLock = { true, 2, 0 };
    ui.Run ([] { NotifyGui (DT_SONG, DF_SCALE_LOCK_ACTIVE, {}, {}, {}); });
    ui.Flush();
    ui.Run ([&] { view.timerCallback(); EXPECT_TRUE (view.GetKeyLock().isEnabled()); });
    testLock = {};
    ui.Run ([] { NotifyGui (DT_SONG, DF_SCALE_LOCK_ACTIVE, {}, {}, {}); });
    ui.Flush();
    ui.Run ([&] { view.timerCallback(); EXPECT_FALSE (view.GetKeyLock().isEnabled()); });

    ui.Run ([&] {
        // This is the cell that the click on rank 2 left at 0 to 0.5. The local copy is what gets
        // changed, and the edit reaches the effect only through SetCell.
        auto cell = effect.GetCell (2, 0);
        cell.velocity = 60;
        cell.degreeOffset = 2;
        effect.SetCell (2, 0, cell);
        effect.AddCell (0, 1.0, 2.5);
        effect.AddCell (1, 2.0, 3.0);
        effect.AddBendPoint (2.0, 100, 2);
        // The edits above went straight to the effect and not through the editor, so the view is
        // refreshed before the golden is compared.
        view.Refresh();
        EXPECT_TRUE (UiHarness::MatchesGolden (view, "midi_phrase_arp_edited"));
    });
}
