/*
 * Turns presses on the image button into server calls and sets its toggle state from server
 * notifications. A left press leaves editing when a curve is selected or, for drum sounds, when a
 * note editor is open; otherwise it posts a message whose handler builds and shows the popup menu.
 * The chosen id comes back through modalStateFinished, and PerformItem decodes it by value or
 * number range. Building and decoding share one id layout, so an id changed in BuildMenu or
 * AddProcessorItems must change in PerformItem too. A press does not set the toggle itself; that
 * waits for the notification.
 */
#include "views/song/AutomationCurveButton.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/NoteArray.h"
#include "model/PatternData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

namespace
{
// Colours repeat once the palette runs out: with 16 colours, curve 18 gets colour 2. The palette
// must not be empty and the index must not be negative, because a negative remainder would become
// a huge subscript in the cast.
juce::Colour CurveColour (int index)
{
    const auto& colours = GetDrawingPalette().GetDrumPadColours();
    return colours[(size_t) (index % (int) colours.size())];
}

juce::String CurveName (int curveType, int index)
{
    return CallServerDirect (curveType, DF_NAME, ServerValue::FromInt (index)).GetString();
}

// The rack's own targets, by menu item.
int RackFunction (int item)
{
    // Zero means the item is not a rack target, which sends PerformItem on to the next family of
    // ids.
    switch (item)
    {
        case AutomationCurveButton::gainItem: return DF_POST_GAIN;
        case AutomationCurveButton::panItem: return DF_PAN_LOGARITHMIC;
        case AutomationCurveButton::lowCutItem: return DF_FILTER_LOW_CUT;
        case AutomationCurveButton::highCutItem: return DF_FILTER_HIGH_CUT;
        case AutomationCurveButton::muteItem: return DF_MUTE;
        case AutomationCurveButton::soloItem: return DF_SOLO;
        default: return 0;
    }
}

// Follows the same contract as RackFunction, with zero for an id of another family. The two stay
// apart because PerformItem adds these with kind DT_TRACK and the rack targets with kind DT_RACK.
int ControllerFunction (int item)
{
    switch (item)
    {
        case AutomationCurveButton::pitchWheelItem: return DF_PITCH_WHEEL;
        case AutomationCurveButton::modWheelItem: return DF_MOD_WHEEL;
        case AutomationCurveButton::expressionItem: return DF_EXPRESSION_PEDAL;
        case AutomationCurveButton::sustainItem: return DF_SUSTAIN_PEDAL;
        case AutomationCurveButton::aftertouchItem: return DF_AFTERTOUCH;
        default: return 0;
    }
}
} // namespace

AutomationCurveButton::AutomationCurveButton (int type) : ButtonControl (juce::String())
{
    // Virtual, but called from the constructor it runs this class's version, not an override
    // further down.
    SetDataType (type);
    setClickingTogglesState (true);
    setColour (667, GetDrawingPalette().GetRoles().highlight);
}

// Sets what depends on the curve type: the owner kind whose selection ServerValueChanged compares,
// the point type that gets the focus when a curve is edited, the image, and whether the note
// editors take part. An unlisted type leaves both kinds at 0 and keeps the image already set.
void AutomationCurveButton::SetDataType (int type)
{
    curveType = type;
    SetTarget (type, DF_SHOW_CURVE_EDITOR, -1);
    juce::String image;
    ownerKind = pointType = 0;
    showNoteEditors = false;
    switch (type)
    {
        case DT_PATTERN_AUTOMATION_CURVE: ownerKind = DT_PATTERN; pointType = DT_PATTERN_AUTOMATION_POINT; image = "envelope_icon.svg"; break;
        case DT_RACK_AUTOMATION_CURVE: ownerKind = DT_TRACK; pointType = DT_RACK_AUTOMATION_POINT; image = "envelope_icon.svg"; break;
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            ownerKind = DT_DRUM_SOUND;
            pointType = DT_DRUM_SOUND_AUTOMATION_POINT;
            image = "drum_automation_icon.svg";
            showNoteEditors = true;
            break;
        default: break;
    }
    if (image.isNotEmpty())
        SetImage (GetSchemeImage (image), 0, 0);
}

