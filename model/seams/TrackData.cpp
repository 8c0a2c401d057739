/*
 * Builds, edits, saves and copies a track: its timeline patterns sit in the inherited child list,
 * its clips in a slot array where an empty slot is a null entry. The type flags decide which
 * pattern kind the track holds, so reading takes them from the element before it creates a pattern
 * or clip. Reading and copying both go through AddPattern and SetClipPattern, which stamp the
 * track or scene index on what they store. Reading and writing check for a cancelled worker job
 * before each child or slot, and then stop with false and a partial result.
 */
#include "model/seams/TrackData.h"

#include "app/FileNames.h"
#include "app/WorkerThreadPool.h"
#include "server/DataTypes.h"

namespace
{
bool interrupted()
{
    return IsWorkerJobCancelled();
}
} // namespace

TrackData::TrackData (int flags) : typeFlags (flags)
{
    SetOwnerKind (DT_TRACK);
    for (int i = 0; i < numClipSlots; ++i)
        clips.add (nullptr);
}

TrackData::~TrackData() = default;

int TrackData::GetDataType() const { return DT_TRACK; }

// The first match wins, so the order matters: flags 18 (16 + 2) give noType because the master
// test comes before the audio test, and flags 33 (32 + 1) give drumPattern, not midiPattern.
int TrackData::GetPatternKind() const noexcept
{
    if (IsMasterTrack())
        return PatternData::noType;
    if (IsAudioTrack())
        return PatternData::audioPattern;
    if (HasTypeFlag32() || HasTypeFlag64())
        return PatternData::drumPattern;
    return PatternData::midiPattern;
}

PatternData* TrackData::AddPattern (PatternData* pattern)
{
    if (pattern != nullptr)
    {
        InsertChild (pattern, -1);
        pattern->SetTrackIndex (trackIndex);
    }
    return pattern;
}

void TrackData::SelectPattern (PatternData* pattern)
{
    if (pattern != nullptr)
        pattern->SetSelected (true);
}

// Takes the largest end beat, not that of the last child, since children need not be in time
// order. A track without patterns gives 0.
double TrackData::GetLastPatternEnd() const
{
    double end = 0.0;
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            end = juce::jmax (end, pattern->GetEndBeat());
    return end;
}

// An index outside the array adds exactly one slot and uses that: with 64 slots, scene 70 and
// scene -1 both land in slot 64. A null clip empties the slot.
void TrackData::SetClipPattern (int scene, ClipPatternData* clip, bool select)
{
    if (scene < 0 || scene >= clips.size())
    {
        scene = clips.size();
        clips.add (nullptr);
    }

    clips.set (scene, clip);
    if (clip != nullptr)
    {
        clip->SetSceneIndex (scene);
        clip->SetParent (this);
    }
    if (select)
        selectedClip = scene;
}

void TrackData::ClearClips()
{
    clips.clear();
    for (int i = 0; i < numClipSlots; ++i)
        clips.add (nullptr);
}

void TrackData::InsertClipSlot (int index)
{
    clips.insert (juce::jlimit (0, clips.size(), index), nullptr);
}

// Removes the slot itself, so later clips move down by one. An index outside the array is ignored.
void TrackData::RemoveClipPattern (int index)
{
    if (index >= 0 && index < clips.size())
        clips.remove (index);
}

void TrackData::DeselectAllClipPatterns()
{
    for (auto* clip : clips)
        if (clip != nullptr)
            clip->SetSelected (false);
}

// Naming the current output track again clears it, so a repeated call works as a toggle. A track
// that has an output of its own is refused and leaves none set, which keeps this call from
// building a chain of outputs.
void TrackData::SetOutputTrack (TrackData* track)
{
    if (track == outputTrack.get() || (track != nullptr && track->GetOutputTrack() != nullptr))
        outputTrack = nullptr;
    else
        outputTrack = track;
}

