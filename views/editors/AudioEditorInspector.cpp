/*
 * Edits the stretching, transposition and gain of the current pattern through controls that are
 * bound to server functions in the constructor. UpdateGui passes every notification to the buttons
 * and the knob, and calls Update when the pattern or one of its pitch settings may have changed.
 * Update then points the controls at the current kind and reads the display text, switch states
 * and enabling back from the server. Sizes are fixed in the constructor, while resized only sets
 * positions.
 */
#include "views/editors/AudioEditorInspector.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/editors/EditorSkin.h"

namespace
{
// The gain a pattern starts with, shown until the server's value arrives.
constexpr double defaultGainPosition = 0.8;
} // namespace

AudioEditorInspector::AudioEditorInspector()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("AudioEditorInspector");
    const int kind = GetCurrentPatternKind();
    const auto accent = GetDrawingPalette().GetRoles().accent;
    for (auto* toggle : { &stretch, &preserve })
    {
        toggle->setClickingTogglesState (true);
        toggle->setColour (juce::TextButton::buttonOnColourId, accent);
    }
    semitoneUp.SetImage (GetEditorImage ("up_arrow_icon.svg"), 0, 0);
    semitoneDown.SetImage (GetEditorImage ("down_arrow_icon.svg"), 0, 0);

    const struct { ButtonControl* button; int function; } buttons[] = {
        { &stretch, DF_TIMESTRETCH }, { &preserve, DF_PRESERVE_PITCH }, { &octaveUp, DF_TRANSPOSE_OCTAVE_UP },
        { &octaveDown, DF_TRANSPOSE_OCTAVE_DOWN }, { &semitoneUp, DF_TRANSPOSE_SEMITONE_UP },
        { &semitoneDown, DF_TRANSPOSE_SEMITONE_DOWN }, { &reset, DF_TRANSPOSE },
    };
    for (const auto& b : buttons)
    {
        b.button->SetTarget (kind, b.function, -1);
        b.button->SetMidiLearnRelativeOnly();
        // Reset is the exception: it sends no value of its own, and buttonClicked sends a
        // transposition of 0 in its place.
        b.button->SetSendsServerValue (b.button != &reset);
    }
    reset.addListener (this);
    transposeDisplay.SetTarget (kind, DF_PITCH_WHEEL, -1);
    // The display only shows a number, so clicks pass through it. It is not among the
    // AddressedButtons and has to be sized, added and retargeted separately.
    transposeDisplay.setInterceptsMouseClicks (false, false);

    gain.SetTarget (kind, DF_POST_GAIN, -1);
    gain.SetMidiLearnRelativeOnly();
    // The knob is set up as server controlled before it gets its provisional position.
    gain.SetServerControlled();
    gain.SetValue (defaultGainPosition);
    gain.AddKnobListener (this);

    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, H = m.controlHeight, E = m.controlWidth;
    // This common size comes first, because the switches and semitone buttons replace it below; in
    // the other order they would lose their own widths.
    for (auto* b : AddressedButtons())
        b->setSize (U, H);
    transposeDisplay.setSize (U, H);
    // The switches are half as wide again, so that "Preserve Pitch" reads on one line.
    stretch.setSize (E + E / 2, H);
    preserve.setSize (E + E / 2, H);
    semitoneUp.setSize (E, H);
    semitoneDown.setSize (E, H);
    gain.setSize (2 * H, 2 * H + m.trackListHeaderHeight);

    for (auto* b : AddressedButtons())
        addAndMakeVisible (b);
    addAndMakeVisible (transposeDisplay);
    addAndMakeVisible (gain);
}

AudioEditorInspector::~AudioEditorInspector()
{
    TB_ASSERT_MESSAGE_THREAD;
    reset.removeListener (this);
    gain.RemoveKnobListener (this);
}

std::vector<ButtonControl*> AudioEditorInspector::AddressedButtons()
{
    return { &stretch, &preserve, &octaveUp, &octaveDown, &semitoneUp, &semitoneDown, &reset };
}

void AudioEditorInspector::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The kind is read at the click: the clip view may have opened since the last update.
    if (button == &reset)
        CallServer (GetCurrentPatternKind(), DF_TRANSPOSE, {}, ServerValue::FromInt (0));
}

