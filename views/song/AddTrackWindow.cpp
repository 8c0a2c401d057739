/*
 * Offers a short list of track kinds and turns a press on one into server commands. A row only
 * reports itself to the window, which compares it with its own rows to choose what to send. The
 * server is asked whether pasting is possible when the window is sized and again when it is laid
 * out. ShowNextTo sizes the window before showing it, and a handled press hides it.
 */
#include "views/song/AddTrackWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

namespace
{
// One row's text, image name and address. The table is read by row number, so its order must agree
// with audioRow, instrumentRow, drumRow and pasteRow.
struct RowKind
{
    const char* title;
    const char* icon;
    // The index belongs to the address only and is not what a press sends: Audio Track has index 2
    // here, but its press sends audioTrackKind, 3.
    int function, index;
};

// The addresses are those lesson steps and controller learning record for the rows.
constexpr RowKind rowKinds[AddTrackWindow::rowCount] = {
    { "Audio Track", "audio_track.svg", DF_ADD, 2 },
    { "Instrument Track", "midi_track.svg", DF_ADD, 1 },
    { "Drum Track", "drum_track.svg", DF_ADD, 64 },
    { "Paste Track", "paste_icon.svg", DF_PASTE, -1 },
};

// The second argument of DF_ADD on a track: the kind of track.
constexpr int audioTrackKind = 3, instrumentTrackKind = 1, drumTrackKind = 2;

juce::Colour RestingTextColour()
{
    const auto& palette = GetDrawingPalette();
    return palette.IsDarkMode() ? palette.GetRoles().accent : palette.GetRoles().text;
}
}

AddTrackButton::AddTrackButton (const juce::String& title, const juce::Image& icon)
{
    SetOwnerComponent (this);
    image.setImage (icon);
    image.setSize (icon.getWidth(), icon.getHeight());
    // The image and the label let the mouse through, so a press anywhere on the row reaches the
    // button and isMouseOver (false) stays true above them.
    image.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (image);
    label.setText (title, juce::dontSendNotification);
    label.setInterceptsMouseClicks (false, false);
    // The text is not squeezed to fit, so UpdateSize has to leave enough width for the titles.
    label.setMinimumHorizontalScale (1.0f);
    label.setJustificationType (juce::Justification::centredLeft);
    // This lasts until the first paint, which sets the colour by the hover state.
    label.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().accent);
    addAndMakeVisible (label);
}

void AddTrackButton::mouseDown (const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Whichever button pressed: a right click chooses the row as well.
    if (listener != nullptr)
        listener->AddTrackButtonClicked (this);
}

void AddTrackButton::resized()
{
    const int h = getHeight();
    // The icon is centred in a square as wide as the row is high: a 24 pixel icon in a 40 pixel
    // row starts at 8.
    image.setTopLeftPosition (h / 2 - image.getWidth() / 2, h / 2 - image.getHeight() / 2);
    const int iconSquare = GetDrawingMetrics().controlWidth;
    label.setBounds (iconSquare, 0, getWidth() - iconSquare, h);
}

void AddTrackButton::paint (juce::Graphics& g)
{
    const auto& metrics = GetDrawingMetrics();
    // A child paints after its parent, so the label colour set here already applies in this pass.
    // JUCE ignores an unchanged colour, so this causes no endless repainting.
    if (isMouseOver (false))
    {
        const auto fill = GetDrawingPalette().GetRoles().shade.contrasting (SchemeMetrics::hoverAmount);
        const int s = metrics.border;
        DrawPanelInRect (g, { s, s, getWidth() - 2 * s, getHeight() - 2 * s }, fill, juce::Colours::transparentBlack);
        label.setColour (juce::Label::textColourId, fill.contrasting (1.0f));
    }
    else
        label.setColour (juce::Label::textColourId, RestingTextColour());
}

