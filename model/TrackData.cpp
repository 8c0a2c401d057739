/*
 * Sets up a song track's kind, state and output routing, duplicates it, and carries it to and from
 * XML. The kind bits come first: they decide the jacks, the kind of new patterns and which setters
 * act on held notes. Setters that change where notes come from or go to release the held ones
 * before the change, so that none hangs. ReadXml and CopyFrom apply settings largely through those
 * setters, in an order that matters, and then add patterns and clips. WriteXml notes audio files
 * to be moved in a map, which ExportTrackPlusRack carries out once the element is complete.
 */
#include "model/TrackData.h"

#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"
#include "app/WorkerThreadPool.h"
#include "app/FileNames.h"
#include "app/NumericHelpers.h"
#include "app/XmlChildAppender.h"
#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"
#include "model/ModelXmlNames.h"
#include "model/RackXmlNames.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackXmlNames.h"
#include "engine/Particles.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <limits>

// The 64 clip slots start as null entries, so an empty slot is a null pointer and loops over
// clipSlots must test for it. SetType then builds the jacks and the work buffer.
TrackData::TrackData (int typeBits)
{
    SetOwnerKind (DT_TRACK);
    for (int i = 0; i < numClipSlots; ++i)
        clipSlots.add (nullptr);

    SetType (typeBits);
}

TrackData::~TrackData()
{
    // The flush and the file deletion run while the rack, the output track and the frozen player
    // are still held; dropping those pointers first would leave the flush nowhere to send its
    // note-offs.
    if (GetNumMidiInputs() > 0)
        FlushHeldNotes (false);
    if (frozen)
        DeleteFrozenFile();
    outputRack = nullptr;
    outputTrack = nullptr;
    recordingPattern = nullptr;
    recordingClip = nullptr;
    ReleaseAllParticles();
}

//==============================================================================

void TrackData::SetParent (ServerObject* newParent)
{
    // The base call stores the parent, which GetSong casts, so it has to come first. With a null
    // parent, or one that is not a SongData, the marker and the patterns' tempos stay as they
    // were.
    ChildListData::SetParent (newParent);

    if (auto* song = GetSong())
    {
        playStartMarker = song->GetPlayStartMarker();
        for (auto* child : children)
            if (auto* pattern = dynamic_cast<PatternData*> (child))
                pattern->GetAutomationSet()->SetTempo (tempo);
    }
}

int TrackData::GetDataType() const { return DT_TRACK; }

SongData* TrackData::GetSong() const noexcept { return dynamic_cast<SongData*> (parent); }

juce::String TrackData::GetName() const
{
    if (! nameSetByUser && outputRack != nullptr)
        if (auto* chain = outputRack->GetSignalChain (0))
        {
            StreamProcessorData* processor = nullptr;
            if (IsInstrumentTrack())
                processor = chain->GetInstrument();
            else if (IsSendTrack())
                processor = chain->GetProcessor (0);

            // An empty slot, or a track that is neither instrument nor send, leaves the pointer
            // null, and the stored name is used.
            if (processor != nullptr)
                return processor->GetName();
        }

    return name;
}

//==============================================================================

void TrackData::SetType (int bits)
{
    type = bits;
    StopPatterns();
    setJacksForKind();

    // Any kind may render audio (an audio track, a frozen track or clip): the block step finds
    // its buffer made here, whatever kind the track was created as before a file gave its type.
    const int blockSize = juce::jmax (1, GetEngineBlockSize());
    // CopyFrom and ReadXml call SetType again, so a buffer that already fits is kept. A new one
    // starts cleared, and the floor of 1 keeps it from having no samples when the engine reports a
    // block size of 0.
    if (workBuffer.getNumChannels() != 2 || workBuffer.getNumSamples() != blockSize)
        workBuffer.setSize (2, blockSize, false, true, false);
}

