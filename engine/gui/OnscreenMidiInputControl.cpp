/*
 * Shows a piano keyboard or a grid of drum pads and turns what is played on the keyboard into note
 * messages for the server. RefreshMode() picks one of the two from the track's type; UpdateGui()
 * calls it when a notification may have changed that type, and hands smaller changes to the pads
 * or the keyboard. Keys act on keyboardState, whose callbacks to this panel send the notes.
 * Dragging sizeHandle and Minimise() both change the height and store it as a share of the
 * parent's height in the option height_ratio. Closing, hiding and destroying the panel go through
 * ReleaseNotes(), so held notes end first.
 */
#include "engine/gui/OnscreenMidiInputControl.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

#include <cmath>

namespace
{
// The empty text leaves the image alone on the button, and refusing focus keeps a click from
// moving the keyboard focus to it.
void SetUpButton (ButtonControl& button, const juce::String& name, const char* image, int dataType, int function)
{
    button.setName (name);
    button.setButtonText ({});
    button.SetImage (GetSchemeImage (image), 0, 0);
    button.SetTarget (dataType, function, -1);
    button.setWantsKeyboardFocus (false);
}

// Builds a note-on message for the first MIDI channel: status byte 144, note, velocity. Note 60 at
// velocity 100 gives "144 60 100".
juce::String NoteText (int note, int velocity)
{
    return "144 " + juce::String (note) + " " + juce::String (velocity);
}
} // namespace

OnscreenMidiInputControl::OnscreenMidiInputControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("OnscreenMidiInputControl");
    SetOwnerComponent (this);
    SetTarget (DT_ONSCREEN_MIDI_INPUT, DF_PROPERTIES, -1);

    keyboard.SetOrientation (OnscreenMidiKeyboard::horizontal);
    keyboard.DisableScrollButtons();
    // The keyboard's constructor maps computer keys to notes; clearing the map leaves the pointer
    // as the way to play here.
    keyboard.ClearKeyMappings();
    keyboard.SetMiddleCLabelOctave();
    keyboard.SetLowestVisibleKey (48.0f);
    keyboardState.addListener (this);
    keyboard.SetState (&keyboardState);
    keyboard.SetKeyWidthAndMode ((float) ComputeKeyWidth(), false);

    SetUpButton (octaveDown, "OctaveDownButton", "left_arrow_icon.svg", DT_ONSCREEN_MIDI_INPUT, DF_TRANSPOSE_OCTAVE_DOWN);
    SetUpButton (octaveUp, "OctaveUpButton", "right_arrow_icon.svg", DT_ONSCREEN_MIDI_INPUT, DF_TRANSPOSE_OCTAVE_UP);
    SetUpButton (closeButton, "CloseOnscreenInputButton", "midi_keys_icon.svg", DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);
    SetUpButton (sizeHandle, "SizeHandle", "resize_vertical_icon.svg", DT_ONSCREEN_MIDI_INPUT, DF_SIZE);
    SetUpButton (minimiseButton, "MinimiseButton", "arrow_down_icon.svg", DT_ONSCREEN_MIDI_INPUT, DF_MINIMIZE);
    // buttonClicked() answers this button with Minimise(), which sends DF_MINIMIZE itself.
    minimiseButton.SetSendsServerValue (false);
    sizeHandle.addMouseListener (this, false);

    for (auto* b : { &octaveDown, &octaveUp, &closeButton, &sizeHandle, &minimiseButton })
        b->addListener (this);
    // Children added with addChildComponent start hidden. RefreshMode() decides between the
    // keyboard set and the pads, so it has to run before either can be seen.
    addChildComponent (keyboard);
    addChildComponent (octaveDown);
    addChildComponent (octaveUp);
    addChildComponent (pads);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (sizeHandle);
    addChildComponent (minimiseButton);
}

OnscreenMidiInputControl::~OnscreenMidiInputControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    // While the panel still listens, so every held note ends at the MIDI input.
    ReleaseNotes();
    sizeHandle.removeMouseListener (this);
    for (auto* b : { &octaveDown, &octaveUp, &closeButton, &sizeHandle, &minimiseButton })
        b->removeListener (this);
    // Detaches the keyboard from keyboardState while both members still exist. ReleaseNotes() has
    // run by now, so this finds no held note to end.
    keyboard.SetState (nullptr);
    keyboardState.removeListener (this);
}

// Scales the control height by width_ratio, then rounds an odd result up: 21 becomes 22. The floor
// of 2 keeps a tiny or zero ratio from giving keys without width.
int OnscreenMidiInputControl::ComputeKeyWidth()
{
    int width = (int) std::lround (GetDrawingMetrics().controlHeight * GetOptions().width_ratio.load());
    if (width % 2 != 0)
        ++width;
    return juce::jmax (2, width);
}

double OnscreenMidiInputControl::GetHeightRatio() const
{
    return juce::jmax (0.1, GetOptions().height_ratio.load());
}

