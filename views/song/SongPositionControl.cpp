/*
 * Polls the server for the play position on a timer and writes it into two labels as clock time
 * and as bars and beats. The constructor sizes the control and runs one tick by hand before the
 * timer starts. A click only posts an update, and the handler then swaps the labels for the live
 * meters, whose visibility is the only record of which is shown.
 */
#include "views/song/SongPositionControl.h"

#include "app/TextHelpers.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/TimelineStyle.h"

SongPositionControl::SongPositionControl()
{
    SetOwnerComponent (this);
    SetTarget (DT_SONG, DF_PLAY_MARKER, -1);
    const auto style = TimelineStyle::Current();
    for (auto* label : { &timeLabel, &positionLabel })
    {
        label->setFont (juce::Font (style.textHeight, juce::Font::bold));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, style.titleText);
        // Clicks pass through the labels, so mouseDown here receives them.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    addChildComponent (liveMeters);
    setSize (style.wideControlWidth, style.transportDisplayHeight);
    // Shown with the song's position at once, not only after the first tick.
    timerCallback();
    startTimer (203);
}

void SongPositionControl::resized()
{
    const auto style = TimelineStyle::Current();
    const int text = juce::roundToInt (style.textHeight), w = getWidth() - 2 * style.spacing;
    // The lines meet at the middle: height 40 and text 12 put them at 8 and 20.
    timeLabel.setBounds (style.spacing, getHeight() / 2 - text, w, text);
    positionLabel.setBounds (style.spacing, getHeight() / 2, w, text);
    liveMeters.setBounds (getLocalBounds());
}

void SongPositionControl::timerCallback()
{
    // With no song selected, the labels keep their last text.
    if (CallServerDirect (DT_SONG, DF_SELECT).GetInt() < 0)
        return;
    const double position = CallServerDirect (DT_SONG, DF_PLAY_MARKER).GetDouble();
    const double bpm = CallServerDirect (DT_SONG, DF_BPM).GetDouble();
    int numerator = 4, denominator = 4;
    if (GetSong (-1) != nullptr)
        GetTimeSignature (numerator, denominator);
    positionLabel.setText (FormatBarsBeats (position, numerator, denominator), juce::dontSendNotification);
    timeLabel.setText (FormatPlayTime (position, bpm), juce::dontSendNotification);
}

void SongPositionControl::mouseDown (const juce::MouseEvent&)
{
    // Clicks that arrive before the handler runs merge into one swap.
    triggerAsyncUpdate();
}

void SongPositionControl::handleAsyncUpdate()
{
    if (! isShowing())
        return;
    const bool metersShown = liveMeters.isVisible();
    liveMeters.setVisible (! metersShown);
    timeLabel.setVisible (metersShown);
    positionLabel.setVisible (metersShown);
}
