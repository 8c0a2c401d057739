/*
 * Feeds MIDI events from the interface into the model and words incoming messages for the status
 * display. An event arrives either as a ready message or as text; text is parsed and checked
 * first, then both are turned into a particle and handed to a track or to the current set's input.
 * The other handlers cover the pitch wheel, tap recording and a chain's MIDI compression, and they
 * answer with the value the model holds after any write. ShowMidiInputMessage is also open to
 * callers outside this family and builds the status text from the event.
 */
#include "server/handlers/MidiInputHandlers.h"

#include "app/OptionsData.h"
#include "app/TextHelpers.h"
#include "engine/MidiEvent.h"
#include "engine/Particles.h"
#include "engine/QVMidiDriverInterface.h"
#include "instruments/DrumSampler.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>

// Named, not anonymous: the unity build joins the families into one file.
namespace MidiInputSteps
{
using namespace HandlerSupport;

/** The message of event text when it is a channel message with valid data bytes; the parse
    reads any number, and a stray status or data byte must not reach an instrument. */
const juce::MidiMessage* channelMessage (const MidiEvent& event) noexcept
{
    const auto* message = event.GetMessage();
    // The size is checked before bytes 1 and 2 are read. This also turns away program change and
    // channel pressure, which are two bytes long.
    if (message == nullptr || message->getRawDataSize() < 3)
        return nullptr;
    const auto* bytes = message->getRawData();
    // Status bytes 0x80 to 0xEF belong to channel messages; from 0xF0 on they are system messages.
    // So 0x90 60 100 passes, while 0x90 200 100 fails because a data byte must stay below 0x80.
    const bool status = bytes[0] >= 0x80 && bytes[0] < 0xF0;
    return status && bytes[1] < 0x80 && bytes[2] < 0x80 ? message : nullptr;
}

/** Event text parsed, with a3's flag when a3 is given; false when it holds no channel message. */
bool parseEventText (const ServerValue& a1, const ServerValue& a3, MidiEvent& event)
{
    event.FromString (a1.GetString());
    // Set after the parse, so that a given a3 has the last word on the flag.
    if (ArgIsSet (a3))
        event.SetFlag (a3.GetBool());
    return channelMessage (event) != nullptr;
}

ServerValue midiInput (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // The kind is tested before the message is fetched. An a1 that is neither a filled message nor
    // text does nothing for a track or the set.
    const bool isMessage = a1.GetKind() == ServerValue::kindMidiMessage && a1.GetMidiMessage() != nullptr
                           && a1.GetMidiMessage()->HasMessage();
    const bool isText = a1.GetKind() == ServerValue::kindMidiText;

    if (target == DT_TRACK)
    {
        // a2 names the track, so that an audition's release reaches the track that played the
        // note even when the selection moved on; empty: the selected track.
        auto* track = server.GetTrack (ArgIsInt (a2) ? a2.GetInt() : -1);
        if (track == nullptr)
            return {};
        if (isMessage)
        {
            const auto& event = *a1.GetMidiMessage();
            track->PutMidiMessage (AcquireMidiParticleFromBuffer (event));
            // A ready message is shown in the status display; an event given as text is played but
            // not shown.
            ShowMidiInputMessage (server, event);
        }
        else if (isText)
        {
            // The parsed message itself goes in: rebuilding it as a note-on would sound a
            // note-off as a new note and turn a controller into one.
            MidiEvent event;
            if (parseEventText (a1, a3, event))
                track->PutMidiMessage (AcquireMidiParticleFromBuffer (event));
        }
    }
    else if (target == DT_GLOBAL || target == DT_SET)
    {
        auto* set = server.GetCurrentSet();
        if (set == nullptr)
            return {};
        if (isMessage)
        {
            const auto& event = *a1.GetMidiMessage();
            // No particle may be available, in which case nothing is put in; the message is still
            // shown.
            if (auto* particle = AcquireMidiParticleFromBuffer (event))
                set->GetIOBox().PutMidiInput (particle, 0);
            ShowMidiInputMessage (server, event);
        }
        else if (isText)
        {
            MidiEvent event;
            if (parseEventText (a1, a3, event))
                if (auto* particle = AcquireMidiParticleFromBuffer (event))
                    set->GetIOBox().PutMidiInput (particle, 0);
        }
    }
    else if (target == DT_DRUM_SAMPLER)
    {
        auto* track = server.GetTrack (-1);
        auto* sampler = server.GetCurrentDrumSampler();
        // Here a1 is not an event but the strength of the hit as an int. The note is the base note
        // plus the selected pad: with base 36 and pad 2, note 38 is played on the selected track.
        if (track != nullptr && sampler != nullptr && ArgIsInt (a1))
            track->PlayNote (0, sampler->GetBaseNote() + sampler->GetSelectedSoundIndex(), (float) a1.GetInt());
    }
    return {};
}

ServerValue pitchWheel (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Only a position on the wheel acts: the rounding and the 14-bit message have no meaning
    // outside 0..1, and NaN would reach the rounding.
    const bool sets = ArgIsSet (a2);
    // sets says that a2 was given, acts that it is also a usable position. With 0.5 both are true;
    // with 1.5 acts is false, the wheel stays where it is and the answer is the current value.
    double position = 0.0;
    const bool acts = sets && ReadFiniteNumber (a2, position) && position >= 0.0 && position <= 1.0;
    if (target == DT_TRACK)
    {
        auto* track = server.GetTrack (a1);
        if (track == nullptr)
            return {};
        if (sets)
        {
            // Must come before the wheel moves, so that the undo point holds the old position.
            TakeUndoPoint (server, target, DF_PITCH_WHEEL);
            if (acts)
                track->SetPitchWheel (position);
        }
        return ServerValue::FromDouble (track->GetPitchWheel());
    }
    if (target == DT_DRUM_SOUND)
    {
        // a1 is not used for a pad: the call works on the current sampler, which decides whose
        // pitch is meant.
        auto* sampler = server.GetCurrentDrumSampler();
        if (sampler == nullptr)
            return {};
        if (sets)
        {
            TakeUndoPoint (server, target, DF_PITCH_WHEEL);
            if (acts)
                sampler->SetSoundPitch (position);   // the pad's tune: its layers re-render
        }
        return ServerValue::FromDouble (sampler->GetSoundPitch());
    }
    return {};
}

ServerValue tapRecord (Server& server, int target, int function, const ServerValue& a2)
{
    if (target != DT_SONG)
        return {};
    auto* song = server.GetSong (-1);
    // A beat tap adds one beat and a measure tap adds as many as the time signature's numerator,
    // so 3 in 3/4.
    if (song != nullptr && ArgIsTrue (a2))
        song->TapRecordLength (function == DF_TAP_BEAT_RECORD ? 1 : song->GetTimeSignatureNumerator());
    if (function != DF_TAP_BEAT_RECORD)
        return {};
    // Fetched after the tap, so the answer already includes it. The measure function has returned
    // empty by this point.
    auto* pattern = server.GetPattern (-1);
    return pattern != nullptr ? ServerValue::FromInt (pattern->GetTapRecordLength()) : ServerValue();
}

ServerValue compression (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (target != DT_SIGNAL_CHAIN)
        return {};
    // A current rack is required before the chain is looked up, even when a1 names the chain.
    auto* chain = server.GetRack (-1) != nullptr ? server.GetSignalChain (a1) : nullptr;
    if (chain == nullptr)
        return {};
    switch (function)
    {
        case DF_MIDI_COMPRESSION_LOW:
            // Low and high accept only an int and treat other values as a read; the ratio and the
            // full-on switch below accept whatever is set.
            if (ArgIsInt (a2))
                chain->SetMidiCompressionLow (a2.GetInt());
            return ServerValue::FromInt (chain->GetMidiCompressionLow());
        case DF_MIDI_COMPRESSION_HIGH:
            if (ArgIsInt (a2))
            {
                chain->SetMidiCompressionHigh (a2.GetInt());
                NotifyViews (server, DT_TRACK, DF_MIDI_COMPRESSION_LOW);
            }
            return ServerValue::FromInt (chain->GetMidiCompressionHigh());
        case DF_MIDI_COMPRESSION_RATIO:
            if (ArgIsSet (a2))
                chain->SetMidiCompressionRatio (a2.GetDouble());
            return ServerValue::FromDouble (chain->GetMidiCompressionRatio());
        case DF_MIDI_COMPRESSION_FULL_ON:
            if (ArgIsSet (a2))
                chain->SetMidiCompressionFullOn (a2.GetBool());
            return ServerValue::FromBool (chain->GetMidiCompressionFullOn());
        default: return {};
    }
}

// Returns the headline for a controller message and puts the second line in detail. The three
// named controllers leave detail as it came, so their value appears in the headline itself.
juce::String controllerWords (const MidiEvent& event, const juce::MidiMessage& m, juce::String& detail)
{
    const int number = m.getControllerNumber();
    const int value = m.getControllerValue();
    const int product = event.GetDeviceId();
    // With device id 0 there is no panel to take labels from, so the bare controller number and
    // value are shown.
    if (product == 0)
    {
        detail = "Value: " + juce::String (value);
        return "CC " + juce::String (number);
    }
    const juce::String v (value);
    // While block_expression is on, controller 11 is not worded as expression but goes on to the
    // panel's own label below.
    if (number == 11 && ! GetOptions().block_expression.load())
        return "Expression  " + v;
    if (number == 1)
        return "Mod Wheel  " + v;
    // Any value above 0 counts as On, so a half-pressed pedal that sends 20 reads On.
    if (number == 64)
        return juce::String ("Sustain  ") + (value > 0 ? "On" : "Off");

    juce::String state;
    // The control kind decides how the value reads: 0 shows the number, 1 and 2 show On for
    // anything above 0, and 3 shows a direction, so 1 gives + and 65 gives -. Other kinds leave
    // the state blank.
    switch (event.GetControlKind())
    {
        case 0:  state = v; break;
        case 1:
        case 2:  state = value / 127.0 > 0.0 ? "On" : "Off"; break;
        case 3:  state = value < 64 ? "+" : "-"; break;
        default: break;
    }
    detail = "CC " + juce::String (number) + " : " + state;
    return GetPanelPresetName (product) + " " + GetPanelControlLabel (product, event.GetIncomingData1());
}
} // namespace MidiInputSteps

