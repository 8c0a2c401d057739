/*
 * Draws the rows of the chain, rack, song, category and shared-plugin lists, turning the server's
 * answers for a row index into colours, meters, knobs and text. Apart from the shared-plugin row,
 * which sets its flags itself, a row's Update first settles the look of its kind and then hands
 * over to ListItemControl::Update. Painting works from the members Update left behind, such as the
 * row, the used flag and the kind text, and asks the server for some details again. Knob presses
 * and button clicks travel the other way, as server calls addressed with the target that Update
 * set.
 */
#include "ui/ListRowKinds.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiScheme.h"

namespace
{
ServerValue RowIndex (int value) { return ServerValue::FromInt (value); }

bool IsSlotUsed (int dataType, int row)
{
    // The row above the first one is asked for too, as -1, when row 0 of a chain updates.
    return CallServerDirect (dataType, DF_IS_SLOT_USED, RowIndex (row)).GetBool();
}

void SetUpKnob (KnobWithLabel& knob, int function, double value, KnobListener& listener)
{
    // The index stays -1 until Update calls SetIndex with the real row, so a knob must not be
    // shown before that.
    knob.SetTarget (DT_STREAM_PROCESSOR, function, -1);
    knob.SetServerControlled();
    knob.SetValue (value);
    knob.AddKnobListener (&listener);
    // The row's name says what the knob is for.
    knob.SetLabelText ({});
    knob.SetLabelHeight (0);
}

/** The knob rows select their row and focus its kind when a knob is pressed. */
void SelectOnKnobPress (int dataType, int row)
{
    // Selection goes first because the focus call carries no row of its own.
    CallServer (dataType, DF_SELECT, RowIndex (row));
    CallServer (dataType, DF_FOCUS);
}
}

// Marks a generator whose plugin reference count is two or more, so that shared instances stand
// out in the chain.
const juce::Colour StreamProcessorListItemControl::sharedGeneratorColour = juce::Colour::fromRGB (255, 255, 48);

//==================================================================================================
StreamProcessorListItemControl::StreamProcessorListItemControl (ListBoxControl* list, int type)
    : ListItemControl (list, type)
{
    SetUpKnob (postGainKnob, DF_POST_GAIN, 0.8, *this);
    SetUpKnob (mixKnob, DF_WET_DRY_MIX, 1.0, *this);
    // Both knobs start hidden; Update shows the one that fits the slot's kind.
    addChildComponent (postGainKnob);
    addChildComponent (mixKnob);
}

StreamProcessorListItemControl::~StreamProcessorListItemControl()
{
    // The knobs are still alive while this body runs, so they let go of their pointer to the row
    // before the row is gone.
    postGainKnob.RemoveKnobListener (this);
    mixKnob.RemoveKnobListener (this);
}

int StreamProcessorListItemControl::GetLayoutWidth() const
{
    // Meters are laid out only up to the place where resized puts the knobs, which keeps the two
    // from overlapping.
    return GetListRowStyle().chainKnobPosition;
}

