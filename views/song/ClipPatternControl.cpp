/*
 * Shows one slot of the clip grid and turns clicks, menu choices and drags on it into server
 * requests or calls to the grid. The clip itself stays with the server's data: the cell keeps its
 * track and scene numbers and looks the clip up again whenever it needs it. Timer ticks, resizes
 * and notifications all lead to UpdateContent, which copies what it needs under the server lock,
 * releases it, and only then asks for colours and draws. The picture is rendered again when the
 * note count or peak length differs from the cached one, or when the caller forces it. A cell with
 * a negative track is unbound and paints nothing.
 */
#include "views/song/ClipPatternControl.h"

#include "app/DrawingHelpers.h"
#include "app/PatternDrawing.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/ClipPatternData.h"
#include "model/SemitoneArray.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"
#include "ui/SmallDialogs.h"
#include "ui/UiScheme.h"
#include "views/song/ClipGrid.h"
#include "views/song/ClipLauncherLook.h"
#include "views/song/SlotLookup.h"

using SlotLookup::Int;
using SlotLookup::Yes;

namespace
{

// A clip without a note list counts as 0, so audio clips pass through the same change test as note
// clips.
int NoteCount (const PatternData& clip)
{
    return clip.GetNotes() != nullptr ? clip.GetNotes()->GetNoteCount() : 0;
}

bool IsPatternEditorShown()
{
    return CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool();
}
}

ClipPatternControl::ClipPatternControl (ClipGrid* owner, int newTrack, int newScene)
    : grid (owner), recordButton (newTrack, newScene), playButton (newTrack, newScene), addButton ("")
{
    JUCE_ASSERT_MESSAGE_THREAD
    SetOwnerComponent (this);
    SetTarget (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, newScene);

    picture.setOpaque (true);
    // The children that only display let clicks through, so a press on the name, picture or level
    // still selects or drags the cell.
    picture.setInterceptsMouseClicks (false, false);
    addChildComponent (picture);
    levelScroller.SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, -1);
    levelScroller.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (levelScroller);

    addChildComponent (recordButton);
    addAndMakeVisible (playButton);
    recordButton.UpdateState();
    playButton.UpdateState();
    // The cell answers lesson steps for its buttons.
    RemoveLessonStepCallback (&recordButton);
    RemoveLessonStepCallback (&playButton);

    addButton.SetImage (GetSchemeImage ("plus_icon.svg"), 0, 0);
    MakeButtonTransparent (addButton);
    addButton.SetFont (GetSchemeFont (4));
    addButton.SetTarget (DT_CLIP_PATTERN, DF_ADD, -1);
    addButton.addListener (this);
    addChildComponent (addButton);

    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setFont (GetSchemeFont (2));
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addAndMakeVisible (nameLabel);

    // The track goes first: SetScene ends in UpdateVisibility, which returns at once while the
    // track is negative.
    SetTrack (newTrack);
    SetScene (newScene);
    SetDisplayMode (CallServerDirect (DT_CLIP_PATTERN, DF_DRAW_MODE).GetInt());
    // 50 ms gives 20 checks a second, which lets the picture follow a clip whose notes or peaks
    // grow without a notification.
    startTimer (50);
}

ClipPatternControl::~ClipPatternControl()
{
    stopTimer();
}

// Refreshes nothing by itself. A caller that moves the cell follows with SetScene or
// UpdateVisibility, or the old slot's picture can stay.
void ClipPatternControl::SetTrack (int newTrack)
{
    track = newTrack;
    playButton.SetTrack (track);
    recordButton.SetTrack (track);
}

void ClipPatternControl::SetScene (int newScene)
{
    scene = newScene;
    playButton.SetScene (scene);
    recordButton.SetScene (scene);
    UpdateVisibility();
}

bool ClipPatternControl::IsTrackFrozen() const
{
    return track >= 0 && CallServerDirect (DT_TRACK, DF_FREEZE, Int (track)).GetBool();
}