void OnscreenMidiInputControl::ShowFullHeightButton (bool on)
{
    minimiseButton.setVisible (on);
}

void OnscreenMidiInputControl::ShowResizeBar (bool on)
{
    sizeHandle.setVisible (on);
}

// Without a parent the panel's own height stands in. The result can be 0, so callers check it
// before dividing.
int OnscreenMidiInputControl::MainHeight() const
{
    auto* parent = getParentComponent();
    return parent != nullptr ? parent->getHeight() : getHeight();
}

// Asks the server for the track's type and shows the matching half of the panel. It can be called
// again at any time: the key width, the pads or scale lock, and the layout are all worked out
// afresh.
void OnscreenMidiInputControl::RefreshMode()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int type = CallServerDirect (DT_TRACK, DF_TYPE).GetInt();
    keyboard.SetKeyWidthAndMode ((float) ComputeKeyWidth(), false);
    const bool drums = (type & drumTrackBit) != 0;
    if (drums)
    {
        keyboard.setVisible (false);
        octaveDown.setVisible (false);
        octaveUp.setVisible (false);
        pads.setVisible (true);
        pads.RebuildPads();
        closeButton.SetImage (GetSchemeImage ("drum_pads_icon.svg"), 0, 0);
    }
    else
    {
        // The pads are told to release before they are hidden. The keyboard needs no such call in
        // the other branch, since it releases its own held notes when it becomes invisible.
        pads.ReleaseAll();
        pads.setVisible (false);
        keyboard.setVisible (true);
        octaveDown.setVisible (true);
        octaveUp.setVisible (true);
        keyboard.UpdateScaleLock();
        closeButton.SetImage (GetSchemeImage ("midi_keys_icon.svg"), 0, 0);
    }
    resized();
    repaint();
}

// Passes each notification to the close button first, then sorts it by target and function. The
// blocks below are separate tests, not alternatives, so one notification may pass through several
// of them.
void OnscreenMidiInputControl::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    closeButton.ServerValueChanged (n);
    const int t = n.target, f = n.function;
    if (t == DT_SONG || t == DT_TRACK || t == DT_PATTERN || t == DT_DRUM_SAMPLER)
    {
        switch (f)
        {
            case DF_LOAD: case DF_SELECT: case DF_SHOW_PATTERN_EDITOR: case DF_FREEZE: case DF_SHOW_SONG:
            case DF_SHOW_ONSCREEN_MIDI_INPUT: case DF_SHOW_MIXER_VIEW:
                RefreshMode();
                break;
            case DF_AUDITION: pads.RefreshPads(); break;
            case DF_SCALE_LOCK_ACTIVE: case DF_SCALE_LOCK_KEY: case DF_SCALE_LOCK_MODE: keyboard.UpdateScaleLock(); break;
            case DF_SHOW_NOTE_VELOCITY_EDITOR: case DF_SHOW_NOTE_PAN_EDITOR:
            {
                // The notification carries the editor's new state first.
                const int kind = n.a1.GetKind();
                // The value is read as a bool for the bool and int kinds alone; any other kind
                // counts as not opened and leaves the panel as it is.
                const bool opened = (kind == ServerValue::kindBool || kind == ServerValue::kindInt) && n.a1.GetBool();
                if (opened && isVisible())
                    Close();
                break;
            }
            default: break;
        }
    }
    // Tested for any target. The panel gives up some height for a plugin editor, provided that it
    // is visible and the server also has it switched on.
    if (f == DF_SHOW_PLUGIN_EDITOR && isVisible() && CallServerDirect (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT).GetBool())
        Minimise();
    if (t == DT_DRUM_SOUND || t == DT_DRUM_AUDIO_FILE_SOUND)
    {
        if (f == DF_LOAD || f == DF_ADD || f == DF_REMOVE)
            pads.RebuildPads();
        else if (f == DF_NAME || f == DF_LIST_INDEX || f == DF_SOLO || f == DF_MUTE)
            pads.RefreshPads();
    }
    if (t == DT_DRUM_KIT && (f == DF_LOAD || f == DF_AUDITION))
        RefreshMode();
}

// Maps the velocity from 0..1 to 65..127, so even the softest press is fairly loud: 0.5 gives 96.
void OnscreenMidiInputControl::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE,
                ServerValue::FromMidiText (NoteText (note, (int) std::lround (velocity * 62.0f + 65.0f))));
}

// A note-on with velocity 0 means note-off in MIDI, so the same message form serves both.
void OnscreenMidiInputControl::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiText (NoteText (note, 0)));
}

void OnscreenMidiInputControl::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int lowest = (int) keyboard.GetLowestVisibleKey();
    if (button == &octaveDown)
    {
        // A step that would pass the limit is ignored, not shortened. Going down, 12 reaches 0 and
        // 11 stays; going up, 91 reaches 103 and 92 stays.
        if (lowest - 12 >= lowestOctaveStart)
            keyboard.SetLowestVisibleKey ((float) (lowest - 12));
    }
    else if (button == &octaveUp)
    {
        if (lowest + 12 <= highestOctaveStart)
            keyboard.SetLowestVisibleKey ((float) (lowest + 12));
    }
    else if (button == &closeButton)
        Close();
    else if (button == &minimiseButton)
        Minimise();
}