// The first matching bit wins: send, then audio, then instrument. A branch sets just the counts it
// names, and a master track matches none, so its jacks are left alone.
void TrackData::setJacksForKind()
{
    if (IsSendTrack())
    {
        SetNumAudioInputs (0);
        SetNumAudioOutputs (0);
    }
    else if (IsAudioTrack())
    {
        SetNumAudioInputs (2);
        SetNumAudioOutputs (2);
    }
    else if (IsInstrumentTrack())
    {
        SetNumMidiInputs (1);
        SetNumMidiOutputs (1);
        SetNumAudioOutputs (2);
    }
}

bool TrackData::IsEditable() const
{
    // A track with neither timeline patterns nor clips is not editable, whatever its kind.
    return IsNormalTrack() && (GetCount() > 0 || HasClipPatterns());
}

// The order of the tests matters. Type 1 gives a MIDI pattern; type 97 (1 + 32 + 64) has the
// instrument bit too, but its drum bits fail the plain instrument test, so it goes on to the drum
// pattern. A send track reaches the end.
int TrackData::GetPatternKind() const noexcept
{
    if (IsAudioTrack())
        return PatternData::audioPattern;
    if (IsPlainInstrumentTrack())
        return PatternData::midiPattern;
    if (IsDrumTrack() || UsesDrumSampler())
        return PatternData::drumPattern;
    if (IsMasterTrack())
        return 3;
    return PatternData::noType;
}

//==============================================================================

void TrackData::flushHeldNotes()
{
    if (GetNumMidiInputs() > 0)
        FlushHeldNotes (false);
}

// A real change also clears autoArmed, so the new state counts as set by hand. Setting the same
// value again returns early: autoArmed stays and the GUI hears nothing.
void TrackData::SetArmRecord (bool on)
{
    if (arm_record == on)
        return;
    arm_record = on;
    autoArmed = false;
    NotifyGui (DT_TRACK, DF_ARM_RECORD);
}

bool TrackData::IsArmed() const
{
    auto* song = GetSong();
    return arm_record && song != nullptr && song->IsTimelineViewShown();
}

void TrackData::SetMute (bool on)
{
    if (mute == on)
        return;
    mute = on;
    // Tested after the change, so unmuting a track that mute_by_solo still silences flushes as
    // well.
    if (mute || mute_by_solo)
        flushHeldNotes();
    NotifyGui (DT_TRACK, DF_MUTE);
}

void TrackData::SetSolo (bool on)
{
    if (solo == on)
        return;
    solo = on;
    // Soloing lifts both mutes by writing the fields directly, so the GUI gets DF_SOLO but no
    // DF_MUTE. Turning solo off does not bring the earlier mute back.
    if (solo)
    {
        mute = false;
        mute_by_solo = false;
    }
    NotifyGui (DT_TRACK, DF_SOLO);
}

// The master track is left out, so another track's solo cannot mute it through here. There is no
// test for an unchanged value: each call with true flushes again.
void TrackData::SetMuteBySolo (bool on)
{
    if (IsMasterTrack())
        return;
    mute_by_solo = on;
    if (mute || on)
        flushHeldNotes();
}

void TrackData::SetMonitor (bool on)
{
    // Turning monitoring off ends the held notes, except on an instrument track with input focus,
    // which keeps them. Because inputFocus is read here, it must be up to date before the call.
    if (! on && ! (IsInstrumentTrack() && inputFocus))
        flushHeldNotes();
    monitor = on;
}

void TrackData::SetInputChannelFlags (int flags)
{
    if (flags == input_channel_flags)
        return;
    // Flushed while the old flags still apply: the release of a key on a channel that the new
    // flags leave out might never arrive.
    flushHeldNotes();
    input_channel_flags = flags;
}

void TrackData::SetInputDeviceSlot (int slot)
{
    if (slot != input_device_slot)
        flushHeldNotes();
    input_device_slot = slot;
}

