/*
 * Builds, fills and lays out the editors of the MIDI effects, and registers a creator for each so
 * that one can be opened from a plugin reference. An editor copies the effect's state into its
 * controls on construction and writes user changes straight back through the control's listener
 * callback; the effect stays the owner of the values. Constructors create and fill the child
 * controls first and call setSize last, because that triggers resized, which positions them. In
 * the chord editor a new chord type also redraws the keyboard and rebuilds the inversion list, and
 * a scale lock notification refreshes whatever depends on the lock.
 */
#include "plugins/midi/editors/MidiEffectEditors.h"

#include "plugins/midi/editors/EditorSkin.h"
#include "model/ScaleLockSettings.h"
#include "plugins/midi/editors/PhraseArpEditor.h"

namespace
{

void paintBackground (juce::Graphics& g) { g.fillAll (MidiEffectSkin::Colours().background); }

// The reference casts throw std::bad_cast if the plugin is of another class, so a creator must
// only be registered for its own effect. The new editor is handed back as a raw pointer, which the
// caller has to take over.
juce::AudioProcessorEditor* createRorudivEditor (InternalPlugin& p) { return new RorudivEditor (dynamic_cast<RorudivPlugin&> (p)); }
juce::AudioProcessorEditor* createPhraseArpEditor (InternalPlugin& p) { return new PhraseArpEditor (dynamic_cast<PhraseArpPlugin&> (p)); }
juce::AudioProcessorEditor* createVelocityEditor (InternalPlugin& p) { return new VelocityEditor (dynamic_cast<VelocityPlugin&> (p)); }
juce::AudioProcessorEditor* createOctaveShiftEditor (InternalPlugin& p) { return new OctaveShiftEditor (dynamic_cast<OctaveShiftPlugin&> (p)); }

struct ShiftItem
{
    const char* text;
    int semitones;
};
// Each text is paired with its shift in semitones, twelve to the octave, so "-2 Octaves" carries
// -24.
constexpr ShiftItem shiftItems[] = { { "-3 Octaves", -36 }, { "-2 Octaves", -24 }, { "-1 Octave", -12 }, { "No Shift", 0 },
                                     { "1 Octave", 12 },    { "2 Octaves", 24 },   { "3 Octaves", 36 } };

// Indexed by semitone above C, so entry 6 is F#.
constexpr const char* noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Used twice: as key captions while the scale lock is on, and as the entries of the inversion
// list.
constexpr const char* degreeNames[7] = { "I", "II", "III", "IV", "V", "VI", "VII" };
// Semitone of each white key; the position in the array is its column, so column 3 is semitone 5,
// F.
constexpr int whiteKeys[7] = { 0, 2, 4, 5, 7, 9, 11 };
// Runs in parallel with blackKeyColumns: the same index gives a black key's semitone here and its
// column there.
constexpr int blackKeys[5] = { 1, 3, 6, 8, 10 };
// The black keys sit between these white-key columns.
constexpr int blackKeyColumns[5] = { 0, 1, 3, 4, 5 };
const juce::Colour whiteKeyColour (0xffd8d8d8);
} // namespace

void RegisterMidiEffectEditors()
{
    // The number selects which effect gets which creator. Because the creators cast without a
    // fallback, swapping two numbers would make opening either editor throw.
    SetMidiEffectEditorCreator (15, &createRorudivEditor);
    SetMidiEffectEditorCreator (16, &createPhraseArpEditor);
    SetMidiEffectEditorCreator (17, &createVelocityEditor);
    SetMidiEffectEditorCreator (18, &createOctaveShiftEditor);
}

//==================================================================================================

OctaveShiftEditor::OctaveShiftEditor (OctaveShiftPlugin& plugin) : juce::AudioProcessorEditor (plugin), effect (plugin)
{
    // Items carry the semitones as their value, so selecting and reading back never depend on the
    // row's position.
    for (const auto& item : shiftItems)
        octave.AddItemWithValue (item.text, ServerValue::FromInt (item.semitones));
    octave.SelectValue (ServerValue::FromInt (effect.GetShift()));
    // Attached after the initial selection, so filling the list cannot write back into the effect.
    octave.AddListener (this);
    addAndMakeVisible (octave);

    const auto m = MidiEffectSkin::Metrics();
    setSize (m.dropDownWidth + 2 * m.margin, m.labelHeight + m.commonControlHeight + 2 * m.margin);
}

