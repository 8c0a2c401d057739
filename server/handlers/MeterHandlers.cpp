/*
 * Reads the current signal levels of songs, tracks, racks, chains and processor slots for display;
 * nothing here changes the model. Most targets keep their levels in an IOBox, which JacksOf finds
 * from the target kind and a1. Tracks are handled before that lookup because their levels depend
 * on their type and state, and their output is taken from their output rack.
 */
#include "server/handlers/MeterHandlers.h"

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/MixHandlerSupport.h"

namespace MeterFamily
{
using namespace MixArgs;

// The jacks of the object a meter reads; null when the target has none or the object is missing.
IOBox* JacksOf (Server& s, int target, const ServerValue& a1)
{
    // Tracks are not listed: both callers deal with DT_TRACK first. A missing object breaks out to
    // the shared null return.
    switch (target)
    {
        case DT_SONG:
            if (auto* song = s.GetSong (a1))
                return &song->GetIOBox();
            break;
        case DT_RACK: case DT_AUDIO_EFFECT_RACK:
            if (auto* rack = s.GetRack (a1))
                return &rack->GetIOBox();
            break;
        case DT_SIGNAL_CHAIN: case DT_AUDIO_EFFECT_SIGNAL_CHAIN:
            if (auto* chain = s.GetSignalChain (a1))
                return &chain->GetIOBox();
            break;
        case DT_STREAM_PROCESSOR: case DT_AUDIO_EFFECT_STREAM_PROCESSOR:
            if (auto* slot = s.GetStreamProcessor (a1))
                return &slot->GetIOBox();
            break;
        default:
            break;
    }
    return nullptr;
}

ServerValue MidiInputLevel (Server& s, int target, const ServerValue& a1)
{
    if (target == DT_TRACK)
    {
        auto* track = s.GetTrack (a1);
        // A missing object reads as silence, 0.0, for the MIDI level, while AudioLevel answers
        // with an empty value.
        if (track == nullptr)
            return ServerValue::FromDouble (0.0);
        // A track shows what it hears only while it listens: monitored, focused or recording.
        const bool listening = track->GetMonitor() || (track->IsInstrumentTrack() && track->HasInputFocus())
                               || track->GetRecordingPattern() != nullptr;
        return ServerValue::FromDouble (listening ? track->GetMidiInputLevel() : 0.0);
    }
    auto* jacks = JacksOf (s, target, a1);
    return ServerValue::FromDouble (jacks != nullptr ? jacks->GetMidiInputLevel() : 0.0);
}

ServerValue AudioLevel (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    // a2 is the channel to read and must be an int; without it there is no level to choose.
    if (! MixArgs::IsInt (a2))
        return {};
    const int channel = a2.GetInt();
    const bool input = function == DF_AUDIO_INPUT_VU;
    // Picks the input or output side once, so the branches below need only find the right box.
    auto level = [&] (IOBox& box) {
        return ServerValue::FromDouble (input ? box.GetAudioInputLevel (channel) : box.GetAudioOutputLevel (channel));
    };

    if (target == DT_TRACK)
    {
        auto* track = s.GetTrack (a1);
        if (track == nullptr)
            return {};
        // A track that is not an audio track shows 0.0 as its audio input.
        if (input)
            return ServerValue::FromDouble (track->IsAudioTrack() ? track->GetAudioInputLevel (channel) : 0.0);
        // A track without an output rack is reported as silent, not as missing.
        auto* rack = track->GetOutputRack();
        return ServerValue::FromDouble (rack != nullptr ? rack->GetIOBox().GetAudioOutputLevel (channel) : 0.0);
    }
    // Handled ahead of JacksOf because a rack that is not an audio rack must read 0.0.
    // DT_AUDIO_EFFECT_RACK goes through JacksOf and does not get this test.
    if (target == DT_RACK)
    {
        auto* rack = s.GetRack (a1);
        if (rack == nullptr)
            return {};
        return rack->IsAudioRack() ? level (rack->GetIOBox()) : ServerValue::FromDouble (0.0);
    }
    auto* jacks = JacksOf (s, target, a1);
    return jacks != nullptr ? level (*jacks) : ServerValue();
}
} // namespace MeterFamily

void RegisterMeterHandlers (Server& server)
{
    using namespace MeterFamily;
    auto& s = server;
    s.RegisterHandler (DF_MIDI_INPUT_VU, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return MidiInputLevel (s, target, a1);
    });
    // The id passed on tells AudioLevel which side of the jacks is wanted.
    for (int function : { DF_AUDIO_INPUT_VU, DF_AUDIO_OUTPUT_VU })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return AudioLevel (s, target, id, a1, a2);
        });
}
