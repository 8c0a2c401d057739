// The song's file: the "song" element, loading, saving, the auto-save, lessons beside the song,
// the track-file import and the clean-ups that follow a complete load.

#include "model/SongData.h"

#include "platform/FolderListing.h"
#include "model/SongXmlNames.h"
#include "model/ControllerMap.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/WebServiceHook.h"
#include "app/WorkerThreadPool.h"
#include "app/XmlAttributes.h"
#include "app/XmlChildAppender.h"
#include "app/XmlFileHelpers.h"
#include "platform/RecycleBin.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNames.h"
#include "instruments/DrumSampler.h"
#include "home/lessons/LessonData.h"

#include <unordered_map>
#include <unordered_set>

namespace
{
bool songFileInterrupted()
{
    return GetProgressWatcherStatus() || IsWorkerJobCancelled();
}

bool readBool (const juce::XmlElement& e, const char* name, bool current)
{
    return e.getBoolAttribute (name, current);
}

int readInt (const juce::XmlElement& e, const char* name, int current)
{
    return GetIntAttributeSafely (e, name, current);
}

double readDouble (const juce::XmlElement& e, const char* name, double current)
{
    return GetFiniteDoubleAttribute (e, name, current);
}

bool isAutoSaveName (const juce::String& path)
{
    return juce::File (path).getFileNameWithoutExtension().equalsIgnoreCase (FileNames::autoSaveName);
}

// A song whose folder bears its name (Songs/Tune/Tune.song) owns that folder's audio; an older
// song lying directly in a shared folder shares its "Audio Files" with its neighbours.
bool isInFolderOfItsOwn (const juce::File& songFile)
{
    return songFile.getParentDirectory().getFileName() == songFile.getFileNameWithoutExtension();
}

juce::String baseName (const juce::String& path)
{
    return juce::File (path).getFileNameWithoutExtension();
}
} // namespace

//==================================================================================================
// The attributes the reader and the writer share as they are (read before the tracks; those read
// after them are read on their own).

XmlAttributes::Fields SongData::GetPlainXmlFields()
{
    return {
        { SongXml::x, cellX },
        { SongXml::y, cellY },
        { SongXml::readOnly, readOnly },
        { SongXml::showTrackInspector, showTrackInspector },
        { SongXml::showTrackInspectorChannelStrip, showTrackInspectorChannelStrip },
        { SongXml::showTrackInspectorPluginChain, showTrackInspectorPluginChain },
        { SongXml::showPatternInspector, showPatternInspector },
        { SongXml::showOnscreenMidiInput, showOnscreenMidiInput },
        { SongXml::showPluginEditor, showPluginEditor },
        { SongXml::showMixerView, showMixerView },
        { SongXml::showTrackHeaderWide, showTrackHeaderWide },
        { SongXml::showTrackHeaderWideInspectorOpen, showTrackHeaderWideInspectorOpen },
        { SongXml::loopStart, loopStart },
        { SongXml::loopEnd, loopEnd },
        { SongXml::viewportStart, viewportStart },
        { SongXml::viewportEnd, viewportEnd },
        { SongXml::viewportLowerBound, viewportLowerBound },
        { SongXml::viewportUpperBound, viewportUpperBound },
        { SongXml::inputProgramChange, inputProgramChange },
        { SongXml::inputProgramChangeChannel, inputProgramChangeChannel },
        { SongXml::outputProgramChange, outputProgramChange },
        { SongXml::outputProgramChangeChannel, outputProgramChangeChannel },
        { SongXml::timeSignatureNumerator, numerator },
        { SongXml::timeSignatureDenominator, denominator },
        { SongXml::defaultPatternSize, defaultPatternSize },
    };
}

//==================================================================================================
// Writing.

