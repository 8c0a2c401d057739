/*
 * Combines a gain fader, a level meter and a peak readout for one track. Two paths feed it: a
 * timer polls the server for the fader position and writes it on the thumb as text, while the
 * meter master's callback delivers levels that drive the readout and the clip colour. SetTrack
 * points all parts at the same track. A press on the fader or on the component itself selects that
 * track.
 */
#include "views/song/BigGainFader.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiClock.h"
#include "ui/UiScheme.h"

#include <cmath>

namespace
{
constexpr double unityPosition = 0.8, floorDecibels = -50.0, readoutFloorDecibels = -60.0;

// The readout's panel: the meter's black, the framework's dark red while the track clips.
const juce::Colour clipFill = juce::Colours::darkred;

/** "%2.1f db", with a plain 0 for a negative zero; independent of the locale. */
juce::String DecibelText (double decibels)
{
    // With one decimal, -0.03 would otherwise print as "-0.0".
    const double shown = std::abs (decibels) < 0.05 ? 0.0 : decibels;
    return juce::String (shown, 1) + " db";
}
} // namespace

BigGainFader::BigGainFader()
{
    SetOwnerComponent (this);
    SetTarget (DT_TRACK, DF_POST_GAIN, -1);
    meter.HideOutline();
    addAndMakeVisible (meter);

    readout.setFont (GetSchemeFont (2));
    readout.setJustificationType (juce::Justification::centred);
    readout.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    // Presses on the readout fall through to this component, whose mouseDown selects the track.
    readout.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (readout);

    fader.setBufferedToImage (true);
    fader.SetTarget (DT_TRACK, DF_POST_GAIN, -1);
    fader.SetServerControlled();
    fader.SetValue (unityPosition);
    fader.SetMidiLearn (true, true);
    fader.AddKnobListener (this);
    addAndMakeVisible (fader);

    if (auto* master = GetVUMeterMaster())
        master->RegisterCallback (this);
    startTimer (pollMs);
}

BigGainFader::~BigGainFader()
{
    // The timer and both registrations end before the members they use are destroyed.
    stopTimer();
    fader.RemoveKnobListener (this);
    if (auto* master = GetVUMeterMaster())
        master->UnregisterCallback (this);
}

void BigGainFader::SetTrack (int newTrack)
{
    // Set before the poll below, which asks the server for this index.
    trackIndex = newTrack;
    SetIndex (trackIndex);
    fader.SetIndex (trackIndex);
    meter.SetIndex (trackIndex);
    // The text and position are the new track's at once, not from the next poll on.
    timerCallback();
    static_cast<juce::Timer&> (fader).timerCallback();
}

juce::String BigGainFader::PositionText (double position)
{
    const double decibels = GainToDecibels (PositionToGain (position, unityPosition, floorDecibels));
    // The comparison is exact: -143.9 would still be printed as a number.
    if (decibels == -144.0)
        return "off";
    return (decibels > 0.0 ? "+" : "") + DecibelText (decibels);
}

void BigGainFader::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), h = m.controlHeight, b = m.borderUnit;
    // With controlHeight 20 and borderUnit 1 the meter covers y 0 to 62 and the fader 1 to 61, one
    // unit inside it; the readout follows from 62, 17 high.
    meter.setBounds (0, 0, w, 3 * h + 2 * b);
    fader.setBounds (0, b, w, 3 * h);
    fader.SetDragSpeed (0.5f);
    readout.setBounds (0, meter.getBottom(), w, h - 3 * b);
}

juce::Rectangle<int> BigGainFader::GetReadoutPanel() const
{
    const int b = GetDrawingMetrics().borderUnit;
    const auto r = readout.getBounds();
    // Starts one unit above the label but ends at the same bottom, since the height grows by that
    // unit.
    return { r.getX() + b, r.getY() - b, r.getWidth() - 2 * b, r.getHeight() + b };
}

void BigGainFader::paint (juce::Graphics& g)
{
    const auto r = GetReadoutPanel();
    const float c = GetDrawingMetrics().cornerSize;
    const auto fill = clipping ? clipFill : GetDrawingPalette().GetRoles().meterBackground;
    auto style = MakePanelStyle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), fill, fill);
    style.cornerRadii = MakeCornerRadii (0.0f, 0.0f, c, c);
    style.gradient = clipping;
    DrawPanel (g, style);
}

void BigGainFader::timerCallback()
{
    // The server's value is a fader position, which PositionText turns into decibels.
    const double position = CallServerDirect (DT_TRACK, DF_POST_GAIN, ServerValue::FromInt (trackIndex)).GetDouble();
    fader.SetThumbText (PositionText (position));
}

void BigGainFader::UpdateFromMaster (VUMeterMaster& master)
{
    const auto* entry = master.FindEntry (DT_TRACK, DF_AUDIO_OUTPUT_VU, trackIndex);
    // Without an entry the readout and the clip state stay as they are.
    if (entry == nullptr)
        return;
    const double x = juce::jmax (entry->left, entry->right);
    const auto now = GetUiMilliseconds();
    if (x > 1.0)
        lastOverTime = now;
    // The hold applies only while already clipping; otherwise the initial lastOverTime of 0 could
    // look like a recent overload. Last over at 5000 ms, the panel is still red at 6900 and clears
    // with the first update after 7000.
    const bool clip = x > 1.0 || (clipping && ElapsedSince (lastOverTime, now) <= clipHoldMs);
    if (clip != clipping)
    {
        clipping = clip;
        // The panel reaches one unit above the label, so the repainted area must too.
        repaint (readout.getBounds().withTop (readout.getY() - GetDrawingMetrics().borderUnit));
    }

    // A lower level waits until the shown one is over 2000 ms old; an equal or higher one is
    // written at once and restarts that wait. The tolerance keeps rounding noise from counting as
    // a fall.
    const bool falling = x < shownLevel && std::abs (x - shownLevel) > 1e-9;
    if (falling && ElapsedSince (lastReadoutTime, now) <= readoutHoldMs)
        return;
    shownLevel = x;
    juce::String text;
    // Silence and levels at or below the readout floor leave the text blank.
    if (x > 1e-9)
        if (const double decibels = GainToDecibels (x); decibels > readoutFloorDecibels)
            text = DecibelText (decibels);
    readout.setText (text, juce::dontSendNotification);
    lastReadoutTime = now;
}

void BigGainFader::Select()
{
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
}

void BigGainFader::mouseDown (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    Select();
}

void BigGainFader::KnobPressed (KnobControl*, const juce::MouseEvent&)
{
    // Presses on the fader go to that child and not to mouseDown here, so they arrive through the
    // listener.
    Select();
}