// Works in three passes: find the slot's kind, apply that kind's look, then override the look if
// the plugin is missing or inactive. The kind is worked out anew on each call, because the same
// row component can come to show a different slot.
void StreamProcessorListItemControl::Update (int forRow)
{
    const auto style = GetListRowStyle();
    // Cleared first, since each case below only switches on the meters it needs.
    showInputMeter = showOutputMeter = showMidiMeter = false;
    // Kept for ShowsAddButton, which offers an effect slot only directly below a used one.
    previousSlotUsed = IsSlotUsed (listDataType, forRow - 1);

    const int chainType = CallServerDirect (DT_SIGNAL_CHAIN, DF_TYPE).GetInt();
    const int generator = CallServerDirect (DT_STREAM_PROCESSOR, DF_GENERATOR_INDEX).GetInt();
    const bool slotUsed = IsSlotUsed (DT_STREAM_PROCESSOR, forRow);
    const int shareCount = CallServerDirect (DT_STREAM_PROCESSOR, DF_PLUGIN_REF_COUNT, RowIndex (forRow)).GetInt();
    // Stays in force for an empty slot, and also for a used one when the chain type has neither of
    // the two low bits.
    kind = unusedSlot;
    if (slotUsed)
    {
        // Bit 1 is tested before bit 2: a chain type of 3 asks the server for the slot's own type,
        // while 2 makes each used slot an audio effect.
        if ((chainType & 1) != 0)
            kind = CallServerDirect (DT_STREAM_PROCESSOR, DF_TYPE, RowIndex (forRow)).GetInt();
        else if ((chainType & 2) != 0)
            kind = audioEffectSlot;
    }
    else
    {
        // The default case below does not touch the knobs, so an empty slot has to hide them here.
        postGainKnob.setVisible (false);
        mixKnob.setVisible (false);
    }

    const bool bypassed = CallServerDirect (DT_STREAM_PROCESSOR, DF_BYPASS, RowIndex (forRow)).GetBool();
    switch (kind)
    {
        case midiEffectSlot:
            ShowAsUsed (true);
            showMidiMeter = true;
            SetEnabledLook (! bypassed);
            SetRowColour (style.activeItem);
            postGainKnob.setVisible (false);
            mixKnob.setVisible (false);
            // The target does more than supply the description: KnobPressed passes it on as the
            // data type to select and focus, so each kind must set its own.
            SetTarget (DT_MIDI_EFFECT, DF_LIST_BOX_ITEM_DESCRIPTION, -1);
            break;
        case audioEffectSlot:
            ShowAsUsed (true);
            showInputMeter = showOutputMeter = true;
            // Points the knob at this row before it is shown; otherwise it would act on the row it
            // had before.
            mixKnob.SetIndex (forRow);
            mixKnob.setVisible (true);
            postGainKnob.setVisible (false);
            SetEnabledLook (! bypassed);
            SetRowColour (style.activeItem);
            SetTarget (DT_AUDIO_EFFECT, DF_LIST_BOX_ITEM_DESCRIPTION, -1);
            break;
        case generatorSlot:
            ShowAsUsed (true);
            showMidiMeter = showOutputMeter = true;
            SetRowColour (shareCount >= 2 ? sharedGeneratorColour : style.defaultRow);
            postGainKnob.SetIndex (forRow);
            postGainKnob.setVisible (true);
            mixKnob.setVisible (false);
            SetEnabledLook (! bypassed);
            SetTarget (DT_GENERATOR, DF_LIST_BOX_ITEM_DESCRIPTION, -1);
            break;
        default:
            ShowAsUsed (false);
            emptySlotColour = style.emptySlot;
            SetText ({});
            // The generator's index divides the chain. With index 2, empty rows 0 and 1 read "MIDI
            // Effect", row 2 "Generator" and row 3 onwards "Audio Effect". ShowsAddButton and
            // paint compare this text with "Generator", so changing the wording means changing
            // them too.
            kindText = forRow < generator ? "MIDI Effect" : forRow > generator ? "Audio Effect" : "Generator";
            SetTarget (forRow < generator ? DT_MIDI_EFFECT : forRow > generator ? DT_AUDIO_EFFECT : DT_GENERATOR,
                       DF_IS_USED, -1);
            break;
    }

    // Runs before the checks below, so that their text, colour and dimming have the last word.
    ListItemControl::Update (forRow);

    // A known kind with a reference count of zero has no plugin behind it and is shown as "?
    // name".
    const bool missing = shareCount == 0 && kind != unusedSlot;
    // The plugin is referenced but reports itself inactive, shown as "! name !". Missing takes
    // precedence, so the two marks never combine.
    const bool dead = ! missing && slotUsed && ! CallServerDirect (DT_PLUGIN, DF_ACTIVE, RowIndex (forRow)).GetBool();
    if (missing || dead)
    {
        showInputMeter = showOutputMeter = false;
        showMidiMeter = true;
        SetRowColour (style.secondaryText);
        postGainKnob.setVisible (false);
        mixKnob.setVisible (false);
        const auto name = CallServerDirect (DT_PLUGIN, DF_NAME, RowIndex (forRow)).GetString();
        SetText (missing ? "? " + name : "! " + name + " !");
        SetEnabledLook (false);
    }
}

