/*
 * Draws a piano keyboard, plays notes into a juce::MidiKeyboardState from pointers and computer
 * keys, and shows which notes that state has on. Layout, drawing and hit tests work in key space,
 * x along the keys and y down from their tops, so one set of code serves three orientations.
 * notesHeldByPointer and keysPressed record what was switched on here, so that it can be switched
 * off again. A press does not light its key directly: the state's callbacks raise checkState, and
 * the timer then compares the state with keysDrawnDown and repaints the differences.
 */
#include "engine/gui/OnscreenMidiKeyboard.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
// The semitone of each white key within an octave; whiteKeyNumber goes the other way. In scale
// mode the first keysPerOctave entries stand for the scale's degrees.
constexpr int whiteNotes[] = { 0, 2, 4, 5, 7, 9, 11 };
// The white-key number of each semitone: a black key counts as the white key below it.
constexpr int whiteKeyNumber[] = { 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6 };
constexpr int shadowLength = 5;
constexpr int maximumScrollButton = 12;
// A key's place in the string is its semitone above the base note: a is 0, w is 1, k is 12 and ;
// is 16. The order puts the black notes on the upper letter row.
const char* const computerKeys = "awsedftgyhujkolp;";

// Expects a semitone from 0 to 11, so callers reduce the note first; any other number counts as
// white.
bool IsBlack (int semitone) noexcept
{
    return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}

// Maps the depth of a press on a key to a velocity: 0.1 at the key's top, 0.55 halfway, 1 at its
// far end. The 0.1 keeps a press at the very top from having no velocity.
float VelocityFromFraction (float f) noexcept
{
    return juce::jlimit (0.0f, 1.0f, 0.1f + 0.9f * f);
}
} // namespace

OnscreenMidiKeyboard::OnscreenMidiKeyboard() : targetKind (DT_SONG)
{
    Construct();
}

OnscreenMidiKeyboard::OnscreenMidiKeyboard (juce::MidiKeyboardState& s) : targetKind (DT_SONG)
{
    Construct();
    SetState (&s);
}

// Shared by both constructors. It uses the colour ids of juce::MidiKeyboardComponent, under which
// paint() later looks the colours up.
void OnscreenMidiKeyboard::Construct()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("OnscreenMidiKeyboard");
    SetOwnerComponent (this);
    SetTarget (DT_ONSCREEN_MIDI_INPUT, DF_PROPERTIES, -1);

    const auto& r = GetDrawingPalette().GetRoles();
    using K = juce::MidiKeyboardComponent;
    setColour (K::whiteNoteColourId, r.text);
    setColour (K::blackNoteColourId, r.button);
    setColour (K::keySeparatorLineColourId, r.outline);
    setColour (K::mouseOverKeyOverlayColourId, r.highlight.withAlpha (0.35f));
    setColour (K::keyDownOverlayColourId, r.accent.withAlpha (0.8f));
    setColour (K::textLabelColourId, r.background);
    setColour (K::upDownButtonBackgroundColourId, r.buttonOff);
    setColour (K::upDownButtonArrowColourId, r.text);
    setColour (K::shadowColourId, r.background.withAlpha (0.5f));

    // Both buttons must exist before any setter runs, because resized() uses them without a null
    // check, even when scrolling is disabled.
    downButton = std::make_unique<OnscreenMidiKeyboardUpDownButton> (*this, -1);
    upButton = std::make_unique<OnscreenMidiKeyboardUpDownButton> (*this, 1);
    addChildComponent (*downButton);
    addChildComponent (*upButton);

    for (int i = 0; computerKeys[i] != 0; ++i)
    {
        keyPresses.add (juce::KeyPress (computerKeys[i], 0, 0));
        keyPressNotes.add (i);
    }
    // One entry per pointer, with -1 for no note. PointerSlot() lengthens both lists when a
    // pointer with a higher index turns up.
    notesUnderPointer.assign (minimumPointers, -1);
    notesHeldByPointer.assign (minimumPointers, -1);
    setWantsKeyboardFocus (true);
    startTimer (timerMs);
}

