// What the mixdown renderer asks of the song: routing and solo rendering of one track, delay
// compensation, a clean start, the streaming players' position and the clip performance.

#include "model/SongData.h"

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/BaseAudioPlayer.h"

// Prepares the song for a render mostly by switching flags on tracks, racks and scenes, and puts
// them back afterwards. Solo rendering and the clip performance save the old values in renderSaved
// and sceneFollowSaved, whose active flag tells whether a restore is due. RenderTrackAlone
// restores on its own next call, while BeginClipPerformance needs EndClipPerformance after it.
// RouteRenderTo saves nothing, so the caller undoes it with the same index and false.
void TrackData::SetRouted (bool on)
{
    routed = on;
    if (outputRack != nullptr)
        outputRack->SetBypassed (on);
}

void SongData::RouteRenderTo (int trackIndex, bool on)
{
    auto* target = trackIndex >= 0 ? GetTrack (trackIndex) : nullptr;
    if (target == nullptr)
        return;

    // Whatever the flag says, the target's own rack ends up not bypassed, even if an earlier call
    // had routed this track into another.
    target->SetRouted (false);
    for (int t = 0; t < GetCount(); ++t)
    {
        auto* track = GetTrack (t);
        if (track == nullptr || track == target || track->IsMasterTrack() || track->GetOutputTrack() != target)
            continue;
        auto* rack = track->GetOutputRack();
        if (rack == nullptr)
            continue;

        bool sendsToTarget = false;
        for (int s = 0; s < rack->GetSendCount(); ++s)
            sendsToTarget = sendsToTarget || rack->GetSendTrack (s) == target;

        // Only a send track fed by one of the rack's own sends takes the second branch: that rack
        // is silenced, not bypassed.
        if (! target->IsSendTrack() || ! sendsToTarget)
            track->SetRouted (on);
        else
            rack->SetSilenced (on);
    }
}

void SongData::RenderTrackAlone (int trackIndex)
{
    // Restoring comes before saving, so going from track 2 straight to track 5 never records track
    // 2's silencing as the original state. An index of -1 only restores.
    if (renderSaved.active)
    {
        for (auto& [rack, was] : renderSaved.racks)
            rack->SetSilenced (was);
        for (auto& [track, was] : renderSaved.tracks)
            track->SetSilenced (was);
        renderSaved = {};
    }

    auto* target = trackIndex >= 0 ? GetTrack (trackIndex) : nullptr;
    if (target == nullptr)
        return;

    renderSaved.active = true;
    auto* targetRack = target->GetOutputRack();
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r); rack != nullptr && ! rack->IsMasterRack() && rack != targetRack)
        {
            renderSaved.racks.emplace_back (rack, rack->IsSilenced());
            rack->SetSilenced (true);
        }
    // Tracks with a rack were handled through it above; those without one must be silenced
    // themselves.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && track != target && track->GetOutputRack() == nullptr
                                        && ! track->IsMasterTrack())
        {
            renderSaved.tracks.emplace_back (track, track->IsSilenced());
            track->SetSilenced (true);
        }
}

void SongData::ResetTrackState()
{
    Stop();
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            // Stop() skips this when a pause is pending, so it is done here in either case.
            track->StopPatterns();
            track->FlushHeldNotes (true);
        }
}

void SongData::PrepareStreamingPlayers (double beat)
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            // A frozen track streams its file as well: left where the last playback stopped, its
            // first blocks would be silent while the stream refilled.
            if (auto* frozen = track->GetFrozenPlayer(); frozen != nullptr && frozen->GetKind() == BaseAudioPlayer::streamPlayer)
                track->SeekFrozen (beat);
            // From beat 8, a pattern over 4 to 12 seeks to 8, one over 16 to 20 to its start at
            // 16, and one ending at 8 is left alone.
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = track->GetTimelinePattern (i))
                    if (auto* player = pattern->GetAudioPlayer();
                        player != nullptr && player->GetKind() == BaseAudioPlayer::streamPlayer && pattern->GetEndBeat() > beat)
                        pattern->SeekAudio (juce::jmax (beat, pattern->GetStartBeat()));
        }
}

void SongData::BeginClipPerformance (bool useSelectedScene)
{
    sceneFollowSaved = {};
    sceneFollowSaved.active = true;
    for (int i = 0; i < clipScenes->GetCount(); ++i)
        if (auto* s = clipScenes->GetScene (i))
            sceneFollowSaved.follow.emplace_back (s->GetFollowActive(), s->GetFollowLoopCount());

    // Without wrapping, FollowScenes does not go back to an earlier scene; the clips reach their
    // end beat and ProcessBlock stops the song.
    SetSceneFollowWrap (false);
    int scene = 0;
    if (useSelectedScene)
    {
        // One scene on its own: it loops for the whole render.
        SetFollowForAllScenes (false);
        scene = clipScenes->GetSelectedChildIndex();
    }
    else
    {
        if (GetNextFollowScene (-1) < 0)
            SetFollowForAllScenes (true);
        scene = GetNextFollowScene (-1);
    }
    // Must precede LaunchScene, which works out the start beat from this clock.
    clipClock = 0.0;
    LaunchScene (juce::jmax (0, scene), true);
    Play (false);
}

void SongData::EndClipPerformance()
{
    // A second call, or one without a begin, changes nothing.
    if (! sceneFollowSaved.active)
        return;
    for (int i = 0; i < clipScenes->GetCount() && i < (int) sceneFollowSaved.follow.size(); ++i)
        if (auto* s = clipScenes->GetScene (i))
        {
            s->SetFollowActive (sceneFollowSaved.follow[(size_t) i].first);
            s->SetFollowLoopCount (sceneFollowSaved.follow[(size_t) i].second);
        }
    sceneFollowSaved = {};
    SetSceneFollowWrap (true);
}