void TrackData::SetTrackIndex (int index)
{
    trackIndex = index;
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->SetTrackIndex (index);
    if (outputRack != nullptr)
        outputRack->SetTrackIndex (index);
}

// The setting lives in the rack: without one it reads as false and SetForceMono does nothing.
bool TrackData::GetForceMono() const { return outputRack != nullptr && outputRack->GetForceMono(); }

void TrackData::SetForceMono (bool on)
{
    if (outputRack != nullptr)
        outputRack->SetForceMono (on);
}

void TrackData::SetOutputRack (RackData* rack)
{
    // Runs before the pointer changes, so the note-offs still go to the old rack. Attaching a
    // first rack, or the same one again, flushes nothing.
    if (outputRack != nullptr && outputRack.get() != rack)
        flushHeldNotes();

    outputRack = rack;
    if (rack == nullptr)
        return;

    rack->SetTrackIndex (trackIndex);

    if (UsesDrumSampler())
        return;

    // The kind follows the instrument, without touching jacks or patterns.
    auto* chain = rack->GetSignalChain (0);
    // The selected slot of the first chain decides. A drum sampler there makes the type 1 + 32 +
    // 64 = 97; without one, a drum track falls back to 1. A track that already has the drum
    // sampler bit returned above and keeps its type.
    auto* selectedSlot = chain != nullptr ? chain->GetProcessor (chain->GetSelectedChildIndex()) : nullptr;
    if (selectedSlot != nullptr && selectedSlot->GetDrumSampler() != nullptr)
        type = instrumentKind | drumKind | drumSamplerKind;
    else if (IsDrumTrack())
        type = instrumentKind;
}

void TrackData::SetOutputTrack (TrackData* track)
{
    // A counted pointer, so the old target outlives the assignment below and can still receive its
    // note-offs. Null means that the track was playing into its own rack.
    Ptr previous = outputTrack;
    // Choosing the current target again works as a toggle. If A already routes to B, sending C to
    // A clears C's routing instead of making a chain.
    if (track == outputTrack.get() || (track != nullptr && track->GetOutputTrack() != nullptr))
        outputTrack = nullptr;
    else
        outputTrack = track;
    if (outputTrack != previous)
        releaseHeldNotesOn (previous.get());
}

void TrackData::releaseHeldNotesOn (TrackData* destination)
{
    // The key's own release would reach the new target, which never heard the note-on. The
    // notes stay recorded at the input, where that release still clears them.
    auto* jack = GetNumMidiInputs() > 0 ? GetFirstMidiInputJack() : nullptr;
    if (jack == nullptr || ! IsInstrumentTrack())
        return;
    for (int i = 0; i < jack->GetNumHeldNotes(); ++i)
    {
        const auto note = jack->GetHeldNote (i);
        if (note == MidiJack::badNoteIndex)
            break;
        // MIDI channels run from 1 to 16, and JUCE's noteOff expects one of them, so a stored 0
        // becomes 1.
        const auto channel = juce::jlimit (1, 16, jack->GetHeldNoteChannel (i));
        if (auto* particle = AcquireMidiParticleWithMessage (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0)))
        {
            // Puts the note-off on the track's output channel, so that it can match a note-on that
            // left on that channel.
            ApplyOutputChannel (particle);
            (destination != nullptr ? destination : this)->PutRoutedMidi (particle);
        }
    }
}

bool TrackData::OwnsObject (const ServerObject* object) const
{
    if (object == nullptr)
        return false;
    if (object->GetUid() == uid)
        return true;
    return outputRack != nullptr && outputRack->IsAncestorOf (object);
}

double TrackData::GetLastPatternEnd() const
{
    // The patterns are sorted by start and do not overlap, so the last one also ends last and no
    // maximum is needed. Walking backwards skips children that are not timeline patterns.
    for (int i = children.size(); --i >= 0;)
        if (auto* pattern = GetTimelinePattern (i))
            return pattern->GetEndBeat();
    return 0.0;
}

//==============================================================================