OctaveShiftEditor::~OctaveShiftEditor() { octave.RemoveListener (this); }

void OctaveShiftEditor::DropDownSelectionChanged (DropDownListBox*)
{
    effect.SetShift (octave.GetSelectedValue().GetInt());
}

void OctaveShiftEditor::paint (juce::Graphics& g) { paintBackground (g); }

void OctaveShiftEditor::resized()
{
    const auto m = MidiEffectSkin::Metrics();
    octave.setBounds (getLocalBounds().reduced (m.margin));
}

//==================================================================================================

VelocityEditor::VelocityEditor (VelocityPlugin& plugin) : juce::AudioProcessorEditor (plugin), effect (plugin)
{
    const char* names[numKnobs] = { "Low", "High", "Ratio", "Spread", "Distro" };
    const double resets[numKnobs] = { 0.0, 1.0, 0.5, 0.0, 0.5 };
    const double values[numKnobs] = { effect.GetLowRange(), effect.GetHighRange(), effect.GetCompression(),
                                      effect.GetRandomSpread(), effect.GetRandomDistribution() };
    // names, resets and values are indexed by the Knob enum, so all three must keep its order. The
    // effect's value is set after the reset value so that it is the one left showing, and the
    // listener is added last so neither call reaches the effect.
    for (int k = 0; k < numKnobs; ++k)
    {
        auto knob = std::make_unique<KnobWithLabel> (names[k]);
        knob->SetValueAndReset (resets[k]);
        knob->SetValue (values[k]);
        knob->SetDoubleClickMode (true);
        knob->AddKnobListener (this);
        addAndMakeVisible (*knob);
        knobs[(size_t) k] = std::move (knob);
    }
    for (auto* label : { &filterLabel, &humaniseLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, MidiEffectSkin::Colours().text);
        addAndMakeVisible (*label);
    }

    const auto m = MidiEffectSkin::Metrics();
    // The width holds five knobs and seven margins: two outer, four between knobs and one extra
    // between the groups. With 50 pixel knobs and margins of 10 that is 250 + 70 = 320. The height
    // has a label row above the knobs for the group titles and one below for the knobs' own
    // labels.
    setSize (numKnobs * m.effectKnobSize + (numKnobs + 2) * m.margin, m.labelHeight + m.effectKnobSize + m.labelHeight + 2 * m.margin);
}

VelocityEditor::~VelocityEditor()
{
    for (auto& knob : knobs)
        knob->RemoveKnobListener (this);
}

// Finds the parameter by comparing the sender's address with the stored knobs; a knob that matches
// none changes nothing.
void VelocityEditor::KnobValueChanged (KnobControl* knob, const juce::MouseEvent&)
{
    const double v = knob->GetValue();
    if (knob == knobs[low].get())
        effect.SetLowRange (v);
    else if (knob == knobs[high].get())
        effect.SetHighRange (v);
    else if (knob == knobs[ratio].get())
        effect.SetCompression (v);
    else if (knob == knobs[spread].get())
        effect.SetRandomSpread (v);
    else if (knob == knobs[distro].get())
        effect.SetRandomDistribution (v);
}

void VelocityEditor::paint (juce::Graphics& g) { paintBackground (g); }

void VelocityEditor::resized()
{
    const auto m = MidiEffectSkin::Metrics();
    const int size = m.effectKnobSize, top = m.margin + m.labelHeight;
    int x = m.margin;
    for (int k = 0; k < numKnobs; ++k)
    {
        if (k == spread)
            x += m.margin; // a gap between the two groups
        knobs[(size_t) k]->setBounds (x, top, size, size + m.labelHeight);
        x += size + m.margin;
    }
    // The group titles span from the first to the last knob of their group, so they can only be
    // placed after the loop has set the knobs' bounds.
    filterLabel.setBounds (knobs[low]->getX(), m.margin, knobs[ratio]->getRight() - knobs[low]->getX(), m.labelHeight);
    humaniseLabel.setBounds (knobs[spread]->getX(), m.margin, knobs[distro]->getRight() - knobs[spread]->getX(), m.labelHeight);
}

