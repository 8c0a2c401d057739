/*
 * Answers reads and writes of live-control settings by registering handlers with the server. A
 * handler gets a target kind, a function id and arguments: a1 names the object and a usable a2 is
 * written first, after which the answer is read back from the model, so the caller sees what the
 * model kept. Oscillator, invert and sensitivity writes go to the selected controls of the list
 * while the answer comes from the control a1 names; MIDI channel and byte writes go to that one
 * control. The target matters for DF_SENSITIVITY and DF_LINKED, which act on different objects
 * under one id.
 */
#include "server/handlers/LiveControlSettingHandlers.h"

#include "app/NumericHelpers.h"
#include "engine/AudioInterfaceProcessor.h"
#include "instruments/DrumSampler.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>

// Named, not anonymous: the unity build joins the families into one file.
namespace LiveControlSettingSteps
{
using namespace HandlerSupport;

// Both conversions in calibrationThreshold must use this same pair, or a position that was just
// written would read back as a different one.
constexpr double calibrationUnity = 0.8, calibrationFloorDb = -50.0;

/** The setter of an oscillator, invert or sensitivity function, given to every selected control
    of the list; then the result from control(a1). */
ServerValue selectedControlsSetting (Server& server, int function, const ServerValue& a1, const ServerValue& a2)
{
    // Both are needed even for a plain read: without the list or the control a1 names, nothing is
    // written and the answer is empty.
    auto* list = server.GetLiveControlList();
    auto* control = server.GetLiveControl (a1);
    if (list == nullptr || control == nullptr)
        return {};

    // Numbers the controls keep as floats must be finite; NaN would run the oscillator nowhere.
    const bool sets = ArgIsSet (a2) && std::isfinite (a2.GetDouble());
    // The test also covers the on/off functions, so a NaN given to DF_INVERT writes nothing and
    // the call becomes a read.
    if (sets)
    {
        for (int i = 0; i < list->GetCount(); ++i)
        {
            // The control from a1 gets no special treatment here; it changes only if it is itself
            // selected.
            auto* c = list->GetControl (i);
            if (c == nullptr || ! c->IsSelected())
                continue;
            switch (function)
            {
                case DF_OSCILLATOR_TYPE:           c->SetOscillatorType (a2.GetInt()); break;
                case DF_OSCILLATOR_TIME:           c->SetOscillatorTime ((float) a2.GetDouble()); break;
                case DF_OSCILLATOR_OFFSET:         c->SetOscillatorOffset ((float) a2.GetDouble()); break;
                case DF_OSCILLATOR_USE_BPM:        c->SetOscillatorUseBpm (a2.GetBool()); break;
                case DF_OSCILLATOR_USE_SEQUENCER:  c->SetOscillatorUseSequencer (a2.GetBool()); break;
                case DF_INVERT:                    c->SetInvert (a2.GetBool()); break;
                case DF_SENSITIVITY:
                    c->SetSensitivity ((float) a2.GetDouble());
                    // Sent inside the loop because the notice carries one control's own value and
                    // uid. The value is read back after the setter, so views get what the control
                    // kept.
                    server.NotifyGui (DT_LIVE_CONTROL, DF_SENSITIVITY, ServerValue::FromDouble (c->GetSensitivity()), {},
                                      ServerValue::FromString (c->GetUidString()));
                    break;
                default: break;
            }
        }
        // This notice names no control, so one after the loop is enough however many controls
        // changed.
        if (function == DF_OSCILLATOR_TYPE)
            NotifyViews (server, DT_LIVE_CONTROL, DF_OSCILLATOR_TYPE);
    }

    // The answer belongs to a1's control, not to the write. With controls 1 and 2 selected and a1
    // naming control 3, setting DF_INVERT changes 1 and 2 and returns the untouched flag of 3.
    switch (function)
    {
        case DF_OSCILLATOR_TYPE:          return ServerValue::FromInt (control->GetOscillatorType());
        case DF_OSCILLATOR_TIME:          return ServerValue::FromDouble (control->GetOscillatorTime());
        case DF_OSCILLATOR_OFFSET:        return ServerValue::FromDouble (control->GetOscillatorOffset());
        case DF_OSCILLATOR_USE_BPM:       return ServerValue::FromBool (control->GetOscillatorUseBpm());
        case DF_OSCILLATOR_USE_SEQUENCER: return ServerValue::FromBool (control->GetOscillatorUseSequencer());
        case DF_INVERT:                   return ServerValue::FromBool (control->GetInvert());
        case DF_SENSITIVITY:              return ServerValue::FromDouble (control->GetSensitivity());
        default:                          return {};
    }
}

/** The low 8 bits of the int, then held in lo..hi. */
int byteOf (int value, int high) noexcept { return juce::jlimit (0, high, value & 0xFF); }

/** round(x × 127) of a finite value as an int; false for anything else. */
bool scaledByte (const ServerValue& v, int& out) noexcept
{
    const double x = v.GetDouble();
    // The bound keeps x × 127 within 127,000,000, well inside an int, so the cast below is
    // defined.
    if (! std::isfinite (x) || std::abs (x) > 1.0e6)
        return false;
    // Halves round away from zero: 0.5 × 127 = 63.5 becomes 64. The result may still lie outside
    // 0..127; midiByte brings it into range through byteOf.
    out = (int) std::round (x * 127.0);
    return true;
}

// Writes one MIDI field of the control a1 names, tells the views, then reads the field back. The
// selection plays no part here, unlike selectedControlsSetting.
ServerValue midiByte (Server& server, int function, const ServerValue& a1, const ServerValue& a2)
{
    auto* control = server.GetLiveControl (a1);
    if (control == nullptr)
        return {};

    // The three flags split six functions into an axis and a field. When neither isByteTwo nor
    // isChannel holds, the field is byte one.
    const bool isY = function == DF_MIDI_CHANNEL_Y || function == DF_MIDI_BYTE_ONE_Y || function == DF_MIDI_BYTE_TWO_Y;
    const bool isByteTwo = function == DF_MIDI_BYTE_TWO || function == DF_MIDI_BYTE_TWO_Y;
    const bool isChannel = function == DF_MIDI_CHANNEL || function == DF_MIDI_CHANNEL_Y;

    int value = 0;
    // Byte two arrives as a 0..1 position and is scaled, while the channel and byte one arrive as
    // whole numbers. If the reader refuses the argument, sets stays false and the call only reads.
    const bool sets = ArgIsSet (a2) && (isByteTwo ? scaledByte (a2, value) : ReadIntArg (a2, value));
    if (sets)
    {
        // The mask comes before the limit. A channel of 300 becomes 300 & 0xFF = 44 and is then
        // held at 16; a byte one of 200 is held at 127; -1 becomes 255 and so ends at the upper
        // limit.
        value = byteOf (value, isChannel ? 16 : 127);
        switch (function)
        {
            case DF_MIDI_CHANNEL:    control->SetChannel (value); break;
            case DF_MIDI_CHANNEL_Y:  control->SetChannelY (value); break;
            case DF_MIDI_BYTE_ONE:   control->SetMidiByteOne (value); break;
            case DF_MIDI_BYTE_ONE_Y: control->SetMidiByteOneY (value); break;
            case DF_MIDI_BYTE_TWO:   control->SetMidiByteTwo (value); break;
            case DF_MIDI_BYTE_TWO_Y: control->SetMidiByteTwoY (value); break;
            default: break;
        }
        // For the channel and byte one, both axes travel in the notice whichever of them changed.
        // For byte two both values stay empty, so a view has to ask for the new one.
        ServerValue p, q;
        if (isChannel)
        {
            p = ServerValue::FromInt (control->GetChannel());
            q = ServerValue::FromInt (control->GetChannelY());
        }
        else if (! isByteTwo)
        {
            p = ServerValue::FromInt (control->GetMidiByteOne());
            q = ServerValue::FromInt (control->GetMidiByteOneY());
        }
        const auto uid = ServerValue::FromString (control->GetUidString());
        server.NotifyGui (DT_LIVE_CONTROL, function, p, q, uid);
        // The name is fetched after the setter has run, so views get it as it stands after the
        // change, tied to the control by the same uid.
        server.NotifyGui (DT_LIVE_CONTROL, DF_NAME, ServerValue::FromString (control->GetName()), {}, uid);
    }

    if (isChannel)
        return ServerValue::FromInt (isY ? control->GetChannelY() : control->GetChannel());
    // Byte two leaves as a position again, in steps of 1/127: 0.5 is stored as 64 and reads back
    // as 64 / 127, about 0.504.
    if (isByteTwo)
        return ServerValue::FromDouble ((isY ? control->GetMidiByteTwoY() : control->GetMidiByteTwo()) / 127.0);
    return ServerValue::FromInt (isY ? control->GetMidiByteOneY() : control->GetMidiByteOne());
}

ServerValue linked (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Taken before either branch changes a flag, so that the undo point holds the old state.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_LINKED);
    if (target == DT_LIVE_CONTROL)
    {
        auto* list = server.GetLiveControlList();
        int index = 0;
        // A live control answers here only when a2 is given; a plain read returns empty. The drum
        // sound branch below does answer a plain read.
        if (list == nullptr || ! ArgIsSet (a1) || ! ArgIsSet (a2) || ! ReadIntArg (a1, index))
            return {};
        // A negative index means the list's selected control.
        auto* control = list->GetControl (index < 0 ? list->GetSelectedChildIndex() : index);
        if (control == nullptr)
            return {};
        control->SetLinked (a2.GetBool());
        return ServerValue::FromBool (control->GetLinked());
    }
    if (target == DT_DRUM_SOUND)
    {
        auto* sound = server.GetDrumSound (a1);
        if (sound == nullptr)
            return {};
        if (ArgIsSet (a2))
            sound->SetLinked (a2.GetBool());
        return ServerValue::FromBool (sound->GetLinked());
    }
    return {};
}