void TrackData::CopyFrom (const TrackData* other)
{
    // Copying a track onto itself would clear its children below before they could be copied.
    if (other == nullptr || other == this)
        return;

    CopyListFrom (other);

    tempo = other->tempo;
    SetType (other->type);
    track_icon_index = other->track_icon_index;
    SetArmRecord (other->arm_record);
    // Written before SetMute, which reads it to decide on the flush. SetSolo comes after both
    // because turning solo on clears them.
    mute_by_solo = other->mute_by_solo;
    SetMute (other->mute);
    SetSolo (other->solo);
    audio_input_channel_left = other->audio_input_channel_left;
    audio_input_channel_right = other->audio_input_channel_right;
    // Has to precede SetMonitor, which reads it.
    inputFocus = other->inputFocus;
    SetMonitor (other->monitor);
    route_midi_notes_out_channel = other->route_midi_notes_out_channel;
    SetInputChannelFlags (other->input_channel_flags);
    output_channel = other->output_channel;
    input_device_slot = other->input_device_slot;
    transpose = other->transpose;

    // Assigned directly, so both tracks share one rack, and the rack keeps the index and the type
    // keeps the value they had.
    outputRack = other->outputRack;
    frozen = other->frozen;

    StopPatterns();
    children.clear();
    selectedChild = -1;
    // Patterns are deep copies added through AddPattern, which selects each one; the DeselectAll
    // at the end undoes that.
    for (int i = 0; i < other->GetCount(); ++i)
        if (auto* source = other->GetTimelinePattern (i))
        {
            PatternData::Ptr copy = new PatternData (source->GetPatternType());
            copy->Copy (source, true);
            AddPattern (copy.get());
        }

    ResetClipSlots();
    // Null source slots are skipped but the index is kept, so each clip lands in the slot number
    // it had.
    for (int i = 0; i < other->clipSlots.size(); ++i)
        if (auto* source = other->clipSlots.getObjectPointerUnchecked (i))
        {
            ClipPatternData::Ptr copy = new ClipPatternData (source->GetPatternType());
            copy->CopyFrom (source, true);
            SetClipPattern (i, copy.get(), true);
        }

    DeselectAll();
}

void TrackData::PrepareForDeletion()
{
    // Without this, a job waiting for the server lock could add a pattern after the automation
    // targets were released.
    CancelJobs();
    ReleaseAutomationTargets();

    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->ClearAutomationTargets();
    for (auto* preset : patternPresets)
        preset->ClearAutomationTargets();

    if (outputRack != nullptr)
        outputRack->PrepareForDeletion();
}

//==============================================================================
// File format.

namespace
{
/** The progress window's Cancel (through the watcher or the worker pool) stops reads and writes;
    the caller then treats the element as incomplete. */
bool interrupted()
{
    return IsWorkerJobCancelled() || GetProgressWatcherStatus();
}

// A missing attribute keeps the current value; 1 or more reads as true, 0 or a negative number as
// false.
bool readFlag (const juce::XmlElement& e, const char* attribute, bool current)
{
    return GetIntAttributeSafely (e, attribute, current ? 1 : 0) > 0;
}
} // namespace

// Gives ReadXml its number of progress steps, so it must count the same elements that advance a
// step there; presets do not. A cancel returns the partial count.
int TrackData::CountPatternElements (const juce::XmlElement* element)
{
    if (element == nullptr)
        return 0;

    int count = 0;
    for (auto* child : element->getChildIterator())
    {
        if (interrupted())
            break;
        if (IsXmlTag (*child, ContentXml::pattern) || IsXmlTag (*child, TrackXml::clipPattern))
            ++count;
    }
    return count;
}

