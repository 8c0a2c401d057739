#pragma once

// STAND-IN for SongData until the song lands. Its children are its tracks; it holds the rack
// bank, the clip scene list, the live-control list, the transport and view flags the server
// reads, the timeline viewport, and the two lookups with which automation curves find and
// check their targets. Of the song's block it has the rack pass (ordinary or send racks, at
// once or as chain jobs on the "SignalChain Pool"), and of its editing the removal of the
// references to a processor slot, which here reaches the automation of its racks.

#include "model/seams/ClipSceneListData.h"
#include "model/LiveControlListData.h"
#include "model/RackBankData.h"
#include "model/CountingEvent.h"
#include "model/TrackData.h"

class LessonData;

class SongData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SongData>;

    SongData();
    ~SongData() override;

    int GetDataType() const override;

    TrackData* GetTrack (int index) const { return dynamic_cast<TrackData*> (GetChild (index)); }
    RackBankData* GetRackBank() const noexcept { return rackBank.get(); }
    ClipSceneListData* GetClipSceneList() const noexcept { return clipScenes.get(); }
    LiveControlListData* GetLiveControlList() const noexcept { return liveControls.get(); }
    LessonData* GetLesson() const noexcept { return lesson; }
    void SetLesson (LessonData* newLesson) noexcept { lesson = newLesson; }

    /** The object whose uid text matches among the song, its tracks, the racks of its bank and
        of its tracks, their signal chains and processor slots, and its live controls; or null. */
    ServerObject* FindObjectByUid (const juce::String& uidText) const;
    /** The song's object of a data type at an index: a track, a rack of the bank or a live
        control; null for any other type. */
    ServerObject* FindObjectOfKind (int dataType, int index) const;

    // Transport.
    float GetBpm() const noexcept { return bpm; }
    void SetBpm (float value) noexcept { bpm = value; }
    int GetTimeSignatureNumerator() const noexcept { return numerator; }
    int GetTimeSignatureDenominator() const noexcept { return denominator; }
    void SetTimeSignature (int n, int d) noexcept { numerator = n; denominator = d; }
    bool IsPlaying() const noexcept { return playing; }
    bool IsRecording() const noexcept { return recording; }
    void SetPlaying (bool on) noexcept { playing = on; }
    void SetRecording (bool on) noexcept { recording = on; }

    // Views: 1 timeline, 2 clip view.
    bool IsTimelineViewShown() const noexcept { return viewState == 1; }
    bool IsClipViewShown() const noexcept { return viewState == 2; }
    void ShowTimelineView() noexcept { viewState = 1; trackViewShown = true; }
    void ShowClipView() noexcept { viewState = 2; trackViewShown = true; }
    bool IsTrackViewShown() const noexcept { return trackViewShown; }
    void SetTrackViewState() noexcept { trackViewShown = true; ++trackViewStateApplied; }
    bool GetShowMixerView() const noexcept { return showMixer; }
    void SetShowMixerView (bool on) noexcept { showMixer = on; }
    bool IsPatternEditorShown() const noexcept { return patternEditorShown; }
    void SetShowPatternEditor (bool on) noexcept { patternEditorShown = on; }
    bool GetShowRackCurveEditor() const noexcept { return rackCurveEditorShown; }
    void SetShowRackCurveEditor (bool on) noexcept { rackCurveEditorShown = on; }
    void HideTrackView() noexcept { trackViewShown = false; }

    double GetFirstVisibleTrack() const noexcept { return firstVisibleTrack; }
    void SetFirstVisibleTrack (double value) noexcept { firstVisibleTrack = juce::jmax (0.0, value); }
    double GetViewportStart() const noexcept { return viewportStart; }
    double GetViewportEnd() const noexcept { return viewportEnd; }
    void SetViewportStart (double beats) noexcept { viewportStart = beats; }
    void SetViewportEnd (double beats) noexcept { viewportEnd = beats; }

    // What a track's block step, recording and jobs read of the song.
    double GetPlayPosition() const noexcept { return playPosition; }
    void SetPlayPosition (double beat) noexcept { playPosition = beat; }
    double GetClipPlayPosition() const noexcept { return clipPlayPosition; }
    void SetClipPlayPosition (double beat) noexcept { clipPlayPosition = beat; }
    bool IsPaused() const noexcept { return paused; }
    bool IsPreRollRunning() const noexcept { return preRoll; }
    void SetPreRollRunning (bool on) noexcept { preRoll = on; }
    bool IsLooping() const noexcept { return looping; }
    double GetLoopStart() const noexcept { return loopStart; }
    double GetLoopEnd() const noexcept { return loopEnd; }
    void SetLoop (bool on, double start, double end) noexcept { looping = on; loopStart = start; loopEnd = end; }
    /** A jump of the play position due at "from" to "to"; false when none is pending. */
    bool GetPendingJump (double& from, double& to) const noexcept { from = jumpFrom; to = jumpTo; return jumpPending; }
    bool GetOverdub() const noexcept { return overdub; }
    void SetOverdub (bool on) noexcept { overdub = on; }
    int GetDefaultPatternSize() const noexcept { return defaultPatternSize; }
    void SetDefaultPatternSize (int bars) noexcept { defaultPatternSize = bars; }
    int GetPatternLaunchLength() const noexcept { return launchLength; }
    void SetPatternLaunchLength (int bars) noexcept { launchLength = bars; }
    double GetBarLength() const noexcept { return denominator > 0 ? numerator * 4.0 / denominator : 4.0; }
    double GetPlayStartMarker() const noexcept { return playStartMarker; }
    ScaleLockSettings* GetScaleLock() const noexcept { return scaleLock.get(); }
    bool IsScaleLockOn() const noexcept { return scaleLockOn; }
    void SetScaleLockOn (bool on) noexcept { scaleLockOn = on; }
    SwingPreset* GetSwingPreset() const noexcept { return swingPreset.get(); }
    bool IsSwingOn() const noexcept { return swingOn; }
    void FitViewportToPatterns();
    void SetTrackSolo (int trackIndex, bool on);
    /** The clip requests of a grid cell; here they only count. */
    void RecordClip (TrackData*, const ServerValue&) noexcept { ++clipRecordRequests; }
    void ToggleClip (TrackData*, const ServerValue&) noexcept { ++clipToggleRequests; }
    int fittedViewports = 0, clipRecordRequests = 0, clipToggleRequests = 0;

    /** Empties every clip slot of every track. */
    void ClearClips();
    /** Removes every timeline pattern of every track. */
    void ClearPatterns();

    /** Saves the auto-save copy; here it only counts. */
    void AutoSave() noexcept { ++autoSaves; }

    /** The audio thread's step: reads the tracks as the real song does, allocating nothing. */
    void ProcessBlock() noexcept;

    /** Runs every rack of the bank whose send bit equals sendPass, except the master rack: at
        once, or with maximize_thread_use and the pool as chain jobs that the audio thread
        waits for (at most 1000 ms). Only racks whose chain has finished are finished. Audio
        thread, server lock held. */
    void ProcessRackPass (bool sendPass);

    /** Automation curves of the song's racks that target the object go. */
    void RemoveReferencesTo (ServerObject* object);

    int autoSaves = 0, trackViewStateApplied = 0, lastMutedCount = 0;

private:
    RackBankData::Ptr rackBank;
    juce::ReferenceCountedArray<SignalChainData> chainJobs;
    CountingEvent chainCompletion;
    ClipSceneListData::Ptr clipScenes;
    juce::ReferenceCountedObjectPtr<LiveControlListData> liveControls;
    LessonData* lesson = nullptr;
    float bpm = 120.0f;
    int numerator = 4, denominator = 4;
    bool playing = false, recording = false, paused = false, preRoll = false, looping = false, overdub = false;
    bool jumpPending = false, scaleLockOn = false, swingOn = false;
    double playPosition = 0.0, clipPlayPosition = 0.0, loopStart = 0.0, loopEnd = 4.0, jumpFrom = 0.0, jumpTo = 0.0;
    double playStartMarker = 0.0;
    int defaultPatternSize = 1, launchLength = 1;
    std::unique_ptr<ScaleLockSettings> scaleLock;
    SwingPreset::Ptr swingPreset;
    int viewState = 1;
    bool trackViewShown = true, showMixer = false, patternEditorShown = false, rackCurveEditorShown = false;
    double firstVisibleTrack = 0.0, viewportStart = 0.0, viewportEnd = 64.0;
};
