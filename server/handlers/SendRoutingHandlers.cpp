/*
 * Answers the server's calls for the mixer's routing: each setting is read and, when a value
 * argument comes with the call, changed first. The registration at the end ties every function id
 * to a lambda that passes its arguments to a free function here. In those, a1 picks the track,
 * rack or chain, and the later arguments carry a send index, a side or the new value. A target
 * that does not fit, or an a1 that finds nothing, gives an empty value. Where an undo point is
 * taken it comes before the change, and apart from Route the result is read back from the model,
 * so callers see what was stored.
 */
#include "server/handlers/SendRoutingHandlers.h"

#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/UndoHistory.h"
#include "server/handlers/MixHandlerSupport.h"

namespace SendRoutingFamily
{
using namespace MixArgs;

// Turns a track pointer into the index that callers use. A null track, such as an output that is
// not set, or a missing song gives -1, so callers can pass a getter's result on unchecked.
int IndexInSong (Server& s, const TrackData* track)
{
    auto* song = s.GetSong (-1);
    return song != nullptr && track != nullptr ? song->IndexOfChildObject (track) : -1;
}

//==================================================================================================
ServerValue SendMode (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (target != DT_TRACK)
        return {};
    // The point is taken before the rack is looked up and changed, so that it holds the mode from
    // before the call.
    if (! a2.IsEmpty())
        UndoPoint (s, target, function, a1);
    auto* rack = RackOfTrack (s, a1);
    if (rack == nullptr)
        return {};

    // The two modes exclude each other, and each function id both selects its own mode and asks
    // about it.
    const bool pre = function == DF_PRE_SEND;
    // Only a true value acts. DF_PRE_SEND with 0 on a rack in pre mode leaves it there and returns
    // true; leaving pre mode takes DF_POST_SEND with a true value.
    if (IsBoolOrInt (a2) && a2.GetBool())
        pre ? rack->SetPreSend (true) : rack->ResetSendMode();
    return ServerValue::FromBool (pre ? rack->GetPreSend() : rack->GetPostSend());
}

// Here a2 is the index of the send within the rack and a3 the new amount. Without a real in a3 the
// call is a plain read and takes no undo point.
ServerValue SendAmount (Server& s, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    if (target != DT_TRACK)
        return {};
    if (IsReal (a3))
        UndoPoint (s, target, DF_SEND_AMOUNT, a1, a2);
    auto* rack = RackOfTrack (s, a1);
    if (rack == nullptr || ! IsInt (a2))
        return {};

    // The rack stores a gain while callers deal in fader positions, so the value goes through
    // FaderGain on the way in and through Position on the way out. An int in a3 is not taken as an
    // amount.
    if (IsReal (a3) && IsUsable (a3))
        rack->SetSendAmount (a2.GetInt(), FaderGain (a3.GetDouble()));
    return Position (rack->GetSendAmount (a2.GetInt()));
}

ServerValue SendTrackIndex (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* rack = target == DT_TRACK ? RackOfTrack (s, a1) : nullptr;
    if (rack == nullptr || ! IsInt (a2))
        return {};
    // Answers with the receiving track's index in the song, not with a send index; -1 when the
    // rack gives no track for a2.
    return ServerValue::FromInt (IndexInSong (s, rack->GetSendTrack (a2.GetInt())));
}

// Adds or removes one send. The meaning of a2 depends on the function: for DF_ROUTE_TO_SEND it is
// the index of the receiving track in the song, otherwise the index of a send within the rack. The
// result is empty whether or not anything changed.
ServerValue Route (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (target != DT_TRACK)
        return {};
    // Recorded under DF_UNDO with an empty argument rather than under the routing function and the
    // track.
    if (IsInt (a2))
        UndoPoint (s, target, DF_UNDO, {});
    auto* song = s.GetSong (-1);
    // The song is checked first because the routing branch below uses it without another check.
    auto* rack = song != nullptr ? RackOfTrack (s, a1) : nullptr;
    if (rack == nullptr || ! IsInt (a2))
        return {};

    if (function == DF_ROUTE_TO_SEND)
    {
        // Only a send track may receive: any other rack may already have run its block.
        auto* sendTrack = song->GetTrack (a2.GetInt());
        // Comparing the output rack keeps a send track from being routed into itself.
        if (sendTrack == nullptr || ! sendTrack->IsSendTrack() || sendTrack->GetOutputRack() == rack)
            return {};
        // A new send starts at a gain of 1.0, given directly and not as a fader position as in
        // SendAmount.
        rack->SetSendAmountForTrack (sendTrack, 1.0);
        s.NotifyGui (DT_TRACK, DF_ROUTE_TO_SEND);
        // A second notice, for the views that follow the send tracks and not the sending track.
        s.NotifyGui (DT_SEND_TRACK, DF_ADD);
    }
    else if (juce::isPositiveAndBelow (a2.GetInt(), rack->GetSendCount()))
    {
        // The range check has let through 0 up to the send count less one: with two sends 0 and 1
        // are removed, while -1 and 2 do nothing.
        rack->RemoveSend (a2.GetInt());
        s.NotifyGui (DT_TRACK, DF_UNROUTE_TO_SEND);
    }
    return {};
}

// For a track, a2 is the index of another track in the song; for a signal chain, it is the index
// of a chain in the selected rack. Both answer with the current target's index, or -1 when there
// is none.
ServerValue OutputTarget (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (target == DT_TRACK)
    {
        auto* song = s.GetSong (-1);
        auto* track = s.GetTrack (a1);
        if (song == nullptr || track == nullptr)
            return {};
        // Compared with the index the lookup found, so that the selected track can be routed
        // to track 0 as well.
        if (IsInt (a2) && a2.GetInt() != song->IndexOfChildObject (track))
        {
            // Taken only once the request is known to name another track than this one, so plain
            // reads and requests to route a track to itself leave no point.
            UndoPoint (s, DT_TRACK, DF_OUTPUT_TARGET, a1);
            // A negative index is no target; the song's lookup would read it as the selected track.
            track->SetOutputTrack (a2.GetInt() >= 0 ? song->GetTrack (a2.GetInt()) : nullptr);
            // The master bus is reconnected after the new output is in place, so that it works
            // from the changed routing, and before the views hear of it.
            if (auto* set = s.GetCurrentSet())
                set->ReconnectMasterBus();
            s.NotifyGui (DT_TRACK, DF_OUTPUT_TARGET);
        }
        return ServerValue::FromInt (IndexInSong (s, track->GetOutputTrack()));
    }

    if (target == DT_SIGNAL_CHAIN)
    {
        // Chains are handled within the selected rack, which is also the rack that the target is
        // looked up in and that SetTargetChain receives. Without it the chain is not looked up at
        // all.
        auto* rack = s.GetRack (-1);
        auto* chain = rack != nullptr ? s.GetSignalChain (a1) : nullptr;
        if (chain == nullptr)
            return {};
        if (! a2.IsEmpty())
        {
            // Zero clears the target just as a negative index does, so chain 0 cannot be chosen
            // here. With a2 = 2 the chain at index 2 becomes the target, unless it is missing or
            // already the target.
            if (a2.GetInt() <= 0)
                chain->SetTargetChain (nullptr, rack);
            else if (auto* to = rack->GetSignalChain (a2.GetInt()); to != nullptr && to != chain->GetTargetChain())
                chain->SetTargetChain (to, rack);
            // Sent for every a2 that is given, even when the target stayed as it was; it carries
            // the requested value, not the stored one.
            s.NotifyGui (DT_SIGNAL_CHAIN, DF_OUTPUT_TARGET, {}, a2, {});
        }
        // A cleared target reads back as -1, although 0 clears it too.
        return ServerValue::FromInt (chain->GetTargetChain() != nullptr ? rack->IndexOfChildObject (chain->GetTargetChain()) : -1);
    }
    return {};
}

//==================================================================================================
ServerValue AudioOutput (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto* rack = target == DT_RACK ? s.GetRack (a1) : nullptr;
    if (rack == nullptr)
        return {};
    const int side = a2.GetInt();
    // Side 0 is left and 1 is right. A missing side is refused on its own account, so that it is
    // never read as a number.
    if (a2.IsEmpty() || (side != 0 && side != 1))
        return {};

    const bool aux = function == DF_AUDIO_OUTPUT_AUX1;
    if (! a3.IsEmpty())
    {
        // Held until the end of this block, so control input that takes the same lock cannot run
        // between the change and its notice. The read below happens after the release.
        const ServerLock::ScopedLockType cl (s.GetControlInputLock());
        const int channel = a3.GetInt();
        if (aux)
            side == 0 ? rack->SetAudioOutputAux1Left (channel) : rack->SetAudioOutputAux1Right (channel);
        else
            side == 0 ? rack->SetAudioOutputLeft (channel) : rack->SetAudioOutputRight (channel);
        // Changes to the aux pair are announced under the main function id as well, so a view has
        // to listen for just this one.
        s.NotifyGui (DT_RACK, DF_AUDIO_OUTPUT_MAIN);
    }
    if (aux)
        return ServerValue::FromInt (side == 0 ? rack->GetAudioOutputAux1Left() : rack->GetAudioOutputAux1Right());
    return ServerValue::FromInt (side == 0 ? rack->GetAudioOutputLeft() : rack->GetAudioOutputRight());
}

ServerValue AudioInput (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    auto* track = target == DT_TRACK ? s.GetTrack (a1) : nullptr;
    if (track == nullptr)
        return {};
    const bool left = function == DF_AUDIO_INPUT_LEFT;
    // A left channel is written only from an int, while the right one takes any value that is not
    // empty, read through GetInt.
    if (left ? IsInt (a2) : ! a2.IsEmpty())
    {
        // Declared ahead of the lock, so that at the end of the block the lock is released before
        // this pointer goes.
        const SongData::Ptr song (s.GetSong (-1));
        const ServerLock::ScopedLockType cl (s.GetControlInputLock());
        left ? track->SetAudioInputChannelLeft (a2.GetInt()) : track->SetAudioInputChannelRight (a2.GetInt());
        s.NotifyGui (DT_TRACK, function);
    }
    return ServerValue::FromInt (left ? track->GetAudioInputChannelLeft() : track->GetAudioInputChannelRight());
}

// The input side of a track is a set of flags, whereas a chain's input and all the outputs are
// channel numbers. Tracks get an undo point here and chains do not.
ServerValue MidiChannel (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    const bool input = function == DF_MIDI_INPUT_CHANNEL;
    if (target == DT_TRACK)
    {
        auto* track = s.GetTrack (a1);
        if (track == nullptr)
            return {};
        const int current = input ? track->GetInputChannelFlags() : track->GetOutputChannel();
        // Writing the current value again is dropped, so it adds no undo point and sends no
        // notice.
        if (IsInt (a2) && a2.GetInt() != current)
        {
            UndoPoint (s, DT_TRACK, function, a1);
            input ? track->SetInputChannelFlags (a2.GetInt()) : track->SetOutputChannel (a2.GetInt());
            // The value is read again for the notice and for the result, since current still holds
            // the one from before the change.
            s.NotifyGui (DT_TRACK, function, {}, ServerValue::FromInt (input ? track->GetInputChannelFlags() : track->GetOutputChannel()), {});
        }
        return ServerValue::FromInt (input ? track->GetInputChannelFlags() : track->GetOutputChannel());
    }

    if (target == DT_SIGNAL_CHAIN)
    {
        auto* chain = s.GetSignalChain (a1);
        if (chain == nullptr)
            return {};
        if (input)
        {
            // Both ends count: 0 and 16 are accepted, -1 and 17 leave the channel unchanged.
            if (! a2.IsEmpty() && juce::isPositiveAndNotGreaterThan (a2.GetInt(), 16))
            {
                chain->SetInputMidiChannel (a2.GetInt());
                s.NotifyGui (DT_SIGNAL_CHAIN, DF_MIDI_INPUT_CHANNEL);
            }
            return ServerValue::FromInt (chain->GetInputMidiChannel());
        }
        if (! a2.IsEmpty() && a2.GetInt() != chain->GetTargetMidiChannel())
        {
            chain->SetTargetMidiChannel (a2.GetInt());
            s.NotifyGui (DT_SIGNAL_CHAIN, DF_MIDI_OUTPUT_CHANNEL, {}, ServerValue::FromInt (chain->GetTargetMidiChannel()), {});
        }
        return ServerValue::FromInt (chain->GetTargetMidiChannel());
    }

    // External routing has an output channel only; asking for its input falls through to the empty
    // value.
    if (target == DT_TRACK_EXTERNAL && ! input)
    {
        auto* track = s.GetTrack (a1);
        if (track == nullptr)
            return {};
        if (! a2.IsEmpty())
            track->SetRouteMidiNotesOutChannel (a2.GetInt());
        return ServerValue::FromInt (track->GetRouteMidiNotesOutChannel());
    }
    return {};
}
} // namespace SendRoutingFamily