void StreamProcessorListItemControl::resized()
{
    ListItemControl::resized();
    const auto style = GetListRowStyle();
    // Both knobs share one place because at most one is visible. With a row height of 60 and a
    // knob size of 40, the top is at (60 - 40) / 2 + 5 = 15.
    const juce::Rectangle<int> place (style.chainKnobPosition, (getHeight() - style.knobSize) / 2 + 5, style.knobSize,
                                      style.knobSize);
    postGainKnob.setBounds (place);
    mixKnob.setBounds (place);
}

void StreamProcessorListItemControl::paint (juce::Graphics& g)
{
    if (! IsUsed() && ownerList != nullptr)
    {
        if (ShowsAddButton())
        {
            if (kindText == "Generator")
            {
                // The two alphas multiply to 0.14, a faint tint that sets the generator slot apart
                // from empty effect slots.
                g.setColour (rowColour.withAlpha (0.2f).withMultipliedAlpha (0.7f));
                g.fillRect (5, 5, getWidth() - 10, getHeight() - 10);
            }
            DrawAddButton (g, kindText, getWidth(), getHeight(), isMouseOver());
        }

        // The signal flows on from the last used slot above.
        const int count = ownerList->getNumRows();
        bool usedAbove = false;
        // Stops at the first used slot found, and the limit keeps the index inside the list even
        // if the row lies beyond its end.
        for (int above = 0; above < juce::jmin (row, count) && ! usedAbove; ++above)
            usedAbove = IsSlotUsed (listDataType, above);
        if (usedAbove)
        {
            g.setColour (GetListRowStyle().connector);
            const juce::Line<float> line (20.0f, 0.0f, 20.0f, (float) getHeight());
            // The arrowhead belongs to the last empty slot of a run. With row 0 used, rows 1 and 2
            // empty and row 3 used, row 1 draws a plain line and row 2 the arrow; the last row of
            // the list also ends in an arrow.
            if (row + 1 < count && ! IsSlotUsed (listDataType, row + 1))
                g.drawLine (line, 2.0f);
            else
                g.drawArrow (line, 2.0f, 10.0f, 10.0f);
        }
    }
    // Comes last, so the base painting lies over the add button and the connector.
    ListItemControl::paint (g);
}

bool StreamProcessorListItemControl::ShowsAddButton() const
{
    if (IsUsed() || CallServerDirect (DT_GLOBAL, DF_LIVE_MODE).GetBool())
        return false;
    // The generator slot can be filled at any time, but effects are added without gaps: with only
    // row 0 used and the generator at row 4, row 1 offers a button while rows 2 and 3 do not.
    return kindText == "Generator" || previousSlotUsed || row == 0;
}

void StreamProcessorListItemControl::KnobPressed (KnobControl*, const juce::MouseEvent&)
{
    SelectOnKnobPress (GetTarget(), row);
}

//==================================================================================================
void RackListItemControl::Update (int forRow)
{
    const bool slotUsed = IsSlotUsed (listDataType, forRow);
    ShowAsUsed (slotUsed);
    showInputMeter = showOutputMeter = showMidiMeter = true;

    // Bit 16 of the rack type marks the master bus.
    const bool master = (CallServerDirect (DT_RACK, DF_TYPE, RowIndex (forRow)).GetInt() & 16) != 0;
    SetRowColour (GetListRowStyle().activeItem);
    const bool anySolo = CallServerDirect (DT_RACK, DF_ANY_SIBLINGS_SOLO).GetBool();
    const bool solo = CallServerDirect (DT_RACK, DF_SOLO, RowIndex (forRow)).GetBool();
    const bool mute = CallServerDirect (DT_RACK, DF_MUTE, RowIndex (forRow)).GetBool();
    // Mute wins over solo: a muted rack is dimmed even when soloed.
    SetEnabledLook (! mute && (master || ! anySolo || solo));

    SetTarget (listDataType, ! slotUsed ? DF_IS_USED : master ? DF_IS_MASTER_BUS : DF_LIST_BOX_ITEM_DESCRIPTION, -1);
    ListItemControl::Update (forRow);
}

