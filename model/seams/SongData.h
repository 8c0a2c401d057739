#pragma once

// Stand-in for the song model's song, replaced when the song lands. Its children are its
// tracks; it holds the rack bank, the clip scene list, the live-control list, the transport
// and view flags the server reads, and the timeline viewport.

#include "model/seams/ClipSceneListData.h"
#include "model/seams/LiveControlListData.h"
#include "model/seams/RackBankData.h"
#include "model/seams/TrackData.h"

class LessonData;

class SongData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SongData>;

    SongData() : rackBank (new RackBankData()), clipScenes (new ClipSceneListData()), liveControls (new LiveControlListData())
    {
        ownerKind = 2;
    }

    int GetDataType() const override { return 2; }

    TrackData* GetTrack (int index) const { return dynamic_cast<TrackData*> (GetChild (index)); }
    RackBankData* GetRackBank() const noexcept { return rackBank.get(); }
    ClipSceneListData* GetClipSceneList() const noexcept { return clipScenes.get(); }
    LiveControlListData* GetLiveControlList() const noexcept { return liveControls.get(); }
    LessonData* GetLesson() const noexcept { return lesson; }
    void SetLesson (LessonData* newLesson) noexcept { lesson = newLesson; }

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

    /** Empties every clip slot of every track. */
    void ClearClips()
    {
        for (int i = 0; i < GetCount(); ++i)
            if (auto* track = GetTrack (i))
                track->ClearClips();
    }

    /** Removes every timeline pattern of every track. */
    void ClearPatterns()
    {
        for (int i = 0; i < GetCount(); ++i)
            if (auto* track = GetTrack (i))
                track->ClearChildren();
    }

    /** Saves the auto-save copy; here it only counts. */
    void AutoSave() noexcept { ++autoSaves; }

    /** The audio thread's step: reads the tracks as the real song does, allocating nothing. */
    void ProcessBlock() noexcept
    {
        int muted = 0;
        for (int i = 0; i < GetCount(); ++i)
            if (auto* track = GetTrack (i))
                muted += track->GetMute() ? 1 : 0;
        lastMutedCount = muted;
    }

    int autoSaves = 0, trackViewStateApplied = 0, lastMutedCount = 0;

private:
    RackBankData::Ptr rackBank;
    ClipSceneListData::Ptr clipScenes;
    juce::ReferenceCountedObjectPtr<LiveControlListData> liveControls;
    LessonData* lesson = nullptr;
    float bpm = 120.0f;
    int numerator = 4, denominator = 4;
    bool playing = false, recording = false;
    int viewState = 1;
    bool trackViewShown = true, showMixer = false, patternEditorShown = false, rackCurveEditorShown = false;
    double firstVisibleTrack = 0.0, viewportStart = 0.0, viewportEnd = 64.0;
};
