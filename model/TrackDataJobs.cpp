/*
 * Runs a track's slower and stateful work: loading audio files in the background, keeping pattern
 * and plug-in presets, freezing, and passing on tempo, controllers and properties. A file request
 * is stored as one order, which a pool job takes, loads without the server lock and then inserts
 * under it. Queueing, cancelling and running meet in that order, guarded by jobLock, and in the
 * jobsCancelled flag. Freezing swaps the live rack for a streamed file, and the tempo reaches that
 * player through the same path as the patterns. Property changes go to the rack, the song or the
 * track's own fields, then to the GUI and the automation recorder.
 */
#include "model/TrackData.h"

#include "app/FileHelpers.h"
#include "app/NumericHelpers.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioStreamPlayer.h"
#include "model/FrozenPlayerTempo.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

//==============================================================================
// Jobs.

/** One queued request of a track ("TrackDataJob"). It counts the track while it is queued or
    running, so the track never dies under it; it takes the track's latest order when it starts,
    and does nothing once the track has cancelled its jobs (it left its song). */
class TrackData::Job : public juce::ThreadPoolJob
{
public:
    // The count rises on the thread that queues the job, so pendingJobs already includes it while
    // it waits in the pool.
    explicit Job (TrackData& t) : juce::ThreadPoolJob ("TrackDataJob"), track (&t) { track->pendingJobs.fetch_add (1); }
    // The destructor body runs before the members are destroyed, so the count is lowered while the
    // job's reference still holds the track.
    ~Job() override { track->pendingJobs.fetch_sub (1); }

    // jobRunLock keeps two jobs of one track from running at once. The order is taken at the
    // start, not at queueing: if three files are requested before the first job starts, that job
    // runs the third request and the other two find jobNone and end at once. A request made while
    // a job runs stays stored for the next job.
    JobStatus runJob() override
    {
        const juce::ScopedLock running (track->jobRunLock);
        JobOrder order;
        if (! track->jobsCancelled.load() && track->takeJobOrder (order))
            track->runJobOrder (order);
        return jobHasFinished;
    }

private:
    Ptr track;
};

// Overwrites any order not yet taken, so the newest request wins whatever its kind: a load to the
// timeline still waiting here is replaced by a later audition.
void TrackData::queueJob (int kind, const juce::File& file, double beat)
{
    {
        const juce::ScopedLock sl (jobLock);
        jobOrder.kind = kind;
        jobOrder.file = file;
        jobOrder.beat = beat;
        // The tempo is copied at request time, because the job runs on another thread and must not
        // read the track's tempo while SetTempo changes it.
        jobOrder.tempo = tempo;
    }
    // A new request makes a track usable again after CancelJobs; without this its jobs would
    // return without taking an order.
    jobsCancelled.store (false);

    auto* pool = GetWorkerThreadPool();
    if (pool == nullptr)
        return;

    const auto fileName = kind == jobAudition ? file.getFileNameWithoutExtension() : file.getFileName();
    pool->AddJob (new Job (*this), TRANS ("Loading") + ": " + fileName, false, false, true);
}

// Copies and clears the order in one locked step, so one request is run by one job. Returns false
// when an earlier job has already taken it or CancelJobs cleared it.
bool TrackData::takeJobOrder (JobOrder& order)
{
    const juce::ScopedLock sl (jobLock);
    if (jobOrder.kind == jobNone)
        return false;
    order = jobOrder;
    jobOrder = {};
    return true;
}

void TrackData::runJobOrder (const JobOrder& order)
{
    switch (order.kind)
    {
        case jobAudition:       LoadAuditionFile (order.file, order.tempo); break;
        case jobLoadToTimeline: LoadFileToTimeline (order.file, order.beat, order.tempo); break;
        case jobLoadToClip:     LoadFileToClip (order.file, order.tempo); break;
        default: break;
    }
}

void TrackData::CancelJobs()
{
    // Set under the server lock, and read by a job under the same lock before it inserts
    // anything: a job either finished its change before the track left, or changes nothing.
    // Its counted reference keeps the track alive until it is gone, so nobody waits here.
    jobsCancelled.store (true);
    // With the order cleared, takeJobOrder has nothing to hand to a job that is still waiting.
    const juce::ScopedLock sl (jobLock);
    jobOrder = {};
}

void TrackData::AuditionAudioFile (const juce::File& file)
{
    if (! FileExists (file.getFullPathName()))
    {
        StopAudition();
        return;
    }
    queueJob (jobAudition, file, 0.0);
}

