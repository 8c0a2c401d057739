/*
 * Reads and changes the mixer values of songs, tracks, racks, chains, processor slots, patterns,
 * drum pads, notes and the metronome. One call serves both purposes: an empty a2 asks, a usable
 * one sets. A write normally records an undo point, changes the model, tells the views or live
 * controls where the case does so, and then reads the value back, so the answer is what the model
 * kept. Gains enter and leave as fader positions but are stored as gains. The only state held here
 * is the global gain, which belongs to its handler.
 */
#include "server/handlers/MixerStripHandlers.h"

#include "engine/AudioInterfaceProcessor.h"
#include "engine/BaseAudioPlayer.h"
#include "engine/Metronome.h"
#include "instruments/DrumSampler.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/UndoHistory.h"
#include "server/handlers/MixHandlerSupport.h"

namespace MixerStripFamily
{
using namespace MixArgs;

ServerValue Flag (bool on) { return ServerValue::FromBool (on); }

// Drum sounds: mute and solo name the pad by a1 when it is given, else the selected one.
int DrumSoundIndex (const DrumSampler& sampler, const ServerValue& a1)
{
    return a1.IsEmpty() ? sampler.GetSelectedSoundIndex() : a1.GetInt();
}

// A null chain is skipped, and a rack without chains answers false.
bool AnyChainSoloed (const RackData& rack)
{
    for (int i = 0; i < rack.GetCount(); ++i)
        if (auto* chain = rack.GetSignalChain (i); chain != nullptr && chain->GetSolo())
            return true;
    return false;
}

//==================================================================================================
ServerValue Mute (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto result = Flag (false);
    // The undo point comes before the change, since it has to hold the old state. For a drum sound
    // a1 is a pad index within the sampler, so the point gets an empty a1 instead.
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_MUTE, target == DT_DRUM_SOUND ? ServerValue() : a1);

    switch (target)
    {
        case DT_SONG:
            if (auto* song = s.GetSong (a1))
            {
                // The value of a2 does not matter here: true and false both clear the mutes, so
                // this case cannot mute the whole song. Without a2 it only tells whether a rack is
                // muted.
                if (IsBoolOrInt (a2))
                {
                    song->UnmuteAll();
                    s.NotifyGui (DT_TRACK, DF_MUTE);
                }
                result = Flag (song->AnyRackMuted());
            }
            break;

        case DT_TRACK: case DT_RACK: case DT_TRACK_HEADER:
            if (auto* rack = RackOfTrack (s, a1))
            {
                // The three targets share the output rack of the track that a1 names. A text is no
                // switch position, so it only reads. The live controls get the state read back
                // from the rack, as 1.0 or 0.0.
                if (IsBoolOrInt (a2))
                {
                    rack->SetMute (a2.GetBool());
                    s.NotifyGui (DT_TRACK, DF_MUTE);
                    s.UpdateLiveControlsForTarget (DT_RACK, DF_MUTE, rack, rack->GetMute() ? 1.0 : 0.0, -1);
                }
                result = Flag (rack->GetMute());
            }
            break;

        case DT_PATTERN:
            // a1 is not used: the change reaches the selected patterns on the tracks of the
            // current song. Muting is stored inverted, so a2 true sets active to false and the
            // answer becomes true. With several patterns selected the answer is that of the last
            // one, and an empty a2 answers false without looking at a pattern.
            if (! a2.IsEmpty())
                if (auto* song = s.GetSong (-1))
                    for (int t = 0; t < song->GetCount(); ++t)
                        if (auto* track = song->GetTrack (t))
                            for (int p = 0; p < track->GetCount(); ++p)
                                if (auto* pattern = track->GetTimelinePattern (p); pattern != nullptr && pattern->IsSelected())
                                {
                                    pattern->SetActive (! a2.GetBool());
                                    s.NotifyGui (DT_PATTERN, DF_ACTIVE);
                                    result = Flag (! pattern->IsActive());
                                }
            break;

        case DT_SIGNAL_CHAIN: case DT_AUDIO_EFFECT_SIGNAL_CHAIN:
            if (auto* chain = s.GetSignalChain (a1))
            {
                // Chains accept an a2 of any kind that is not empty, where tracks want a bool or
                // an int.
                if (! a2.IsEmpty())
                {
                    chain->SetMute (a2.GetBool());
                    s.UpdateLiveControlsForTarget (DT_SIGNAL_CHAIN, DF_MUTE, chain, chain->GetMute() ? 1.0 : 0.0, -1);
                }
                result = Flag (chain->GetMute());
            }
            break;

        case DT_DRUM_SOUND:
            if (auto* sampler = s.GetCurrentDrumSampler())
            {
                // The index is resolved once, so the change and the answer concern the same pad.
                const int index = DrumSoundIndex (*sampler, a1);
                if (! a2.IsEmpty())
                {
                    sampler->SetSoundMute (index, a2.GetBool());
                    s.NotifyGui (DT_DRUM_SOUND, DF_MUTE);
                }
                result = Flag (sampler->IsSoundMuted (index));
            }
            break;

        default:
            break;
    }
    return result;
}