//==================================================================================================

RorudivEditor::RorudivEditor (RorudivPlugin& plugin) : juce::AudioProcessorEditor (plugin), effect (plugin)
{
    scaleLabel.setColour (juce::Label::textColourId, MidiEffectSkin::Colours().text);
    scaleLabel.setJustificationType (juce::Justification::centredLeft);
    // Added without being made visible; RefreshScaleLabel decides whether it shows.
    addChildComponent (scaleLabel);
    for (auto* box : { &chordType, &inversion })
    {
        box->AddListener (this);
        addAndMakeVisible (*box);
    }
    for (int s = 0; s < 12; ++s)
    {
        notes[(size_t) s].setButtonText (noteNames[s]);
        notes[(size_t) s].setInterceptsMouseClicks (false, false); // they show the chord only
        addAndMakeVisible (notes[(size_t) s]);
    }

    // Order matters for the lists: the chord types are filled before one is selected, and the
    // inversions, whose number depends on the type, are rebuilt before the stored inversion is
    // selected.
    RefreshScaleLabel();
    RefreshChordTypes();
    chordType.SelectValue (ServerValue::FromInt (effect.GetChordType()));
    RefreshInversions();
    inversion.SetSelectedIndex (effect.GetInversion(), false);
    RefreshNoteButtons();

    const auto m = MidiEffectSkin::Metrics();
    // Seven white-key columns wide, and three rows of control plus label high.
    setSize (7 * m.standardControlWidth + 2 * m.margin, 3 * (m.commonControlHeight + m.labelHeight) + 2 * m.margin);
}

RorudivEditor::~RorudivEditor()
{
    chordType.RemoveListener (this);
    inversion.RemoveListener (this);
}

bool RorudivEditor::IsBlackKey (int semitone) noexcept
{
    return std::find (std::begin (blackKeys), std::end (blackKeys), semitone) != std::end (blackKeys);
}

// The text is rebuilt even while the lock is off, but then the label is hidden, so an outdated key
// is never seen.
void RorudivEditor::RefreshScaleLabel()
{
    const bool on = effect.IsScaleLockActive();
    scaleLabel.setText ("Key Lock Active : " + ScaleLockSettings::KeyName (effect.GetScaleKey()) + " "
                            + ScaleLockSettings::ModeName (effect.GetScaleMode()),
                        juce::dontSendNotification);
    scaleLabel.setVisible (on);
}

// Redraws the keyboard from the effect's current chord and lock. Under the lock the white keys
// become scale degrees and the black ones disappear, but the buttons keep their semitone index,
// and the chord is looked up by that index in both modes.
void RorudivEditor::RefreshNoteButtons()
{
    const bool locked = effect.IsScaleLockActive();
    const int degrees = effect.GetScaleDegreeCount();
    const auto chord = effect.GetChordNotes();
    const auto& roles = MidiEffectSkin::Colours();

    for (int w = 0; w < 7; ++w)
    {
        auto& button = notes[(size_t) whiteKeys[w]];
        button.setButtonText (locked ? degreeNames[w] : noteNames[whiteKeys[w]]);
        button.setVisible (! locked || w < 5 || (w == 5 && degrees > 5) || (w == 6 && degrees > 6));
    }
    for (int s : blackKeys)
        notes[(size_t) s].setVisible (! locked);

    for (int s = 0; s < 12; ++s)
    {
        auto& button = notes[(size_t) s];
        juce::Colour fill, text;
        // Button 0 is highlighted whether or not the chord contains it, and this test comes first,
        // so a black key in the chord is highlighted too instead of being painted black.
        if (chord.contains (s) || s == 0)
        {
            fill = roles.highlight;
            text = fill.contrasting();
        }
        else if (IsBlackKey (s))
        {
            fill = juce::Colours::black;
            text = juce::Colours::white;
        }
        else
        {
            // Locked degrees get darker from left to right: semitone 2 is darkened by about 0.42,
            // semitone 11 by about 2.29.
            fill = locked ? roles.accent.darker ((float) s / 12.0f * 2.5f) : whiteKeyColour;
            text = juce::Colours::black;
        }
        button.SetButtonColour (fill);
        // Both text colours are set so that the caption looks the same whatever the toggle state
        // is.
        button.setColour (juce::TextButton::textColourOffId, text);
        button.setColour (juce::TextButton::textColourOnId, text);
        button.repaint();
    }
}