bool SongData::WriteXml (juce::XmlElement& element, const juce::String& path, MovedFilesMap& moved)
{
    SaveLesson();
    hasFile = true;
    if (path.isNotEmpty())
        SetName (juce::File (path).getFileNameWithoutExtension(), true);

    ChildListData::WriteXml (&element);
    scaleLock->WriteXml (element);

    XmlAttributes::Write (element, GetPlainXmlFields());
    element.setAttribute (SongXml::trackViewState, trackViewState == 1 ? SongXml::timelineView
                                                   : trackViewState == 2 ? SongXml::clipGridView : "");
    if (showPluginEditor)
    {
        // The slot whose editor is open now: the uid read from the file may name a slot that
        // is gone or no longer selected.
        element.setAttribute (SongXml::showPluginUid, GetShownPluginUid());
        element.setAttribute (SongXml::showPluginTarget, GetDataTypeName (showPluginTarget));
    }
    element.setAttribute (SongXml::gain, (double) gain);
    element.setAttribute (SongXml::bpm, bpm);
    element.setAttribute (SongXml::showCurveEditor, showCurveEditor ? 1 : 0);
    element.setAttribute (SongXml::loop, loop ? 1 : 0);
    element.setAttribute (SongXml::playStartMarker, playStartMarker);
    element.setAttribute (SongXml::patternLaunchBeat, patternLaunchBeat);
    element.setAttribute (SongXml::swingActive, swingActive ? 1 : 0);
    element.setAttribute (SongXml::trackHeightIndex, trackHeightIndex);
    element.setAttribute (SongXml::showSendTracks, showSendTracks ? 1 : 0);
    element.setAttribute (SongXml::showMasterTrack, showMasterTrack ? 1 : 0);

    XmlChildAppender written (element);
    for (int i = 0; i < GetCount(); ++i)
    {
        if (onWriteTrack)
            onWriteTrack (i);
        if (songFileInterrupted())
            return false;
        if (auto* track = GetTrack (i))
            if (! track->WriteXml (*written.Create (SongXml::track), path, moved))
                return false;
    }

    rackBank->WriteXml (written.Create (SongXml::bank), path);
    clipScenes->WriteXml (written.Create (SongXml::clipSceneList));
    if (! clipScenes->WasLastWriteComplete() || songFileInterrupted())
        return false;
    swingPreset->WriteXml (*written.Create (SongXml::swingPreset));
    liveControls->WriteXml (written.Create (SongXml::liveControlList));
    written.Finish();
    controllerMap->WriteSongXml (element);
    return ! songFileInterrupted();
}

//==================================================================================================
// Loading.