OnscreenMidiKeyboard::~OnscreenMidiKeyboard()
{
    TB_ASSERT_MESSAGE_THREAD;
    ReleaseAllHeldNotes();
    if (state != nullptr)
        state->removeListener (this);
}

// The state is not owned: it must outlive this component or be detached with nullptr first. Held
// notes are released while the old state is still attached, otherwise they would stay on in it.
// Raising checkState makes the next timer tick compare the drawn keys with the new state.
void OnscreenMidiKeyboard::SetState (juce::MidiKeyboardState* s)
{
    if (state == s)
        return;
    ReleaseAllHeldNotes();
    if (state != nullptr)
        state->removeListener (this);
    state = s;
    if (state != nullptr)
        state->addListener (this);
    checkState = true;
}

void OnscreenMidiKeyboard::SetKeyWidthAndMode (float width, bool equalKeys)
{
    keyWidth = juce::jmax (1.0f, width);
    equalKeyMode = equalKeys;
    // Until a width has been set, PositionToNote() finds no white keys.
    keyWidthSet = true;
    resized();
    repaint();
}

// Values outside 1 to 7 are ignored and the previous count stays. Seven is the length of
// whiteNotes, which is indexed by this count.
void OnscreenMidiKeyboard::SetKeysPerOctave (int n)
{
    if (n < 1 || n > 7)
        return;
    keysPerOctave = n;
    repaint();
}

void OnscreenMidiKeyboard::SetScaleMode (bool on)
{
    if (scaleMode == on)
        return;
    scaleMode = on;
    repaint();
}

void OnscreenMidiKeyboard::SetBlackKeyLengthRatio (double ratio)
{
    blackKeyLengthRatio = ratio;
    resized();
    repaint();
}

void OnscreenMidiKeyboard::SetOrientation (int o)
{
    if (o < horizontal || o > verticalLowAtBottom || o == orientation)
        return;
    orientation = o;
    resized();
    repaint();
}

void OnscreenMidiKeyboard::SetLowestVisibleKey (float v)
{
    v = juce::jlimit ((float) rangeStart, (float) rangeEnd, v);
    if (v == lowestVisibleKey)
        return;
    const bool wholeChanged = (int) v != (int) lowestVisibleKey;
    lowestVisibleKey = v;
    if (wholeChanged)
    {
        sendChangeMessage();
        resized();
    }
    repaint();
}

void OnscreenMidiKeyboard::DisableScrollButtons()
{
    scrollButtonsAllowed = false;
    resized();
}

// Releases first: once the map is empty, keyStateChanged() no longer visits these keys and would
// miss their release.
void OnscreenMidiKeyboard::ClearKeyMappings()
{
    ReleaseAllHeldNotes();
    keyPresses.clear();
    keyPressNotes.clear();
}

// Later scale lock queries go to the pattern instead of the song. Nothing is refreshed here;
// UpdateScaleLock() does that.
void OnscreenMidiKeyboard::UseTargetPattern()
{
    targetKind = DT_PATTERN;
}

// Without scale lock there are seven white keys per octave. With it there is one key per degree,
// so a five-note scale shows five keys per octave.
void OnscreenMidiKeyboard::UpdateScaleLock()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool active = CallServerDirect (targetKind, DF_SCALE_LOCK_ACTIVE).GetBool();
    SetScaleMode (active);
    SetKeysPerOctave (active ? CallServerDirect (targetKind, DF_SCALE_LOCK_DEGREE_COUNT).GetInt() : 7);
}