int AutomationCurveButton::GetParameterPageSize (int windowHeight)
{
    // The result is at least 1 because AddProcessorItems steps its page loop by it, and a step of
    // 0 would not end. With gaps adding up to 10 and rows of 20, a height of 600 gives (600 - 20)
    // / 20 = 29 rows, and a height of 0 gives 1.
    const auto& m = GetDrawingMetrics();
    return juce::jmax (1, (windowHeight - 2 * (m.dialogGap + m.smallGap)) / juce::jmax (1, m.rowHeight));
}

bool AutomationCurveButton::IsNoteEditorShown() const
{
    return CallServerDirect (DT_PATTERN, DF_SHOW_NOTE_VELOCITY_EDITOR).GetBool()
        || CallServerDirect (DT_PATTERN, DF_SHOW_NOTE_PAN_EDITOR).GetBool();
}

//==============================================================================
void AutomationCurveButton::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Tested before isEnabled, so the context menu also opens on a disabled button.
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    if (! isEnabled())
        return;
    // The queries below name no track, so the button's own track is selected first; otherwise they
    // could answer for the track selected before.
    if (curveType == DT_RACK_AUTOMATION_CURVE)
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (ownerIndex));
    // A selected curve means editing is under way. Selecting -1 clears it, and the press ends here
    // without a menu.
    if (CallServerDirect (curveType, DF_SELECT).GetInt() >= 0)
    {
        CallServer (curveType, DF_SELECT, ServerValue::FromInt (-1));
        return;
    }
    // An open note editor counts as editing too. The first one found is closed and the press is
    // used up, so the menu needs another press.
    if (showNoteEditors)
    {
        for (int f : { DF_SHOW_NOTE_VELOCITY_EDITOR, DF_SHOW_NOTE_PAN_EDITOR })
            if (CallServerDirect (DT_PATTERN, f).GetBool())
            {
                CallServer (DT_PATTERN, f, {}, ServerValue::FromBool (false));
                return;
            }
    }
    // The menu opens once the press is over.
    PostCustomMessage (this, showMenuMessage, 0, {});
}

// The base class is not called, so a release does not run the button's own click handling. The
// toggle state is left to ServerValueChanged.
void AutomationCurveButton::mouseUp (const juce::MouseEvent&)
{
    setState (juce::Button::buttonNormal);
}

void AutomationCurveButton::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    // Messages of other types or ids are ignored, since the cast yields null for a foreign type.
    if (custom == nullptr || custom->id != showMenuMessage)
        return;
    // The menu is built here and not at the press, so it shows the server state at the moment it
    // opens. Its result arrives later in modalStateFinished.
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (BuildMenu(), this, this, 0);
}

