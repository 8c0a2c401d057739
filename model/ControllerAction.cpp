/*
 * Turns a controller value in 0..1 into a new value for a mapped target, and stores the mapping as
 * XML attributes. The two mapping functions serve real and on/off targets; each branches on the
 * hardware type, and a false result means that nothing is to be sent. Pots compare against the
 * controller value table, which has to hold the previous position at the time of the call. Between
 * calls the mapping functions keep no state here except takenOver.
 */
#include "model/ControllerAction.h"

#include "app/XmlFileHelpers.h"
#include "engine/ControllerValueTable.h"
#include "model/ControllerMapXmlNames.h"
#include "model/SongData.h"
#include "server/ServerNames.h"
#include "engine/QVMidiDriverInterface.h"

#include <cmath>

namespace
{
// One step of a 7-bit controller scaled to 0..1, about 0.0079.
constexpr float eps = 1.0f / 127.0f;

float readRange (const juce::XmlElement& e, const char* name, float current)
{
    return (float) juce::jlimit (0.0, 1.0, GetFiniteDoubleAttribute (e, name, (double) current));
}
} // namespace

void ControllerAction::SetType (int newType) noexcept
{
    // Setting the same type again must not overwrite oldType: pot, then encoder twice, still
    // leaves pot as the old type.
    if (newType != type)
        oldType = type;
    type = newType;
}

void ControllerAction::SetTargetObject (ServerObject* object, bool counted)
{
    targetObject = object;
    // When uncounted, only the raw pointer remains, so the object has to outlive its use here.
    targetReference = counted ? object : nullptr;
}

//==================================================================================================
// The file element.

void ControllerAction::WriteXml (juce::XmlElement& parent) const
{
    namespace X = ControllerMapXml;
    auto* e = parent.createNewChildElement (X::controllerAction);
    e->setAttribute (X::controlCode, controlCode);
    e->setAttribute (X::channel, channel);
    // Target and function are stored by name and looked up by name in ReadXml, so a file does not
    // depend on the numeric ids.
    e->setAttribute (X::target, GetDataTypeName (target));
    e->setAttribute (X::function, GetDataFunctionName (function));
    e->setAttribute (X::parameterIndex, parameterIndex);
    e->setAttribute (X::encoderSensitivity, (double) encoderSensitivity);
    e->setAttribute (X::softTakeover, softTakeover ? 1 : 0);
    e->setAttribute (X::invert, invert ? 1 : 0);
    e->setAttribute (X::omni, omni ? 1 : 0);
    e->setAttribute (X::highRange, (double) highRange);
    e->setAttribute (X::lowRange, (double) lowRange);
    e->setAttribute (X::type, type);
    e->setAttribute (X::oldType, oldType);
    e->setAttribute (X::productId, productId);
    e->setAttribute (X::qvType, (int) qvType);
    // Leaving the uid out is what makes the action relative when the file is read back.
    if (targetObject != nullptr)
        e->setAttribute (X::targetObjectUid, targetObject->GetUidString());
}

void ControllerAction::ReadXml (const juce::XmlElement& e, SongData* song)
{
    namespace X = ControllerMapXml;
    controlCode = GetIntAttributeSafely (e, X::controlCode, controlCode);
    // Incoming codes are 0..2047; any other code stands for no control.
    if (! juce::isPositiveAndBelow (controlCode, 2048))
        controlCode = -1;

    // For example, code 300 with a stored channel of 20 gets 300 / 128 + 1 = channel 3; with no
    // control it gets channel 1.
    channel = GetIntAttributeSafely (e, X::channel, channel);
    // 0 matches every channel, so a wrong channel must not become 0: it is the code's own.
    if (channel < 0 || channel > 16)
        channel = controlCode >= 0 ? controlCode / 128 + 1 : 1;

    target = FindDataTypeByName (e.getStringAttribute (X::target));
    function = FindDataFunctionByName (e.getStringAttribute (X::function));
    parameterIndex = GetIntAttributeSafely (e, X::parameterIndex, parameterIndex);
    encoderSensitivity = (float) GetFiniteDoubleAttribute (e, X::encoderSensitivity, (double) encoderSensitivity);
    softTakeover = GetIntAttributeSafely (e, X::softTakeover, softTakeover ? 1 : 0) > 0;
    invert = GetIntAttributeSafely (e, X::invert, invert ? 1 : 0) > 0;
    omni = GetIntAttributeSafely (e, X::omni, omni ? 1 : 0) > 0;

    highRange = readRange (e, X::highRange, highRange);
    lowRange = readRange (e, X::lowRange, lowRange);
    // limitToRange needs low <= high. A file with low 0.8 and high 0.2 reads as 0.2 to 0.8.
    if (lowRange > highRange)
        std::swap (lowRange, highRange);

    // Not range-checked: an unknown type ends in the default branches of the mapping functions,
    // which send nothing.
    type = GetIntAttributeSafely (e, X::type, type);
    oldType = GetIntAttributeSafely (e, X::oldType, oldType);
    productId = GetIntAttributeSafely (e, X::productId, productId);
    qvType = (juce::uint8) (GetIntAttributeSafely (e, X::qvType, qvType) & 0xff);

    if (song != nullptr)
    {
        const auto uid = e.getStringAttribute (X::targetObjectUid);
        if (uid.isNotEmpty())
            if (auto* object = song->FindObjectByUid (uid))
                SetTargetObject (object, object != song);
    }
}