bool TrackData::ReadXml (const juce::XmlElement* element, const juce::String& songFilePath, double songTempo)
{
    // Comes first so that Freeze, further down, finds a track with a tempo. It takes effect even
    // when the element is then rejected.
    SetTempo (songTempo);

    if (element == nullptr || ! ChildListData::ReadXml (element))
        return false;

    const auto& e = *element;
    // The type leads because SetMonitor and GetPatternKind depend on it. Here and below, a missing
    // attribute generally leaves the track's current value.
    SetType (GetIntAttributeSafely (e, TrackXml::type, type));
    track_icon_index = GetIntAttributeSafely (e, TrackXml::trackIconIndex, track_icon_index);
    SetArmRecord (readFlag (e, TrackXml::armRecord, arm_record));
    mute_by_solo = readFlag (e, TrackXml::muteBySolo, mute_by_solo);
    SetMute (readFlag (e, TrackXml::mute, mute));
    // Must follow the mutes: an element with both mute 1 and solo 1 leaves a newly soloed track
    // unmuted.
    SetSolo (readFlag (e, TrackXml::solo, solo));
    SetMonitor (readFlag (e, TrackXml::monitor, monitor));
    transpose = GetIntAttributeSafely (e, TrackXml::transpose, transpose);

    // The older single channel: n selects channel n alone, 0 every channel.
    const int channel = GetIntAttributeSafely (e, TrackXml::inputChannel, 0);
    // Channel 3 gives 1 << 2 = 4. The limit of 31 keeps the shift at 1 << 30 or below, inside a
    // positive int; anything outside 1 to 31 gives 0. The result is just the default for the flags
    // attribute, which wins when present.
    const int flagsFromChannel = (channel > 0 && channel <= 31) ? (1 << (channel - 1)) : 0;
    SetInputChannelFlags (GetIntAttributeSafely (e, TrackXml::inputChannelFlags, flagsFromChannel));

    output_channel = GetIntAttributeSafely (e, TrackXml::outputChannel, output_channel);
    SetInputDeviceSlot (GetIntAttributeSafely (e, TrackXml::inputDeviceSlot, input_device_slot));
    // The uids and the rack name are kept as text; the outputRack and outputTrack pointers are not
    // changed here.
    output_rack_uid = UidTextAsWritten (e.getStringAttribute (TrackXml::outputRackUid, output_rack_uid));
    output_rack_name = e.getStringAttribute (TrackXml::outputRackName, output_rack_name);
    output_track_uid = UidTextAsWritten (e.getStringAttribute (TrackXml::outputTrackUid, output_track_uid));
    route_midi_notes_out_channel = GetIntAttributeSafely (e, TrackXml::routeMidiNotesOutChannel, route_midi_notes_out_channel);
    audio_input_channel_left = GetIntAttributeSafely (e, TrackXml::audioInputChannelLeft, audio_input_channel_left);
    audio_input_channel_right = GetIntAttributeSafely (e, TrackXml::audioInputChannelRight, audio_input_channel_right);
    midi_compression_low = GetFiniteDoubleAttribute (e, TrackXml::midiCompressionLow, midi_compression_low);
    midi_compression_high = GetFiniteDoubleAttribute (e, TrackXml::midiCompressionHigh, midi_compression_high);
    midi_compression_ratio = GetFiniteDoubleAttribute (e, TrackXml::midiCompressionRatio, midi_compression_ratio);
    midi_compression_full_on = readFlag (e, TrackXml::midiCompressionFullOn, midi_compression_full_on);

    if (e.getBoolAttribute (TrackXml::frozen, false))
    {
        const auto file = ClipPatternData::FrozenFileBesideSong (e.getStringAttribute (TrackXml::frozenAudioFile), songFilePath);
        // False because the audio belongs to the saved song, so unfreezing must not delete it.
        Freeze (file, false);
    }

    // GetPatternKind answers 3 for a master track, so its children are created with noType
    // instead.
    const int childKind = IsMasterTrack() ? PatternData::noType : GetPatternKind();

    // A file's patterns usually follow one another: one that starts where every pattern so far
    // has ended, and after each of their starts, overlaps none, so the overlap walk (a pass over
    // the track per pattern) is left out.
    double latestStart = -std::numeric_limits<double>::infinity(), latestEnd = latestStart;
    const auto extendEnd = [&] (const PatternData& p)
    {
        latestStart = juce::jmax (latestStart, p.GetStartBeat());   // NaN never wins
        latestEnd = juce::jmax (latestEnd, p.GetEndBeat());
    };
    // Patterns the track held before the read count too, or a new one could overlap them
    // unnoticed.
    for (int i = 0; i < GetCount(); ++i)
        if (auto* existing = GetTimelinePattern (i))
            extendEnd (*existing);
    UniqueChildNames names (*this);

    BeginWorkerSubSteps (CountPatternElements (element));
    for (auto* child : e.getChildIterator())
    {
        if (interrupted())
            return false;

        if (IsXmlTag (*child, ContentXml::pattern))
        {
            PatternData::Ptr pattern = new PatternData (childKind);
            pattern->ReadXml (child, songFilePath, songTempo);
            const double start = pattern->GetStartBeat();
            // After a pattern from 0 to 4, one from 4 to 8 is clear, while one starting at 2 is
            // not. The second test catches a start equal to that of a zero-length pattern, and a
            // NaN start or end fails a comparison, so doubtful cases take the overlap walk.
            const bool clear = start >= latestEnd && ! IsLessOrNearlyEqual (start, latestStart)
                            && pattern->GetEndBeat() >= start;
            addPattern (pattern.get(), &names, ! clear);
            if (! clear)
                names.Invalidate();   // the overlap walk may have removed or split patterns
            // Uses the bounds the pattern has after being added. The maxima never shrink, so a
            // neighbour trimmed by the walk can at worst leave latestEnd too late, which costs a
            // needless walk.
            extendEnd (*pattern);
            AdvanceWorkerSubStep();
        }
        else if (IsXmlTag (*child, TrackXml::clipPattern))
        {
            ClipPatternData::Ptr clip = new ClipPatternData (childKind);
            clip->ReadXml (child, songFilePath, songTempo);
            // The scene index is the slot number that WriteXml stored, so clips return to their
            // slots with the gaps between them.
            SetClipPattern (clip->GetSceneIndex(), clip.get(), false);
            AdvanceWorkerSubStep();
        }
        else if (IsXmlTag (*child, TrackXml::patternPreset))
        {
            PatternData::Ptr preset = new PatternData (childKind);
            preset->ReadXml (child, songFilePath, songTempo);
            patternPresets.add (preset);
        }
        else if (IsXmlTag (*child, TrackXml::generatorPreset))
        {
            auto preset = std::make_unique<GeneratorPreset>();
            preset->ReadXml (*child);
            generatorPresets.add (preset.release());
        }
    }

    DeselectAll();
    // Asked once more because a cancel during the last child comes after the loop's final check.
    return ! interrupted();
}

