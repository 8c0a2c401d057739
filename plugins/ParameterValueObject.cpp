/*
 * Holds one ranged value with its units, step mode and skew, and tells listeners when it is set.
 * SetValue clamps and steps a new value, stores it and calls Notify; synchronous listeners then
 * run on the caller's thread, while asynchronous ones are flagged in pending and reached later
 * through ParameterNotifier. The lock guards the texts, the listener lists and the creation of the
 * automator, while the numbers are used without it. ChangeUnits converts value and range with the
 * tempo, and the tree methods save and restore the parameter.
 */
#include "plugins/ParameterValueObject.h"

#include "platform/Threading.h"
#include "plugins/ParameterNotifier.h"
#include "plugins/ParameterXmlNames.h"
#include "effects/ParameterAutomator.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>
#include <optional>

namespace
{
// Listeners are copied out in batches of this size so that they run without the lock held.
constexpr int kListenerBatch = 16;

int truncated (double x) noexcept
{
    return (int) x; // toward zero
}

// Nearest on a logarithmic scale: 3 has log2 1.585, which rounds to 2 and gives 4, while 2.8 gives
// 2. It needs x above zero.
double powerOfTwoNearest (double x) noexcept
{
    return std::pow (2.0, std::floor (std::log2 (x) + 0.5));
}
} // namespace

ParameterValueObject::ParameterValueObject()
{
    // Post does not create the notifier itself, as it may run on the audio thread, so each
    // parameter makes sure of it here.
    ParameterNotifier::EnsureRunning();
    ResetToDefaults();
}

ParameterValueObject::ParameterValueObject (const juce::String& newName) : ParameterValueObject()
{
    SetName (newName);
}

ParameterValueObject::~ParameterValueObject() = default;

void ParameterValueObject::ResetToDefaults()
{
    index = 0;
    skew = 1.0;
    maximum = 1.0;
    minimum = 0.0;
    defaultNormalised = 0.0;
    qIndex = -1;
    value = 0.0;

    const juce::ScopedLock sl (lock);
    name = "unnamed";
    label = {};
    units = {};
    secondaryUnits = {};
}

juce::var ParameterValueObject::GetValue() const
{
    return GetValueAsDouble();
}

double ParameterValueObject::GetNormalisedValue() const noexcept
{
    const auto lo = (double) GetMinimum();
    const auto hi = (double) GetMaximum();
    // An empty range would divide by zero. A reversed one works: 2.5 in 10..0 gives (2.5 - 10) /
    // (0 - 10) = 0.75.
    if (hi - lo == 0.0)
        return 0.0;

    return juce::jlimit (0.0, 1.0, (GetValueAsDouble() - lo) / (hi - lo));
}

juce::String ParameterValueObject::GetName() const
{
    const juce::ScopedLock sl (lock);
    return name;
}

juce::String ParameterValueObject::GetLabel() const
{
    const juce::ScopedLock sl (lock);
    return label;
}

juce::String ParameterValueObject::GetUnits() const
{
    const juce::ScopedLock sl (lock);
    return units;
}

juce::String ParameterValueObject::GetSecondaryUnits() const
{
    const juce::ScopedLock sl (lock);
    return secondaryUnits;
}

juce::String ParameterValueObject::GetDisplayName() const
{
    const juce::ScopedLock sl (lock);
    return label.isNotEmpty() ? label : name;
}