// Ends the notes of pointers and of computer keys, the two records kept here. It does not touch
// notes that something else has switched on in the state.
void OnscreenMidiKeyboard::ReleaseAllHeldNotes()
{
    for (auto& held : notesHeldByPointer)
    {
        const int note = held;
        if (note < 0)
            continue;
        // Cleared before the search, so the search sees the remaining pointers. If two pointers
        // hold note 60, the first pass still finds it in the other entry and the second sends the
        // single note-off.
        held = -1;
        if (state != nullptr && std::find (notesHeldByPointer.begin(), notesHeldByPointer.end(), note) == notesHeldByPointer.end())
            state->noteOff (midiChannel, note, 0.0f);
    }
    for (int note = 0; note < 128; ++note)
        if (keysPressed[(size_t) note])
        {
            keysPressed[(size_t) note] = false;
            if (state != nullptr)
                state->noteOff (midiChannel, note, 0.0f);
        }
}

bool OnscreenMidiKeyboard::AreScrollButtonsShown() const
{
    return downButton->isVisible();
}

//==================================================================================================
juce::Range<int> OnscreenMidiKeyboard::GetKeyPosition (int note, float width) const
{
    // Both values round towards lower notes, so negative notes work too: -1 is semitone 11 of
    // octave -1.
    const int n = ((note % 12) + 12) % 12, octave = note >= 0 ? note / 12 : (note - 11) / 12;
    // The width of a black key as a share of a white one; in equal-key mode they are the same.
    const double c = equalKeyMode ? 1.0 : 0.6;
    // Left edges in white-key widths from the octave's start. C sharp starts at 1 - 0.6 * 0.6 =
    // 0.64 and ends at 1.24, so it straddles the line between C and D at 1.
    const double positions[] = { 0, 1 - 0.6 * c, 1, 2 - 0.4 * c, 2, 3, 4 - 0.7 * c, 4, 5 - 0.5 * c, 5, 6 - 0.3 * c, 6 };
    const double w = width * (IsBlack (n) ? c : 1.0);
    double x = 0.0;
    // At width 20 with seven keys per octave, note 61 starts at 7 * 5 * 20 + 20 * 0.64 = 712.8,
    // rounded to 713, and is 12 wide. With equal keys it starts at 61 * 20 = 1220.
    if (equalKeyMode && ! scaleMode)
        x = width * n + octave * 12.0 * width;
    else
        x = keysPerOctave * octave * (double) width + width * positions[n];
    // The width is rounded apart from the start, so keys of one colour have the same number of
    // pixels.
    const int start = (int) std::lround (x);
    return { start, start + (int) std::lround (w) };
}

// Shifts a key so that the lowest visible one starts at 0, or after the down button, since xOffset
// is then negative. At width 20 with 48 lowest, note 60 lies at 700 - 560 = 140, and at 152 with a
// 12 pixel button.
juce::Range<int> OnscreenMidiKeyboard::GetDrawnKeyPosition (int note) const
{
    const int origin = GetKeyPosition ((int) lowestVisibleKey, keyWidth).getStart();
    return GetKeyPosition (note, keyWidth) - (xOffset + origin);
}

int OnscreenMidiKeyboard::AlongLength() const noexcept
{
    return orientation == horizontal ? getWidth() : getHeight();
}

int OnscreenMidiKeyboard::AcrossLength() const noexcept
{
    return orientation == horizontal ? getHeight() : getWidth();
}

// The inverse of KeySpaceToComponent(); the two must change together or clicks land on other keys
// than those drawn. With the low keys at the top and a width of 100, (30, 50) becomes (50, 70),
// and the other method turns it back.
juce::Point<float> OnscreenMidiKeyboard::ToKeySpace (juce::Point<float> p) const noexcept
{
    switch (orientation)
    {
        case verticalLowAtTop: return { p.y, (float) getWidth() - p.x };
        case verticalLowAtBottom: return { (float) getHeight() - p.y, p.x };
        default: return p;
    }
}

juce::AffineTransform OnscreenMidiKeyboard::KeySpaceToComponent() const noexcept
{
    // Key space runs along the keys (x) and from the key tops across them (y).
    switch (orientation)
    {
        case verticalLowAtTop: return juce::AffineTransform (0.0f, -1.0f, (float) getWidth(), 1.0f, 0.0f, 0.0f);
        case verticalLowAtBottom: return juce::AffineTransform (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, (float) getHeight());
        default: return {};
    }
}