// Asks the server, so it must not be called while the server lock is held.
juce::Colour ClipPatternControl::GetSceneColour() const
{
    return CallServerDirect (DT_CLIP_SCENE, DF_COLOR, Int (scene)).GetColour();
}

void ClipPatternControl::SetDisplayMode (int mode)
{
    // Stored before the switch because UpdateContent reads it. A number outside the enum is kept
    // too, and UpdateContent then shows neither picture nor scroller.
    displayMode = mode;
    switch (mode)
    {
        case drawNothing:
            picture.setVisible (false);
            levelScroller.SetActive (false);
            break;
        case drawPattern:
        case drawPatternAndWaveScroller:
            UpdateContent (true);
            levelScroller.SetActive (false);
            break;
        case drawWaveScroller:
            picture.setVisible (false);
            levelScroller.SetActive (true);
            break;
        default:
            break;
    }
}

// Sorts the slot into three cases: a clip shows its name and content, an empty slot on a frozen
// track hides the whole cell, and another empty slot shows the add button.
void ClipPatternControl::UpdateVisibility()
{
    if (track < 0)
        return;
    if (SlotLookup::FindClip (track, scene) != nullptr)
    {
        nameLabel.setVisible (true);
        // Forced because the cell may have moved to another clip: two clips with 8 notes each
        // would look unchanged to the cached counts.
        UpdateContent (true);
        addButton.setVisible (false);
    }
    else if (IsTrackFrozen())
        setVisible (false);
    else
    {
        setVisible (true);
        nameLabel.setVisible (false);
        // Hidden here by hand, since UpdateContent returns early without a clip and would leave
        // the last clip's content on screen.
        picture.setVisible (false);
        levelScroller.setVisible (false);
        addButton.setVisible (true);
    }
}

