/*
 * Shows and edits the song's swing through the server. Refresh fills the preset list, reads the
 * on/off state and strength, and enables the controls to match; it runs when the window is about
 * to show and when swing is switched. Choosing a preset sends its list index to the server, so the
 * list has to keep the server's preset order.
 */
#include "views/editors/SwingWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "views/editors/EditorSkin.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>


SwingWindow::SwingWindow() : FloatingWindow ("SwingWindow")
{
    TB_ASSERT_MESSAGE_THREAD;
    SetCloseMessage (DT_SONG, DF_SHOW_SWING_WINDOW);
    MakeEditorLabel (swingLabel, "Swing");
    MakeEditorLabel (presetLabel, "Swing Preset");
    MakeEditorLabel (strengthLabel, "Swing Strength");

    songSwing.SetTarget (DT_SONG, DF_SWING_ACTIVE, -1);
    songSwing.SetToggleTexts ("On", "Off");
    songSwing.setClickingTogglesState (true);
    songSwing.SetSendsServerValue (true);
    songSwing.SetMidiLearnRelativeOnly();
    songSwing.setColour (juce::TextButton::buttonOnColourId, GetDrawingPalette().GetRoles().accent);

    presets.SetShowArrows (false);
    presets.SetTransparentBackground();
    presets.SetOwnerWindow (this);
    presets.SetTarget (DT_SONG, DF_SWING_PRESETS, -1);
    presets.AddListener (this);

    strength.SetTarget (DT_SONG, DF_SWING_STRENGTH, -1);
    strength.SetMinimum (0.0);
    strength.SetMaximum (1.0);

    for (auto* c : std::initializer_list<juce::Component*> { &swingLabel, &songSwing, &presetLabel, &presets, &strengthLabel, &strength })
        addAndMakeVisible (c);

    const auto& m = GetDrawingMetrics();
    // ContentResized derives the same margin, gap and row height, so both must change together.
    // With a borderUnit of 2 and a controlHeight of 24 the rows start at 20, 48 and 76, the last
    // ends at 100, and a height of 120 leaves the lower margin of 20.
    const int L = m.extraWideControlWidth, M = 10 * m.borderUnit, H = m.controlHeight, G = 2 * m.borderUnit;
    width = 2 * L + 2 * M;
    height = 3 * H + 2 * G + 2 * M;
    setSize (width, height);
}

SwingWindow::~SwingWindow() { presets.RemoveListener (this); }

void SwingWindow::ContentResized()
{
    const auto& m = GetDrawingMetrics();
    const int L = m.extraWideControlWidth, M = 10 * m.borderUnit, H = m.controlHeight, G = 2 * m.borderUnit, U = m.baseUnit;
    const int y2 = M + H + G, y3 = y2 + G + H;
    swingLabel.setBounds (M, M, L, H);
    // The switch is narrower than its column, so it is aligned to the column's right edge at 2 * L
    // + M.
    songSwing.setBounds (2 * L + M - U, M, U, H);
    presetLabel.setBounds (M, y2, L, H);
    presets.setBounds (L + M, y2, L, H);
    strengthLabel.setBounds (M, y3, L, H);
    strength.setBounds (L + M, y3, L, H);
}

void SwingWindow::FillPresets()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Refresh calls this repeatedly; without the Clear the presets would be added again each time.
    presets.Clear();
    const int count = CallServerDirect (DT_SWING_PRESET, DF_LIST_SIZE).GetInt();
    for (int i = 0; i < count; ++i)
        presets.AddItem (CallServerDirect (DT_SWING_PRESET, DF_NAME, ServerValue::FromInt (i)).GetString());
}

void SwingWindow::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    FillPresets();
    const auto name = CallServerDirect (DT_SWING_PRESET, DF_NAME).GetString();
    // A preset name from the server is shown as text; an empty one falls back to the selected
    // preset's index.
    if (name.isNotEmpty())
        presets.SetText (name);
    else
        presets.SetSelectedIndex (CallServerDirect (DT_SWING_PRESET, DF_SELECT).GetInt(), false);

    const bool on = CallServerDirect (DT_SONG, DF_SWING_ACTIVE).GetBool();
    songSwing.setToggleState (on, juce::dontSendNotification);
    songSwing.setButtonText (on ? "On" : "Off");
    // The song swing switch is left out of this list, since it must stay usable to turn swing back
    // on.
    for (auto* c : std::initializer_list<juce::Component*> { &presetLabel, &presets, &strengthLabel, &strength })
        c->setEnabled (on);
    UpdateStrengthText();
}

void SwingWindow::UpdateStrengthText()
{
    TB_ASSERT_MESSAGE_THREAD;
    const double value = CallServerDirect (DT_SONG, DF_SWING_STRENGTH).GetDouble();
    // The strength is a fraction from 0 to 1, shown as a rounded percentage: 0.456 becomes "46%".
    strength.SetLabelText (juce::String::formatted ("%d%%", (int) std::lround (value * 100.0)));
}

void SwingWindow::DropDownSelectionChanged (DropDownListBox* box)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A negative index means no list entry is selected, so there is no preset to send.
    if (box == &presets && presets.GetSelectedIndex() >= 0)
        CallServer (DT_SWING_PRESET, DF_SELECT, ServerValue::FromInt (presets.GetSelectedIndex()));
}

void SwingWindow::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    songSwing.ServerValueChanged (n);
    // Matched on the function alone, whatever the target, whereas the strength below must come
    // from the song.
    if (n.function == DF_SWING_ACTIVE)
        Refresh();
    else if (n.target == DT_SONG && n.function == DF_SWING_STRENGTH)
        UpdateStrengthText();
}