//==============================================================================
juce::PopupMenu AutomationCurveButton::BuildMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    if (showNoteEditors)
    {
        // The note editors are greyed out unless the selected drum sound has notes in the pattern.
        // Drum sound 0 sits at pitch 36, so sound 2 is looked up at pitch 38; a missing pattern or
        // row leaves the flag false.
        bool hasNotes = false;
        if (auto* pattern = GetPattern (-1))
            if (auto* row = pattern->GetNotesAtPitch (36 + CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt()))
                hasNotes = row->GetCount() > 0;
        menu.addItem (noteVelocityItem, "Note Velocity Editor", hasNotes);
        menu.addItem (notePanItem, "Note Pan Editor", hasNotes);
        menu.addSeparator();
    }

    const int selected = CallServerDirect (curveType, DF_SELECT).GetInt();
    const int count = CallServerDirect (curveType, DF_LIST_SIZE).GetInt();
    if (selected >= 0 && count > 0)
    {
        menu.addItem (returnItem, curveType == DT_PATTERN_AUTOMATION_CURVE ? "Return To Pattern"
                                  : curveType == DT_RACK_AUTOMATION_CURVE  ? "Return To Tracks"
                                                                           : "Return To Editor");
        menu.addSeparator();
    }
    if (count > 0)
    {
        juce::PopupMenu edit, remove;
        // Ids carry the curve's list position: curve 3 is 60003 in the edit menu and 61003 in the
        // remove menu. PerformItem reads 1000 ids per block, so positions from 1000 up would fall
        // into the next block. The tick marks the selected curve.
        for (int i = 0; i < count; ++i)
        {
            const auto name = CurveName (curveType, i);
            edit.addColouredItem (editCurveBase + i, name, CurveColour (i), true, i == selected);
            remove.addColouredItem (removeCurveBase + i, name, CurveColour (i));
        }
        menu.addSubMenu ("Edit Automation", edit);
        menu.addSubMenu ("Remove Automation", remove);
    }

    juce::PopupMenu add;
    if (curveType != DT_DRUM_SOUND_AUTOMATION_CURVE)
    {
        add.addItem (gainItem, "Gain");
        add.addItem (panItem, "Pan");
        add.addItem (muteItem, "Mute");
        add.addItem (soloItem, "Solo");
        add.addItem (lowCutItem, "Low Cut");
        add.addItem (highCutItem, "High Cut");
        const int trackType = CallServerDirect (DT_TRACK, DF_TYPE).GetInt();
        // Controller targets are offered for pattern curves alone, and only if the track type has
        // bit 1 set and bit 64 clear. A type of 3 passes, while 65 and 2 do not.
        if (curveType == DT_PATTERN_AUTOMATION_CURVE && (trackType & 1) != 0 && (trackType & 64) == 0)
        {
            add.addSeparator();
            add.addItem (pitchWheelItem, "Pitch Wheel");
            add.addItem (modWheelItem, "Mod Wheel");
            add.addItem (expressionItem, "Expression Pedal");
            add.addItem (sustainItem, "Sustain Pedal");
            add.addItem (aftertouchItem, "Aftertouch");
        }
        add.addSeparator();
        if (auto* chain = GetSignalChain (0))
        {
            // Without a top-level component the height counts as 0, which GetParameterPageSize
            // turns into pages of one parameter.
            auto* top = getTopLevelComponent();
            AddProcessorItems (add, *chain, GetParameterPageSize (top != nullptr ? top->getHeight() : 0));
        }
    }
    menu.addSubMenu ("Add New Automation", add);

    // Printing copies between the track's curves and a pattern, so it needs a selected pattern.
    // Each direction appears only if its source list has curves.
    if (curveType == DT_RACK_AUTOMATION_CURVE && CallServerDirect (DT_PATTERN, DF_SELECT).GetInt() >= 0)
    {
        menu.addSeparator();
        // The source type supplies the names and the count, while the id base tells PerformItem
        // the direction. Printing everything has an id of its own because it is sent without a
        // curve index.
        const auto printMenu = [] (int allItem, int base, int sourceType) {
            juce::PopupMenu print;
            print.addItem (allItem, "Print All Automation");
            print.addSeparator();
            const int n = CallServerDirect (sourceType, DF_LIST_SIZE).GetInt();
            for (int i = 0; i < n; ++i)
                print.addItem (base + i, CurveName (sourceType, i));
            return print;
        };
        if (CallServerDirect (DT_RACK_AUTOMATION_CURVE, DF_LIST_SIZE).GetInt() > 0)
            menu.addSubMenu ("Print Track Automation To Pattern", printMenu (printTrackToPatternItem, printRackCurveBase, DT_RACK_AUTOMATION_CURVE));
        if (CallServerDirect (DT_PATTERN_AUTOMATION_CURVE, DF_LIST_SIZE).GetInt() > 0)
            menu.addSubMenu ("Print Pattern Automation To Track",
                             printMenu (printPatternToTrackItem, printPatternCurveBase, DT_PATTERN_AUTOMATION_CURVE));
    }
    return menu;
}