// Works in two stages: the block under the lock copies the clip's state into locals, and the rest
// draws from those. Force skips only the comparison with the cached counts; a missing clip, a
// picture without size or a length of 0 or less still prevents a render.
void ClipPatternControl::UpdateContent (bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (track < 0 || scene < 0)
        return;
    const int w = picture.getWidth(), h = picture.getHeight();
    bool playing = false, showPicture = false, showScroller = false, render = false;
    double length = 0.0, loopStart = 0.0, unfrozenLoopStart = 0.0;
    juce::String name;
    {
        // The engine's thread moves the clip's flags and writes its notes and peaks; the server
        // is asked nothing while the lock is held.
        const ScopedServerLock lock;
        auto* clip = SlotLookup::FindClip (track, scene);
        auto* song = GetSong (-1);
        if (clip == nullptr || song == nullptr)
            return;
        playing = clip->IsPlaying();
        name = clip->GetName();
        const bool recording = song->IsRecordingAny();
        // In drawPatternAndWaveScroller a stopped clip gets the picture and a playing one the
        // scroller. drawWaveScroller keeps the scroller for both, and drawNothing gives neither.
        showPicture = displayMode == drawPattern || (displayMode == drawPatternAndWaveScroller && ! playing);
        showScroller = displayMode == drawWaveScroller || (displayMode == drawPatternAndWaveScroller && playing);
        if (clip->IsRecording() && recording)
            playButton.SetLengthText ((int) clip->GetLoopLength());

        // These two numbers are the cheap change test. An edit that leaves both equal, such as a
        // moved note or a new colour, needs a forced call.
        const int notes = NoteCount (*clip), audioLength = clip->GetPeakLength();
        if (showPicture && w > 0 && h > 0 && (force || notes != cachedNoteCount || audioLength != cachedAudioLength))
        {
            // Cached only when the picture is wanted and has a size, so a change that arrives
            // while the scroller shows is still noticed afterwards.
            cachedNoteCount = notes;
            cachedAudioLength = audioLength;
            // A clip being recorded has no final length yet, so the beats played so far stand in:
            // start beat 16 and play position 22 give 6.
            length = recording && clip->IsRecording() ? song->GetClipPlayPosition() - clip->GetStartBeat() : clip->GetLoopLength();
            // A length of 0 or less keeps the previous picture.
            render = length > 0.0;
            loopStart = clip->GetLoopStartBeat();
            unfrozenLoopStart = clip->GetUnfrozenLoopStart();
        }
    }

    // The colours and the freeze state are asked for only when something will be drawn with them,
    // which spares an unchanged cell those server calls on every tick.
    const bool colours = render || (showScroller && playing);
    const bool frozen = colours && IsTrackFrozen();
    const auto sceneColour = colours ? GetSceneColour() : juce::Colour();
    const auto& look = ClipLauncherLook::Get();

    if (showPicture)
    {
        levelScroller.SetActive (false);
        levelScroller.setVisible (false);
        nameLabel.setText (name, juce::dontSendNotification);
        // Leaves the picture's visibility alone as well. After the scroller has hidden it, a
        // render has to bring it back, as the forced update on a clip's stop notification does.
        if (! render)
            return;
        const double start = frozen ? unfrozenLoopStart : loopStart;
        // Spreads the whole length over the width: 240 pixels for 6 beats is 40 per beat, and a
        // loop start at beat 2 then becomes an offset of 80 pixels.
        const double pixelsPerBeat = w / length;
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            g.fillAll (sceneColour);
            // The lock was released in between, so the clip is looked up again instead of reusing
            // the earlier pointer. If it has gone, the image stays a plain scene colour.
            const ScopedServerLock lock;
            if (auto* clip = SlotLookup::FindClip (track, scene))
                DrawPattern (g, clip, pixelsPerBeat, juce::roundToInt (start * pixelsPerBeat), { 0, 0, w, h });
            // Laid over the finished drawing, so notes and background fade together; at an alpha
            // of 0.6, 40 percent of them shows through.
            if (frozen)
                g.fillAll (look.frozen);
        }
        picture.setVisible (true);
        ++pictureRenders;
        picture.setImage (image);
    }
    else if (showScroller)
    {
        picture.setVisible (false);
        levelScroller.setVisible (true);
        nameLabel.setText (name, juce::dontSendNotification);
        levelScroller.SetActive (playing);
        if (playing)
        {
            auto background = sceneColour, wave = GetDrawingPalette().GetRoles().wave;
            // The scroller draws itself later and cannot be painted over here, so the frozen tint
            // is mixed into both of its colours beforehand.
            if (frozen)
            {
                background = background.overlaidWith (look.frozen);
                wave = wave.overlaidWith (look.frozen);
            }
            levelScroller.SetBackgroundColour (background);
            levelScroller.SetWaveColour (wave);
            levelScroller.SetIndex (track);
        }
    }
}

// An instrument track gets an empty request for a new clip, an audio track gets the file browser,
// and other tracks are ignored. The menu's Replace also comes through here.
void ClipPatternControl::AddClip (int trackIndex, int sceneIndex)
{
    auto* data = SlotLookup::FindTrack (trackIndex);
    if (data == nullptr || ! data->IsNormalTrack())
        return;
    if (data->IsInstrumentTrack())
        CallServer (DT_CLIP_PATTERN, DF_ADD, Int (sceneIndex));
    else if (data->IsAudioTrack())
    {
        // No clip is added at this point, since the audio file has yet to be picked: the GUI hears
        // of the add first, then the browser is opened.
        NotifyGui (DT_CLIP_PATTERN, DF_ADD);
        CallServer (DT_SONG, DF_SHOW_AUDIO_FILE_BROWSER, {}, Yes());
    }
}