void TrackData::QueueLoadToTimeline (const juce::File& file, double beat) { queueJob (jobLoadToTimeline, file, beat); }
// The beat of 0.0 is a filler: runJobOrder does not pass a beat to LoadFileToClip.
void TrackData::QueueLoadToClip (const juce::File& file) { queueJob (jobLoadToClip, file, 0.0); }

// Swaps the pointer under auditionLock, which GetAuditionPattern takes too, so a reader gets
// either the old or the new pattern. Null ends the audition.
void TrackData::setAuditionPattern (PatternData* pattern)
{
    PatternData::Ptr previous;
    {
        const juce::ScopedLock sl (auditionLock);
        previous = auditionPattern;   // released outside the lock, never by the audio thread
        auditionPattern = pattern;
    }
}

void TrackData::StopAudition() { setAuditionPattern (nullptr); }

PatternData* TrackData::GetAuditionPattern() const
{
    const juce::ScopedLock sl (auditionLock);
    return auditionPattern.get();
}

// Works from its arguments alone and touches no track state, which lets the load jobs call it
// before they take the server lock. Returns null if the file is missing or cannot be loaded, so
// callers must check before they insert anything.
PatternData::Ptr TrackData::loadAudioPattern (const juce::File& file, bool asClip, double bpm)
{
    if (! file.existsAsFile())
        return nullptr;

    PatternData::Ptr pattern = asClip ? new ClipPatternData (PatternData::audioPattern) : new PatternData (PatternData::audioPattern);
    if (! pattern->LoadAudioFile (file, bpm))
        return nullptr;
    return pattern;
}

// The file is checked again here, since it may have gone between the request and the job. A
// missing file ends the current audition, while one that exists but fails to load leaves it
// running.
void TrackData::LoadAuditionFile (const juce::File& file, double bpm)
{
    if (! file.existsAsFile())
    {
        StopAudition();
        return;
    }

    // Built on the worker without the server lock; only the hand-over is locked.
    auto pattern = loadAudioPattern (file, false, bpm);
    if (pattern == nullptr)
        return;

    const ScopedServerLock sl;
    // The song is fetched after the load and under the lock, because the track may have left it
    // while the file was being read.
    auto* song = GetSong();
    if (song == nullptr || jobsCancelled.load())
        return;
    auditionPosition = 0.0;

    double start = song->GetClipPlayPosition();
    if (song->IsPlaying())
    {
        // The launch length is counted in bars and converted with the bar length; when it is zero
        // or less, the next whole position is used instead. With one bar of 4 and a play position
        // of 5.3, floor(1.325) + 1 is 2, so the start is 8. A position exactly on 8 moves on to
        // 12.
        const double launch = song->GetPatternLaunchLength() > 0 ? song->GetPatternLaunchLength() * song->GetBarLength() : 1.0;
        // A multiple of the launch length, so the start lies exactly on a launch boundary.
        start = (std::floor (start / launch) + 1.0) * launch;
    }
    // The pattern is placed and launched before setAuditionPattern publishes it, so a reader of
    // the audition pointer does not meet it half set up.
    pattern->MoveTo (start, true);
    pattern->Launch (start, 0.0);
    setAuditionPattern (pattern.get());
}

// The beat comes from the order, so the pattern lands where the user asked, however long the load
// took. A failed load returns early and changes neither the timeline nor the audition.
void TrackData::LoadFileToTimeline (const juce::File& file, double beat, double bpm)
{
    auto pattern = loadAudioPattern (file, false, bpm);
    if (pattern == nullptr)
        return;

    const ScopedServerLock sl;
    if (jobsCancelled.load())
        return;
    pattern->MoveTo (beat, true);
    AddPattern (pattern.get());
    if (auto* song = GetSong())
        song->FitViewportToPatterns();
    StopAudition();
    NotifyGui (DT_PATTERN, DF_ADD);
}

void TrackData::LoadFileToClip (const juce::File& file, double bpm)
{
    auto pattern = loadAudioPattern (file, true, bpm);
    // dynamic_cast of a null pointer gives null, so the check below covers a failed load as well
    // as a wrong type.
    auto* clip = dynamic_cast<ClipPatternData*> (pattern.get());
    if (clip == nullptr)
        return;

    const ScopedServerLock sl;
    if (jobsCancelled.load())
        return;
    // The target slot is read now, not at request time: the clip selected when the load ends
    // receives the file.
    SetClipPattern (selectedClip, clip, true);
    if (auto* song = GetSong())
        song->FitViewportToPatterns();
    StopAudition();
    NotifyGui (DT_CLIP_PATTERN, DF_ADD);
}

