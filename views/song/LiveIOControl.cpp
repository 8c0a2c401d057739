/*
 * Shows five small meters, fed in two ways. The MIDI, input and output meters have server targets
 * and do their own metering once started, while load and memory are set from a one-second timer.
 * The constructor prepares the labels and meters before it sets the size, since setSize leads
 * straight into resized, which places them.
 */
#include "views/song/LiveIOControl.h"

#include "platform/SystemQueries.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"
#include "views/song/TimelineStyle.h"

LiveIOControl::LiveIOControl()
{
    SetOwnerComponent (this);
    SetTarget (DT_SONG, DF_AUDIO_OUTPUT_VU, -1);
    setInterceptsMouseClicks (false, false);
    const auto style = TimelineStyle::Current();

    // The order must match the Meter enum, whose values index both arrays.
    const char* texts[] = { "c", "m", "midi", "in", "out" };
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i].setText (texts[i], juce::dontSendNotification);
        labels[i].setJustificationType (juce::Justification::centredLeft);
        labels[i].setFont (GetSchemeFont (1));
        addAndMakeVisible (labels[i]);
        meters[i].SetStereo (false);
        addAndMakeVisible (meters[i]);
    }
    meters[midi].SetTarget (DT_GLOBAL, DF_MIDI_INPUT_VU, -1);
    meters[midi].SetPlain (true);
    meters[midi].SetBarColour (style.meterBase.withRotatedHue (0.2f));
    meters[input].SetTarget (DT_GLOBAL, DF_AUDIO_INPUT_VU, -1);
    meters[output].SetTarget (DT_GLOBAL, DF_AUDIO_OUTPUT_VU, -1);
    for (auto which : { midi, input, output })
        meters[which].StartMetering();

    setSize (style.wideControlWidth, 3 * style.doubleSpacing + 5 * juce::roundToInt (style.textHeight));
    startTimer (updateTimer, 1000);
}

void LiveIOControl::resized()
{
    const auto style = TimelineStyle::Current();
    const int b = style.doubleSpacing, t = style.doubleSpacing, a = style.spacing, g = juce::roundToInt (style.textHeight);
    // A quarter of the inner width is e, and f is three eighths: d = 160 gives e = 40 and f = 60.
    // The side m leaves the spacing a free above and below a square meter within a text row.
    const int d = getWidth() - 2 * b, e = d / 4, f = e + d / 8, m = g - 2 * a;
    labels[input].setBounds (b, t, f, g);
    meters[input].setBounds (b + e + d / 8, t + a, m, m);
    labels[output].setBounds (b + d / 2, t, f, g);
    meters[output].setBounds (3 * d / 4 + d / 8, t + a, m, m);
    labels[midi].setBounds (b, t + g, f, g);
    meters[midi].setBounds (b + e + d / 8, t + g + a, m, m);
    labels[load].setBounds (b, t + 2 * g, e, g);
    meters[load].setBounds (b + e, t + 2 * g, e, g);
    labels[memory].setBounds (b + d / 2, t + 2 * g, e, g);
    meters[memory].setBounds (3 * d / 4, t + 2 * g, e, g);
}

void LiveIOControl::timerCallback (int timerId)
{
    // A hidden display skips the server calls and the memory query; the timer keeps running and
    // picks up again once it is visible.
    if (timerId != updateTimer || ! isVisible())
        return;
    meters[memory].SetLevelDirect (1.0 - SystemQueries::GetFreeMemoryFraction());
    // A processing time of 45 gives 0.45 and 130 is capped at 1.0. A buffer overrun overrides this
    // with 1.01, a level the capped reading can never reach.
    const double busy = CallServerDirect (DT_GLOBAL, DF_BUFFER_OVERRUN).GetBool()
                            ? 1.01
                            : juce::jlimit (0.0, 1.0, CallServerDirect (DT_GLOBAL, DF_TIME_TO_PROCESS).GetDouble() / 100.0);
    meters[load].SetLevelDirect (busy);
}