// Gives each slot a submenu and a block of 1000 ids. Within a block, parameter j has offset 10 + j
// and offsets 997 to 999 are the gain and mix stages. Parameter 5 of slot 2 is therefore 102015,
// which PerformItem splits into slot 2 and offset 15.
void AutomationCurveButton::AddProcessorItems (juce::PopupMenu& menu, SignalChainData& chain, int pageSize)
{
    for (int i = 0; i < chain.GetCount(); ++i)
    {
        auto* slot = chain.GetProcessor (i);
        // An empty slot gets no submenu but still uses up its number, so the ids of later slots
        // keep matching their position in the chain.
        if (slot == nullptr)
            continue;
        juce::PopupMenu items;
        const int block = processorBase + 1000 * i;
        // Hosted plug-ins of other makers have no gain or mix stage of ours.
        if (slot->IsBuiltInPlugin())
        {
            items.addItem (block + 998, "Post Gain");
            items.addItem (block + 997, "Pre Gain");
            // The slot holding the chain's instrument is offered no wet/dry mix.
            if (! (chain.HasInstrument() && chain.GetInstrumentIndex() == i))
                items.addItem (block + 999, "Wet / Dry Mix");
            items.addSeparator();
        }
        // The cap keeps parameters clear of the fixed offsets: the last one allowed, j = 986,
        // lands on 996, just below 997.
        const int count = juce::jmin (maximumParameters, slot->GetNumParameters());
        // A list shorter than a page stays flat; from a full page up it is split. With 50
        // parameters and pages of 20 the submenus read 1 - 20, 21 - 40 and 41 - 50. The titles
        // count from 1, the ids from 0.
        if (count < pageSize)
            for (int j = 0; j < count; ++j)
                items.addItem (block + 10 + j, slot->GetParameterName (j));
        else
            for (int first = 0; first < count; first += pageSize)
            {
                juce::PopupMenu page;
                const int last = juce::jmin (count, first + pageSize);
                for (int j = first; j < last; ++j)
                    page.addItem (block + 10 + j, slot->GetParameterName (j));
                items.addSubMenu ("Parameters " + juce::String (first + 1) + " - " + juce::String (last), page);
            }
        menu.addSubMenu (slot->GetName(), items);
    }
}

//==============================================================================
void AutomationCurveButton::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    BaseGuiControl::modalStateFinished (result);
    // A processor item selects its slot; the selection the user had comes back afterwards.
    const int chainBefore = CallServerDirect (DT_SIGNAL_CHAIN, DF_SELECT).GetInt();
    const int processorBefore = CallServerDirect (DT_STREAM_PROCESSOR, DF_SELECT).GetInt();
    // Both selections must be read before this call, because a processor item changes the slot
    // selection. A dismissed menu gives 0, which matches no branch.
    PerformItem (result);
    CallServer (DT_SIGNAL_CHAIN, DF_SELECT, ServerValue::FromInt (chainBefore), {}, ServerValue::FromBool (true));
    CallServer (DT_STREAM_PROCESSOR, DF_SELECT, ServerValue::FromInt (processorBefore), {}, ServerValue::FromBool (true));
    // Asked after the item has run, so the editor is shown or hidden by the selection it left
    // behind, including after a remove or a return.
    const bool shown = CallServerDirect (curveType, DF_SELECT).GetInt() >= 0;
    CallServer (curveType, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromInt (shown ? 1 : 0));
}