bool SongData::Load (const juce::XmlElement* element, const juce::String& path,
                     juce::ReferenceCountedArray<StreamProcessorData>* loadContext)
{
    filePath = path;
    ClearChildren();

    if (element == nullptr || ! IsXmlTag (*element, SongXml::song) || ! ChildListData::ReadXml (element))
    {
        lastError = juce::File (path).getFileName() + ": not a song";
        return false;
    }
    const int selectedTrack = GetSelectedChildIndex();

    int steps = 0;
    for (auto* t : element->getChildWithTagNameIterator (SongXml::track))
        juce::ignoreUnused (t), ++steps;
    if (auto* bankElement = element->getChildByName (SongXml::bank))
        steps += bankElement->getNumChildElements();
    ResetWorkerProgress (juce::jmax (1, steps));

    hasFile = true;
    ReapplyTrackViewState();
    showCurveEditor = false;
    scaleLock->ReadXml (*element);

    const auto& e = *element;
    XmlAttributes::Read (e, GetPlainXmlFields());
    showPluginUid = e.getStringAttribute (SongXml::showPluginUid, {});
    showPluginTarget = FindDataTypeByName (e.getStringAttribute (SongXml::showPluginTarget, {}));

    if (e.hasAttribute (SongXml::showClipView))
        trackViewState = readBool (e, SongXml::showClipView, false) ? 2 : 1;
    else if (e.hasAttribute (SongXml::trackViewState))
    {
        const auto text = e.getStringAttribute (SongXml::trackViewState);
        trackViewState = text == SongXml::clipGridView ? 2 : text == SongXml::timelineView ? 1 : 0;
    }

    SetBpm (readDouble (e, SongXml::bpm, bpm));
    gain = (float) readDouble (e, SongXml::gain, gain);
    SetLoop (readInt (e, SongXml::loop, loop ? 1 : 0) > 0);
    const bool sceneFollow = readBool (e, SongXml::clipSceneFollow, false);
    const int followStart = readInt (e, SongXml::clipSceneFollowStartIndex, 0);
    const int followEnd = readInt (e, SongXml::clipSceneFollowEndIndex, 0);
    const double marker = readDouble (e, SongXml::playStartMarker, playStartMarker);
    // The writers write "pattern_launch_beat"; older readers looked for a name nothing wrote.
    patternLaunchBeat = readInt (e, SongXml::patternLaunchBeat, readInt (e, SongXml::oldPatternLaunchBeat, patternLaunchBeat));
    showCurveEditor = readInt (e, SongXml::showCurveEditor, showCurveEditor ? 1 : 0) > 0;
    SetTrackHeightIndex (readInt (e, SongXml::trackHeightIndex, 1));

    if (auto* swing = e.getChildByName (SongXml::swingPreset))
    {
        swingPreset = new SwingPreset();
        swingPreset->ReadXml (*swing);
    }
    auto* scenes = e.getChildByName (SongXml::clipSceneList);
    if (scenes != nullptr && ! clipScenes->ReadXml (scenes) && songFileInterrupted())
        return false;
    const int savedScene = scenes != nullptr ? clipScenes->GetSelectedChildIndex() : -2;
    if (sceneFollow)
    {
        const int selectedScene = clipScenes->GetSelectedChildIndex();
        const int from = followStart < 0 ? selectedScene : followStart;
        const int to = followEnd < 0 ? selectedScene : followEnd;
        for (int i = from; i >= 0 && i <= to && i < clipScenes->GetCount(); ++i)
            if (auto* scene = clipScenes->GetScene (i))
                scene->SetFollowActive (1);
    }
    if (auto* bankElement = e.getChildByName (SongXml::bank))
        rackBank->ReadXml (bankElement, path, loadContext);
    if (songFileInterrupted())
        return false;

    ClearChildren();
    for (auto* child : e.getChildWithTagNameIterator (SongXml::track))
    {
        if (songFileInterrupted())
        {
            lastError = juce::File (path).getFileName() + ": loading was cancelled";
            return false;
        }
        TrackData::Ptr track (new TrackData());
        if (! track->ReadXml (child, path, (float) bpm))
        {
            if (songFileInterrupted())
            {
                lastError = juce::File (path).getFileName() + ": loading was cancelled";
                return false;
            }
            continue;
        }
        insertTrack (track.get(), -1, false);
        AdvanceWorkerProgress();
    }
    RenumberTracks();
    // Each track inserted above selected its first clip's scene: the file's own choice holds.
    if (savedScene != -2)
        clipScenes->SetSelectedChild (savedScene);

    auto* last = GetTrack (GetCount() - 1);
    if (last == nullptr || ! last->IsMasterTrack())
        CreateMasterTrack();

    // Outputs are found through uid indexes made once: a search of the whole song per track
    // made a song of many tracks and racks load in quadratic time.
    std::unordered_map<juce::String, RackData*> racksByUid;
    std::unordered_map<juce::String, TrackData*> tracksByUid;
    for (int r = rackBank->GetCount(); --r >= 0;)   // from the end, so the first of equal uids stays
        if (auto* rack = rackBank->GetRack (r))
            racksByUid[rack->GetUidString()] = rack;
    for (int i = GetCount(); --i >= 0;)
        if (auto* track = GetTrack (i))
            tracksByUid[track->GetUidString()] = track;
    const auto find = [] (const auto& index, const juce::String& uid) -> decltype (index.begin()->second)
    {
        const auto found = index.find (uid);
        return found != index.end() ? found->second : nullptr;
    };

    for (int i = 0; i < GetCount(); ++i)
    {
        auto* track = GetTrack (i);
        if (track == nullptr)
            continue;
        // A uid that names the song or a track first is no rack, as when the whole song was searched.
        const auto& rackUid = track->GetOutputRackUid();
        const bool namesNoRack = rackUid.isEmpty() || rackUid == GetUidString() || find (tracksByUid, rackUid) != nullptr;
        RackData* rack = namesNoRack ? nullptr : find (racksByUid, rackUid);
        if (rack == nullptr && track->GetOutputRack() != nullptr)
            rack = find (racksByUid, track->GetOutputRack()->GetUidString());
        if (rack == nullptr)
            rack = rackBank->GetRack (-1);
        track->SetOutputRack (rack);
        if (track->GetOutputTrackUid().isNotEmpty())
            if (auto* target = find (tracksByUid, track->GetOutputTrackUid()))
                track->SetOutputTrack (target);
    }

    RelinkRackSends();
    if (auto* master = GetTrack (GetCount() - 1))
        master->SetOutputRack (rackBank->GetMasterRack());
    ChildListData::SetSelectedChild (GetCount() > 0 ? juce::jmin (selectedTrack, GetCount() - 1) : -1);
    // The controls find their targets by uid among the tracks, racks and slots read above:
    // read without the song they kept no link.
    if (auto* controls = e.getChildByName (SongXml::liveControlList))
        liveControls->ReadXml (controls, this);
    // Curves read from the file name their targets by uid (or kind and index) until here, and a
    // curve without a target object applies nothing.
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
            track->ResolveAutomationTargets (this);
    SetBpm (bpm);
    SetPlayStartMarker (marker);
    ApplyDelayCompensation();
    swingActive = readBool (e, SongXml::swingActive, swingActive);
    controllerMap->ReadSongXml (e, this);
    showSendTracks = readBool (e, SongXml::showSendTracks, showSendTracks);
    showMasterTrack = readBool (e, SongXml::showMasterTrack, showMasterTrack);

    LoadLesson();
    SetSelectedChild (0);
    // Selecting tracks while the list was rebuilt closed the curve editor the file has open.
    showCurveEditor = readInt (e, SongXml::showCurveEditor, 0) > 0;
    return ! songFileInterrupted();
}

