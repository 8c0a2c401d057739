/*
 * Turns one clip slot's state on the server into an image, a pulse and a visibility, and turns
 * presses into record commands. Nothing about the clip is kept here: UpdateState reads it afresh
 * through SlotLookup when the slot changes or a relevant notification arrives. A press only sends
 * commands, so the button's look follows from ServerValueChanged and not from mouseDown.
 */
#include "views/song/RecordClipButton.h"

#include "app/SchemeMetrics.h"
#include "app/DrawingHelpers.h"
#include "model/ClipPatternData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"
#include "views/song/SlotLookup.h"

RecordClipButton::RecordClipButton (int newTrack, int newScene) : track (newTrack), scene (newScene)
{
    SetTarget (DT_CLIP_PATTERN, DF_RECORD, scene);
    SetMidiLearn (true, false);
    SetImage (GetSchemeImage ("record_clip_icon.svg"));
    const auto& m = GetDrawingMetrics();
    setSize (m.controlWidth, m.controlHeight);
}

void RecordClipButton::SetTrack (int newTrack)
{
    // The server index is the scene alone, so a new track needs no SetIndex. An unchanged track
    // returns without reading the clip; a caller that needs a refresh calls UpdateState.
    if (newTrack == track)
        return;
    track = newTrack;
    UpdateState();
}

void RecordClipButton::SetScene (int newScene)
{
    if (newScene == scene)
        return;
    scene = newScene;
    SetIndex (scene);
    UpdateState();
}

void RecordClipButton::UpdateState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto idle = GetSchemeImage ("record_clip_icon.svg");
    const auto clip = SlotLookup::ReadClip (track, scene);
    if (! clip.exists)
    {
        SetImage (idle);
        StopPulse();
        setVisible (true);
        return;
    }

    const bool armed = clip.recording;
    bool visible = true;
    // A frozen clip hides the button whatever else holds. With audioWithPlayer it takes both armed
    // and selected, otherwise selected is enough, so a selected clip of that kind that is not
    // armed shows no button.
    if (clip.frozen)
        visible = false;
    else if (clip.audioWithPlayer)
        visible = armed && clip.selected;
    else
        visible = clip.selected;

    if (clip.startQueued)
    {
        SetImage (idle);
        if (armed)
            StartPulse();
    }
    else if (clip.stopScheduled)
    {
        if (armed)
        {
            SetImage (idle);
            StartPulse();
        }
    }
    else if (clip.recordedLength)
        StartPulse();
    else if (clip.playing && armed)
    {
        SetImage (GetSchemeImage ("record_clip_active_icon.svg"));
        if (! isTimerRunning())
            StartPulse();
    }
    else
    {
        SetImage (idle);
        StopPulse();
    }
    setVisible (visible);
}

void RecordClipButton::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SlotLookup::SelectSlot (track, scene);
    if (HandleLearnClick())
        return;
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    // The second press of a double click is dropped, since it would undo the first: armed by one,
    // disarmed by the next.
    if (! IsLeftClick (event) || IsDoubleClick (event, lastClick))
        return;
    auto* trackData = SlotLookup::FindTrack (track);
    if (trackData == nullptr)
        return;
    if (const auto clip = SlotLookup::ReadClip (track, scene); clip.exists)
    {
        CallServer (DT_CLIP_PATTERN, DF_RECORD, ServerValue::FromInt (scene), ServerValue::FromBool (! clip.recording));
        return;
    }
    if ((trackData->GetType() & TrackData::drumSamplerKind) != 0)
        CallServer (DT_CLIP_PATTERN, DF_ADD, ServerValue::FromInt (scene));
    CallServer (DT_CLIP_PATTERN, DF_RECORD, ServerValue::FromInt (scene), ServerValue::FromBool (true));
}

void RecordClipButton::ServerValueChanged (const ServerNotification& n)
{
    bool update = false;
    // Track and scene are not compared, because selecting another slot also changes whether this
    // one shows.
    if (n.target == DT_CLIP_PATTERN || n.target == DT_CLIP_SCENE)
        update = n.function == DF_ADD || n.function == DF_SELECT || n.function == DF_RECORD || n.function == DF_PLAY
              || n.function == DF_STOP || n.function == DF_PLAY_PENDING;
    else if (n.target == DT_TRACK)
        update = n.function == DF_FREEZE;
    else if (n.target == DT_NOTE)
        update = n.function == DF_REMOVE;
    if (update)
        UpdateState();
}
