/*
 * Keeps a ranged value that SetValue writes and GetValueAsDouble reads, both under the value lock.
 * Loading from a tree goes through SetValue too, so a loaded value is limited and announced like
 * any other change. The listeners have a lock of their own, and neither lock is held while they
 * are called.
 */
#include "instruments/seams/ParameterValueObject.h"

#include <cmath>

ParameterValueObject::ParameterValueObject (const juce::String& n)
    : name (n)
{
}

void ParameterValueObject::SetValue (const juce::var& newValue, int mode)
{
    double x = (double) newValue;
    // A NaN has to go first: comparisons with it are false, so the range limit below would let it
    // through.
    if (std::isnan (x) || std::abs (x) <= 1.0e-8)
        x = 0.0;
    x = juce::jlimit (minimum, maximum, x);

    {
        const juce::ScopedLock sl (lock);
        value = x;
    }

    if (mode != 1 && mode != 2)
        return;

    // Working on a copy lets a listener add or remove listeners from its callback without
    // disturbing this loop.
    juce::Array<juce::WeakReference<SynchronousListener>> listeners;
    {
        const juce::ScopedLock sl (listenerLock);
        listeners = synchronousListeners;
    }

    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners.getReference (i).get())
            l->SynchronousValueChanged (this);
}

juce::var ParameterValueObject::GetValue() const
{
    return GetValueAsDouble();
}

double ParameterValueObject::GetValueAsDouble() const
{
    const juce::ScopedLock sl (lock);
    return value;
}

void ParameterValueObject::SetRange (float newMinimum, float newMaximum)
{
    // The stored value stays as it is until the next SetValue.
    minimum = juce::jmin (newMinimum, newMaximum);
    maximum = juce::jmax (newMinimum, newMaximum);
}

bool ParameterValueObject::HasSameIdentifier (const ParameterValueObject* other) const noexcept
{
    // The identity is a random Uuid made with the object, so equal names do not match.
    return other != nullptr && other->identity == identity;
}

void ParameterValueObject::AddSynchronousListener (SynchronousListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    for (auto& l : synchronousListeners)
        if (l.get() == listener)
            return;
    synchronousListeners.add (listener);
}

void ParameterValueObject::RemoveSynchronousListener (SynchronousListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    // Runs backwards so that a removal skips no entry; entries whose listener is gone are dropped
    // as well.
    for (int i = synchronousListeners.size(); --i >= 0;)
        if (synchronousListeners.getReference (i).get() == listener || synchronousListeners.getReference (i).get() == nullptr)
            synchronousListeners.remove (i);
}

juce::String ParameterValueObject::GetTagName() const
{
    // "High Cut" becomes "HighCut".
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

void ParameterValueObject::SaveToValueTree (juce::ValueTree& parent) const
{
    const juce::String tag = GetTagName().isEmpty() ? juce::String ("noname") : GetTagName();
    auto child = parent.getOrCreateChildWithName (tag, nullptr);
    child.setProperty ("units", units, nullptr);
    child.setProperty ("min", minimum, nullptr);
    child.setProperty ("max", maximum, nullptr);
    child.setProperty ("value", GetValueAsDouble(), nullptr);
}

void ParameterValueObject::LoadFromValueTree (const juce::ValueTree& parent)
{
    const auto child = parent.getChildWithName (GetTagName());
    if (! child.isValid())
        return;

    SetValue (juce::jlimit (minimum, maximum, (double) child.getProperty ("value", GetValueAsDouble())), 1);
}
