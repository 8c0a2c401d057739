/*
 * Draws the song's name or a save prompt as a button and asks the server to save on a left
 * release. The owner has to call ComputeWidth before the first paint, as it both picks the text
 * and sets the width without which paint draws nothing. The "Saving" text runs on a timer of its
 * own and does not tell when the save ends.
 */
#include "views/song/SaveSongButton.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"
#include "views/song/SongViewColours.h"

SaveSongButton::SaveSongButton()
{
    setName ("SaveSongButton");
    control.SetOwnerComponent (this);
    control.SetTarget (DT_SONG, DF_NAME, -1);
    font = GetSchemeFont (4);
}

SaveSongButton::~SaveSongButton()
{
    stopTimer();
}

int SaveSongButton::ComputeWidth()
{
    if (CallServerDirect (DT_SONG, DF_LIST_SIZE).GetInt() <= 0)
        return 0;
    const bool hasFile = CallServerDirect (DT_SONG, DF_FILENAME).GetString().isNotEmpty();
    text = hasFile ? CallServerDirect (DT_SONG, DF_NAME).GetString() : juce::String ("Save Song");
    const auto& m = GetDrawingMetrics();
    // The text gets two borders on each side, and the return adds one more per side for the margin
    // paint leaves round the panel. With a border of 2, a text 60 wide and a smaller minimum, 68
    // is measured and 72 returned.
    measuredWidth = juce::jmax (m.standardControlWidth, juce::roundToInt (font.getStringWidthFloat (text)) + 2 * 2 * m.border);
    return measuredWidth + 2 * m.border;
}

void SaveSongButton::paint (juce::Graphics& g)
{
    if (measuredWidth < 1)
        return;
    const auto& m = GetDrawingMetrics();
    auto panel = SongViewColours::Panel();
    if (isMouseOver())
        panel = panel.brighter (0.05f);
    DrawPanelInRect (g, getLocalBounds().reduced (m.border), panel, panel);
    g.setColour (GetDrawingPalette().GetRoles().text);
    g.setFont (font);
    g.drawText (GetShownText(), getLocalBounds(), juce::Justification::centred);
}

void SaveSongButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsRightClick (event))
        control.ShowContextMenu();
}

void SaveSongButton::mouseUp (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    // JUCE still reports the released button in the modifiers of a mouseUp, so this lets left
    // clicks through.
    if (! event.mods.isLeftButtonDown())
        return;
    saving = true;
    startTimer (savingShownMs);
    repaint();
    // The shell's save: nothing in kiosk mode.
    if (! GetOptions().kiosk_mode.load())
        CallServer (DT_SONG, DF_SAVE);
}

void SaveSongButton::timerCallback()
{
    saving = false;
    stopTimer();
    repaint();
}