// Built like Mute, except that track and chain solos are set through the parent, the song or the
// rack, and not on the object itself.
ServerValue Solo (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto result = Flag (false);
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_SOLO, target == DT_DRUM_SOUND ? ServerValue() : a1);

    switch (target)
    {
        case DT_SONG:
            if (auto* song = s.GetSong (a1))
            {
                // As with the song's mute, true and false both clear, and the answer is read
                // afterwards.
                if (IsBoolOrInt (a2))
                {
                    song->UnsoloAll();
                    s.NotifyGui (DT_TRACK, DF_SOLO);
                }
                result = Flag (song->AnyRackSoloed());
            }
            break;

        case DT_TRACK: case DT_RACK: case DT_TRACK_HEADER:
            if (auto* song = s.GetSong (-1))
            {
                // SoloTrack wants a track index, so an a1 that is no int falls back to the
                // selected track. An a1 of 2 goes to index 2 whatever is selected.
                if (IsBoolOrInt (a2))
                    song->SoloTrack (IsInt (a1) ? a1.GetInt() : song->GetSelectedChildIndex(), a2.GetBool());
                // The master rack answers for the whole song: with only one other rack soloed it
                // still reports true, and its own solo flag is not consulted.
                if (auto* rack = RackOfTrack (s, a1))
                    result = Flag (rack->IsMasterRack() ? song->AnyRackSoloed() : rack->GetSolo());
            }
            break;

        case DT_SIGNAL_CHAIN:
            if (auto* rack = s.GetRack (-1))
            {
                // a1 is an index within the selected rack, and empty means the selected chain. The
                // chain is looked up before the change, so an index without a chain ends with the
                // answer false and no call to SetChainSolo.
                const int index = a1.IsEmpty() ? rack->GetSelectedChildIndex() : a1.GetInt();
                if (auto* chain = rack->GetSignalChain (index))
                {
                    if (! a2.IsEmpty())
                    {
                        rack->SetChainSolo (a2.GetBool(), index);
                        s.UpdateLiveControlsForTarget (DT_SIGNAL_CHAIN, DF_SOLO, chain, chain->GetSolo() ? 1.0 : 0.0, -1);
                    }
                    result = Flag (chain->GetSolo());
                }
            }
            break;

        case DT_DRUM_SOUND:
            if (auto* sampler = s.GetCurrentDrumSampler())
            {
                const int index = DrumSoundIndex (*sampler, a1);
                if (! a2.IsEmpty())
                {
                    sampler->SetSoundSolo (index, a2.GetBool());
                    s.NotifyGui (DT_DRUM_SOUND, DF_SOLO);
                }
                result = Flag (sampler->IsSoundSoloed (index));
            }
            break;

        default:
            break;
    }
    return result;
}