//==================================================================================================
// Mapping a controller value.

float ControllerAction::limitToRange (float x) const noexcept
{
    return x < lowRange ? lowRange : juce::jmin (highRange, x);
}

bool ControllerAction::MapToRealValue (float v, float c, float& newValue) noexcept
{
    switch (type)
    {
        case pot:
        case absolute:
        {
            const float position = invert ? 1.0f - v : v;
            bool accept = type == absolute || ! softTakeover || takenOver;
            // Within one step of the target the pot takes over for good: 64/127 against a target
            // of 0.5 differs by about 0.004, less than eps.
            if (! accept && std::abs (position - c) < eps)
                accept = takenOver = true;
            if (! accept)
            {
                // The control caught the target when its move from the previous position
                // crossed the target's value.
                const double p = GetControllerValue (controlCode);
                // Without inversion, a move from 0.20 to 0.60 catches a target at 0.50, since
                // 0.192 <= 0.50 <= 0.60. takenOver stays unset here, so the next value is tested
                // again.
                const double e = (double) eps, cd = (double) c, pd = (double) position;
                accept = (p - e <= cd && cd <= pd) || (pd <= cd && cd <= p + e);
            }
            // The range clips the position and does not scale it: with a low range of 0.2,
            // position 0.1 gives 0.2.
            if (accept)
                newValue = limitToRange (position);
            return accept;
        }

        case toggleButton:
            // Only a full press counts; the release at 0 must not flip the target back.
            if (v != 1.0f)
                return false;
            newValue = c < 0.5f ? 1.0f : 0.0f;
            return true;

        case momentaryButton:
            if (v != 1.0f && v != 0.0f)
                return false;
            newValue = v;
            return true;

        case encoder:
        {
            // Two's-complement steps: 1..63 up, 127 down to 64 down by 1..64 units of 1/127.
            float step = v < 0.5f ? v * encoderSensitivity : -((1.0f - v) + eps) * encoderSensitivity;
            if (invert)
                step = -step;
            // The step is added to the target's current value, so an encoder needs no take-over.
            // From 0.99, a step of 3/127 stops at 1.0 before the action's own range applies.
            newValue = limitToRange (juce::jlimit (0.0f, 1.0f, c + step));
            return true;
        }

        default:
            return false;
    }
}

bool ControllerAction::MapToBoolValue (float v, bool b, bool& newState) noexcept
{
    const float a = invert ? 1.0f - v : v;
    newState = false;
    bool send = false;

    // Pots, encoders and unknown types return from inside the switch and so never reach the button
    // light.
    switch (type)
    {
        case pot:
            // A held top position flips the target once.
            if (controlCode >= 0 && GetControllerValue (controlCode) == (double) v)
                return false;
            if (a == 1.0f)
            {
                newState = ! b;
                return true;
            }
            return false;

        case toggleButton:
            // On release send stays false and newState false: the target keeps its state and only
            // the light changes.
            if (a > 0.0f)
            {
                newState = ! b;
                send = true;
            }
            break;

        case momentaryButton:
            if (a > 0.0f)
            {
                newState = true;
                send = true;
            }
            else if (a == 0.0f)
                send = true;
            break;

        case absolute:
            newState = v > 0.5f;
            send = true;
            break;

        default:
            return false;
    }

    // Also when nothing is sent, so a toggle button's light goes off on its release.
    SetHardwareButtonLight (productId, controlCode, newState);
    return send;
}