// Drops whatever may not stand in a tag, so "Low Freq" becomes "LowFreq". Text without a permitted
// character gives an empty tag, which callers must handle.
juce::String ParameterValueObject::ReduceToTag (const juce::String& text)
{
    return text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

juce::String ParameterValueObject::GetTagName() const
{
    return ReduceToTag (GetDisplayName());
}

void ParameterValueObject::SetName (const juce::String& newName)
{
    const juce::ScopedLock sl (lock);
    name = newName;
}

void ParameterValueObject::SetLabel (const juce::String& newLabel)
{
    const juce::ScopedLock sl (lock);
    label = newLabel;
}

void ParameterValueObject::SetUnits (const juce::String& newUnits)
{
    const juce::ScopedLock sl (lock);
    units = newUnits;
}

void ParameterValueObject::SetSecondaryUnits (const juce::String& newUnits)
{
    const juce::ScopedLock sl (lock);
    secondaryUnits = newUnits;
}

// The present value is not clamped to the new range here; that happens at the next SetValue.
void ParameterValueObject::SetRange (double newMinimum, double newMaximum) noexcept
{
    minimum.store (newMinimum, std::memory_order_relaxed);
    maximum.store (newMaximum, std::memory_order_relaxed);
}

double ParameterValueObject::Quantise (double x, int mode) noexcept
{
    switch (mode)
    {
        case 1:
            // Zero and negative values have no logarithm and are returned as they are.
            if (x <= 0.0)
                return x == 0.0 ? 0.0 : x;
            return powerOfTwoNearest (x);

        case 2:
        {
            // Above one, values go down to a multiple of three, but not below one: 7.9 gives 6 and
            // 2.5 gives 1.
            if (x > 1.0)
            {
                const int n = truncated (x) - truncated (x) % 3;
                return n == 0 ? 1.0 : (double) n;
            }
            if (x > 0.0)
            {
                // Below one, the reciprocal is stepped instead: 0.15 gives 6.67, cut to 6, so the
                // result is 1/6. SetValue has already turned anything within 1e-8 of zero into
                // zero, so its reciprocals fit an int.
                const int inverse = truncated (1.0 / x);
                int d = inverse - inverse % 3;
                if (d == 0)
                    d = 1;
                return 1.0 / d;
            }
            return x; // no step below zero
        }

        case 3:
        {
            if (x <= 0.0)
                return x == 0.0 ? 0.0 : x;
            // The result is a power of two, or 2/3 or 3/4 of one. For 2.7 the nearest power is 2,
            // and 2.7 > 2.2 doubles it to 4; as 2.7 <= 2.72 the result is 8/3. For 3 the power is
            // 4 and the result is 3, while 3.5 gives 4.
            double a = powerOfTwoNearest (x);
            if (x > 1.1 * a)
                a *= 2.0;
            if (x <= 0.68 * a)
                return 2.0 * a / 3.0;
            if (x <= 0.8 * a)
                return 3.0 * a / 4.0;
            return a;
        }

        // Halves go up, for negative values too: 2.5 gives 3 and -2.5 gives -2.
        case 4: return std::floor (x + 0.5);
        // For values from zero up this is the next even number above, even when x is already even:
        // 3 gives 4 and 4 gives 6.
        case 5: return truncated (x) - (truncated (x) % 2) + 2;
        case 6: return truncated (x) - (truncated (x - 1.0) % 2) + 1;
        // One above a multiple of five: 7 gives 7 - 2 + 1 = 6, and 4 gives 1.
        case 7: return truncated (x) - (truncated (x) % 5) + 1;
        default: return x;
    }
}

// Cleans, clamps, steps, stores and only then notifies, so listeners read the final value. It
// notifies even when the value is the same as before.
void ParameterValueObject::SetValue (const juce::var& newValue, int mode)
{
    double x = (double) newValue;
    // NaN would pass through the clamps unchanged, so it becomes zero first; in a range of
    // 20..20000 it then ends up as 20.
    if (std::isnan (x) || (x >= -1.0e-8 && x <= 1.0e-8))
        x = 0.0;

    const double lo = minimum.load (std::memory_order_relaxed);
    const double hi = maximum.load (std::memory_order_relaxed);
    // The limits are sorted because a range may be reversed, and jlimit needs the lower one first.
    x = juce::jlimit (juce::jmin (lo, hi), juce::jmax (lo, hi), x);

    const int q = qIndex.load (std::memory_order_relaxed);
    if (q >= 0)
        // A step can land outside the range (whole even numbers of 0..10 give 12): clamp again.
        x = juce::jlimit (juce::jmin (lo, hi), juce::jmax (lo, hi), Quantise (x, q));

    value.store (x, std::memory_order_relaxed);
    Notify (mode);
}

// The proportion maps onto the range in a straight line, without the skew: 0.25 of 20..100 gives
// 40.
void ParameterValueObject::SetNormalisedValueWithNotification (double x, int mode)
{
    const double lo = minimum.load (std::memory_order_relaxed);
    const double hi = maximum.load (std::memory_order_relaxed);
    SetValue (lo + (hi - lo) * juce::jlimit (0.0, 1.0, x), mode);
}

float ParameterValueObject::ApplySkew (float x) const noexcept
{
    if (x <= 0.0f)
        return 0.0f;
    const auto s = GetSkew();
    // This is x to the power of the skew: 0.5 with skew 0.3 gives about 0.81. Zero was handled
    // above, as it has no logarithm.
    const float result = s != 1.0 ? (float) std::exp (std::log ((double) x) * s) : x;
    return juce::jlimit (0.0f, 1.0f, result);
}

float ParameterValueObject::RemoveSkew (float proportion) const noexcept
{
    if (proportion <= 0.0f)
        return 0.0f;
    const auto s = GetSkew();
    // The inverse of ApplySkew, with 1 / skew as the power: 0.81 with skew 0.3 comes back to about
    // 0.5.
    const float result = s != 1.0 ? (float) std::exp (std::log ((double) proportion) / s) : proportion;
    return juce::jlimit (0.0f, 1.0f, result);
}

// Settles the new units, stores the step mode, then converts the value and, if no limits are
// given, the range. Empty units mean they follow from the step mode: one or more leads to
// measures, less than one leads from measures back to Hz or ms.
void ParameterValueObject::ChangeUnits (int newQIndex, const juce::String& newUnitsIn, double newMinimum, double newMaximum)
{
    const auto presentUnits = GetUnits();
    auto newUnits = newUnitsIn;

    if (newUnits.isEmpty())
    {
        if (presentUnits == "meas")
            newUnits = newQIndex < 1 ? (GetName().containsIgnoreCase ("Freq") ? "Hz" : "ms") : "meas";
        else if ((presentUnits == "Hz" || presentUnits == "ms") && newQIndex >= 1)
            newUnits = "meas";
    }

    qIndex.store (newQIndex, std::memory_order_relaxed);

    const double tempo = GetTempo();
    int beatsPerMeasure = 0, denominator = 0;
    GetTimeSignature (beatsPerMeasure, denominator);
    // Without a tempo there is no conversion, and units, range and value stay as they are. The
    // step mode above has already changed.
    if (tempo == 0.0)
        return;

    const double v = GetValueAsDouble();
    // Measures per second: 120 beats per minute with 4 beats to the measure give 120 / 240 = 0.5,
    // so one measure lasts two seconds.
    const double r = beatsPerMeasure > 0 ? tempo / (beatsPerMeasure * 60.0) : 0.0;
    // Limits of 0 and 0 ask for the present range to be converted; other limits are taken as
    // already being in the new units.
    const bool convertRange = newMinimum == 0.0 && newMaximum == 0.0;

    // The conversion of the pair (new units, present units); nullopt for "no conversion".
    auto convert = [&] (double x) -> std::optional<double>
    {
        const bool fromMeasures = presentUnits == "meas";
        // The reciprocal serves both directions: with r = 0.5, a quarter measure gives 2 Hz and 2
        // Hz gives a quarter measure. Zero gives zero instead of a division by it.
        if ((newUnits == "Hz" && fromMeasures) || (newUnits == "meas" && presentUnits == "Hz"))
            return r > 0.0 && x > 0.0 ? r / x : 0.0;
        if (newUnits == "ms" && fromMeasures)
            return r > 0.0 && tempo > 0.0 ? x / r * 1000.0 : 0.0;
        if (newUnits == "meas" && presentUnits == "ms")
            return r * x / 1000.0;
        if (newUnits == "sec" && fromMeasures)
            return r > 0.0 && tempo > 0.0 ? x / r : 0.0;
        if (newUnits == "meas" && presentUnits == "sec")
            return r * x;
        return std::nullopt;
    };

    double u = v;
    double lo = newMinimum, hi = newMaximum;

    if (auto converted = convert (v))
    {
        u = *converted;
        if (newUnits == "Hz" && presentUnits == "meas")
            skew = 1.0;
        if (convertRange)
        {
            lo = convert (GetMinimumAsDouble()).value_or (0.0);
            hi = convert (GetMaximumAsDouble()).value_or (0.0);
        }
    }

    if (newUnits == "meas")
    {
        SetSecondaryUnits ("1/");
        skew = 0.3;
    }
    else if (newUnits == "Hz" || newUnits == "ms")
    {
        SetSecondaryUnits ({});
    }

    if (newUnits.isNotEmpty())
        SetUnits (newUnits);

    // A reciprocal conversion swaps the ends, so they are sorted: with r = 0.5, 0.25..4 measures
    // become 2 and 0.125 Hz. Limits that practically coincide, such as an unconverted 0 and 0,
    // leave the range alone.
    if (std::abs (hi - lo) >= 1.0e-6)
        SetRange (juce::jmin (lo, hi), juce::jmax (lo, hi));

    // Comes after the new range and step mode, because SetValue applies both. A value the
    // conversion did not move is not set again and causes no notification.
    if (std::abs (u - v) >= 1.0e-16)
        SetValue (u, notifyAll);
}

void ParameterValueObject::AddSynchronousListener (SynchronousListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    // A listener added twice is kept once, so it gets one call per change.
    for (auto& ref : synchronousListeners)
        if (ref.get() == listener)
            return;
    synchronousListeners.add (listener);
}

void ParameterValueObject::AddAsynchronousListener (AsynchronousListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    for (auto& ref : asynchronousListeners)
        if (ref.get() == listener)
            return;
    asynchronousListeners.add (listener);
}

void ParameterValueObject::RemoveSynchronousListener (SynchronousListener* listener)
{
    const juce::ScopedLock sl (lock);
    // Entries whose listener no longer exists are swept out on the same occasion.
    synchronousListeners.removeIf ([listener] (auto& ref) { return ref.get() == listener || ref.get() == nullptr; });
}

void ParameterValueObject::RemoveAsynchronousListener (AsynchronousListener* listener)
{
    const juce::ScopedLock sl (lock);
    asynchronousListeners.removeIf ([listener] (auto& ref) { return ref.get() == listener || ref.get() == nullptr; });
}

int ParameterValueObject::GetNumSynchronousListeners() const
{
    const juce::ScopedLock sl (lock);
    int n = 0;
    // Dead entries may linger until the next sweep, so only living listeners are counted.
    for (auto& ref : synchronousListeners)
        n += ref.get() != nullptr ? 1 : 0;
    return n;
}

int ParameterValueObject::GetNumAsynchronousListeners() const
{
    const juce::ScopedLock sl (lock);
    int n = 0;
    for (auto& ref : asynchronousListeners)
        n += ref.get() != nullptr ? 1 : 0;
    return n;
}

// Synchronous listeners run here, before the call returns. Asynchronous ones are only flagged, so
// several changes before the next delivery reach them as one. Any other mode stores the value
// silently.
void ParameterValueObject::Notify (int mode)
{
    if (mode == notifyAll || mode == notifySynchronousOnly)
        CallSynchronousListeners();

    if (mode == notifyAll || mode == notifyAsynchronousOnly)
        Flag (pendingAsynchronous);
}

void ParameterValueObject::Flag (int bits) noexcept
{
    // An unowned parameter cannot be kept alive until delivery.
    if (getReferenceCount() <= 0)
        return;

    // Only the flag that finds no bits set queues the parameter; later ones merge into that
    // delivery. If queueing fails the bits are cleared, since bits left standing would keep every
    // later flag from queueing.
    if (pending.fetch_or (bits) == 0 && ! ParameterNotifier::Post (this))
        pending.store (0);
}

void ParameterValueObject::CallSynchronousListeners()
{
    const bool audioThread = IsAudioThread();
    bool sawDeadEntries = false;

    // Walk newest first in batches, calling each batch without the lock held.
    int position = -1;
    for (;;)
    {
        SynchronousListener* batch[kListenerBatch];
        int count = 0;

        // The list may be changing on another thread: the audio thread never waits for it.
        if (audioThread)
        {
            if (! lock.tryEnter())
            {
                // The message thread then makes a complete walk of its own, so listeners reached
                // in earlier batches of this walk are called once more.
                Flag (pendingSynchronous);
                return;
            }
        }
        else
        {
            lock.enter();
        }

        // Starts at the end on the first pass, and again if the list has become shorter than the
        // position between two batches. With 40 unchanged listeners the batches cover 39..24,
        // 23..8 and 7..0.
        if (position < 0 || position > synchronousListeners.size())
            position = synchronousListeners.size();

        while (position > 0 && count < kListenerBatch)
        {
            --position;
            if (auto* listener = synchronousListeners.getReference (position).get())
                batch[count++] = listener;
            else
                sawDeadEntries = true;
        }
        // Released before the calls, so the lock is free for whatever a listener does, such as
        // adding or removing listeners.
        lock.exit();

        for (int i = 0; i < count; ++i)
            batch[i]->SynchronousValueChanged (this);

        if (position <= 0)
            break;
    }

    // Dropping a dead entry may free its record: never on the audio thread.
    if (sawDeadEntries && ! audioThread)
    {
        const juce::ScopedLock sl (lock);
        synchronousListeners.removeIf ([] (auto& ref) { return ref.get() == nullptr; });
    }
}

// The same batched walk as for synchronous listeners, but it may wait for the lock because it runs
// on the message thread only.
void ParameterValueObject::CallAsynchronousListeners()
{
    TB_ASSERT_MESSAGE_THREAD;
    bool sawDeadEntries = false;

    int position = -1;
    for (;;)
    {
        AsynchronousListener* batch[kListenerBatch];
        int count = 0;
        {
            const juce::ScopedLock sl (lock);
            if (position < 0 || position > asynchronousListeners.size())
                position = asynchronousListeners.size();

            while (position > 0 && count < kListenerBatch)
            {
                --position;
                if (auto* listener = asynchronousListeners.getReference (position).get())
                    batch[count++] = listener;
                else
                    sawDeadEntries = true;
            }
        }

        for (int i = 0; i < count; ++i)
            batch[i]->AsynchronousValueChanged (this);

        if (position <= 0)
            break;
    }

    if (sawDeadEntries)
    {
        const juce::ScopedLock sl (lock);
        asynchronousListeners.removeIf ([] (auto& ref) { return ref.get() == nullptr; });
    }
}

ParameterAutomator* ParameterValueObject::GetOrCreateAutomator()
{
    const juce::ScopedLock sl (lock);
    if (automator == nullptr)
    {
        automator = new ParameterAutomator (*this);
        // Stored with release order once the automator is built, so a thread that loads the
        // pointer with acquire order sees a finished object.
        automatorPointer.store (automator.get(), std::memory_order_release);
    }
    return automator.get();
}

bool ParameterValueObject::GetAutomatorState() const noexcept
{
    auto* a = GetAutomator();
    return a != nullptr && a->IsEnabled();
}

double ParameterValueObject::GetAutomatorValue() const noexcept
{
    auto* a = GetAutomator();
    return a != nullptr ? (double) a->GetCentre() : 0.0;
}

void ParameterValueObject::SetAutomatorValue (double x)
{
    auto* a = GetAutomator();
    // x comes without the skew while the centre is compared in its skewed form, so x is skewed for
    // the comparison only. An unchanged centre causes no notification.
    if (a == nullptr || std::abs ((double) a->GetCentre() - (double) ApplySkew ((float) x)) < 1.0e-16)
        return;

    a->SetCentre (x);
    // Controls are told on the message thread, whichever thread moved the base.
    Flag (pendingAsynchronous);
}

bool ParameterValueObject::HasSameIdentifier (const ParameterValueObject* other) const noexcept
{
    return other != nullptr && other->identity == identity;
}

void ParameterValueObject::SaveToValueTree (juce::ValueTree& parentTree) const
{
    auto tag = GetTagName();
    if (tag.isEmpty())
        tag = ParameterXmlNames::noName;

    // An existing child is updated in place, so saving repeatedly into one tree does not pile up
    // children.
    auto child = parentTree.getChildWithName (tag);
    if (! child.isValid())
    {
        child = juce::ValueTree (tag);
        parentTree.appendChild (child, nullptr);
    }

    const double lo = GetMinimumAsDouble(), hi = GetMaximumAsDouble();
    child.setProperty (ParameterXmlNames::units, GetUnits(), nullptr);
    child.setProperty (ParameterXmlNames::min, lo, nullptr);
    child.setProperty (ParameterXmlNames::max, hi, nullptr);
    child.setProperty (ParameterXmlNames::qIndex, GetQIndex(), nullptr);
    // The loader maps an unmarked "freq" onto the newer travel; a labelled one must be marked
    // too, or every save and load would move its value again.
    if (tag.containsIgnoreCase ("Freq") || GetName().containsIgnoreCase ("Freq"))
        child.setProperty (ParameterXmlNames::post24, true, nullptr);

    // While modulated, the unmodulated value is what the user set.
    const double stored = GetAutomatorState() ? lo + (hi - lo) * RemoveSkew ((float) GetAutomatorValue())
                                              : GetValueAsDouble();
    // With a range of 0..10, a skew of 1 and an enabled automator centred on 0.3, this stores 3,
    // wherever the modulation has taken the value at that moment.
    child.setProperty (ParameterXmlNames::value, stored, nullptr);

    if (auto* a = GetAutomator())
    {
        auto automatorTree = child.getChildWithName (ParameterXmlNames::automator);
        if (! automatorTree.isValid())
        {
            automatorTree = juce::ValueTree (ParameterXmlNames::automator);
            child.appendChild (automatorTree, nullptr);
        }
        // An automator that is switched off still gets its node, but writes no state into it.
        if (a->IsEnabled())
            a->SaveState (automatorTree);
    }
}

void ParameterValueObject::LoadFromValueTree (juce::ValueTree& parentTree)
{
    // Without a tree the parameter goes back to its default, and listeners are told.
    if (! parentTree.isValid())
    {
        SetNormalisedValueWithNotification (GetDefaultNormalised(), notifyAll);
        return;
    }

    auto child = parentTree.getChildWithName (GetTagName());
    if (! child.isValid())
    {
        // The tag comes from the label when there is one. Falling back to the name finds a child
        // saved while the parameter had no label.
        const auto byName = ReduceToTag (GetName());
        child = parentTree.getChildWithName (byName);
        if (! child.isValid())
        {
            // The new child has no properties, so the reads below fall back to the parameter's
            // present values, apart from the step mode.
            child = juce::ValueTree (byName.isNotEmpty() ? byName : juce::String (ParameterXmlNames::noName));
            parentTree.appendChild (child, nullptr);
        }
    }

    // Frequencies saved before the logarithmic travel are mapped onto it.
    // A child without a stored value has nothing to map.
    if (GetName().equalsIgnoreCase ("freq") && ! child.hasProperty (ParameterXmlNames::post24)
        && child.hasProperty (ParameterXmlNames::value))
    {
        const double v = child.getProperty (ParameterXmlNames::value);
        // Over 20..20020, equal steps of the old value become equal ratios: 20 stays 20, while
        // 10020 is x = 0.5 and becomes about 575.
        auto f = [] (double x) { return ((double) std::pow (10.0f, (float) (3.0 * x + 1.0)) * 2.0 - 20.0) / 22040.0; };
        child.setProperty (ParameterXmlNames::value, f ((v - 20.0) / 20000.0) * 19980.0 + 20.0, nullptr);
    }

    const juce::String loadedUnits = child.getProperty (ParameterXmlNames::units, GetUnits());
    const double lo = child.getProperty (ParameterXmlNames::min, GetMinimumAsDouble());
    const double hi = child.getProperty (ParameterXmlNames::max, GetMaximumAsDouble());
    // A missing step mode counts as 0, for which Quantise returns values unchanged.
    const int q = child.getProperty (ParameterXmlNames::qIndex, 0);

    // Must come before the value is set, because SetValue clamps to the range and uses the step
    // mode established here.
    ChangeUnits (q, loadedUnits, lo, hi);
    // The fallback is read after ChangeUnits, so it is already in the new units.
    const double stored = child.getProperty (ParameterXmlNames::value, GetValueAsDouble());
    SetValue (juce::jlimit (juce::jmin (lo, hi), juce::jmax (lo, hi), stored), notifyAll);

    // Moves the automator's base to the loaded value; otherwise the base from before loading would
    // stay in force. A stored automator state is loaded afterwards.
    if (auto* a = GetAutomator(); a != nullptr && a->IsEnabled())
        a->SetCentre (GetNormalisedValue());

    // A node with children restores the automator, creating it if needed. A missing node switches
    // an existing one off, and an empty node leaves it as it is.
    auto automatorTree = child.getChildWithName (ParameterXmlNames::automator);
    if (automatorTree.isValid() && automatorTree.getNumChildren() > 0)
        GetOrCreateAutomator()->LoadState (automatorTree);
    else if (! automatorTree.isValid())
        if (auto* a = GetAutomator())
            a->SetEnabled (false);
}