// Serves three read-only questions told apart by function, so there is no undo point and no
// notification. A pairing of function and target that has no branch here answers false.
ServerValue SoloQuery (Server& s, int target, int function, const ServerValue& a1)
{
    auto result = Flag (false);
    if (function == DF_MUTE_BY_SOLO)
    {
        // For a target other than a drum sound the sampler pointer is null, and the answer stays
        // false.
        if (auto* sampler = target == DT_DRUM_SOUND ? s.GetCurrentDrumSampler() : nullptr)
            result = Flag (sampler->IsSoundMutedBySolo (DrumSoundIndex (*sampler, a1)));
    }
    else if (function == DF_ANY_SIBLINGS_SOLO)
    {
        // Tracks and racks ask the current rack bank, chains the selected rack. a1 is not read, so
        // the asking chain counts along with its siblings: the only soloed chain in a rack still
        // gets true.
        if (target == DT_TRACK || target == DT_RACK)
        {
            if (auto* bank = s.GetCurrentRackBank())
                result = Flag (bank->AnyRackSoloed());
        }
        else if (target == DT_SIGNAL_CHAIN)
        {
            if (auto* rack = s.GetRack (-1))
                result = Flag (AnyChainSoloed (*rack));
        }
    }
    else if (target == DT_SONG) // DF_CAN_TOGGLE_SOLO_RACKS
    {
        if (auto* song = s.GetSong (a1))
            result = Flag (song->GetRackBank()->IsSoloActive());
    }
    return result;
}