//==================================================================================================
// Saving.

bool SongData::WriteFile (const juce::XmlElement& element, const juce::String& path)
{
    if (! SaveXmlFileSafely (element, juce::File (path), true))
    {
        ReportError (juce::File (path).getFileName() + ": the file could not be written");
        return false;
    }
    return true;
}

bool SongData::Save (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    juce::XmlElement element (SongXml::song);
    MovedFilesMap moved;
    juce::String previousPath, previousName;
    bool previousNameByUser = false, previousHasFile = false;
    bool built = false;
    {
        const ScopedServerLock sl;
        previousPath = filePath;
        previousName = GetName();
        previousNameByUser = IsNameSetByUser();
        previousHasFile = hasFile;
        filePath = path;
        built = WriteXml (element, path, moved);
        if (! built)
            ReportError (juce::File (path).getFileName() + ": saving was cancelled");
    }

    // The disk work happens outside the lock, so that no audio block waits for it: the shared
    // controller map file, the audio files the song names in "Audio Files", then the song,
    // whose old file stays until the new one is complete.
    const bool mapWritten = ControllerMap::WritePreparedGlobalFile();
    LessonData::WritePreparedSaves();
    bool saved = built && ! songFileInterrupted();
    if (saved && ! mapWritten)
    {
        // The learned controls every song shares would be lost with a song that says it saved.
        ReportError (juce::File (path).getFileName() + ": the MIDI controller map could not be written");
        saved = false;
    }
    if (saved && ! moved.CarryOut (onGatherFile))
    {
        ReportError (juce::File (path).getFileName() + ": " + moved.GetError());
        saved = false;
    }
    saved = saved && ! songFileInterrupted() && WriteFile (element, path);

    {
        const ScopedServerLock sl;
        if (! saved)
        {
            moved.PutBackMoved();
            // The song stays where and what it was: a later save or auto-save must not name a
            // file that was never written.
            if (filePath == path)
            {
                filePath = previousPath;
                hasFile = previousHasFile;
                SetName (previousName, previousNameByUser);
            }
            return false;
        }
        moved.RepointPlayers();
    }

    DeleteAutoSaveFolder();
    NotifyGui (DT_SONG, DF_SAVE);
    if (! isAutoSaveName (path))
        QueueWebServiceRequest (WebServiceRequest::saveSong, path);
    return true;
}

void SongData::SaveAsync (const juce::String& path)
{
    JobOrder order;
    order.kind = 6;
    {
        const std::lock_guard<std::mutex> sl (jobLock);
        order.previousPath = filePath;
        if (path.isNotEmpty())
            filePath = path;
        order.path = filePath;
    }
    QueueJob (std::move (order), "Saving " + juce::File (order.path).getFileName());
}

bool SongData::SaveFromJob (const juce::String& path, const juce::String& pathBefore)
{
    if (Save (path))
        return true;
    // The song took the path when the save was queued: a save that failed gives it back.
    const ScopedServerLock sl;
    if (filePath == path)
        filePath = pathBefore;
    return false;
}