// With a border of 2, label height 14 and control height 16, a 100 by 80 cell of normal height
// puts the name at y 4, the button row at y 60 and the content at (6, 20), 88 wide. Cells taller
// than the standard track height get a button row of double height.
void ClipPatternControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int b = m.border, t = m.labelHeight, f = m.controlHeight;
    nameLabel.setBounds (2 * b, 2 * b, getWidth() - 4 * b, t);
    const int h = getHeight() > m.GetTrackHeight (0) ? 2 * f : f;
    const int top = getHeight() - 2 * b - h;
    recordButton.setBounds (0, top, getWidth() / 2, h);
    playButton.setBounds (getWidth() / 2, top, getWidth() / 2, h);
    // Shares the play button's rectangle; being added later, it lies on top when an empty slot
    // shows it.
    addButton.setBounds (getWidth() / 2, top, getWidth() / 2, h);
    const juce::Rectangle<int> content (3 * b, nameLabel.getBottom() + b, getWidth() - 6 * b, top - nameLabel.getBottom());
    picture.setBounds (content);
    levelScroller.setBounds (content);
    // Comes after the bounds are set, because UpdateContent measures the picture. The
    // constructor's updates found it without size and left the cached note count at -1, so here
    // even a clip with 0 notes counts as changed.
    UpdateContent (false);
}

void ClipPatternControl::paint (juce::Graphics& g)
{
    if (track < 0)
        return;
    const auto& m = GetDrawingMetrics();
    const auto& look = ClipLauncherLook::Get();
    const int b = m.border, t = m.labelHeight;
    const juce::Rectangle<int> inner (2 * b, 2 * b, getWidth() - 4 * b, getHeight() - 4 * b);
    const bool frozen = IsTrackFrozen();
    auto fill = GetSceneColour();
    if (frozen)
        fill = fill.overlaidWith (look.frozen);

    const auto clip = SlotLookup::ReadClip (track, scene);
    bool selected = clip.selected;
    // An empty slot has no clip to carry the selected flag, so the track's selected index decides.
    if (! clip.exists)
    {
        const ScopedServerLock lock;
        auto* data = SlotLookup::FindTrack (track);
        selected = data != nullptr && data->GetSelectedClipIndex() == scene;
    }
    const auto outline = selected && ! frozen ? look.selection : juce::Colours::transparentBlack;

    if (clip.exists)
        ClipLauncherLook::DrawTitledPanel (g, inner, t, fill);
    if (! outline.isTransparent())
        ClipLauncherLook::DrawOutline (g, inner, outline);
}

// Runs after the children are painted, so the opaque picture and the name cannot cover the icon.
void ClipPatternControl::paintOverChildren (juce::Graphics& g)
{
    if (! IsTrackFrozen())
        return;
    const int b = GetDrawingMetrics().border;
    const auto icon = GetSchemeImage ("freeze_icon.svg");
    if (icon.isValid())
        g.drawImageAt (icon, 3 * b, 3 * b);
}

// Selects the slot before anything else, since later requests, the menu's included, often name
// only the scene or no slot at all. A frozen track then ends every kind of click in the unfreeze
// dialog.
void ClipPatternControl::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SlotLookup::SelectSlot (track, scene);
    if (IsTrackFrozen())
    {
        ShowDialog (new UnfreezeDialog (-1));
        return;
    }
    // The menu is the whole answer to a right click: going on would paste over the slot in
    // paste mode.
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }

    const bool used = CallServerDirect (DT_CLIP_PATTERN, DF_IS_SLOT_USED, Int (scene)).GetBool();
    if (used)
    {
        // On a used slot paste mode outranks the double click, so a quick second press does not
        // open the editor. One paste returns to select mode.
        if (IsPasteModeActive())
        {
            CallServer (DT_CLIP_PATTERN, DF_PASTE, {}, Int (scene));
            CallServer (DT_SONG, DF_SELECT_MODE, Yes());
        }
        else if (IsDoubleClick (event, lastClick))
        {
            if (IsPatternEditorShown())
                CallServer (DT_SONG, DF_SHOW_TRACKS, {}, Yes());
            else
                CallServer (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, Yes());
        }
        return;
    }
    // On an empty slot the order is reversed: a double click adds a clip even in paste mode.
    if (IsDoubleClick (event, lastClick))
        AddClip (track, scene);
    else if (IsPasteModeActive())
    {
        if (CallServerDirect (DT_CLIP_PATTERN, DF_CAN_PASTE).GetBool())
            CallServer (DT_CLIP_PATTERN, DF_PASTE, Int (track), Int (scene));
        // Runs even when nothing could be pasted, so the click leaves paste mode either way.
        CallServer (DT_SONG, DF_SELECT_MODE, Yes());
    }
}