// Rebuilds the list for the current lock and reselects the effect's type. The type travels as the
// item's value because a locked list skips types: with seven degrees, row 5 holds type 9 and row 6
// type 12.
void RorudivEditor::RefreshChordTypes()
{
    chordType.Clear();
    juce::Array<int> types;
    if (effect.IsScaleLockActive())
    {
        const int degrees = effect.GetScaleDegreeCount();
        types.addArray ({ 0, 1, 5, 6, 7 });
        if (degrees >= 6)
            types.add (9);
        if (degrees >= 7)
            types.add (12);
    }
    else
    {
        for (int t = 0; t < RorudivPlugin::numChordTypes; ++t)
            types.add (t);
    }
    for (int t : types)
        chordType.AddItemWithValue (RorudivPlugin::GetChordTypeName (t), ServerValue::FromInt (t));
    chordType.SelectValue (ServerValue::FromInt (effect.GetChordType()));
}

void RorudivEditor::RefreshInversions()
{
    inversion.Clear();
    const int type = effect.GetChordType();
    // Inversions per chord type: three for 1 to 6, two for 7, four for 8 to 13, otherwise none.
    // The index is capped below, so a stored inversion of 2 shows as row 1 for type 7, and an
    // empty list gets -1.
    const int count = type >= 1 && type <= 6 ? 3 : type == 7 ? 2 : type >= 8 && type <= 13 ? 4 : 0;
    for (int i = 0; i < count; ++i)
        inversion.AddItem (degreeNames[i]);
    inversion.setEnabled (type != 0);
    inversion.SetSelectedIndex (juce::jmin (effect.GetInversion(), count - 1), false);
}

// The effect must receive the new chord type first, since both refreshes read the type and its
// notes back from it.
void RorudivEditor::DropDownSelectionChanged (DropDownListBox* box)
{
    if (box == &chordType)
    {
        effect.SetChordType (chordType.GetSelectedValue().GetInt());
        RefreshNoteButtons();
        RefreshInversions();
    }
    else if (box == &inversion)
    {
        effect.SetInversion (inversion.GetSelectedIndex());
    }
}

void RorudivEditor::UpdateGui (const ServerNotification& notification)
{
    if (! MidiEffectPlugin::IsScaleLockFunction (notification.function))
        return;
    // The effect hears the same notification; read the song's lock here as it does, so the
    // order of the two deliveries does not matter.
    effect.UpdateScaleLock();
    // These read the lock from the effect, so they must follow UpdateScaleLock.
    RefreshScaleLabel();
    RefreshNoteButtons();
    RefreshChordTypes();
}

void RorudivEditor::paint (juce::Graphics& g) { paintBackground (g); }

void RorudivEditor::resized()
{
    const auto m = MidiEffectSkin::Metrics();
    const int row = m.commonControlHeight + m.labelHeight, w = m.standardControlWidth;
    const int x0 = m.margin, y0 = m.margin;
    scaleLabel.setBounds (x0, y0, 7 * w, m.labelHeight);
    chordType.setBounds (x0, y0 + m.labelHeight, 3 * w, row);
    // Starts at column 4, leaving column 3 as a gap between the two lists.
    inversion.setBounds (x0 + 4 * w, y0 + m.labelHeight, 3 * w, row);
    const int blackTop = y0 + row + m.labelHeight, whiteTop = blackTop + m.commonControlHeight;
    for (int c = 0; c < 7; ++c)
        notes[(size_t) whiteKeys[c]].setBounds (x0 + c * w, whiteTop, w - 2, m.commonControlHeight);
    // Shifted by half a column so a black key straddles two white ones: with w = 40, F# in column
    // 3 starts at 140, between F at 120 and G at 160. Columns 2 and 6 have none.
    for (int b = 0; b < 5; ++b)
        notes[(size_t) blackKeys[b]].setBounds (x0 + blackKeyColumns[b] * w + w / 2, blackTop, w - 2, m.commonControlHeight - 2);
}