//==============================================================================
// Presets.

void TrackData::SavePatternPreset (const juce::String& presetName)
{
    auto* selectedPattern = GetTimelinePattern (selectedChild);
    if (! IsInstrumentTrack() || selectedPattern == nullptr)
        return;

    // The preset is a separate copy, so later edits to the selected pattern do not change it.
    PatternData::Ptr copy = new PatternData (selectedPattern->GetPatternType());
    copy->Copy (selectedPattern, true);
    copy->SetName (presetName.isEmpty() ? juce::String ("Preset") : presetName, true);
    patternPresets.add (copy);
}

namespace
{
// Wraps a step past either end: with 4 presets, -1 becomes 3 and 4 becomes 0. An empty list gives
// -1, which the array lookup in the apply methods turns into null.
int wrapIndex (int index, int count) noexcept
{
    if (count <= 0)
        return -1;
    if (index < 0)
        return count - 1;
    return index >= count ? 0 : index;
}
} // namespace

void TrackData::PreviousEmbeddedPatternPreset() { ApplyEmbeddedPatternPreset (wrapIndex (patternPresetIndex - 1, patternPresets.size())); }
void TrackData::NextEmbeddedPatternPreset() { ApplyEmbeddedPatternPreset (wrapIndex (patternPresetIndex + 1, patternPresets.size())); }

// The index is stored even when nothing can be applied, so that the next step continues from
// there.
void TrackData::ApplyEmbeddedPatternPreset (int index)
{
    patternPresetIndex = index;
    auto* preset = patternPresets[index].get();
    auto* selectedPattern = GetTimelinePattern (selectedChild);
    if (preset == nullptr || selectedPattern == nullptr)
        return;

    // Start and end are read before Copy overwrites the pattern and put back afterwards, so the
    // preset replaces the content but not the place on the timeline. The end is set last, after
    // the move.
    const double start = selectedPattern->GetStartBeat(), end = selectedPattern->GetEndBeat();
    selectedPattern->Copy (preset, true);
    selectedPattern->Stop();
    selectedPattern->MoveTo (start, true);
    selectedPattern->SetEndBeat (end);
}

void TrackData::AddPatternFromPreset (int index)
{
    auto* preset = patternPresets[index].get();
    if (preset == nullptr)
        return;

    DeselectAll();
    PatternData::Ptr copy = new PatternData (preset->GetPatternType());
    copy->Copy (preset, true);
    copy->MoveTo (std::floor (GetLastPatternEnd()), true);
    // A short loop is drawn out to 32 beats: a loop of 8 beats placed at 16 ends at 48 and so
    // plays four times. Longer loops and patterns without a loop keep their copied length.
    if (copy->GetLoop() && copy->GetLoopLength() < 32.0)
        copy->SetEndBeat (copy->GetStartBeat() + 32.0);
    AddPattern (copy.get());
}

namespace
{
// Follows the selection from the rack to its selected chain and on to that chain's selected slot.
// Null at any step gives null, so callers need just one check.
StreamProcessorData* selectedInstrumentSlot (RackData* rack)
{
    if (rack == nullptr)
        return nullptr;
    auto* chain = rack->GetSignalChain (rack->GetSelectedChildIndex());
    return chain != nullptr ? chain->GetProcessor (chain->GetSelectedChildIndex()) : nullptr;
}
} // namespace

void TrackData::SaveGeneratorPreset (const juce::String& presetName)
{
    auto* slot = selectedInstrumentSlot (outputRack.get());
    auto* instance = slot != nullptr ? slot->GetPlugin() : nullptr;
    if (instance == nullptr)
        return;

    auto preset = std::make_unique<GeneratorPreset>();
    // The plug-in's file name is kept beside its state, since ApplyEmbeddedPluginPreset compares
    // it before restoring anything.
    preset->plugin_name = slot->GetPluginFileName();
    preset->preset_name = presetName.isEmpty() ? juce::String ("Preset") : presetName;
    instance->getCurrentProgramStateInformation (preset->state);
    generatorPresets.add (preset.release());
}

// Takes ownership of the preset and hands it to the array; null is ignored.
void TrackData::AddGeneratorPreset (std::unique_ptr<GeneratorPreset> preset)
{
    if (preset != nullptr)
        generatorPresets.add (preset.release());
}

