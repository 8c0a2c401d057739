/*
 * Binds a column of controls to the selected drum sound and keeps them in step with the server.
 * The constructor gives each button and knob its target once, and from then on UpdateGui hands
 * every notification to the children before deciding whether the panel must re-read its state
 * through Refresh or only redraw the sample. The low and high cut knobs bound each other, so a
 * change of either cut moves the other knob's limit. Layout runs from top to bottom, and each row
 * is placed from the edges of the one above it.
 */
#include "views/editors/DrumSoundInspector.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

namespace
{
// The label lets mouse clicks through, so a press on it reaches whatever lies behind it.
void MakeSwitchLabel (juce::Label& label, const juce::String& text)
{
    label.setText (TRANS (text), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (GetSchemeFont (2));
    label.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    label.setInterceptsMouseClicks (false, false);
}

// Screens out notifications that cannot change what the panel shows. The set is wider than the
// drum sound itself because loading a kit, or changing an effect in the chain, also alters the
// name, the sample or the slots.
bool IsInspectorTarget (int target)
{
    switch (target)
    {
        case DT_STREAM_PROCESSOR:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_DRUM_SAMPLER:
        case DT_DRUM_SOUND:
        case DT_DRUM_SOUND_SIGNAL_CHAIN:
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
        case DT_DRUM_KIT:
            return true;
        default:
            return false;
    }
}

// Changes that call for a full re-read. The two cuts belong here because each sets the other
// knob's limit; the gain and the sample's start and end are left out because UpdateGui answers
// those with a redraw of the sample view alone.
bool IsRefreshFunction (int function)
{
    switch (function)
    {
        case DF_LOAD: case DF_ADD: case DF_REMOVE: case DF_NAME: case DF_SELECT: case DF_SOLO: case DF_MUTE:
        case DF_BYPASS: case DF_AUDITION: case DF_FILTER_LOW_CUT: case DF_FILTER_HIGH_CUT:
            return true;
        default:
            return false;
    }
}
} // namespace

DrumSoundInspector::DrumSoundInspector() : curveButton (DT_DRUM_SOUND_AUTOMATION_CURVE)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("DrumSoundInspector");
    const auto& roles = GetDrawingPalette().GetRoles();

    // A button without an image gets a pair of toggle texts after the loop instead.
    const struct { ButtonControl* button; int function; const char* image; juce::Colour on; } buttons[] = {
        { &mute, DF_MUTE, "mute_icon.svg", roles.yellow },
        { &solo, DF_SOLO, "solo_icon.svg", roles.accent },
        { &choke, DF_LINKED, nullptr, roles.accent },
        { &stretch, DF_TIMESTRETCH, nullptr, roles.accent },
    };
    for (const auto& b : buttons)
    {
        b.button->SetTarget (DT_DRUM_SOUND, b.function, -1);
        b.button->setClickingTogglesState (true);
        b.button->SetSendsServerValue (true);
        b.button->SetMidiLearnRelativeOnly();
        b.button->setColour (667, b.on);
        if (b.image != nullptr)
            b.button->SetImage (GetSchemeImage (b.image), 0, 0);
    }
    choke.SetToggleTexts (TRANS ("on"), TRANS ("off"));
    stretch.SetToggleTexts (TRANS ("Smart"), TRANS ("Vinyl"));

    const struct { KnobControl* knob; int function; double initial; } knobs[] = {
        { &gain, DF_POST_GAIN, 0.8 }, { &pan, DF_PAN_LOGARITHMIC, 0.0 }, { &tune, DF_PITCH_WHEEL, 0.5 },
        { &low, DF_FILTER_LOW_CUT, 0.0 }, { &high, DF_FILTER_HIGH_CUT, 1.0 },
    };
    pan.SetMinimum (-1.0);
    pan.SetBipolar();
    pan.SetDoubleClickMode (true);
    tune.SetBipolar();
    low.SetFillFromEnd (true);
    for (const auto& k : knobs)
    {
        k.knob->SetTarget (DT_DRUM_SOUND, k.function, -1);
        k.knob->SetServerControlled();
        k.knob->SetMidiLearnRelativeOnly();
        k.knob->SetValueAndReset (k.initial);
    }
    // Only these three need a callback: the cuts to limit each other, the gain to redraw the
    // sample. The destructor must unregister the same three.
    for (auto* listened : { &gain, &low, &high })
        listened->AddKnobListener (this);

    MakeSwitchLabel (chokeLabel, "Choke");
    MakeSwitchLabel (stretchLabel, "Stretch Mode");

    addAndMakeVisible (menuButton);
    addAndMakeVisible (sampleView);
    for (auto* b : Buttons())
        addAndMakeVisible (b);
    for (auto* k : Knobs())
        addAndMakeVisible (k);
    addAndMakeVisible (chokeLabel);
    addAndMakeVisible (stretchLabel);
    addAndMakeVisible (chain);
    addAndMakeVisible (curveButton);
    // Gives the chain its height before the first layout, since resized() takes that height as it
    // finds it.
    chain.Refresh();
}

DrumSoundInspector::~DrumSoundInspector()
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto* listened : { &gain, &low, &high })
        listened->RemoveKnobListener (this);
}

// The pointers are to members and so last as long as the inspector. A button added here is both
// made visible by the constructor and fed notifications by UpdateGui; the same goes for Knobs().
std::vector<ButtonControl*> DrumSoundInspector::Buttons()
{
    return { &mute, &solo, &choke, &stretch };
}

std::vector<KnobControl*> DrumSoundInspector::Knobs()
{
    return { &gain, &tune, &low, &high, &pan };
}