// The grid's selection cell is made without a grid and therefore ignores drags.
void ClipPatternControl::mouseDrag (const juce::MouseEvent& event)
{
    if (grid != nullptr && ! IsPatternEditorShown())
        grid->DragClip (event, *this);
}

// Not tied to the editor test in mouseDrag, so a drag already under way still gets its end if the
// editor opens meanwhile.
void ClipPatternControl::mouseUp (const juce::MouseEvent& event)
{
    if (grid != nullptr)
        grid->EndClipDrag (event, *this);
}

void ClipPatternControl::mouseMove (const juce::MouseEvent& event)
{
    // The copy modifier is tested first and wins over paste mode. With the pattern editor open,
    // neither changes the cursor.
    if (IsShiftCtrlClick (event) && ! IsPatternEditorShown())
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    else if (IsPasteModeActive() && ! IsPatternEditorShown())
        setMouseCursor (ClipLauncherLook::PasteCursor());
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ClipPatternControl::timerCallback()
{
    // Cells that are not on screen skip the update and so never take the server lock from the
    // timer.
    if (isShowing())
        UpdateContent (false);
}

void ClipPatternControl::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
        AddClip (track, scene);
}

void ClipPatternControl::ShowContextMenu()
{
    const bool canEdit = CallServerDirect (DT_CLIP_PATTERN, DF_CAN_EDIT).GetBool();
    const bool canPaste = CallServerDirect (DT_CLIP_PATTERN, DF_CAN_PASTE).GetBool();
    const int type = CallServerDirect (DT_TRACK, DF_TYPE, Int (track)).GetInt();
    juce::PopupMenu menu;
    auto add = [&menu] (int id, const char* text, const char* image) {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.image = std::make_unique<juce::DrawableImage> (GetSchemeImage (image));
        menu.addItem (std::move (item));
    };
    // The type is a set of bits, so this tests for the audio kind whatever other bits are set.
    if (canEdit && (type & TrackData::audioKind) != 0)
    {
        add (replaceItem, "Replace", "replace_icon.svg");
        menu.addSeparator();
    }
    if (canEdit)
    {
        add (cutItem, "Cut", "cut_icon.svg");
        add (copyItem, "Copy", "copy_icon.svg");
    }
    if (canPaste)
        add (pasteItem, "Paste", "paste_icon.svg");
    if (canEdit)
    {
        menu.addSeparator();
        add (deleteItem, "Delete", "delete_icon.svg");
    }
    // The base class adds its own items to the same menu, so their ids must differ from those in
    // MenuItems.
    AddContextMenuItems (menu);
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, PopupWindow::placeAtMouse);
}

void ClipPatternControl::modalStateFinished (int result)
{
    // The base class sees each result first, as the menu also holds its items; the switch then
    // acts on the cell's own ids.
    BaseGuiControl::modalStateFinished (result);
    switch (result)
    {
        case deleteItem: CallServer (DT_CLIP_PATTERN, DF_REMOVE); break;
        case cutItem:    CallServer (DT_CLIP_PATTERN, DF_CUT); break;
        case copyItem:   CallServer (DT_CLIP_PATTERN, DF_COPY); break;
        case pasteItem:  CallServer (DT_CLIP_PATTERN, DF_PASTE, {}, Int (scene)); break;
        case replaceItem: AddClip (track, scene); break;
        default: break;
    }
}