void TrackData::PreviousEmbeddedPluginPreset() { ApplyEmbeddedPluginPreset (wrapIndex (generatorPresetIndex - 1, generatorPresets.size())); }
void TrackData::NextEmbeddedPluginPreset() { ApplyEmbeddedPluginPreset (wrapIndex (generatorPresetIndex + 1, generatorPresets.size())); }

// The index moves on even when the preset belongs to another plug-in. Stepping can therefore pass
// over such presets instead of getting stuck in front of them.
void TrackData::ApplyEmbeddedPluginPreset (int index)
{
    generatorPresetIndex = index;
    auto* slot = selectedInstrumentSlot (outputRack.get());
    auto* instance = slot != nullptr ? slot->GetPlugin() : nullptr;
    // JUCE's object arrays return null for an index out of range, which covers the -1 of an empty
    // list.
    auto* preset = generatorPresets[index];
    // A state block only ever goes to the plug-in it was taken from.
    if (instance == nullptr || preset == nullptr || preset->plugin_name != slot->GetPluginFileName())
        return;
    instance->setCurrentProgramStateInformation (preset->state.getData(), (int) preset->state.getSize());
}

//==============================================================================
// Freezing.

namespace
{
// Visits the slots of chain 0 and skips empty ones; a rack without that chain is left alone.
// Freeze and Unfreeze share it, so both reach the same slots.
template <typename Function>
void forEachSlotOfFirstChain (RackData& rack, Function&& function)
{
    if (auto* chain = rack.GetSignalChain (0))
        for (int i = 0; i < chain->GetCount(); ++i)
            if (auto* slot = chain->GetProcessor (i))
                function (*slot);
}
} // namespace

// A second call while frozen is ignored, so the first file and its delete flag stay in force. If
// the file does not exist, the track still counts as frozen and its rack is frozen too, but there
// is no player.
void TrackData::Freeze (const juce::File& file, bool deleteOnUnfreeze)
{
    if (frozen)
        return;
    frozen = true;

    if (file.existsAsFile())
    {
        deleteFrozenFileOnUnfreeze = deleteOnUnfreeze;
        frozenPlayer = new AudioStreamPlayer();
        // The name is known before the background load ends, so a save meanwhile keeps it.
        frozenPlayer->SetFileName (file);
        // The streaming player stretches by varispeed only; its pitch-preserving stretch would
        // leave the track silent.
        frozenPlayer->SetPreservePitch (false);
        // The file was rendered at the track's tempo; before the song gives the track one, the
        // first tempo it gets is the file's.
        frozenTempoPending = true;
        passTempoToFrozenPlayer();
        // Loaded without a tempo, so that a tempo change before the load ends is kept.
        frozenPlayer->LoadFileAsync (file, 0.0);
        DeselectAll();
    }

    if (outputRack != nullptr)
    {
        outputRack->Freeze();
        forEachSlotOfFirstChain (*outputRack, [] (StreamProcessorData& slot) { slot.Freeze(); });
    }
}

// Shared by Freeze and SetTempo, so the player gets its tempo by the same rule at the start and on
// later changes. Without a player it does nothing.
void TrackData::passTempoToFrozenPlayer()
{
    if (frozenPlayer != nullptr)
        PassTempoToFrozenPlayer (*frozenPlayer, tempo, frozenTempoPending);
}

void TrackData::Unfreeze()
{
    if (! frozen)
        return;
    frozen = false;

    if (outputRack != nullptr)
    {
        outputRack->Unfreeze();
        forEachSlotOfFirstChain (*outputRack, [] (StreamProcessorData& slot) { slot.RequestUnfreeze(); });
    }

    // This must come before the player is dropped, because DeleteFrozenFile asks the player for
    // the file.
    DeleteFrozenFile();
    frozenPlayer = nullptr;
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->Unfreeze();
}

// Deletes the rendering and its peak file, but only if Freeze was told to. The peak file's name is
// the full audio name plus the suffix, as in take.wav.audiopeak.
void TrackData::DeleteFrozenFile()
{
    if (frozenPlayer == nullptr || ! deleteFrozenFileOnUnfreeze)
        return;

    const auto file = frozenPlayer->GetFile();
    if (file.existsAsFile())
    {
        // The player is let go before the deletion, since an open file can refuse to be deleted on
        // Windows. The path was copied above because the player can no longer be asked.
        frozenPlayer = nullptr;
        juce::File (file.getFullPathName() + ".audiopeak").deleteFile();
        file.deleteFile();
    }
}