// Returns the note at a component position, or -1 with velocity 0 when there is none. Black keys
// are tried first because they lie over the white ones; scale and equal-key modes skip that step
// and find the key by division alone.
int OnscreenMidiKeyboard::PositionToNote (juce::Point<float> position, float& noteVelocity) const
{
    noteVelocity = 0.0f;
    if (! getLocalBounds().toFloat().contains (position))
        return -1;
    const auto p = ToKeySpace (position);
    const float x = p.x + (float) xOffset, y = p.y;
    const int origin = GetKeyPosition ((int) lowestVisibleKey, keyWidth).getStart();

    if (y < (float) blackKeyLength && ! scaleMode && ! equalKeyMode)
    {
        for (int o = 12 * (rangeStart / 12); o <= rangeEnd; o += 12)
            for (int b : { 1, 3, 6, 8, 10 })
            {
                const int note = o + b;
                if (note < rangeStart || note > rangeEnd)
                    continue;
                const auto key = GetKeyPosition (note, keyWidth) - origin;
                if (x >= (float) key.getStart() && x < (float) key.getEnd())
                {
                    noteVelocity = VelocityFromFraction (y / (float) juce::jmax (1, blackKeyLength));
                    return note;
                }
            }
    }
    // A negative x lies before the first visible key, where the down button is.
    if (! keyWidthSet || x < 0.0f)
        return -1;

    const int lowest = (int) lowestVisibleKey;
    const int k = scaleMode ? keysPerOctave : (equalKeyMode ? 12 : keysPerOctave);
    const int lowestIndex = equalKeyMode && ! scaleMode ? lowest % 12 : whiteKeyNumber[lowest % 12];
    // Counts whole keys from the start of the lowest key's octave, then splits the count into
    // octave and place. With 52 lowest, seven keys per octave, width 20 and x = 105, this is 2 + 5
    // = 7: place 0 of the next octave, which is note 60.
    const int i = lowestIndex + (int) (x / keyWidth);
    int pos = i % k;
    const int oct = i / k;
    // With up to seven keys the place counts white keys and must be turned into a semitone; with
    // twelve it is one already.
    if (k <= 7)
        pos = whiteNotes[pos];
    const int note = pos + 12 * (oct + (int) std::lround (lowestVisibleKey) / 12);
    if (note < rangeStart || note > rangeEnd)
        return -1;
    // A white key uses the full depth, a black one its own shorter length, so both reach full
    // velocity at their far end.
    noteVelocity = VelocityFromFraction (y / (float) juce::jmax (1, AcrossLength()));
    return note;
}

bool OnscreenMidiKeyboard::ShowsLabelFor (int note) const
{
    // Labels mark the first key of each octave and are left out when keys are too narrow for text.
    return note % 12 == 0 && keyWidth > 14.0f;
}

juce::String OnscreenMidiKeyboard::GetLabelFor (int note) const
{
    int shown = note;
    if (scaleMode)
    {
        int key = CallServerDirect (targetKind, DF_SCALE_LOCK_KEY).GetInt();
        // Keys above 5 are taken as lying below the octave's C, which keeps the label within six
        // semitones of it. For note 60, key 5 is named as note 65 and key 7 as note 55.
        if (key > 5)
            key -= 12;
        shown = (note / 12) * 12 + key;
    }
    return juce::MidiMessage::getMidiNoteName (shown, true, true, middleCOctave);
}