//==================================================================================================
SongListItemControl::SongListItemControl (ListBoxControl* list, int type)
    : ListItemControl (list, type), editButton (TRANS ("Edit"))
{
    SetAlwaysCompact (true);
    const int k = GetListRowStyle().knobSize;
    volumeKnob.SetTarget (DT_SONG, DF_POST_GAIN, -1);
    volumeKnob.SetValue (0.8);
    volumeKnob.SetServerControlled();
    volumeKnob.AddKnobListener (this);
    // Sizes are fixed here once; resized only moves these two and reads their widths.
    volumeKnob.setSize (k, k);
    editButton.SetTarget (DT_GLOBAL, DF_SHOW_TRACKS, -1);
    // buttonClicked makes the show-tracks call itself, with an explicit true.
    editButton.SetSendsServerValue (false);
    editButton.addListener (this);
    editButton.setSize (k, k);
    addChildComponent (volumeKnob);
    addChildComponent (editButton);
}

SongListItemControl::~SongListItemControl()
{
    volumeKnob.RemoveKnobListener (this);
}

void SongListItemControl::Update (int forRow)
{
    const bool slotUsed = IsSlotUsed (listDataType, forRow);
    ShowAsUsed (slotUsed);
    volumeKnob.setVisible (slotUsed);
    editButton.setVisible (slotUsed);
    outputMeter.setVisible (slotUsed);
    // The hidden knob of an empty row keeps its former index, which is renewed before the knob is
    // used again.
    if (slotUsed)
        volumeKnob.SetIndex (forRow);
    SetTarget (listDataType, slotUsed ? DF_LIST_BOX_ITEM_DESCRIPTION : DF_IS_USED, -1);
    ListItemControl::Update (forRow);
}

void SongListItemControl::resized()
{
    ListItemControl::resized();
    const auto style = GetListRowStyle();
    const int y = (getHeight() - style.knobSize) / 2 + 5;
    // Placed from right to left, each item reading the position of the one before, so the order
    // matters. With width 400, margin 5, gap 4 and knob size 40, the button starts at 350, the
    // volume knob at 306, and the meter ends at 302.
    editButton.setTopLeftPosition (getWidth() - 2 * style.edgeMargin - editButton.getWidth(), y);
    volumeKnob.setTopLeftPosition (editButton.getX() - style.itemGap - volumeKnob.getWidth(), y);
    outputMeter.setBounds (volumeKnob.getX() - style.itemGap - outputMeter.getWidth(), outputMeter.getY(),
                           outputMeter.getWidth(), 32);
}

// Programs count from zero in the song and from one on screen; a negative program is left out, and
// so is a channel of zero or less. Input program 4 on channel 2 with output program 0 and no
// channel gives "Input Program 5 Ch: 2 / Output Program 1".
juce::String SongListItemControl::GetProgramText() const
{
    const auto* song = GetSong (row);
    // A row without a song yields empty text, which paintOverChildren then skips.
    if (song == nullptr)
        return {};
    juce::String text;
    if (const int p = song->GetInputProgramChange(); p >= 0)
    {
        text << "Input Program " << (p + 1);
        if (const int c = song->GetInputProgramChangeChannel(); c > 0)
            text << " Ch: " << c;
    }
    if (const int q = song->GetOutputProgramChange(); q >= 0)
    {
        if (text.isNotEmpty())
            text << " / ";
        text << "Output Program " << (q + 1);
        if (const int d = song->GetOutputProgramChangeChannel(); d > 0)
            text << " Ch: " << d;
    }
    return text;
}

void SongListItemControl::paint (juce::Graphics& g)
{
    ListItemControl::paint (g);
    if (! IsUsed())
        DrawAddButton (g, "Song", getWidth(), getHeight(), isMouseOver());
}

// Drawn here rather than in paint, so the program text stays on top of the knob, button and meter.
void SongListItemControl::paintOverChildren (juce::Graphics& g)
{
    if (IsUsed())
        if (const auto text = GetProgramText(); text.isNotEmpty())
        {
            g.setFont (GetSchemeFont (1));
            g.setColour (rowColour.withAlpha (1.0f).withMultipliedAlpha (0.5f));
            g.drawFittedText (text, 0, 0, getWidth(), getHeight() - 2, juce::Justification::centredBottom, 1);
        }
    ListItemControl::paintOverChildren (g);
}

void SongListItemControl::buttonClicked (juce::Button* button)
{
    // Focus moves to the list's kind whichever button was clicked; the selected row is left as it
    // is.
    CallServer (GetTarget(), DF_FOCUS);
    if (button == &editButton)
        CallServer (DT_GLOBAL, DF_SHOW_TRACKS, {}, ServerValue::FromBool (true));
}

