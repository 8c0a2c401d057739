#pragma once

#include "views/song/TransportButtons.h"
#include "views/song/BpmWindow.h"
#include "views/song/GridWindow.h"
#include "views/song/MetronomeWindow.h"
#include "plugins/gui/ScaleLockWindow.h"
#include "views/editors/SwingWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The row of transport buttons: return to zero, record, play, stop and, while the extended
    transport is open, loop, the six option buttons and record-clips, closed by the arrow. It
    takes no clicks itself and paints its panel in the accent colour while playing and in the
    record colour while recording. Message thread. */
class TransportControl : public juce::Component
{
public:
    TransportControl();
    ~TransportControl() override;

    void UpdateGui (const ServerNotification& notification);
    /** The width the buttons need in the current view and extended state. */
    int GetTransportWidth() const;
    /** Whether the option buttons are shown. */
    bool IsExtended() const { return metronomeButton.isVisible(); }
    /** Whether the song records in the current view. */
    static bool IsRecording();

    void resized() override;
    void paint (juce::Graphics& g) override;

    ReturnTransportToZeroButton returnToZeroButton;
    RecordButton recordButton;
    PlayButton playButton;
    StopButton stopButton;
    ButtonControl extendedButton, loopButton;
    MetronomeButton metronomeButton;
    BpmButton bpmButton;
    GridButton gridButton;
    ScaleLockButton scaleLockButton;
    SwingButton swingButton;
    FreezeButton freezeButton;
    RecordClipsToTimelineButton recordClipsButton;

    MetronomeWindow metronomeWindow;
    BpmWindow bpmWindow;
    GridWindow gridWindow;
    ScaleLockWindow scaleLockWindow;
    SwingWindow swingWindow;
    FreezeWindow freezeWindow;
};