void RegisterSendRoutingHandlers (Server& server)
{
    using namespace SendRoutingFamily;
    // The lambdas capture the server itself through this reference, so they outlast this function
    // but need the server to outlive them.
    auto& s = server;
    // One lambda serves both ids and passes on the id it was called with, by which SendMode tells
    // pre from post. The other pairs below work the same way.
    for (int function : { DF_PRE_SEND, DF_POST_SEND })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return SendMode (s, target, id, a1, a2);
        });
    s.RegisterHandler (DF_SEND_COUNT, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        auto* rack = target == DT_TRACK ? RackOfTrack (s, a1) : nullptr;
        return rack != nullptr ? ServerValue::FromInt (rack->GetSendCount()) : ServerValue();
    });
    s.RegisterHandler (DF_SEND_AMOUNT, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return SendAmount (s, target, a1, a2, a3);
    });
    s.RegisterHandler (DF_SEND_TRACK_INDEX, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return SendTrackIndex (s, target, a1, a2);
    });
    for (int function : { DF_ROUTE_TO_SEND, DF_UNROUTE_TO_SEND })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return Route (s, target, id, a1, a2);
        });
    s.RegisterHandler (DF_OUTPUT_TARGET, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return OutputTarget (s, target, a1, a2);
    });
    for (int function : { DF_AUDIO_OUTPUT_MAIN, DF_AUDIO_OUTPUT_AUX1 })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
            return AudioOutput (s, target, id, a1, a2, a3);
        });
    for (int function : { DF_AUDIO_INPUT_LEFT, DF_AUDIO_INPUT_RIGHT })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return AudioInput (s, target, id, a1, a2);
        });
    for (int function : { DF_MIDI_INPUT_CHANNEL, DF_MIDI_OUTPUT_CHANNEL })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return MidiChannel (s, target, id, a1, a2);
        });
}
