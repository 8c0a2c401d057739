/*
 * Builds the small metronome window: three on/off toggles and a volume knob, each bound to a
 * server value. Layout derives every position from the drawing metrics, and both the constructor
 * and PaintContent use it, so the separator line fits between the rows. The constructor sets the
 * controls' targets before it sends them a first notification through UpdateGui, since they need a
 * target to read from. Later notifications take the same path.
 */
#include "views/song/MetronomeWindow.h"

#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerNotification.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiScheme.h"

namespace
{
constexpr double initialVolume = 0.8;
}

/** The window's sizes, from the scheme. */
struct MetronomeWindow::Layout
{
    int m, labelWidth, width, height, buttonX, knobX, y1, y2, y3, y4, separatorY;
    int labelHeight, controlWidth, controlHeight, knobSize;

    static Layout Current()
    {
        const auto& s = GetDrawingMetrics();
        Layout l {};
        l.m = s.contentInset;
        l.labelHeight = s.labelHeight;
        l.controlWidth = s.controlWidth;
        l.controlHeight = s.controlHeight;
        l.knobSize = s.knobSize;
        // The skin's long label: wide enough for "On Record" in the title font at every scale.
        const int longLabelWidth = juce::roundToInt (119 * s.scale);
        const int gap = 2 * s.border;
        // The cast truncates: at scale 1, 1.5 * 119 = 178.5 becomes 178.
        l.labelWidth = (int) (1.5 * longLabelWidth);
        l.width = l.labelWidth + s.panelMargin + s.wideControlWidth + 2 * l.m;
        l.buttonX = l.width - l.controlWidth - l.m;
        // Centres the knob under the buttons. With a width of 300, an inset of 10, buttons 60 wide
        // and a knob of 40, buttonX is 230 and knobX 240, so both are centred at 260.
        l.knobX = l.controlWidth / 2 + l.width - l.knobSize / 2 - l.controlWidth - l.m;
        l.y1 = l.m + l.labelHeight;
        l.y2 = l.y1 + gap + l.controlHeight;
        l.y3 = l.y2 + gap + l.controlHeight;
        // The doubled gap makes room for the separator, which lies one gap below the knob and one
        // above the Pre-Roll row.
        l.y4 = l.y3 + l.knobSize + 2 * gap;
        l.separatorY = l.y3 + l.knobSize + gap;
        // Must add up to the bottom of the last row plus the inset: three control rows, the title,
        // the knob and the four gaps used above. A new row has to be counted here as well.
        l.height = l.labelHeight + 3 * l.controlHeight + l.knobSize + 4 * gap + 2 * l.m;
        return l;
    }
};

MetronomeWindow::MetronomeWindow() : FloatingWindow ("MetronomeWindow")
{
    SetCloseMessage (DT_SONG, DF_SHOW_METRONOME_WINDOW);
    const auto l = Layout::Current();
    const auto titleColour = GetDrawingPalette().GetRoles().text;

    title.setText ("Metronome", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (GetSchemeFont (3));
    // Row holds references, so the loop changes the member labels themselves although each row is
    // copied.
    struct Row { juce::Label& label; const char* text; int y; };
    for (auto row : { Row { onPlayLabel, "On Play", l.y1 }, Row { onRecordLabel, "On Record", l.y2 },
                      Row { volumeLabel, "Volume", l.y3 }, Row { preRollLabel, "Pre-Roll", l.y4 } })
    {
        row.label.setText (row.text, juce::dontSendNotification);
        row.label.setBounds (l.m, row.y, l.labelWidth, l.controlHeight);
    }
    title.setBounds (0, l.m, l.width, l.labelHeight);

    SetUpToggle (onPlay, DT_METRONOME, DF_PLAY);
    SetUpToggle (onRecord, DT_METRONOME, DF_RECORD);
    SetUpToggle (preRoll, DT_GLOBAL, DF_PRE_ROLL);
    onPlay.setBounds (l.buttonX, l.y1, l.controlWidth, l.controlHeight);
    onRecord.setBounds (l.buttonX, l.y2, l.controlWidth, l.controlHeight);
    preRoll.setBounds (l.buttonX, l.y4, l.controlWidth, l.controlHeight);

    volume.SetTarget (DT_METRONOME, DF_POST_GAIN, -1);
    volume.SetServerControlled();
    volume.SetValue (initialVolume);
    volume.SetMidiLearnRelativeOnly();
    volume.setBounds (l.knobX, l.y3, l.knobSize, l.knobSize);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &title, &onPlayLabel, &onPlay, &onRecordLabel, &onRecord,
                                                                         &volumeLabel, &volume, &preRollLabel, &preRoll })
        addAndMakeVisible (c);
    for (auto* label : { &title, &onPlayLabel, &onRecordLabel, &volumeLabel, &preRollLabel })
        label->setColour (juce::Label::textColourId, titleColour);

    // Every control reads its current state before the window first shows.
    UpdateGui ({ DT_GLOBAL, DF_LEARN, {}, {}, {} });
    setSize (l.width, l.height);
}

// Gives the three toggles the same behaviour: a click flips the button at once and sends the new
// state to its target.
void MetronomeWindow::SetUpToggle (ButtonControl& toggle, int dataType, int function)
{
    toggle.setClickingTogglesState (true);
    toggle.SetToggleTexts ("On", "Off");
    toggle.setColour (CustomLookAndFeel::buttonBorderOnColourId, GetDrawingPalette().GetRoles().accent);
    toggle.SetTarget (dataType, function, -1);
    toggle.SetSendsServerValue (true);
    toggle.SetMidiLearnRelativeOnly();
}

// Forwards to each control by name, so a control added to the window follows the server only once
// it is listed here. The labels are fixed text and need no updates.
void MetronomeWindow::UpdateGui (const ServerNotification& notification)
{
    JUCE_ASSERT_MESSAGE_THREAD
    onPlay.ServerValueChanged (notification);
    onRecord.ServerValueChanged (notification);
    volume.ServerValueChanged (notification);
    preRoll.ServerValueChanged (notification);
}

void MetronomeWindow::PaintContent (juce::Graphics& g)
{
    const auto l = Layout::Current();
    g.setColour (GetDrawingPalette().GetRoles().outline);
    // The line is at least one pixel thick, so it does not vanish when the scaled width is 0.
    g.fillRect (l.m, l.separatorY, l.width - 2 * l.m, juce::jmax (1, GetDrawingMetrics().thinLineWidth));
}