//==================================================================================================
ServerValue PostGain (Server& s, double& globalGain, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The calibration's tone level is no song state: no undo point. Its fader reaches unity at 1.
    if (target == DT_RECORDING_CALIBRATION)
    {
        auto* engine = s.GetAudioEngine();
        if (engine == nullptr)
            return {};
        auto& calibration = engine->GetCalibrationProcessor();
        // The tone's fader has a scale of its own: 1.0 becomes 0.8, which the fader law turns into
        // unity gain, and 0.5 becomes 0.4. The answer divides by 0.8 again, so unity comes back as
        // 1.0.
        if (IsUsable (a2))
            calibration.SetToneAmplitude (FaderGain (0.8 * a2.GetDouble()));
        return ServerValue::FromDouble (FaderPosition (calibration.GetToneAmplitude()) / 0.8);
    }

    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_POST_GAIN, target == DT_DRUM_SOUND ? ServerValue() : a1);

    // A NaN, a text or a colour leaves set false and turns the call into a read; the 0.0 is then
    // not used by any case. A position of 0.8 gives a gain of 1.0.
    const bool set = IsUsable (a2);
    const double gain = set ? FaderGain (a2.GetDouble()) : 0.0;

    switch (target)
    {
        case DT_GLOBAL:
            // globalGain refers to the value the registered handler keeps alive, so it lasts from
            // one call to the next.
            if (set)
                globalGain = gain;
            return Position (globalGain);

        case DT_SONG:
            if (auto* song = s.GetSong (a1))
            {
                if (set)
                {
                    // The gain is narrowed to float here, so the position sent to the live
                    // controls is computed from the stored gain and not from a2.
                    song->SetGain ((float) gain);
                    s.UpdateLiveControlsForTarget (DT_SONG, DF_POST_GAIN, song, FaderPosition (song->GetGain()), -1);
                }
                return Position (song->GetGain());
            }
            break;

        case DT_TRACK:
            if (auto* track = s.GetTrack (a1))
                if (auto* rack = track->GetOutputRack())
                {
                    if (set)
                    {
                        rack->SetGain (gain);
                        const double position = FaderPosition (rack->GetGain());
                        // The same position goes out twice, under DT_TRACK with the track and
                        // under DT_RACK with the rack, so that a control attached to either one
                        // follows.
                        s.UpdateLiveControlsForTarget (DT_TRACK, DF_POST_GAIN, track, position, -1);
                        s.UpdateLiveControlsForTarget (DT_RACK, DF_POST_GAIN, rack, position, -1);
                    }
                    return Position (rack->GetGain());
                }
            break;

        case DT_PATTERN: case DT_CLIP_PATTERN:
            // Only an audio pattern with a player carries this gain, and another pattern answers
            // empty. The test has to come first because the answer is read from the player.
            if (auto* pattern = s.GetPattern (a1); pattern != nullptr && pattern->IsAudioPatternWithPlayer())
            {
                if (set)
                {
                    pattern->SetAudioGain (gain);
                    s.NotifyGui (target, DF_POST_GAIN);
                }
                return Position (pattern->GetAudioPlayer()->GetGain());
            }
            break;

        case DT_RACK: case DT_AUDIO_EFFECT_RACK:
            if (auto* rack = s.GetRack (a1))
            {
                if (set)
                {
                    rack->SetGain (gain);
                    // Audio effect racks report under DT_RACK too, as audio effect chains do under
                    // DT_SIGNAL_CHAIN below.
                    s.UpdateLiveControlsForTarget (DT_RACK, DF_POST_GAIN, rack, FaderPosition (rack->GetGain()), -1);
                }
                return Position (rack->GetGain());
            }
            break;

        case DT_SIGNAL_CHAIN: case DT_AUDIO_EFFECT_SIGNAL_CHAIN:
            if (auto* chain = s.GetSignalChain (a1))
            {
                if (set)
                {
                    chain->SetGain (gain);
                    s.UpdateLiveControlsForTarget (DT_SIGNAL_CHAIN, DF_POST_GAIN, chain, FaderPosition (chain->GetGain()), -1);
                }
                return Position (chain->GetGain());
            }
            break;

        case DT_STREAM_PROCESSOR: case DT_DRUM_SOUND_STREAM_PROCESSOR:
            // The target decides which lookup interprets a1. Drum pad slots still send their
            // updates as DT_STREAM_PROCESSOR.
            if (auto* slot = target == DT_STREAM_PROCESSOR ? s.GetStreamProcessor (a1) : s.GetDrumSoundStreamProcessor (a1))
            {
                if (set)
                {
                    slot->SetPostGain (gain);
                    s.UpdateLiveControlsForTarget (DT_STREAM_PROCESSOR, DF_POST_GAIN, slot, FaderPosition (slot->GetPostGain()), -1);
                }
                return Position (slot->GetPostGain());
            }
            break;

        case DT_METRONOME:
            if (auto* song = s.GetSong (-1))
                if (auto* metronome = song->GetMetronome())
                {
                    if (set)
                        metronome->SetVolume (gain);
                    return Position (metronome->GetVolume());
                }
            break;

        case DT_DRUM_SOUND:
            // The gain acts on the selected pad: SetSoundGain takes no index and a1 is not read,
            // unlike in Mute and Solo. Without a selected sound the answer is empty.
            if (auto* sampler = s.GetCurrentDrumSampler(); sampler != nullptr && sampler->GetSound (-1) != nullptr)
            {
                if (set)
                {
                    sampler->SetSoundGain (gain);
                    s.NotifyGui (DT_DRUM_SOUND, DF_POST_GAIN);
                }
                return Position (sampler->GetSoundGain());
            }
            break;

        default:
            break;
    }
    // An empty answer means that the object was not found or the target has no such gain, which a
    // caller can tell from the position 0.0 of a fader at the bottom.
    return {};
}

// Null for targets other than the two slot kinds, which makes SlotSetting answer empty.
StreamProcessorData* SlotOf (Server& s, int target, const ServerValue& a1)
{
    if (target == DT_STREAM_PROCESSOR)
        return s.GetStreamProcessor (a1);
    if (target == DT_DRUM_SOUND_STREAM_PROCESSOR)
        return s.GetDrumSoundStreamProcessor (a1);
    return nullptr;
}