void SongListItemControl::KnobPressed (KnobControl*, const juce::MouseEvent&)
{
    SelectOnKnobPress (GetTarget(), row);
}

//==================================================================================================
SoundCategoryItemControl::SoundCategoryItemControl (ListBoxControl* list, int type) : ListItemControl (list, type)
{
    SetAlwaysCompact (true);
    SetRowColour (GetListRowStyle().rowText);
}

void SoundCategoryItemControl::Update (int forRow)
{
    ShowAsUsed (IsSlotUsed (listDataType, forRow));
    ListItemControl::Update (forRow);
}

// Replaces the base painting entirely instead of adding to it, so the frame or the add button is
// all this method draws.
void SoundCategoryItemControl::paint (juce::Graphics& g)
{
    const auto style = GetListRowStyle();
    if (IsUsed())
        DrawPanelInRect (g, getLocalBounds().reduced (style.edgeMargin),
                         IsSelected() ? juce::Colours::white.withMultipliedAlpha (0.05f) : juce::Colours::transparentBlack,
                         IsSelected() ? style.selectedOutline : style.categoryOutline);
    else
        DrawAddButton (g, "Category", getWidth(), getHeight(), isMouseOver());
}

//==================================================================================================
juce::String SharedPluginItemControl::GetBareName (const juce::String& name)
{
    // Accepts either kind of path separator. When there is none, both searches give -1 and the
    // substring starts at 0, keeping the whole name.
    const int slash = juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\'));
    auto bare = name.substring (slash + 1);
    const int dot = bare.lastIndexOfChar ('.');
    // Only the last extension is cut, so "fx/Echo.v2.dll" becomes "Echo.v2". A dot in first place
    // does not count, so ".echo" stays whole rather than becoming empty.
    return dot > 0 ? bare.substring (0, dot) : bare;
}

// Does not call the base Update, so the row index must be stored here; paint needs it to fetch the
// name.
void SharedPluginItemControl::Update (int forRow)
{
    SetUsed (IsSlotUsed (DT_SHARED_PLUGIN, forRow));
    // The selection comes from the server's selected index, which replaces whatever the list box
    // last passed in.
    SetSelected (forRow == CallServerDirect (DT_SHARED_PLUGIN, DF_SELECT).GetInt());
    row = forRow;
}

void SharedPluginItemControl::paint (juce::Graphics& g)
{
    ListItemControl::paint (g);
    if (! IsUsed())
        return;
    const auto style = GetListRowStyle();
    // Read at each paint, so a changed name appears with the next repaint.
    const auto name = CallServerDirect (DT_SHARED_PLUGIN, DF_NAME, RowIndex (row)).GetString();
    g.setColour (rowColour.withAlpha (1.0f));
    g.setFont (juce::Font (GetDefaultFontName(), style.listTextHeight, juce::Font::plain));
    g.drawFittedText (GetBareName (name), getLocalBounds(), juce::Justification::centred, 1);
    g.setColour (rowColour.withAlpha (1.0f).withMultipliedAlpha (0.7f));
    g.setFont (GetSchemeFont (1));
    // The full name, path included, goes in small type below the bare one, with its bottom edge 15
    // pixels above the row's.
    g.drawFittedText (name, 0, 0, getWidth(), getHeight() - 15, juce::Justification::centredBottom, 1);
}

//==================================================================================================
SharedPluginListBox::SharedPluginListBox()
{
    setName ("Shared Stream Processor List Box");
    SetDataType (DT_SHARED_PLUGIN);
    SetDragTag ("SHARED_STREAM_PROCESSOR");
}

// The list box hands over ownership of the existing component, so it must be either returned or
// deleted. A null or a component of another type fails the cast and leads to a new row.
juce::Component* SharedPluginListBox::refreshComponentForRow (int, bool isSelected, juce::Component* existing)
{
    auto* item = dynamic_cast<SharedPluginItemControl*> (existing);
    if (item == nullptr)
    {
        delete existing;
        item = new SharedPluginItemControl (this, GetDataType());
    }
    // The row's state comes with the list's refresh.
    item->SetSelected (isSelected);
    return item;
}