void DrumSoundInspector::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The low cut never passes the high cut, nor the high cut the low; without a sound the
    // knobs keep their whole range.
    const auto highCut = CallServerDirect (DT_DRUM_SOUND, DF_FILTER_HIGH_CUT);
    const auto lowCut = CallServerDirect (DT_DRUM_SOUND, DF_FILTER_LOW_CUT);
    // With a high cut of 0.7 and a low cut of 0.2, the low knob stops at 0.7 and the high knob
    // starts at 0.2.
    low.SetMaximum (highCut.IsEmpty() ? 1.0 : highCut.GetDouble());
    high.SetMinimum (lowCut.IsEmpty() ? 0.0 : lowCut.GetDouble());
    // Set without notification, because the value has just come from the server and must not be
    // reported as a user's click.
    solo.setToggleState (CallServerDirect (DT_DRUM_SOUND, DF_SOLO).GetBool(), juce::dontSendNotification);
    mute.setToggleState (CallServerDirect (DT_DRUM_SOUND, DF_MUTE).GetBool(), juce::dontSendNotification);
    menuButton.RefreshName();
    sampleView.Refresh (false);
    chain.Refresh();
    stretch.setVisible (true);
    stretchLabel.setVisible (true);
}

void DrumSoundInspector::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The children see every notification, even those the target test below turns away, because
    // each decides for itself what concerns it.
    for (auto* b : Buttons())
        b->ServerValueChanged (n);
    for (auto* k : Knobs())
        k->ServerValueChanged (n);
    sampleView.ServerValueChanged (n);
    curveButton.UpdateGui (n);
    chain.ServerValueChanged (n);

    if (! IsInspectorTarget (n.target))
        return;
    // Refresh already redraws the sample view, so the second branch serves only changes that leave
    // the rest of the panel as it was.
    if (IsRefreshFunction (n.function))
        Refresh();
    else if (n.target == DT_DRUM_SOUND && (n.function == DF_POST_GAIN || n.function == DF_START_REGION || n.function == DF_END_REGION))
        sampleView.Refresh (false);
}

// The new limit is read back from the server, not taken from the knob, so it agrees with what
// Refresh would set.
void DrumSoundInspector::KnobValueChanged (KnobControl* knob, const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (knob == &high)
        low.SetMaximum (CallServerDirect (DT_DRUM_SOUND, DF_FILTER_HIGH_CUT).GetDouble());
    else if (knob == &low)
        high.SetMinimum (CallServerDirect (DT_DRUM_SOUND, DF_FILTER_LOW_CUT).GetDouble());
}

// Acts on the release, so this path redraws the sample once per drag and not at each step.
void DrumSoundInspector::KnobReleased (KnobControl* knob, const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (knob == &gain)
        sampleView.Refresh (false);
}

void DrumSoundInspector::paint (juce::Graphics& g)
{
    DrawPanelInRect (g, getLocalBounds().reduced (GetDrawingMetrics().border), GetDrawingPalette().GetRoles().menuBackground,
                     juce::Colours::transparentBlack);
}

// The knobs and the chain keep their own heights here: knobs are only moved, and the chain's
// height comes from its Refresh.
void DrumSoundInspector::resized()
{
    // The panel's margin is the scheme's border: the inspector column is too narrow for more.
    const auto& metrics = GetDrawingMetrics();
    const int m = metrics.border, R = metrics.rowHeight, K = metrics.knobSize, L = metrics.labelHeight;
    const int width = getWidth(), height = getHeight(), W = width;

    menuButton.setBounds (2 * m, 2 * m, width - 4 * m, R);
    // The sample view takes what the other rows leave, between one and two row heights. With R =
    // 20, L = 14 and m = 2, a height of 400 leaves 228 and gives 40, 200 leaves 28 and gives 28,
    // and 180 leaves 8 and gives 20.
    const int h = juce::jlimit (R, 2 * R, height - 7 * R - L - 9 * m);
    sampleView.setBounds (2 * m, menuButton.getBottom() + m, W - 4 * m, h);

    mute.setBounds (2 * m, sampleView.getBottom() + 2 * m, m + K, R);
    solo.setBounds (mute.getRight() + m, mute.getY(), m + K, R);
    const int y1 = mute.getBottom() + m;
    gain.setTopLeftPosition (2 * m, y1);
    tune.setTopLeftPosition (gain.getRight() + 2 * m, y1);
    const int y2 = gain.getBottom() + m;
    low.setTopLeftPosition (2 * m, y2);
    high.setTopLeftPosition (low.getRight() + 2 * m, y2);

    const int C = metrics.controlWidth + 2 * m;
    chain.setBounds (W - 2 * m - C - m, sampleView.getBottom() + m, C, chain.getHeight());

    // Leaves room for a chain of four rows, which starts m below the sample view and is 4 * R + 2
    // * m tall, with 2 * m to spare; taller filter knobs push the row further down.
    const int y3 = juce::jmax (sampleView.getBottom() + 4 * R + 5 * m, low.getBottom() + 2 * m);
    pan.setTopLeftPosition (gain.getX(), y3);
    choke.setBounds (solo.getX(), y3 + K / 2 - R / 2, m + K, R);
    chokeLabel.setBounds (choke.getX(), pan.getBottom() - L, choke.getWidth(), L);
    // Wider than the chain by 2 * m, with its right edge 2 * m from the panel's.
    stretch.setBounds (W - 4 * m - chain.getWidth(), choke.getY(), 2 * m + chain.getWidth(), R);
    stretchLabel.setBounds (stretch.getX(), pan.getBottom() - L, 2 * m + chain.getWidth(), L);
    // Sits at the bottom edge when there is height to spare, otherwise directly below the stretch
    // label.
    curveButton.setBounds (2 * m, juce::jmax (stretchLabel.getBottom() + m, height - 2 * m - R), width - 4 * m, R);
}