// Held notes end before the server is told to switch the panel off. The panel does not hide itself
// here.
void OnscreenMidiInputControl::Close()
{
    ReleaseNotes();
    CallServer (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, {}, ServerValue::FromBool (false));
}

// Takes one control height off the panel and swaps the step-down button for the resize bar, which
// shares its corner. With a height of 300, a control height of 24 and a parent of 1000, the panel
// becomes 276 high and the ratio 0.276.
void OnscreenMidiInputControl::Minimise()
{
    const auto& m = GetDrawingMetrics();
    minimiseButton.setVisible (false);
    sizeHandle.setVisible (true);
    const int height = getHeight() - m.controlHeight;
    // Too low to be usable, so the panel closes instead. The stored ratio is left alone, and the
    // next opening does not start from a height below the minimum.
    if (height < m.onScreenKeyboardMinimumHeight)
    {
        Close();
        return;
    }
    if (MainHeight() > 0)
        GetOptions().height_ratio = (double) height / MainHeight();
    // The bottom edge stays where it is; the top moves down.
    setBounds (getX(), getBottom() - height, getWidth(), height);
    CallServer (DT_ONSCREEN_MIDI_INPUT, DF_MINIMIZE, {}, ServerValue::FromBool (true));
}

void OnscreenMidiInputControl::ReleaseNotes()
{
    keyboard.ReleaseAllHeldNotes();
    pads.ReleaseAll();
}

// The panel gets its own mouse events here as well as those of sizeHandle, so the source is
// checked. The height and bottom edge at the press are kept as the base for the whole drag.
void OnscreenMidiInputControl::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != &sizeHandle)
        return;
    dragging = true;
    dragStartHeight = getHeight();
    dragBottom = getBottom();
}

void OnscreenMidiInputControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || e.eventComponent != &sizeHandle)
        return;
    const auto& m = GetDrawingMetrics();
    const int limit = juce::jmax (m.onScreenKeyboardMinimumHeight, dragBottom);
    // Measured from the height at the press, so steps do not add up. Dragging up gives a negative
    // distance and a taller panel: 200 dragged up by 50 is 250. The limit dragBottom keeps the top
    // edge from going above the parent's top, unless the minimum height needs more room.
    const int height = juce::jlimit (m.onScreenKeyboardMinimumHeight, limit, dragStartHeight - e.getDistanceFromDragStartY());
    setBounds (getX(), dragBottom - height, getWidth(), height);
}

void OnscreenMidiInputControl::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging || e.eventComponent != &sizeHandle)
        return;
    dragging = false;
    // The ratio is stored once, at the end of the drag, and before the parent lays itself out
    // again.
    if (MainHeight() > 0)
        GetOptions().height_ratio = (double) getHeight() / MainHeight();
    if (auto* parent = getParentComponent())
        parent->resized();
}

// Once hidden, the panel may not see the release of a key, so held notes end here.
void OnscreenMidiInputControl::visibilityChanged()
{
    if (! isVisible())
        ReleaseNotes();
}

void OnscreenMidiInputControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), h = getHeight();
    const int bw = m.narrowControlWidth, bh = m.buttonHeight, margin = m.borderUnit;
    sizeHandle.setBounds (w - bw, 0, bw, bh);
    minimiseButton.setBounds (w - bw, 0, bw, bh);
    closeButton.setBounds (w - bw, h - bh, bw, bh);
    octaveDown.setBounds (0, 0, bw, h);
    // Fills the right column between the corner button and the close button; the clamp covers a
    // panel lower than two buttons.
    octaveUp.setBounds (w - bw, bh, bw, juce::jmax (0, h - 2 * bh));
    keyboard.setBounds (juce::Rectangle<int> (bw, 0, w - 2 * bw, h).reduced (margin));
    // The pads also take the left column, since the octave buttons are hidden while they show.
    pads.setBounds (juce::Rectangle<int> (0, 0, w - bw, h).reduced (m.panelMargin, margin));
}

void OnscreenMidiInputControl::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    const int w = getWidth(), h = getHeight(), bw = m.narrowControlWidth, bh = m.buttonHeight;
    g.fillAll (r.deepBackground);
    g.setColour (r.outline);
    g.drawRect (getLocalBounds(), juce::jmax (1, (int) m.outlineThickness));
    // The separators: beside each octave button (keyboard only) and at the right column.
    if (keyboard.isVisible())
        g.fillRect (bw, 0, 1, h);
    g.fillRect (w - bw - 1, 0, 1, h);
    g.fillRect (w - bw, h - bh - 1, bw, 1);
}