AddTrackWindow::AddTrackWindow() : FloatingWindow ("FloaterWindow")
{
    SetCloseMessage (DT_SONG, DF_SHOW_ADD_TRACK_WINDOW);
    const auto& metrics = GetDrawingMetrics();
    // rowWidth covers only the icon column; UpdateSize adds the width of the titles.
    rowWidth = metrics.controlWidth;
    rowHeight = juce::jmin (metrics.controlWidth, 2 * metrics.controlHeight);
    font = GetSchemeFont (2);
    for (int i = 0; i < rowCount; ++i)
    {
        const auto& kind = rowKinds[i];
        auto row = std::make_unique<AddTrackButton> (kind.title, GetSchemeImage (kind.icon));
        row->SetListener (this);
        row->SetTarget (DT_TRACK, kind.function, kind.index);
        row->SetFont (font);
        // The paste row is added without being shown; ContentResized decides on its visibility.
        if (i == pasteRow)
            addChildComponent (*row);
        else
            addAndMakeVisible (*row);
        rows[(size_t) i] = std::move (row);
    }
}

AddTrackWindow::~AddTrackWindow() = default;

bool AddTrackWindow::CanPaste()
{
    // Nothing is cached, so each call reflects the server's present state.
    return CallServerDirect (DT_TRACK, DF_CAN_PASTE).GetBool();
}

int AddTrackWindow::GetMargin() const
{
    return GetDrawingMetrics().contentInset;
}

void AddTrackWindow::UpdateSize()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool canPaste = CanPaste();
    const int m = GetMargin();
    int titleWidth = 0;
    // The paste title counts even while its row is hidden, so the width does not depend on whether
    // pasting is possible.
    for (const auto& kind : rowKinds)
        titleWidth = juce::jmax (titleWidth, juce::roundToInt (1.2 * font.getStringWidthFloat (kind.title)));
    // With m = 8, rowWidth = 60, rowHeight = 40 and a widest title of 100, padded to 120, the
    // window is 196 wide and 136 high, or 176 with the paste row.
    setSize (2 * m + rowWidth + titleWidth, 2 * m + rowHeight * (canPaste ? 4 : 3));
}

void AddTrackWindow::ShowNextTo (juce::Component* anchorComponent)
{
    // Sizing again for every show lets the height follow what can be pasted now.
    JUCE_ASSERT_MESSAGE_THREAD
    UpdateSize();
    SetHorizontalOffset (1 - GetDrawingMetrics().panelMargin);
    Show (anchorComponent, placeBelow);
}

void AddTrackWindow::ContentResized()
{
    const int m = GetMargin();
    int y = m;
    // The paste row gets bounds even when hidden. As the last row it then falls below the three
    // visible ones and leaves no gap.
    for (auto& row : rows)
    {
        row->setBounds (m, y, getWidth() - 2 * m, rowHeight);
        y += rowHeight;
    }
    rows[pasteRow]->setVisible (CanPaste());
}

void AddTrackWindow::AddTrackButtonClicked (AddTrackButton* button)
{
    // The selected clip pattern is read before any command is sent, so that it can be selected
    // again after the track is added. A negative answer becomes 0.
    JUCE_ASSERT_MESSAGE_THREAD
    const int clipPattern = juce::jmax (0, CallServerDirect (DT_CLIP_PATTERN, DF_SELECT).GetInt());
    const bool paste = button == rows[pasteRow].get();
    if (button == rows[audioRow].get())
        CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (audioTrackKind));
    else if (button == rows[instrumentRow].get())
    {
        CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (instrumentTrackKind));
        // The new track's instrument slot: the browser picks what it plays.
        CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, ServerValue::FromInt (1), ServerValue::FromBool (true),
                    ServerValue::FromBool (true));
    }
    else if (button == rows[drumRow].get())
        CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (drumTrackKind));
    else if (paste)
        CallServer (DT_TRACK, DF_PASTE);
    else
        return;

    // After an add, pattern 0 is selected first and the remembered clip pattern second. Pasting
    // skips both and sends no selection of its own.
    if (! paste)
    {
        CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
        CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (clipPattern), ServerValue::FromBool (true));
    }
    // Sent after the add or paste, so that the last row is the new one. A button that matches no
    // row has already returned and leaves the window open.
    CallServer (DT_TRACK, DF_SHOW_LAST_ROW);
    Hide();
}