//==================================================================================================
void OnscreenMidiKeyboard::resized()
{
    const int along = AlongLength();
    blackKeyLength = (int) (AcrossLength() * blackKeyLengthRatio);

    const int first = GetKeyPosition (rangeStart, keyWidth).getStart();
    const int total = GetKeyPosition (rangeEnd, keyWidth).getEnd() - first;
    const bool allFit = total <= along;
    // When the whole range fits there is nothing to scroll, so the view goes back to its start.
    // The field is set directly because SetLowestVisibleKey() would call this method again.
    if ((int) lowestVisibleKey != rangeStart && allFit)
    {
        lowestVisibleKey = (float) rangeStart;
        sendChangeMessage();
    }

    const bool buttons = scrollButtonsAllowed && ! allFit && along > 0;
    downButton->setVisible (buttons);
    upButton->setVisible (buttons);
    // Reset first, so that keys do not stay shifted after the buttons have gone.
    xOffset = 0;
    if (buttons)
    {
        // At most half the length each, so the two buttons cannot overlap: a length of 20 gives 10
        // each.
        const int size = juce::jmin (maximumScrollButton, along / 2);
        // The keys start after the down button.
        xOffset = -size;
        const auto t = KeySpaceToComponent();
        const auto down = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) AcrossLength()).transformedBy (t);
        const auto up = juce::Rectangle<float> ((float) (along - size), 0.0f, (float) size, (float) AcrossLength()).transformedBy (t);
        downButton->setBounds (down.toNearestInt());
        upButton->setBounds (up.toNearestInt());
    }
}

// Reads what was last drawn, not the state itself, so painting agrees with the comparison in
// timerCallback().
bool OnscreenMidiKeyboard::IsNoteDown (int note) const
{
    return juce::isPositiveAndBelow (note, 128) && keysDrawnDown[(size_t) note];
}

// Negative notes are refused because -1 marks an empty entry and would be found.
bool OnscreenMidiKeyboard::IsNoteUnderPointer (int note) const
{
    return note >= 0 && std::find (notesUnderPointer.begin(), notesUnderPointer.end(), note) != notesUnderPointer.end();
}

void OnscreenMidiKeyboard::paint (juce::Graphics& g)
{
    using K = juce::MidiKeyboardComponent;
    const auto t = KeySpaceToComponent();
    const float along = (float) AlongLength(), across = (float) AcrossLength();
    const auto toComponent = [&t] (juce::Rectangle<float> r) { return r.transformedBy (t); };

    g.fillAll (findColour (K::whiteNoteColourId));
    const int lowest = (int) lowestVisibleKey;
    float lastEnd = 0.0f;
    const bool equalKeys = equalKeyMode && ! scaleMode;

    // White keys: every note in equal-key mode (the black ones are drawn over them), else the
    // first keys-per-octave white notes of each octave.
    for (int octave = (lowest / 12) * 12; octave <= rangeEnd; octave += 12)
    {
        const int count = equalKeys ? 12 : keysPerOctave;
        for (int j = 0; j < count; ++j)
        {
            const int note = octave + (equalKeys ? j : whiteNotes[j]);
            // The loop starts at the octave of the lowest key, so the notes before that key have
            // to be skipped.
            if (note < lowest || note < rangeStart || note > rangeEnd)
                continue;
            const auto key = GetDrawnKeyPosition (note);
            // Leaves this octave's loop only; in later octaves the first key already lies past the
            // end.
            if ((float) key.getStart() >= along)
                break;
            const auto area = juce::Rectangle<float> ((float) key.getStart(), 0.0f, (float) key.getLength(), across);
            DrawWhiteKey (g, note, area, IsNoteDown (note), IsNoteUnderPointer (note));
            lastEnd = juce::jmax (lastEnd, (float) key.getEnd());
        }
    }

    // Covers what is left after the last key, or the whole length if no key was drawn.
    if (lastEnd < along)
    {
        g.setColour (GetDrawingPalette().GetRoles().deepBackground);
        g.fillRect (toComponent ({ lastEnd, 0.0f, along - lastEnd, across }));
    }

    // The shadow along the key tops.
    {
        const auto top = toComponent ({ 0.0f, 0.0f, along, (float) shadowLength });
        // The gradient's end points are transformed like the area, so the shadow fades away from
        // the key tops in each orientation.
        const auto from = juce::Point<float> (0.0f, 0.0f).transformedBy (t);
        const auto to = juce::Point<float> (0.0f, (float) shadowLength).transformedBy (t);
        const auto shadow = findColour (K::shadowColourId);
        g.setGradientFill (juce::ColourGradient (shadow, from, shadow.withAlpha (0.0f), to, false));
        g.fillRect (top);
    }

    // Black keys come after the white ones because they overlap them. Scale mode has none, as its
    // keys are all laid out as white ones.
    if (! scaleMode)
        for (int note = juce::jmax (lowest, rangeStart); note <= rangeEnd; ++note)
        {
            if (! IsBlack (note % 12))
                continue;
            const auto key = GetDrawnKeyPosition (note);
            if ((float) key.getStart() >= along)
                break;
            // The area is converted here, whereas DrawWhiteKey() takes key space and converts it
            // itself.
            DrawBlackKey (g, toComponent ({ (float) key.getStart(), 0.0f, (float) key.getLength(), (float) blackKeyLength }),
                          IsNoteDown (note));
        }
}

