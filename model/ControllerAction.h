#pragma once

#include "model/ServerObject.h"

#include <juce_core/juce_core.h>

class SongData;

/** One learned mapping of a hardware MIDI controller (a control code and a channel) onto one
    addressable value of the command server: a target kind (DT_ id), a function (DF_ id) and a
    parameter index, optionally bound to one model object. An action without an object is
    "relative": it acts on whatever the server currently selects for its target kind.

    Owned by its ControllerMap. Read and changed under the command server's lock: the mapping
    functions run on the audio thread during the engine block and allocate nothing. */
class ControllerAction : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ControllerAction>;

    /** Hardware types; 4 is an absolute control without soft take-over, found only in files. */
    enum Type
    {
        pot = 0,
        toggleButton = 1,
        momentaryButton = 2,
        encoder = 3,
        absolute = 4
    };

    ControllerAction() = default;

    /** Appends one "controller_action" element to the parent. */
    void WriteXml (juce::XmlElement& parent) const;

    /** Reads the attributes of a "controller_action" element; with a song, binds the action to
        the object its "target_object_uid" names (relative when the song has none). Values a
        file may carry out of range read as: a code outside 0..2047 as -1 (no control), a
        channel outside 0..16 as the code's own channel, ranges that are not finite as they
        were, ranges limited to 0..1 and put in order. */
    void ReadXml (const juce::XmlElement& element, SongData* song);

    bool IsRelative() const noexcept         { return targetObject == nullptr; }
    bool IsBoundToObject() const noexcept    { return targetObject != nullptr; }

    /** The new value of a real target from the controller value (0..1) and the target's current
        value; whether it is to be sent. Reads the controller value table for soft take-over. */
    bool MapToRealValue (float value, float current, float& newValue) noexcept;

    /** The new state of an on/off target; whether it is to be sent. Types 1, 2 and 4 also set
        the keyboard's button light. */
    bool MapToBoolValue (float value, bool current, bool& newState) noexcept;

    int GetControlCode() const noexcept          { return controlCode; }
    void SetControlCode (int code) noexcept      { controlCode = code; }
    int GetChannel() const noexcept              { return channel; }
    void SetChannel (int c) noexcept             { channel = c; }
    int GetProductId() const noexcept            { return productId; }
    void SetProductId (int id) noexcept          { productId = id; }
    juce::uint8 GetQvType() const noexcept       { return qvType; }
    void SetQvType (juce::uint8 t) noexcept      { qvType = t; }
    int GetTarget() const noexcept               { return target; }
    void SetTarget (int dataType) noexcept       { target = dataType; }
    int GetFunction() const noexcept             { return function; }
    void SetFunction (int dataFunction) noexcept { function = dataFunction; }
    int GetParameterIndex() const noexcept       { return parameterIndex; }
    void SetParameterIndex (int index) noexcept  { parameterIndex = index; }
    float GetEncoderSensitivity() const noexcept { return encoderSensitivity; }
    void SetEncoderSensitivity (float s) noexcept { encoderSensitivity = s; }
    bool GetSoftTakeover() const noexcept        { return softTakeover; }
    void SetSoftTakeover (bool on) noexcept      { softTakeover = on; }
    bool IsTakenOver() const noexcept            { return takenOver; }
    bool GetInvert() const noexcept              { return invert; }
    void SetInvert (bool on) noexcept            { invert = on; }
    bool GetOmni() const noexcept                { return omni; }
    void SetOmni (bool on) noexcept              { omni = on; }
    float GetHighRange() const noexcept          { return highRange; }
    void SetHighRange (float x) noexcept         { highRange = x; }
    float GetLowRange() const noexcept           { return lowRange; }
    void SetLowRange (float x) noexcept          { lowRange = x; }
    int GetType() const noexcept                 { return type; }
    /** The type before a change becomes the old type. */
    void SetType (int newType) noexcept;
    int GetOldType() const noexcept              { return oldType; }
    void SetOldType (int t) noexcept             { oldType = t; }

    ServerObject* GetTargetObject() const noexcept { return targetObject; }
    /** Counted unless told otherwise: the map's own song is bound uncounted, or the song would
        keep itself alive. */
    void SetTargetObject (ServerObject* object, bool counted = true);

private:
    float limitToRange (float x) const noexcept;

    int controlCode = -1;
    int channel = 1;
    int productId = 0;
    juce::uint8 qvType = 0;
    int target = 0;
    int function = 0;
    int parameterIndex = -1;
    float encoderSensitivity = 1.0f;
    bool softTakeover = true;
    bool takenOver = false;   // run time only: once set it stays set
    bool invert = false;
    bool omni = false;
    float highRange = 1.0f;
    float lowRange = 0.0f;
    int type = pot;
    int oldType = pot;
    ServerObject* targetObject = nullptr;
    ServerObject::Ptr targetReference;   // holds targetObject unless it is bound uncounted

    JUCE_DECLARE_NON_COPYABLE (ControllerAction)
};