void ShowMidiInputMessage (Server& server, const MidiEvent& event)
{
    const auto* m = event.GetMessage();
    // Without a message there is nothing to word, and the status display keeps its text.
    if (m == nullptr)
        return;

    juce::String message, detail;
    // JUCE's isNoteOn is false for a note-on with velocity 0 and isNoteOff is true for it, so such
    // a message shows as Note Off. The wheel's 14-bit value is cut to 7 bits below: the centre,
    // 8192, shows as 64. Kinds not listed return before the status is touched.
    if (m->isNoteOn())
        message = "Note On  " + GetNoteName (m->getNoteNumber());
    else if (m->isNoteOff())
        message = "Note Off  " + GetNoteName (m->getNoteNumber());
    else if (m->isPitchWheel())
        message = "Pitch Wheel  " + juce::String (m->getPitchWheelValue() >> 7);
    else if (m->isChannelPressure())
        message = "Aftertouch " + juce::String (m->getChannelPressureValue());
    else if (m->isAftertouch())
        message = "Aftertouch " + juce::String (m->getAfterTouchValue());
    else if (m->isController())
        message = MidiInputSteps::controllerWords (event, *m, detail);
    else
        return;

    // The channel is added only for device id 0. After a plain controller it follows the value;
    // for a note it is all the detail there is at this point.
    if (event.GetDeviceId() == 0)
        detail << " ch: " << event.GetChannel();

    // The detail already shown moves to the line below the new one. It has to be read here, before
    // the next line empties it.
    detail << "\n" << server.GetStatusDetail();
    server.SetStatusDetail ({});
    server.SetStatusMessage (message, detail);
    server.MarkStatusChanged();
}

void RegisterMidiInputHandlers (Server& server)
{
    using namespace MidiInputSteps;
    server.RegisterHandler (DF_MIDI_INPUT_MESSAGE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return midiInput (server, target, a1, a2, a3);
    });
    server.RegisterHandler (DF_PITCH_WHEEL, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return pitchWheel (server, target, a1, a2);
    });
    // a1 is left out since tapping works on the current song and pattern; the id tells a beat from
    // a measure.
    for (const int function : { DF_TAP_BEAT_RECORD, DF_TAP_MEASURE_RECORD })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue&, const ServerValue& a2, const ServerValue&) {
            return tapRecord (server, target, id, a2);
        });
    // The four settings share one body, and compression switches on the id to choose the field.
    for (const int function : { DF_MIDI_COMPRESSION_LOW, DF_MIDI_COMPRESSION_HIGH, DF_MIDI_COMPRESSION_RATIO, DF_MIDI_COMPRESSION_FULL_ON })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return compression (server, target, id, a1, a2);
        });
}