// Finds the item's family by trying exact ids first and then the number ranges. An id that fits
// none is ignored.
void AutomationCurveButton::PerformItem (int result)
{
    const auto add = [this] (int kind, const ServerValue& what) { CallServer (curveType, DF_ADD, ServerValue::FromInt (kind), what); };
    // The declaration in the condition doubles as the test: a result of 0 falls through to the
    // next family.
    if (const int f = RackFunction (result))
        add (DT_RACK, ServerValue::FromInt (f));
    else if (const int c = ControllerFunction (result))
        add (DT_TRACK, ServerValue::FromInt (c));
    else if (result == printTrackToPatternItem)
        CallServer (DT_PATTERN_AUTOMATION_CURVE, DF_PRINT_AUTOMATION);
    else if (result == printPatternToTrackItem)
        CallServer (DT_RACK_AUTOMATION_CURVE, DF_PRINT_AUTOMATION);
    else if (result == returnItem)
    {
        CallServer (curveType, DF_SELECT, ServerValue::FromInt (-1));
        CallServer (curveType, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (false));
    }
    else if (result == noteVelocityItem)
        CallServer (DT_PATTERN, DF_SHOW_NOTE_VELOCITY_EDITOR, {}, ServerValue::FromBool (true));
    else if (result == notePanItem)
        CallServer (DT_PATTERN, DF_SHOW_NOTE_PAN_EDITOR, {}, ServerValue::FromBool (true));
    else if (result >= editCurveBase && result < editCurveBase + 1000)
    {
        // Id 60003 selects curve 3. The focus then goes to that curve type's points, as it does on
        // a press in the curve editor.
        CallServer (curveType, DF_SELECT, ServerValue::FromInt (result - editCurveBase));
        CallServer (pointType, DF_FOCUS);
    }
    else if (result >= removeCurveBase && result < removeCurveBase + 1000)
        CallServer (curveType, DF_REMOVE, ServerValue::FromInt (result - removeCurveBase));
    else if (result >= printRackCurveBase && result < printRackCurveBase + 1000)
        CallServer (DT_PATTERN_AUTOMATION_CURVE, DF_PRINT_AUTOMATION, ServerValue::FromInt (result - printRackCurveBase));
    else if (result >= printPatternCurveBase && result < printPatternCurveBase + 1000)
        CallServer (DT_RACK_AUTOMATION_CURVE, DF_PRINT_AUTOMATION, ServerValue::FromInt (result - printPatternCurveBase));
    else if (result >= processorBase && result < processorEnd)
    {
        // Undoes the layout of AddProcessorItems: 102015 gives slot 2 and k = 15, which the last
        // branch below sends as parameter 5.
        const int slot = (result - processorBase) / 1000, k = (result - processorBase) % 1000;
        const int processorType = curveType == DT_DRUM_SOUND_AUTOMATION_CURVE ? DT_DRUM_SOUND_STREAM_PROCESSOR : DT_STREAM_PROCESSOR;
        // The slot has to be selected first, because the add call carries a kind and a parameter
        // but no slot number.
        CallServer (processorType, DF_SELECT, ServerValue::FromInt (slot), {}, ServerValue::FromBool (true));
        if (k == 997)
            add (processorType, ServerValue::FromInt (DF_PRE_GAIN));
        else if (k == 998)
            add (processorType, ServerValue::FromInt (DF_POST_GAIN));
        else if (k == 999)
            add (processorType, ServerValue::FromInt (DF_WET_DRY_MIX));
        else
            add (curveType == DT_DRUM_SOUND_AUTOMATION_CURVE ? DT_DRUM_SOUND_PLUGIN : DT_PLUGIN, ServerValue::FromInt (k - 10));
    }
}

//==============================================================================
void AutomationCurveButton::ServerValueChanged (const ServerNotification& n)
{
    const int t = n.target, f = n.function;
    // Set without a notification, so a change that came from the server does not count as a click.
    const auto set = [this] (bool on) { setToggleState (on, juce::dontSendNotification); };
    // Going to the track view clears the toggle whatever the target and owner.
    if (f == DF_SHOW_TRACKS)
    {
        set (false);
        return;
    }
    if ((t == curveType && (f == DF_SHOW_CURVE_EDITOR || f == DF_ADD || f == DF_SELECT || f == DF_REMOVE))
        || (t == DT_PATTERN && f == DF_SHOW_PATTERN_EDITOR) || (t == DT_TRACK && f == DF_SELECT))
    {
        // The state is asked of the server again and not taken from the notification. An owner
        // index of -1 matches any selection; a button for track 2 lights up only while track 2 is
        // selected.
        const bool current = ownerIndex == -1 || ownerIndex == CallServerDirect (ownerKind, DF_SELECT).GetInt();
        bool on = current && CallServerDirect (curveType, DF_SELECT).GetInt() >= 0;
        // With no curve selected, a drum sound button stays lit as long as a note editor is open.
        if (! on && showNoteEditors)
            on = IsNoteEditorShown();
        set (on);
        return;
    }
    // For the note editors the notification's own value is used, as a bool or as an int that is
    // not zero. A value of another kind leaves the toggle alone.
    if (showNoteEditors && t == DT_PATTERN)
    {
        if (f == DF_SELECT)
            set (IsNoteEditorShown());
        else if ((f == DF_SHOW_NOTE_VELOCITY_EDITOR || f == DF_SHOW_NOTE_PAN_EDITOR)
                 && (n.a1.GetKind() == ServerValue::kindBool || n.a1.GetKind() == ServerValue::kindInt))
            set (n.a1.GetKind() == ServerValue::kindBool ? n.a1.GetBool() : n.a1.GetInt() != 0);
    }
}