bool SongData::AutoSave()
{
    ++autoSaves;
    if (GetOptions().kiosk_mode.load())
        return false;

    const auto autoSavePath = GetAutoSaveSongFile();
    if (autoSavePath.isEmpty())
        return false;

    juce::XmlElement element (SongXml::song);
    bool written = false;
    {
        const ScopedServerLock sl;
        const auto previousName = GetName();
        const bool previousHasFile = hasFile;
        MovedFilesMap kept;   // an auto-save names every file where it is
        written = WriteXml (element, autoSavePath, kept);
        hasFile = previousHasFile;
        if (previousName.isNotEmpty())
            SetName (previousName, false);
    }

    // Both files are written outside the lock, as a save writes them.
    ControllerMap::WritePreparedGlobalFile();
    LessonData::WritePreparedSaves();
    return written && SaveXmlFileSafely (element, juce::File (autoSavePath), false);
}

void SongData::ForgetFile()
{
    filePath = {};
    hasFile = false;
    SetName ({}, false);
}

void SongData::SaveLesson()
{
    if (! GetOptions().lesson_editor_mode.load() || filePath.isEmpty() || lesson == nullptr)
        return;
    // Written with the song file, outside the lock (LessonData::WritePreparedSaves).
    lesson->PrepareSave (juce::File (filePath).withFileExtension (".lesson").getFullPathName());
}

void SongData::LoadLesson()
{
    if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
        return;
    // Any lesson file in the song's folder, whatever its name: the first one found.
    const auto found = FolderListing::FindChildFiles (juce::File (filePath).getParentDirectory(), juce::File::findFiles, false, "*.lesson");
    if (found.isEmpty())
        return;
    auto files = found;
    files.sort(); // the folder's listing order is the file system's: take the first by name
    auto loaded = std::make_unique<LessonData>();
    loaded->Load (files.getFirst().getFullPathName());
    SetLesson (std::move (loaded));
}

void SongData::SetLesson (std::unique_ptr<LessonData> newLesson)
{
    lesson = std::move (newLesson);
}

LessonData* SongData::CreateLesson()
{
    SetLesson (std::make_unique<LessonData>());
    return lesson.get();
}

//==================================================================================================
// Track files.

bool SongData::ImportTrackFile (const juce::String& file, int kind)
{
    if (kind == 2)
        return AddNewTrack (2, file) != nullptr;
    if (file.isEmpty())
        return AddNewTrack (kind, {}) != nullptr;

    const juce::File source (file);
    if (! source.existsAsFile())
        return false;

    juce::String reason;
    auto root = ParseWholeXmlFile (source, &reason);
    if (root == nullptr)
    {
        ReportError (source.getFileName() + ": " + reason);
        return false;
    }
    if (! IsXmlTag (*root, SongXml::trackPlusRack))
        return false;

    auto* trackElement = root->getChildByName (SongXml::track);
    if (trackElement == nullptr)
        return false;

    // Built apart, then inserted.
    TrackData::Ptr track (new TrackData());
    if (! track->ReadXml (trackElement, file, bpm))
        return false;

    RackData::Ptr rack;
    if (auto* rackElement = root->getChildByName (SongXml::rack))
    {
        juce::ReferenceCountedArray<StreamProcessorData> loaded;
        rack = new RackData (0);
        rack->ReadXml (rackElement, file, &loaded);
    }

    const ScopedServerLock sl;
    track->SetPlayStartMarker (playStartMarker);
    track->SetName (source.getFileNameWithoutExtension(), track->IsNameSetByUser());
    InsertTrack (track.get(), -1);
    SetSelectedChild (IndexOfChildObject (track.get()));
    if (rack != nullptr)
    {
        rackBank->InsertRack (rack.get(), -1);
        rackBank->SetSelectedChild (rackBank->IndexOfChildObject (rack.get()));
        track->SetOutputRack (rack.get());
    }
    return true;
}

//==================================================================================================
// Clean-ups after a load.