void OnscreenMidiKeyboard::DrawWhiteKey (juce::Graphics& g, int note, juce::Rectangle<float> area, bool down, bool over)
{
    using K = juce::MidiKeyboardComponent;
    const auto t = KeySpaceToComponent();
    const auto box = area.transformedBy (t);
    if (scaleMode)
    {
        const float n = (float) (note % 12);
        // Each semitone above C darkens the accent colour further, and a pressed key more than a
        // hovered one. Semitone 6 gives 1.25, or 1.45 when down.
        const float darker = n / 12.0f * 2.5f + (down ? 0.2f : (over ? 0.1f : 0.0f));
        g.setColour (GetDrawingPalette().GetRoles().accent.darker (darker));
        g.fillRect (box);
    }
    else
    {
        g.setColour (findColour (K::whiteNoteColourId));
        g.fillRect (box);
        if (down)
        {
            g.setColour (findColour (K::keyDownOverlayColourId));
            g.fillRect (box);
        }
        if (over)
        {
            g.setColour (findColour (K::mouseOverKeyOverlayColourId));
            g.fillRect (box);
        }
    }

    if (area.getWidth() > 4.0f && ShowsLabelFor (note))
    {
        g.setColour (findColour (K::textLabelColourId));
        const float fontHeight = juce::jmin (12.0f, keyWidth * 0.9f);
        g.setFont (GetSchemeFont (1).withHeight (fontHeight));
        // The label sits at the far end of the key, away from the black keys.
        const auto labelArea = juce::Rectangle<float> (area.getX(), area.getBottom() - fontHeight - 4.0f, area.getWidth(),
                                                       fontHeight + 2.0f)
                                   .transformedBy (t);
        g.drawFittedText (GetLabelFor (note), labelArea.toNearestInt(), juce::Justification::centred, 1, 0.5f);
    }

    // The separator at the key's far side along the keyboard.
    g.setColour (findColour (K::keySeparatorLineColourId));
    const auto line = juce::Rectangle<float> (area.getRight() - 1.0f, 0.0f, 1.0f, area.getHeight()).transformedBy (t);
    g.fillRect (line);
}

void OnscreenMidiKeyboard::DrawBlackKey (juce::Graphics& g, juce::Rectangle<float> area, bool down)
{
    using K = juce::MidiKeyboardComponent;
    const auto colour = findColour (K::blackNoteColourId);
    g.setColour (down ? colour.overlaidWith (findColour (K::keyDownOverlayColourId)) : colour);
    g.fillRect (area);
    if (down)
        return;
    // The highlight's length follows the key in key space; area is in component space.
    const float inset = juce::jmax (1.0f, juce::jmin (area.getWidth(), area.getHeight()) / 8.0f);
    auto inner = area.reduced (inset);
    const float scale = (float) keysPerOctave / 8.0f;
    // Shortens the highlight from the far end and keeps the end at the key tops, which is the
    // right edge, the left edge or the top, depending on the orientation.
    switch (orientation)
    {
        case verticalLowAtTop: inner = inner.withLeft (inner.getRight() - inner.getWidth() * scale); break;
        case verticalLowAtBottom: inner = inner.withWidth (inner.getWidth() * scale); break;
        default: inner = inner.withHeight (inner.getHeight() * scale); break;
    }
    g.setColour (colour.brighter (0.4f));
    g.fillRect (inner);
}

