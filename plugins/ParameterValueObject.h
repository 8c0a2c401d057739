#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

class ParameterAutomator;

/** One value with a range, skew, quantisation and units behind every parameter of a built-in
    processor and behind the controls that show it. It saves itself as a child of a value tree.

    Threads. The fields the audio thread reads (value, range, skew, qIndex) are atomics; names,
    units, the automator and the listener lists are guarded by the parameter's lock, which the
    audio thread only tries. Synchronous listeners run on the thread that changed the value,
    after the lock has been released. On the audio thread, when the lock is busy, they are
    called instead from the message thread by ParameterNotifier. Asynchronous listeners always
    run on the message thread: a change only flags the parameter, and ParameterNotifier's timer
    delivers the flagged ones, several changes giving one call. Setting a value never allocates,
    waits or posts a message on the audio thread.

    A parameter is heap-allocated and shared by Ptr; while a notification is flagged the
    notifier holds a reference, so the last reference may then go on the message thread. */
class ParameterValueObject : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    /** Called on the thread that changed the value (see the class comment). */
    class SynchronousListener
    {
    public:
        virtual ~SynchronousListener() = default;
        virtual void SynchronousValueChanged (ParameterValueObject* parameter) = 0;

    protected:
        /** Stops every parameter from calling this listener; derived destructors call it first. */
        void ClearSynchronousListenerReferences() { masterReference.clear(); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SynchronousListener)
    };

    /** Called on the message thread. */
    class AsynchronousListener
    {
    public:
        virtual ~AsynchronousListener() = default;
        virtual void AsynchronousValueChanged (ParameterValueObject* parameter) = 0;

    protected:
        void ClearAsynchronousListenerReferences() { masterReference.clear(); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (AsynchronousListener)
    };

    /** Notification modes of every setter. */
    enum NotificationMode
    {
        notifyNobody = 0,
        notifyAll = 1,            // synchronous now, asynchronous later on the message thread
        notifySynchronousOnly = 2,
        notifyAsynchronousOnly = 3
    };

    ParameterValueObject();
    explicit ParameterValueObject (const juce::String& name);
    ~ParameterValueObject() override;

    void ResetToDefaults();

    // Reading (any thread).
    juce::var GetValue() const;
    double GetValueAsDouble() const noexcept { return value.load (std::memory_order_relaxed); }
    float GetMinimum() const noexcept { return (float) minimum.load (std::memory_order_relaxed); }
    float GetMaximum() const noexcept { return (float) maximum.load (std::memory_order_relaxed); }
    double GetMinimumAsDouble() const noexcept { return minimum.load (std::memory_order_relaxed); }
    double GetMaximumAsDouble() const noexcept { return maximum.load (std::memory_order_relaxed); }
    double GetNormalisedValue() const noexcept;
    double GetSkew() const noexcept { return skew.load (std::memory_order_relaxed); }
    int GetQIndex() const noexcept { return qIndex.load (std::memory_order_relaxed); }
    int GetIndex() const noexcept { return index.load (std::memory_order_relaxed); }
    double GetDefaultNormalised() const noexcept { return defaultNormalised.load (std::memory_order_relaxed); }

    juce::String GetName() const;
    juce::String GetLabel() const;
    juce::String GetUnits() const;
    juce::String GetSecondaryUnits() const;
    juce::String GetDisplayName() const;
    juce::String GetTagName() const;

    // Setting (any thread; see the class comment).
    void SetValue (const juce::var& newValue, int mode);
    void SetNormalisedValueWithNotification (double x, int mode);
    void SetNormalisedValue (double x) { SetNormalisedValueWithNotification (x, notifyAll); }

    // Configuration (the owner's constructor or loading; nobody is notified).
    void SetIndex (int newIndex) noexcept { index.store (newIndex, std::memory_order_relaxed); }
    void SetName (const juce::String& newName);
    void SetLabel (const juce::String& newLabel);
    void SetUnits (const juce::String& newUnits);
    void SetSecondaryUnits (const juce::String& newUnits);
    void SetRange (double newMinimum, double newMaximum) noexcept;
    void SetSkew (double newSkew) noexcept { skew.store (newSkew, std::memory_order_relaxed); }
    void SetDefaultNormalised (double x) noexcept { defaultNormalised.store (x, std::memory_order_relaxed); }
    void ChangeUnits (int newQIndex, const juce::String& newUnits, double newMinimum, double newMaximum);

    /** Normalised value to a control's proportion and back; both clamp to 0..1. */
    float ApplySkew (float x) const noexcept;
    float RemoveSkew (float proportion) const noexcept;

    /** Snaps x by a quantisation mode (0 and 8 or more leave it). */
    static double Quantise (double x, int mode) noexcept;

    // Listeners (not the audio thread). Newest first; a destroyed listener is never called.
    void AddSynchronousListener (SynchronousListener* listener);
    void AddAsynchronousListener (AsynchronousListener* listener);
    void RemoveSynchronousListener (SynchronousListener* listener);
    void RemoveAsynchronousListener (AsynchronousListener* listener);
    int GetNumSynchronousListeners() const;
    int GetNumAsynchronousListeners() const;

    /** Calls the listeners of the mode (see NotificationMode). */
    void Notify (int mode);

    // Automator. GetOrCreateAutomator allocates: not on the audio thread.
    ParameterAutomator* GetOrCreateAutomator();
    ParameterAutomator* GetAutomator() const noexcept { return automatorPointer.load (std::memory_order_acquire); }
    bool GetAutomatorState() const noexcept;
    double GetAutomatorValue() const noexcept;
    void SetAutomatorValue (double x);

    bool HasSameIdentifier (const ParameterValueObject* other) const noexcept;

    // Persistence (not the audio thread).
    void SaveToValueTree (juce::ValueTree& parentTree) const;
    void LoadFromValueTree (juce::ValueTree& parentTree);

private:
    friend class ParameterNotifier;

    enum PendingBits
    {
        pendingAsynchronous = 1,
        pendingSynchronous = 2
    };

    void CallSynchronousListeners();
    void CallAsynchronousListeners();
    void Flag (int bits) noexcept;

    static juce::String ReduceToTag (const juce::String& text);

    std::atomic<int> index { 0 };
    std::atomic<double> skew { 1.0 }, maximum { 1.0 }, minimum { 0.0 }, defaultNormalised { 0.0 };
    juce::String name { "unnamed" }, label, units, secondaryUnits;
    std::atomic<int> qIndex { -1 };
    std::atomic<double> value { 0.0 };
    const juce::Uuid identity;

    juce::CriticalSection lock;
    juce::ReferenceCountedObjectPtr<ParameterAutomator> automator;
    std::atomic<ParameterAutomator*> automatorPointer { nullptr };
    juce::Array<juce::WeakReference<SynchronousListener>> synchronousListeners;
    juce::Array<juce::WeakReference<AsynchronousListener>> asynchronousListeners;

    std::atomic<int> pending { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterValueObject)
};