void AudioEditorInspector::KnobValueChanged (KnobControl*, const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    // AudioEditorControl repaints on this pair of target and function, which lets the drawn
    // waveform follow the gain. The target stays the same whatever the current pattern kind is.
    NotifyGui (DT_AUDIO_FILE_SOUND, DF_POST_GAIN);
}

void AudioEditorInspector::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The controls see the notification before the target is tested, because that test only
    // decides whether the whole inspector is read again.
    for (auto* b : AddressedButtons())
        b->ServerValueChanged (n);
    gain.ServerValueChanged (n);
    if (n.target != DT_PATTERN && n.target != DT_CLIP_PATTERN)
        return;
    switch (n.function)
    {
        case DF_SELECT: case DF_TRANSPOSE: case DF_SHOW_PATTERN_EDITOR: case DF_TIMESTRETCH: case DF_PRESERVE_PITCH:
            Update();
            break;
        default:
            break;
    }
}

void AudioEditorInspector::Update()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The kind is set on the controls before any state is read, so what they address and what they
    // show belong to the same kind.
    const int kind = GetCurrentPatternKind();
    for (auto* b : AddressedButtons())
        b->SetDataType (kind);
    transposeDisplay.SetDataType (kind);
    gain.SetDataType (kind);

    const int semitones = CallServerDirect (kind, DF_TRANSPOSE).GetInt();
    // Only positive values need a sign added: 5 becomes "+5", while 0 and -3 are shown as they
    // are.
    transposeDisplay.setButtonText (semitones < 1 ? juce::String (semitones) : "+" + juce::String (semitones));
    const bool stretching = CallServerDirect (kind, DF_TIMESTRETCH).GetBool();
    const bool preserving = CallServerDirect (kind, DF_PRESERVE_PITCH).GetBool();
    // Without dontSendNotification, showing the server's state would reach the button's listeners
    // like a change made by the user.
    stretch.setToggleState (stretching, juce::dontSendNotification);
    preserve.setToggleState (preserving, juce::dontSendNotification);
    // With stretch on and preserve off, these are disabled but preserve can still be switched on.
    // With stretch off, preserve is disabled too, even if its toggle is on.
    for (auto* c : std::initializer_list<juce::Component*> { &octaveUp, &octaveDown, &semitoneUp, &semitoneDown, &reset,
                                                             &transposeDisplay })
        c->setEnabled (stretching && preserving);
    preserve.setEnabled (stretching);
}

void AudioEditorInspector::resized()
{
    const auto& m = GetDrawingMetrics();
    const int i = m.borderUnit, d = 2 * i, u = m.baseUnit, h = m.controlHeight, S = m.spacingSize;
    // Leaves a control's height and some margin free above the first row: h = 20 and a border unit
    // of 2 give d = 4 and top = 28.
    const int w = getWidth(), top = h + 2 * d;

    gain.setTopLeftPosition (w / 4 - (u - d) / 2, top);
    stretch.setTopLeftPosition (w - stretch.getWidth() - d, top);
    // Positions build on one another from here on, so a control must be placed before the ones
    // that read its edges.
    preserve.setTopLeftPosition (stretch.getX(), stretch.getBottom());

    const int y = gain.getBottom() + S;
    semitoneUp.setTopLeftPosition (d, y);
    semitoneDown.setTopLeftPosition (d, semitoneUp.getBottom());
    octaveUp.setTopLeftPosition (semitoneUp.getRight(), y);
    octaveDown.setTopLeftPosition (octaveUp.getX(), octaveUp.getBottom());
    // Right-aligned by the base unit, which is the width the constructor gave both the display and
    // reset.
    transposeDisplay.setTopLeftPosition (w - u - d, y);
    reset.setTopLeftPosition (transposeDisplay.getX(), transposeDisplay.getBottom());
}

void AudioEditorInspector::paint (juce::Graphics& g)
{
    DrawPanelInRect (g, getLocalBounds().reduced (GetDrawingMetrics().borderUnit), GetDrawingPalette().GetRoles().menuBackground,
                     juce::Colours::transparentBlack);
}