juce::StringArray SongData::CollectUsedFiles() const
{
    // In first-use order, each once; the set keeps a song of many audio files from searching
    // the list per file.
    juce::StringArray used;
    std::unordered_set<juce::String> seen;
    const auto use = [&used, &seen] (const juce::String& path)
    {
        if (seen.insert (path).second)
            used.add (path);
    };
    auto addPattern = [&use] (const PatternData* p)
    {
        if (p != nullptr && p->GetPatternType() == PatternData::audioPattern && p->GetAudioFile().isNotEmpty())
            use (p->GetAudioFile());
    };

    for (int t = 0; t < GetCount(); ++t)
    {
        auto* track = GetTrack (t);
        if (track == nullptr)
            continue;
        if (track->IsFrozen() && track->GetFrozenFileName().isNotEmpty())
            use (track->GetFrozenFileName());
        for (int i = 0; i < track->GetCount(); ++i)
            addPattern (track->GetTimelinePattern (i));
        for (int s = 0; s < track->GetClipSlotCount(); ++s)
            if (auto* clip = track->GetClipPattern (s))
            {
                addPattern (clip);
                if (clip->IsFrozen() && clip->GetFrozenFile().existsAsFile())
                    use (clip->GetFrozenFile().getFullPathName());
            }

        if (auto* rack = track->GetOutputRack())
            if (auto* chain = rack->GetSignalChain (0))
                for (int i = 0; i < chain->GetCount(); ++i)
                    if (auto* slot = chain->GetProcessor (i))
                        if (auto* sampler = slot->GetDrumSampler())
                            for (int d = 0; d < sampler->GetNumSounds(); ++d)
                                if (auto sound = sampler->GetSound (d); sound != nullptr && sound->GetSampleFilePath().isNotEmpty())
                                    use (sound->GetSampleFilePath());
    }
    return used;
}

bool SongData::AllSlotsHaveInstances() const
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            if (auto* rack = track->GetOutputRack())
                for (int c = 0; c < rack->GetCount(); ++c)
                    if (auto* chain = rack->GetSignalChain (c))
                        for (int i = 0; i < chain->GetCount(); ++i)
                            if (auto* slot = chain->GetProcessor (i))
                            {
                                // A slot whose plug-in is not there yet (a drum sampler's included)
                                // cannot tell which files it uses. Type 4 is every instrument
                                // slot, not the drum sampler alone.
                                if (! slot->IsPluginAvailable())
                                    return false;
                            }
    return true;
}

void SongData::RunLoadCleanUps (const juce::StringArray& usedElsewhere)
{
    if (! HasFilePath() || isAutoSaveName (filePath) || ! AllSlotsHaveInstances())
        return;
    RemoveUnusedAudioFiles (filePath, usedElsewhere);
    ClearRecordedAudioFolder (filePath, usedElsewhere);
}

void SongData::RemoveUnusedAudioFiles (const juce::String& songFile, const juce::StringArray& usedElsewhere)
{
    const juce::File file (songFile);
    if (! HasFilePath() || isAutoSaveName (songFile) || ! isInFolderOfItsOwn (file))
        return;

    // Sets: a folder of many files was checked against every used file in turn.
    std::unordered_set<juce::String> keep, protectedPaths, basesElsewhere;
    for (const auto& used : CollectUsedFiles())
        keep.insert (baseName (used));
    for (const auto& other : usedElsewhere)
    {
        protectedPaths.insert (juce::File (other).getFullPathName());
        basesElsewhere.insert (baseName (other));
    }

    for (auto* folderName : { FileNames::audioFilesFolder, FileNames::drumSamplerFilesFolder })
    {
        const auto folder = file.getParentDirectory().getChildFile (folderName);
        if (! folder.isDirectory())
            continue;
        for (const auto& entry : FolderListing (folder, true, "*", juce::File::findFiles))
        {
            const auto found = entry.file;
            const auto base = found.getFileNameWithoutExtension();
            if (keep.count (base) > 0 || protectedPaths.count (found.getFullPathName()) > 0
                || basesElsewhere.count (base) > 0)
                continue;
            DBG ("TINDERBOLT : Removing unused file " + found.getFullPathName());
            MoveToTrash (found); // a file the trash cannot take stays
        }
    }
}

void SongData::ClearRecordedAudioFolder (const juce::String& songFile, const juce::StringArray& usedElsewhere)
{
    if (isAutoSaveName (songFile))
        return;
    const juce::File folder (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio));
    if (! folder.isDirectory())
        return;

    std::unordered_set<juce::String> keep;
    for (const auto& used : CollectUsedFiles())
        keep.insert (juce::File (used).getFullPathName());
    for (const auto& other : usedElsewhere)
        keep.insert (juce::File (other).getFullPathName());

    for (const auto& entry : FolderListing (folder, true, "*", juce::File::findFiles))
        if (keep.count (entry.file.getFullPathName()) == 0)
            MoveToTrash (entry.file); // trash only: an unsaved take can still be restored
}