bool TrackData::ReadXml (const juce::XmlElement* element, const juce::String& songFile, double songTempo)
{
    SetTempo (songTempo);
    if (! ChildListData::ReadXml (element))
        return false;

    // Each attribute falls back to the member's present value, so an element that lacks one leaves
    // that member as it was.
    typeFlags = element->getIntAttribute ("type", typeFlags);
    mute = element->getIntAttribute ("mute", mute ? 1 : 0) > 0;
    solo = element->getIntAttribute ("solo", solo ? 1 : 0) > 0;
    storedOutputRackUid = element->getStringAttribute ("output_rack_uid", storedOutputRackUid);
    storedOutputTrackUid = element->getStringAttribute ("output_track_uid", storedOutputTrackUid);

    if (element->getBoolAttribute ("frozen", false))
    {
        frozen = true;
        // Only the name part: the writers write a bare name, and a path must not leave the folder.
        const auto name = juce::File::createLegalFileName (element->getStringAttribute ("frozen_audio_file")
                                                               .fromLastOccurrenceOf ("/", false, false)
                                                               .fromLastOccurrenceOf ("\\", false, false));
        // A name with nothing usable left gives an empty path while the track still counts as
        // frozen. Otherwise the path is built from the song file's own folder, so a song can be
        // moved together with its audio.
        frozenFile = name.isEmpty() || name == "." || name == ".."
                         ? juce::String()
                         : juce::File (songFile).getParentDirectory().getChildFile (FileNames::audioFilesFolder)
                               .getChildFile (name).getFullPathName();
    }

    const int kind = GetPatternKind();
    for (auto* child : element->getChildIterator())
    {
        if (interrupted())
            return false;
        if (child->hasTagName ("pattern"))
        {
            PatternData::Ptr pattern (new PatternData (kind));
            if (pattern->ReadXml (child, songFile, songTempo))
                AddPattern (pattern.get());
        }
        else if (child->hasTagName ("clip_pattern"))
        {
            ClipPatternData::Ptr clip (new ClipPatternData (kind));
            // A clip that fails to read is left out and the track reads on. Without a scene_index,
            // the -1 makes SetClipPattern append a slot.
            if (clip->ReadXml (child, songFile, songTempo))
                SetClipPattern (child->getIntAttribute ("scene_index", -1), clip.get(), false);
        }
    }
    DeselectAll();
    return true;
}

bool TrackData::WriteXml (juce::XmlElement* element, const juce::String& songFile, juce::StringArray& saveContext)
{
    ChildListData::WriteXml (element);
    element->setAttribute ("type", typeFlags);
    element->setAttribute ("mute", mute ? 1 : 0);
    element->setAttribute ("solo", solo ? 1 : 0);
    if (outputRack != nullptr)
        element->setAttribute ("output_rack_uid", outputRack->GetUidString());
    if (outputTrack != nullptr)
        element->setAttribute ("output_track_uid", outputTrack->GetUidString());
    if (frozen)
    {
        element->setAttribute ("frozen", 1);
        if (frozenFile.isNotEmpty())
            element->setAttribute ("frozen_audio_file", juce::File (frozenFile).getFileName());
    }

    for (auto* child : children)
    {
        if (interrupted())
            return false;
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            if (! pattern->WriteXml (*element->createNewChildElement ("pattern"), songFile, saveContext))
                return false;
    }
    for (int i = 0; i < clips.size(); ++i)
    {
        if (interrupted())
            return false;
        if (auto* clip = clips[i].get())
        {
            // Inserting and removing slots moves clips without telling them, so the index is
            // stamped afresh from the slot's position before the clip is written.
            clip->SetSceneIndex (i);
            auto* clipElement = element->createNewChildElement ("clip_pattern");
            if (! clip->WriteXml (*clipElement, songFile, saveContext))
                return false;
            clipElement->setAttribute ("scene_index", i);
        }
    }
    return true;
}

void TrackData::CopyFrom (const TrackData* other)
{
    // Copying from itself must stop here: the child list is cleared below before the source's
    // patterns are read.
    if (other == nullptr || other == this)
        return;
    CopyListFrom (other);
    tempo = other->tempo;
    typeFlags = other->typeFlags;
    mute = other->mute;
    solo = other->solo;
    muteBySolo = other->muteBySolo;
    // The rack is shared with the source, whereas the patterns and clips below become new objects.
    outputRack = other->outputRack;
    frozen = other->frozen;
    frozenFile = other->frozenFile;

    children.clear();
    for (auto* child : other->children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
        {
            PatternData::Ptr copy (new PatternData (pattern->GetPatternType()));
            copy->Copy (pattern, true);
            AddPattern (copy.get());
        }

    ClearClips();
    for (int i = 0; i < other->clips.size(); ++i)
        if (auto* clip = other->clips[i].get())
        {
            ClipPatternData::Ptr copy (new ClipPatternData (clip->GetPatternType()));
            copy->Copy (clip, true);
            SetClipPattern (i, copy.get(), true);
        }
    DeselectAll();
}

void TrackData::PrepareForDeletion()
{
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->ClearAutomationTargets();

    for (auto* clip : clips)
        if (clip != nullptr)
            clip->ClearAutomationTargets();

    if (outputRack != nullptr)
        outputRack->PrepareForDeletion();
}