// Accepts -1, so callers can pass an empty entry without checking it.
void OnscreenMidiKeyboard::RepaintNote (int note)
{
    if (note < 0)
        return;
    const auto key = GetDrawnKeyPosition (note);
    repaint (juce::Rectangle<float> ((float) key.getStart(), 0.0f, (float) key.getLength(), (float) AcrossLength())
                 .transformedBy (KeySpaceToComponent())
                 .getSmallestIntegerContainer());
}

//==================================================================================================
int OnscreenMidiKeyboard::PointerSlot (const juce::MouseEvent& e)
{
    // The mouse and the first touch both count from index 0: the mouse keeps slot 0.
    const int index = juce::jmax (0, e.source.getIndex());
    const int slot = e.source.isMouse() ? index : index + 1;
    if ((size_t) slot >= notesUnderPointer.size())
    {
        // Both lists grow together because one slot number indexes each of them.
        notesUnderPointer.resize ((size_t) slot + 1, -1);
        notesHeldByPointer.resize ((size_t) slot + 1, -1);
    }
    return slot;
}

// Moves one pointer to the key below it and sends the notes that follow from that. Dragging from
// 60 to 62 sends note-off 60, then note-on 62; sliding off the keys sends just the note-off. A
// note shared by several pointers starts with the first and ends with the last of them.
void OnscreenMidiKeyboard::UpdateNoteUnderPointer (const juce::MouseEvent& e, bool isDown)
{
    const int slot = PointerSlot (e);
    float positionVelocity = 0.0f;
    const int newNote = PositionToNote (e.position, positionVelocity);
    const int oldNote = notesUnderPointer[(size_t) slot];
    const int oldHeld = notesHeldByPointer[(size_t) slot];
    const float eventVelocity = (velocityFromPosition ? positionVelocity : 1.0f) * velocity;

    if (oldNote != newNote)
    {
        RepaintNote (oldNote);
        RepaintNote (newNote);
        notesUnderPointer[(size_t) slot] = newNote;
    }

    const auto heldElsewhere = [this] (int note) {
        return std::find (notesHeldByPointer.begin(), notesHeldByPointer.end(), note) != notesHeldByPointer.end();
    };
    if (isDown)
    {
        // Still on the same key, or still on none, so a held note is not struck again by small
        // movements.
        if (newNote == oldHeld)
            return;
        if (oldHeld >= 0)
        {
            // This pointer's own entry is cleared before the search, otherwise the search would
            // find it and the note would never end.
            notesHeldByPointer[(size_t) slot] = -1;
            if (! heldElsewhere (oldHeld) && state != nullptr)
                state->noteOff (midiChannel, oldHeld, eventVelocity);
        }
        if (newNote >= 0)
        {
            // Asked before the entry is written, since afterwards the search would always succeed.
            const bool alreadyHeld = heldElsewhere (newNote);
            notesHeldByPointer[(size_t) slot] = newNote;
            if (! alreadyHeld && state != nullptr)
                state->noteOn (midiChannel, newNote, eventVelocity);
        }
    }
    else if (oldHeld >= 0)
    {
        notesHeldByPointer[(size_t) slot] = -1;
        if (! heldElsewhere (oldHeld) && state != nullptr)
            state->noteOff (midiChannel, oldHeld, eventVelocity);
    }
}

void OnscreenMidiKeyboard::mouseDown (const juce::MouseEvent& e)
{
    // A press taken by the menu or learn handling plays no note.
    TB_ASSERT_MESSAGE_THREAD;
    if (HandleMenuOrLearnPress (e))
        return;
    if (IsLeftClick (e))
        UpdateNoteUnderPointer (e, true);
}

void OnscreenMidiKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    // Only a pointer that pressed a key plays while it moves; a right-button drag does not.
    if (notesHeldByPointer[(size_t) PointerSlot (e)] >= 0 || e.mods.isLeftButtonDown())
        UpdateNoteUnderPointer (e, e.mods.isLeftButtonDown() || e.source.isTouch());
}

void OnscreenMidiKeyboard::mouseUp (const juce::MouseEvent& e)
{
    UpdateNoteUnderPointer (e, false);
}

void OnscreenMidiKeyboard::mouseMove (const juce::MouseEvent& e)
{
    // A move without a button updates the hovered key and ends any note this pointer still holds.
    UpdateNoteUnderPointer (e, false);
}

void OnscreenMidiKeyboard::mouseEnter (const juce::MouseEvent& e)
{
    UpdateNoteUnderPointer (e, false);
}

void OnscreenMidiKeyboard::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the keyboard ends the pointer's note, held or not.
    UpdateNoteUnderPointer (e, false);
    const int slot = PointerSlot (e);
    RepaintNote (notesUnderPointer[(size_t) slot]);
    // Emptied after the update, which may have found a key at the exit position; the hover colour
    // would otherwise stay.
    notesUnderPointer[(size_t) slot] = -1;
}

// The callback does not say which key changed, so each mapped key is compared with keysPressed. A
// key that repeats while held is already marked and sends nothing. Returns true if a note started
// or ended, which tells JUCE that the change was used.
bool OnscreenMidiKeyboard::keyStateChanged (bool)
{
    bool used = false;
    for (int i = 0; i < keyPresses.size(); ++i)
    {
        const int note = keyPressNotes[i] + keyMappingOctave * 12;
        // A high or low mapping octave can push notes outside 0 to 127, which keysPressed has no
        // place for.
        if (! juce::isPositiveAndBelow (note, 128))
            continue;
        if (keyPresses.getReference (i).isCurrentlyDown())
        {
            if (! keysPressed[(size_t) note])
            {
                keysPressed[(size_t) note] = true;
                if (state != nullptr)
                    state->noteOn (midiChannel, note, velocity);
                used = true;
            }
        }
        else if (keysPressed[(size_t) note])
        {
            keysPressed[(size_t) note] = false;
            if (state != nullptr)
                state->noteOff (midiChannel, note, 0.0f);
            used = true;
        }
    }
    return used;
}

// Without the focus, key releases no longer arrive here, so notes of computer keys end now. Notes
// held by a pointer go on.
void OnscreenMidiKeyboard::focusLost (FocusChangeType)
{
    for (int note = 0; note < 128; ++note)
        if (keysPressed[(size_t) note])
        {
            keysPressed[(size_t) note] = false;
            if (state != nullptr)
                state->noteOff (midiChannel, note, 0.0f);
        }
}

void OnscreenMidiKeyboard::visibilityChanged()
{
    if (! isVisible())
        ReleaseAllHeldNotes();
}

void OnscreenMidiKeyboard::timerCallback()
{
    // The exchange reads and clears the flag in one step before the state is read, so a change
    // during the loop raises it again for the next tick.
    if (! checkState.exchange (false) || state == nullptr)
        return;
    for (int note = rangeStart; note <= rangeEnd; ++note)
    {
        // Any channel in the mask counts, so notes that did not start on this keyboard light up
        // too.
        const bool down = state->isNoteOnForChannels (midiInChannelMask, note);
        if (down != keysDrawnDown[(size_t) note])
        {
            keysDrawnDown[(size_t) note] = down;
            RepaintNote (note);
        }
    }
}

// JUCE may make this call on whichever thread changed the state, so it raises the flag and leaves
// the repainting to the timer. The same goes for handleNoteOff().
void OnscreenMidiKeyboard::handleNoteOn (juce::MidiKeyboardState*, int, int, float)
{
    checkState = true;
}

void OnscreenMidiKeyboard::handleNoteOff (juce::MidiKeyboardState*, int, int, float)
{
    checkState = true;
}
