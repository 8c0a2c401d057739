/*
 * Turns the state of one clip slot into an icon, a progress ring or a record square with a number.
 * ServerValueChanged filters the notifications and calls UpdateState, which reads the slot and
 * sets the ring, the label and the button's visibility; paint then draws what those leave to it. A
 * press only selects the slot and sends commands; it does not change the look itself.
 */
#include "views/song/PlayClipButton.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/ClipPatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"
#include "views/song/LaunchProgressFrames.h"
#include "views/song/SlotLookup.h"

PlayClipButton::PlayClipButton (int newTrack, int newScene) : track (newTrack), scene (newScene)
{
    // The index carries the scene alone, which is why SetScene updates it and SetTrack does not.
    SetTarget (DT_CLIP_PATTERN, DF_PLAY, scene);
    SetMidiLearn (true, false);
    MakeMeter();
    lengthLabel.setFont (GetSchemeFont (2));
    lengthLabel.setJustificationType (juce::Justification::centred);
    lengthLabel.setInterceptsMouseClicks (false, false);
    lengthLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addChildComponent (lengthLabel);
    SetImage (GetSchemeImage ("play_clip_icon.svg"));
    const auto& m = GetDrawingMetrics();
    setSize (m.controlWidth, m.controlHeight);
}

PlayClipButton::~PlayClipButton() = default;

void PlayClipButton::MakeMeter()
{
    // The ring reads its clip by (track, scene), so a re-targeted button gets a new one.
    meter = std::make_unique<CircularProgressMeter> (track, scene, &LaunchProgressFrames::GetProgressFrames(),
                                                     &LaunchProgressFrames::GetEndFrames());
    // Added hidden. Both setters call UpdateState next, so a replaced ring takes up the clip's
    // state.
    addChildComponent (*meter);
    resized();
}

void PlayClipButton::SetTrack (int newTrack)
{
    if (newTrack == track)
        return;
    track = newTrack;
    MakeMeter();
    UpdateState();
}

void PlayClipButton::SetScene (int newScene)
{
    if (newScene == scene)
        return;
    scene = newScene;
    SetIndex (scene);
    MakeMeter();
    UpdateState();
}

void PlayClipButton::SetLengthText (int beats)
{
    lengthLabel.setText (juce::String (beats), juce::dontSendNotification);
}

void PlayClipButton::UpdateState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool buttonVisible = false, labelVisible = false;
    // One reading serves the whole decision below, so the branches cannot see different states.
    const auto clip = SlotLookup::ReadClip (track, scene);
    if (clip.exists)
    {
        // An audio clip without a player gets no button, and neither does an empty slot, as the
        // flag starts out false.
        buttonVisible = ! clip.audio || clip.audioWithPlayer;
        // The order of the branches matters. A clip about to stop is usually still playing, so
        // this test must come before the plain playing one or the ring would stay steady instead
        // of blinking.
        if ((clip.playing && clip.songStopPending) || clip.stopScheduled)
        {
            meter->Start();
            meter->StartPulsing();
        }
        else if (clip.recording && clip.recordActive)
        {
            // The number shows only once the clip plays and nothing is queued: playing with a
            // start still queued keeps it hidden.
            labelVisible = clip.playing && ! clip.startQueued;
            StopPulse();
        }
        else if (clip.recording)
        {
            meter->Start();
            StopPulse();
        }
        else if (clip.startQueued)
        {
            meter->Start();
            meter->StartPulsing();
        }
        else if (clip.playing)
        {
            meter->Start();
            // Two separate blinks end here: StopPulsing is the ring's, StopPulse is the button's
            // own.
            meter->StopPulsing();
            StopPulse();
        }
        else
        {
            meter->Stop();
            StopPulse();
        }
    }
    lengthLabel.setVisible (labelVisible);
    setVisible (buttonVisible);
    repaint();
}

void PlayClipButton::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SlotLookup::SelectSlot (track, scene);
    // A click taken by MIDI learn goes no further, though the slot has already been selected.
    if (HandleLearnClick())
        return;
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    // The play command names no slot, so it relies on the selection made at the top of this
    // method. An empty slot is selected but sends no play command.
    if (IsLeftClick (event) && SlotLookup::ReadClip (track, scene).exists)
        CallServer (DT_CLIP_PATTERN, DF_PLAY, {}, ServerValue::FromBool (true));
}

void PlayClipButton::paint (juce::Graphics& g)
{
    // A visible label means recording, so the square is drawn behind it. Otherwise the icon is
    // drawn, but only while the ring is hidden, so the two never overlap.
    if (lengthLabel.isVisible())
    {
        const auto& m = GetDrawingMetrics();
        // A control height of 20 and an icon scale of 0.5 give a square of 10, centred.
        const int side = juce::roundToInt (m.controlHeight * m.iconScale);
        g.setColour (GetDrawingPalette().GetRoles().record);
        g.fillRect ((getWidth() - side) / 2, (getHeight() - side) / 2, side, side);
    }
    else if (! meter->isVisible())
        PulseControl::paint (g);
}

void PlayClipButton::resized()
{
    if (meter == nullptr)
        return;
    const int size = LaunchProgressFrames::GetFrameSize();
    meter->setBounds ((getWidth() - size) / 2, (getHeight() - size) / 2, size, size);
    lengthLabel.setBounds (getLocalBounds());
}

void PlayClipButton::ServerValueChanged (const ServerNotification& n)
{
    // Nothing here narrows the notification to this track and scene: a change to another clip also
    // makes the button read its own slot again.
    const bool target = n.target == DT_SONG || n.target == DT_PATTERN || n.target == DT_CLIP_PATTERN || n.target == DT_CLIP_SCENE;
    switch (n.function)
    {
        case DF_ADD: case DF_SELECT: case DF_SHOW_PATTERN_EDITOR: case DF_RECORD: case DF_PLAY: case DF_STOP:
        case DF_SHOW_TRACKS: case DF_PLAY_PENDING:
            if (target)
                UpdateState();
            break;
        default:
            break;
    }
}