bool TrackData::WriteXml (juce::XmlElement& e, const juce::String& songFilePath, MovedFilesMap& moved)
{
    ChildListData::WriteXml (&e);
    // The shown name goes into the file, so an unnamed instrument track keeps its instrument's.
    e.setAttribute (ModelXml::name, GetName());

    e.setAttribute (TrackXml::type, type);
    e.setAttribute (TrackXml::trackIconIndex, track_icon_index);
    e.setAttribute (TrackXml::armRecord, arm_record ? 1 : 0);
    e.setAttribute (TrackXml::mute, mute ? 1 : 0);
    e.setAttribute (TrackXml::solo, solo ? 1 : 0);
    e.setAttribute (TrackXml::muteBySolo, mute_by_solo ? 1 : 0);
    e.setAttribute (TrackXml::monitor, monitor ? 1 : 0);
    e.setAttribute (TrackXml::transpose, transpose);
    e.setAttribute (TrackXml::inputChannelFlags, input_channel_flags);
    e.setAttribute (TrackXml::outputChannel, output_channel);
    e.setAttribute (TrackXml::inputDeviceSlot, input_device_slot);
    if (outputRack != nullptr)
        e.setAttribute (TrackXml::outputRackUid, outputRack->GetUidString());
    if (outputTrack != nullptr)
        e.setAttribute (TrackXml::outputTrackUid, outputTrack->GetUidString());
    e.setAttribute (TrackXml::routeMidiNotesOutChannel, route_midi_notes_out_channel);
    e.setAttribute (TrackXml::audioInputChannelLeft, audio_input_channel_left);
    e.setAttribute (TrackXml::audioInputChannelRight, audio_input_channel_right);
    e.setAttribute (TrackXml::midiCompressionLow, midi_compression_low);
    e.setAttribute (TrackXml::midiCompressionHigh, midi_compression_high);
    e.setAttribute (TrackXml::midiCompressionRatio, midi_compression_ratio);
    e.setAttribute (TrackXml::midiCompressionFullOn, midi_compression_full_on ? 1 : 0);

    if (frozen)
    {
        e.setAttribute (TrackXml::frozen, 1);
        if (frozenPlayer != nullptr)
        {
            const auto stored = frozenPlayer->GetStoredFileName (juce::File (songFilePath), moved);
            // Just the file name is stored; ReadXml looks for it beside the song, so the song's
            // folder can be moved as a whole.
            e.setAttribute (TrackXml::frozenAudioFile, stored.getFileName());
            // The written element now refers to this audio, so a later unfreeze must leave it on
            // disk.
            deleteFrozenFileOnUnfreeze = false;
        }
    }

    bool complete = true;
    XmlChildAppender written (e);
    for (auto* child : children)
    {
        if (interrupted())
            return false;
        // The write stands left of the &&, so it still runs after an earlier pattern has failed;
        // the other way round, the remaining patterns would be skipped.
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            complete = pattern->WriteXml (*written.Create (ContentXml::pattern), songFilePath, moved) && complete;
    }

    for (int slot = 0; slot < clipSlots.size(); ++slot)
    {
        if (interrupted())
            return false;
        if (auto* clip = clipSlots.getObjectPointerUnchecked (slot))
        {
            // Clips can move between slots, so the index is refreshed before it is written.
            clip->SetSceneIndex (slot);
            complete = clip->WriteXml (*written.Create (TrackXml::clipPattern), songFilePath, moved) && complete;
        }
    }

    for (auto* preset : generatorPresets)
    {
        if (interrupted())
            return false;
        preset->WriteXml (*written.Create (TrackXml::generatorPreset));
    }

    for (auto* preset : patternPresets)
    {
        if (interrupted())
            return false;
        complete = preset->WriteXml (*written.Create (TrackXml::patternPreset), songFilePath, moved) && complete;
    }

    return complete && ! interrupted();
}

bool TrackData::ExportTrackPlusRack (const juce::File& file)
{
    juce::XmlElement root (TrackXml::trackPlusRack);
    root.setAttribute (ModelXml::version, TrackXml::fileVersion);
    root.setAttribute (ModelXml::name, GetName());
    root.setAttribute (ModelXml::description, description);

    // WriteXml fills this map; an incomplete element returns before any of the moves is carried
    // out or the export is saved.
    MovedFilesMap moved;
    if (! WriteXml (*root.createNewChildElement (TrackXml::track), file.getFullPathName(), moved))
        return false;

    if (outputRack != nullptr)
        outputRack->WriteXml (root.createNewChildElement (RackXml::rack), file.getParentDirectory().getFullPathName());

    // The audio files are moved before the XML that names them is saved, and a failed move skips
    // the save. Players are repointed only after both succeed, so until then they keep their
    // present files.
    if (! moved.CarryOut() || ! SaveXmlFileSafely (root, file, false))
        return false;
    moved.RepointPlayers();
    return true;
}