// Notifications are not filtered by slot, so a change in one clip also refreshes cells that show
// others. Both buttons are told first, before any branch is chosen.
void ClipPatternControl::ServerValueChanged (const ServerNotification& n)
{
    playButton.ServerValueChanged (n);
    recordButton.ServerValueChanged (n);
    const int f = n.function;
    const bool global = n.target == DT_SONG || n.target == DT_GLOBAL;
    const bool pattern = n.target == DT_PATTERN || n.target == DT_CLIP_PATTERN;
    // For a slot with a clip, UpdateVisibility already forces a render, so the unforced call after
    // it normally finds nothing new.
    auto refresh = [this] { UpdateVisibility(); UpdateContent (false); repaint(); };

    if (n.target == DT_TRACK && f == DF_FREEZE)
    {
        UpdateVisibility();
        UpdateContent (true);
        repaint();
    }
    else if (n.target == DT_NOTE && (f == DF_ADD || f == DF_REMOVE || f == DF_START_POSITION || f == DF_END_POSITION))
    {
        // Moving a note leaves the note count as it was; the forced render inside UpdateVisibility
        // is what redraws it.
        UpdateVisibility();
        UpdateContent (false);
    }
    else if (n.target == DT_PATTERN_AUTOMATION_CURVE && (f == DF_ADD || f == DF_REMOVE))
        UpdateContent (true);
    else if (n.target == DT_CLIP_SCENE && f == DF_COLOR)
        UpdateContent (true);
    else if (global && (f == DF_PLAY || f == DF_STOP))
        repaint();
    else if (global && f == DF_SHOW_TRACKS)
        refresh();
    else if (global && f == DF_DRAW_MODE)
        UpdateContent (true);
    else if (pattern)
    {
        // The first group can change whether the slot holds a clip, or its name, selection or
        // range, so it goes through UpdateVisibility. The second only changes how an existing clip
        // looks or plays, and a forced update is enough.
        switch (f)
        {
            case DF_LOAD: case DF_ADD: case DF_PASTE: case DF_NAME: case DF_SELECT: case DF_SHOW_PATTERN_EDITOR:
            case DF_START_REGION: case DF_END_REGION: case DF_RECORD: case DF_END_POSITION:
                refresh();
                break;
            case DF_POST_GAIN: case DF_PLAY: case DF_STOP: case DF_PLAY_PENDING: case DF_PEAK_DATA_UPDATE:
                UpdateContent (true);
                repaint();
                break;
            case DF_DRAW_MODE:
                // A draw mode that does not arrive as an integer is ignored.
                if (n.a1.GetKind() == ServerValue::kindInt)
                {
                    SetDisplayMode (n.a1.GetInt());
                    // Needed after SetDisplayMode, which ends the combined mode by switching the
                    // scroller off; this call switches it on again for a playing clip.
                    UpdateContent (true);
                }
                break;
            default:
                break;
        }
    }
}

// Returns true once the step has been taken. Only a showing cell on the selected track may answer,
// and if it holds a clip, that clip must be selected too, so other cells leave the step alone.
bool ClipPatternControl::HighlightLessonStep (const LessonStepAddress& step)
{
    auto* data = SlotLookup::FindTrack (track);
    if (data == nullptr || ! data->IsSelected() || ! isShowing())
        return false;
    auto* clip = SlotLookup::FindClip (track, scene);
    // Without a clip only the cell's base class and the record button are asked, not the play
    // button.
    if (clip == nullptr)
        return BaseGuiControl::HighlightLessonStep (step) || recordButton.HighlightLessonStep (step);
    if (! clip->IsSelected())
        return false;
    if (step.dataType == dataType && step.function == function)
    {
        // The panel above the button row, pointing at the cell's centre.
        const auto& m = GetDrawingMetrics();
        const auto whole = getScreenBounds();
        const auto area = whole.withHeight (whole.getHeight() - (2 * m.border + m.controlHeight));
        if (auto* content = GetMainWindowContent())
            content->ShowLessonHighlight (area, whole.getCentre());
        return true;
    }
    // The constructor removed both buttons' own lesson callbacks, so they are reached only through
    // the cell, and the record button only if the play button declines.
    return playButton.HighlightLessonStep (step) || recordButton.HighlightLessonStep (step);
}
