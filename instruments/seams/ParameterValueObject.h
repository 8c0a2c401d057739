#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** STAND-IN, replaced when the plug-in layer's parameter values land: only the operations the
    envelope generator calls, with their names and meaning, and none of the quantisation,
    unit changes, automators or asynchronous listeners of the real class. Delete this file
    and include the real header then.

    A reference-counted parameter: a value with a range under its own lock, a name, units and
    a skew, synchronous listeners (held by weak reference, called on the changing thread after
    the lock is released) and a child of a value tree to be saved in. */
class ParameterValueObject : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    class SynchronousListener
    {
    public:
        virtual ~SynchronousListener() = default;
        virtual void SynchronousValueChanged (ParameterValueObject* parameter) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SynchronousListener)
    };

    explicit ParameterValueObject (const juce::String& name = "unnamed");

    /** Values within 1e-8 of 0 (and NaN) become 0, then the range limits them. Mode 1 and 2
        call the synchronous listeners; 0 and 3 call none here. */
    void SetValue (const juce::var& value, int mode);
    juce::var GetValue() const;
    double GetValueAsDouble() const;

    void SetRange (float minimum, float maximum);
    float GetMinimum() const noexcept          { return (float) minimum; }
    float GetMaximum() const noexcept          { return (float) maximum; }
    void SetName (const juce::String& newName) { name = newName; }
    const juce::String& GetName() const noexcept { return name; }
    void SetUnits (const juce::String& text)   { units = text; }
    const juce::String& GetUnits() const noexcept { return units; }

    bool HasSameIdentifier (const ParameterValueObject* other) const noexcept;

    void AddSynchronousListener (SynchronousListener* listener);
    void RemoveSynchronousListener (SynchronousListener* listener);

    /** The child named after the parameter, with "value", "min", "max" and "units". Loading
        sets the value with mode 1; a missing child changes nothing. */
    void SaveToValueTree (juce::ValueTree& parent) const;
    void LoadFromValueTree (const juce::ValueTree& parent);

    double skew = 1.0;

private:
    juce::String GetTagName() const;

    juce::String name, units;
    double minimum = 0.0, maximum = 1.0;
    const juce::Uuid identity;

    mutable juce::CriticalSection lock;   // guards value
    double value = 0.0;

    juce::CriticalSection listenerLock;   // guards synchronousListeners
    juce::Array<juce::WeakReference<SynchronousListener>> synchronousListeners;
};