void TrackData::SeekFrozen (double position)
{
    if (frozen && ! silenced && frozenPlayer != nullptr)
        frozenPlayer->SetPosition (position);
}

// A silenced track answers like one without a player, with an empty string; SeekFrozen ignores it
// under the same condition.
juce::String TrackData::GetFrozenFileName() const
{
    if (frozen && ! silenced && frozenPlayer != nullptr)
        return frozenPlayer->GetFile().getFullPathName();
    return {};
}

void TrackData::SetSilenced (bool on)
{
    silenced = on;
    if (outputRack != nullptr)
        outputRack->SetSilenced (on);
}

void TrackData::ReopenAudioPlayers()
{
    if (! IsAudioTrack())
        return;
    // Children that are not patterns fail the cast and are passed over, and clip slots may be
    // empty, hence the null test below.
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->ReopenPlayer();
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->ReopenPlayer();
}

//==============================================================================
// Tempo, position, controllers and properties.

void TrackData::SetTempo (double bpm)
{
    // Stored first, because passTempoToFrozenPlayer reads the member and not the argument.
    tempo = bpm;
    passTempoToFrozenPlayer();
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->SetTempo (bpm);
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->SetTempo (bpm);

    // Unlike freezing, which stays in chain 0, the tempo goes to the slots of every chain in the
    // rack.
    if (outputRack != nullptr)
    {
        outputRack->GetAutomationSet()->SetTempo (bpm);
        for (int c = 0; c < outputRack->GetCount(); ++c)
            if (auto* chain = outputRack->GetSignalChain (c))
                for (int i = 0; i < chain->GetCount(); ++i)
                    if (auto* slot = chain->GetProcessor (i))
                        slot->SetTempo (bpm);
    }
}

void TrackData::SetPlayStartMarker (double beat)
{
    playStartMarker = beat;
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->GetAutomationSet()->SetTempo (tempo);
}

// Scales 0..1 to 0..127 and reports whether the stored step changed, so small movements send no
// repeated messages: 0.5 and 0.503 both round to 64, and the second returns false. The setters
// clamp when they build the message.
bool TrackData::setControllerValue (int& stored, double value)
{
    const int v = juce::roundToInt (value * 127.0);
    if (v == stored)
        return false;
    stored = v;
    return true;
}

namespace
{
// MIDI channels in JUCE run from 1 to 16. An output channel of zero or below falls back to 1, and
// 17 is limited to 16.
int controllerChannel (int outputChannel) noexcept { return outputChannel > 0 ? juce::jlimit (1, 16, outputChannel) : 1; }
} // namespace

void TrackData::SetPitchWheel (double value)
{
    // Multiplying by 128 spreads the stored step over the 14-bit wheel range: 0.5 is stored as 64
    // and sent as 8192, the centre.
    if (setControllerValue (pitchWheel, value))
        SendControllerMessage (juce::MidiMessage::pitchWheel (1, juce::jlimit (0, 16383, pitchWheel * 128)));
}

void TrackData::SetModWheel (double value)
{
    // In the MIDI standard, controller 1 is the modulation wheel; expression below uses 11 and
    // sustain 64.
    if (setControllerValue (modWheel, value))
        SendControllerMessage (juce::MidiMessage::controllerEvent (controllerChannel (output_channel), 1, juce::jlimit (0, 127, modWheel)));
}

void TrackData::SetExpression (double value)
{
    if (setControllerValue (expression, value))
        SendControllerMessage (juce::MidiMessage::controllerEvent (controllerChannel (output_channel), 11, juce::jlimit (0, 127, expression)));
}

// MIDI receivers treat 64 and above as pedal down, so 0.5, which rounds to 64, already holds the
// notes.
void TrackData::SetSustain (double value)
{
    if (setControllerValue (sustain, value))
        SendControllerMessage (juce::MidiMessage::controllerEvent (controllerChannel (output_channel), 64, juce::jlimit (0, 127, sustain)));
}

void TrackData::SetAftertouch (double value)
{
    if (setControllerValue (aftertouch, value))
        SendControllerMessage (juce::MidiMessage::channelPressureChange (controllerChannel (output_channel), juce::jlimit (0, 127, aftertouch)));
}

