#pragma once

#include <juce_core/juce_core.h>

/** A String that one thread writes and others read: each access copies under a spin lock,
    so readers never see a half-written value. Not for the audio thread's hot path. */
class SharedString
{
public:
    SharedString() = default;
    SharedString (const juce::String& initial) : value (initial) {}
    SharedString (const char* initial) : value (initial) {}

    SharedString (const SharedString&) = delete;

    juce::String Get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return value;
    }

    void Set (const juce::String& newValue)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        value = newValue;
    }

    operator juce::String() const { return Get(); }
    SharedString& operator= (const juce::String& newValue) { Set (newValue); return *this; }
    SharedString& operator= (const char* newValue) { Set (newValue); return *this; }
    SharedString& operator= (const SharedString& other) { Set (other.Get()); return *this; }

    bool IsEmpty() const { return Get().isEmpty(); }

private:
    mutable juce::SpinLock lock;
    juce::String value;
};

/** A fixed-length list of Strings with the same hand-over rule. */
class SharedStringList
{
public:
    explicit SharedStringList (int size) { for (int i = 0; i < size; ++i) values.add ({}); }

    SharedStringList (const SharedStringList&) = delete;

    int Size() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return values.size();
    }

    juce::String Get (int index) const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return values[index];
    }

    void Set (int index, const juce::String& value)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (juce::isPositiveAndBelow (index, values.size()))
            values.set (index, value);
    }

    juce::StringArray GetAll() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return values;
    }

    void Clear()
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        for (auto& v : values)
            v = {};
    }

private:
    mutable juce::SpinLock lock;
    juce::StringArray values;
};