// Gives the noise floor as a position. It is stored as a gain, so a write converts position to
// gain and the answer converts the stored gain back.
ServerValue calibrationThreshold (Server& server, const ServerValue& a2)
{
    auto* engine = server.GetAudioEngine();
    if (engine == nullptr)
        return {};
    auto& calibration = engine->GetCalibrationProcessor();
    if (ArgIsReal (a2) && std::isfinite (a2.GetDouble()))
        calibration.SetNoiseFloor (PositionToGain (a2.GetDouble(), calibrationUnity, calibrationFloorDb));
    return ServerValue::FromDouble (GainToPosition (calibration.GetNoiseFloor(), calibrationUnity, calibrationFloorDb));
}
} // namespace LiveControlSettingSteps

void RegisterLiveControlSettingHandlers (Server& server)
{
    using namespace LiveControlSettingSteps;
    // One lambda body serves all six functions; the id it is called with tells
    // selectedControlsSetting which setting is meant.
    for (const int function : { DF_OSCILLATOR_TYPE, DF_OSCILLATOR_TIME, DF_OSCILLATOR_OFFSET, DF_OSCILLATOR_USE_BPM,
                                DF_OSCILLATOR_USE_SEQUENCER, DF_INVERT })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return target == DT_LIVE_CONTROL ? selectedControlsSetting (server, id, a1, a2) : ServerValue();
        });
    // Registered apart from the loop because its target chooses between two meanings: the
    // controls' sensitivity or the recording calibration's threshold.
    server.RegisterHandler (DF_SENSITIVITY, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        if (target == DT_LIVE_CONTROL)
            return selectedControlsSetting (server, DF_SENSITIVITY, a1, a2);
        return target == DT_RECORDING_CALIBRATION ? calibrationThreshold (server, a2) : ServerValue();
    });
    for (const int function : { DF_MIDI_CHANNEL, DF_MIDI_BYTE_ONE, DF_MIDI_BYTE_TWO, DF_MIDI_CHANNEL_Y, DF_MIDI_BYTE_ONE_Y,
                                DF_MIDI_BYTE_TWO_Y })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return target == DT_LIVE_CONTROL ? midiByte (server, id, a1, a2) : ServerValue();
        });
    server.RegisterHandler (DF_LINKED, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return linked (server, target, a1, a2);
    });
    server.RegisterHandler (DF_FIND_INDEX_BY_LATCH, [] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        return target == DT_LIVE_CONTROL ? ServerValue::FromInt (-1) : ServerValue();
    });
}