// The index matters just for the send amount. Rack properties are skipped when there is no rack,
// yet the GUI notice and the automation record at the end still follow.
void TrackData::SetProperty (int function, int index, const ServerValue& value)
{
    auto* rack = outputRack.get();
    switch (function)
    {
        case DF_POST_GAIN:
            if (rack != nullptr)
                rack->SetGain (PositionToGain (value.GetDouble(), 0.8, -50.0));
            break;
        case DF_SOLO:
            // Solo goes through the song, which finds the track by its index; a track without a
            // song ignores it.
            if (auto* song = GetSong())
                song->SetTrackSolo (song->IndexOfChildObject (this), value.GetBool());
            break;
        case DF_MUTE:
            if (rack != nullptr)
                rack->SetMute (value.GetBool());
            break;
        // The transpose cases are steps that ignore the value and add up: one octave up and one
        // semitone down give +11.
        case DF_TRANSPOSE_OCTAVE_UP:     transpose += 12; break;
        case DF_TRANSPOSE_OCTAVE_DOWN:   transpose -= 12; break;
        case DF_TRANSPOSE_SEMITONE_UP:   transpose += 1; break;
        case DF_TRANSPOSE_SEMITONE_DOWN: transpose -= 1; break;
        case DF_TRANSPOSE_RESET:         transpose = 0; break;
        case DF_MONITOR:                 SetMonitor (value.GetBool()); break;
        case DF_ARM_RECORD:              SetArmRecord (value.GetBool()); break;
        case DF_PITCH_WHEEL:             SetPitchWheel (value.GetDouble()); break;
        case DF_MOD_WHEEL:               SetModWheel (value.GetDouble()); break;
        case DF_EXPRESSION_PEDAL:        SetExpression (value.GetDouble()); break;
        case DF_SUSTAIN_PEDAL:           SetSustain (value.GetDouble()); break;
        case DF_AFTERTOUCH:              SetAftertouch (value.GetDouble()); break;
        case DF_FILTER_LOW_CUT:
            if (rack != nullptr)
                rack->SetFilterLowCut (value.GetDouble());
            break;
        case DF_FILTER_HIGH_CUT:
            if (rack != nullptr)
                rack->SetFilterHighCut (value.GetDouble());
            break;
        case DF_SEND_AMOUNT:
            if (rack != nullptr)
                rack->SetSendAmount (index, PositionToGain (value.GetDouble(), 0.8, -50.0));
            break;
        case DF_PAN_LOGARITHMIC:
            // Maps the control's 0..1 to -1..1 before the pan curve: 0.5 becomes 0, the middle,
            // and 0.25 becomes -0.5.
            if (rack != nullptr)
                rack->SetPan (PositionToPan (value.GetDouble() * 2.0 - 1.0));
            break;
        default:
            break;
    }

    NotifyGui (DT_TRACK, function);
    RecordAutomation (this, DT_TRACK, function, value.GetDouble(), -1);
}

// Mixer values are read back from the rack and come out empty when there is none; controllers and
// switches come from the track itself.
ServerValue TrackData::GetProperty (int function, int index)
{
    auto* rack = outputRack.get();
    switch (function)
    {
        case DF_POST_GAIN:
        case DF_SOLO:
        case DF_MUTE:
        case DF_FILTER_LOW_CUT:
        case DF_FILTER_HIGH_CUT:
        case DF_PAN_LOGARITHMIC:
            return rack != nullptr ? rack->GetProperty (function, index) : ServerValue();
        case DF_SEND_AMOUNT:
            return rack != nullptr ? rack->GetProperty (function, index) : ServerValue();
        // These are commands rather than stored values, so the answer is a fixed true and not the
        // current transposition.
        case DF_TRANSPOSE_OCTAVE_UP:
        case DF_TRANSPOSE_OCTAVE_DOWN:
        case DF_TRANSPOSE_SEMITONE_UP:
        case DF_TRANSPOSE_SEMITONE_DOWN:
        case DF_TRANSPOSE_RESET:
            return ServerValue::FromBool (true);
        case DF_MONITOR:          return ServerValue::FromBool (monitor);
        case DF_ARM_RECORD:       return ServerValue::FromBool (IsArmed());
        case DF_PITCH_WHEEL:      return ServerValue::FromDouble (GetPitchWheel());
        case DF_MOD_WHEEL:        return ServerValue::FromDouble (GetModWheel());
        case DF_EXPRESSION_PEDAL: return ServerValue::FromDouble (GetExpression());
        case DF_SUSTAIN_PEDAL:    return ServerValue::FromDouble (GetSustain());
        case DF_AFTERTOUCH:       return ServerValue::FromDouble (GetAftertouch());
        default:                  return {};
    }
}