// One body for pre-gain, wet/dry mix and bypass. Bypass is what remains after the two tests, so
// another id registered for this body would act as a bypass unless it gets a branch of its own.
// The id also goes into the undo point, which keeps the three settings apart there.
ServerValue SlotSetting (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (! a2.IsEmpty())
        UndoPoint (s, target, function, a1);

    auto* slot = SlotOf (s, target, a1);
    if (slot == nullptr)
        return {};

    if (function == DF_PRE_GAIN)
    {
        if (IsUsable (a2))
        {
            // Pre-gain follows the fader law in both directions: 0.8 is set as gain 1.0 and
            // reported as 0.8 again.
            slot->SetPreGain (FaderGain (a2.GetDouble()));
            s.UpdateLiveControlsForTarget (target, DF_PRE_GAIN, slot, FaderPosition (slot->GetPreGain()), -1);
        }
        return Position (slot->GetPreGain());
    }
    if (function == DF_WET_DRY_MIX)
    {
        if (IsUsable (a2))
        {
            // The mix is passed on as it comes, without the fader law, and the answer is the value
            // the slot kept.
            slot->SetWetDryMix (a2.GetDouble());
            s.UpdateLiveControlsForTarget (DT_STREAM_PROCESSOR, DF_WET_DRY_MIX, slot, slot->GetWetDryMix(), -1);
        }
        return ServerValue::FromDouble (slot->GetWetDryMix());
    }
    // DF_BYPASS
    if (! a2.IsEmpty())
    {
        slot->SetBypass (a2.GetBool());
        s.UpdateLiveControlsForTarget (target, DF_BYPASS, slot, slot->GetBypass() ? 1.0 : 0.0, -1);
        s.NotifyGui (target, DF_BYPASS);
    }
    return Flag (slot->GetBypass());
}

//==================================================================================================
ServerValue Pan (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Notes take reals only, so this flag is the strict one; setOther widens it for the other
    // targets.
    const bool set = IsReal (a2) && ! std::isnan (a2.GetDouble());
    // Notes are left out because their case sets a point of its own, once there is a note to
    // change.
    if (IsReal (a2) && target != DT_NOTE)
        UndoPoint (s, target, DF_PAN_LOGARITHMIC, target == DT_DRUM_SOUND ? ServerValue() : a1);
    // Ints and bools count as settings everywhere but on notes; a text or a colour is no
    // position and would centre the pan.
    const bool setOther = set || ((IsInt (a2) || IsBool (a2)) && target != DT_NOTE);
    // Computed ahead of the switch even when a2 holds no number; the result is used only where set
    // or setOther is true.
    const double pan = PositionToPan (a2.GetDouble());

    switch (target)
    {
        case DT_TRACK: case DT_RACK:
            // DT_TRACK reaches the output rack by way of the track, DT_RACK asks for a rack
            // directly. The answer converts the stored pan back into a position.
            if (auto* rack = target == DT_TRACK ? RackOfTrack (s, a1) : s.GetRack (a1))
            {
                if (setOther)
                    rack->SetPan (pan);
                return ServerValue::FromDouble (PanToPosition (rack->GetPan()));
            }
            break;

        case DT_SIGNAL_CHAIN: case DT_AUDIO_EFFECT_SIGNAL_CHAIN:
            if (auto* chain = s.GetSignalChain (a1))
            {
                if (setOther)
                    chain->SetPan (pan);
                return ServerValue::FromDouble (PanToPosition (chain->GetPan()));
            }
            break;

        case DT_DRUM_SOUND:
            // Pan goes to the selected pad, as the gain does, and a1 does not choose another.
            if (auto* sampler = s.GetCurrentDrumSampler(); sampler != nullptr && sampler->GetSound (-1) != nullptr)
            {
                if (setOther)
                    sampler->SetSoundPan (pan);
                return ServerValue::FromDouble (PanToPosition (sampler->GetSoundPan()));
            }
            break;

        case DT_NOTE:
            if (auto* pattern = s.GetPattern (-1))
                if (auto* note = pattern->GetCurrentNote())
                {
                    if (set)
                    {
                        // Set only when a current note exists and a2 is usable, so a plain read or
                        // a missing note adds nothing to the history.
                        UndoPoint (s, DT_NOTE, DF_UNDO);
                        note->SetPan (pan);
                    }
                    return ServerValue::FromDouble (PanToPosition (note->GetPan()));
                }
            break;

        default:
            break;
    }
    return {};
}

// Both cuts share this body, and function chooses the side. The values pass through unconverted in
// both directions, and a target other than a track or a drum sound answers empty.
ServerValue Filter (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (! a2.IsEmpty())
        UndoPoint (s, target, function, target == DT_DRUM_SOUND ? ServerValue() : a1);

    const bool set = IsUsable (a2);
    const bool high = function == DF_FILTER_HIGH_CUT;
    if (target == DT_TRACK)
    {
        if (auto* rack = RackOfTrack (s, a1))
        {
            if (set)
            {
                // The conditional runs only one of the two setters, so a call for one cut does not
                // set the other.
                high ? rack->SetFilterHighCut (a2.GetDouble()) : rack->SetFilterLowCut (a2.GetDouble());
                s.UpdateLiveControlsForTarget (DT_TRACK, function, rack, high ? rack->GetFilterHighCut() : rack->GetFilterLowCut(), -1);
            }
            return ServerValue::FromDouble (high ? rack->GetFilterHighCut() : rack->GetFilterLowCut());
        }
    }
    else if (target == DT_DRUM_SOUND)
    {
        if (auto* sampler = s.GetCurrentDrumSampler(); sampler != nullptr && sampler->GetSound (-1) != nullptr)
        {
            if (set)
            {
                high ? sampler->SetSoundHighCut (a2.GetDouble()) : sampler->SetSoundLowCut (a2.GetDouble());
                s.NotifyGui (DT_DRUM_SOUND, function);
            }
            return ServerValue::FromDouble (high ? sampler->GetSoundHighCut() : sampler->GetSoundLowCut());
        }
    }
    return {};
}
} // namespace MixerStripFamily

void RegisterMixerStripHandlers (Server& server)
{
    using namespace MixerStripFamily;
    // s is itself a reference, so capturing it by reference binds the server and stays valid after
    // this function returns. The server has to outlive its handlers.
    auto& s = server;
    s.RegisterHandler (DF_MUTE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Mute (s, target, a1, a2);
    });
    s.RegisterHandler (DF_SOLO, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Solo (s, target, a1, a2);
    });
    // The same lambda serves three ids; the id it is called with tells SoloQuery which question
    // was asked.
    for (int function : { DF_MUTE_BY_SOLO, DF_ANY_SIBLINGS_SOLO, DF_CAN_TOGGLE_SOLO_RACKS })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue&, const ServerValue&) {
            return SoloQuery (s, target, id, a1);
        });

    // The DT_GLOBAL gain is the server's own, unity from the start and never saved.
    auto globalGain = std::make_shared<double> (1.0);
    // The pointer is captured by value, so the gain lives as long as the handler and copies of the
    // handler share it.
    s.RegisterHandler (DF_POST_GAIN, [&s, globalGain] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return PostGain (s, *globalGain, target, a1, a2);
    });
    // SlotSetting branches on the id, as Filter does below, so it is forwarded here and not
    // ignored as in the handlers for a single function.
    for (int function : { DF_PRE_GAIN, DF_WET_DRY_MIX, DF_BYPASS })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return SlotSetting (s, target, id, a1, a2);
        });

    s.RegisterHandler (DF_PAN_LOGARITHMIC, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Pan (s, target, a1, a2);
    });
    for (int function : { DF_FILTER_HIGH_CUT, DF_FILTER_LOW_CUT })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return Filter (s, target, id, a1, a2);
        });
    // The track and its rack are looked up and nothing more: the pair is a read that answers empty.
    s.RegisterHandler (DF_FILTER_LOW_HIGH_CUT, [] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        return ServerValue();
    });
}
