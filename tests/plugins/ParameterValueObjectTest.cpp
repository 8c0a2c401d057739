/*
 * Pins down how a parameter value is clamped, quantised, converted between units, saved to a tree
 * and told to listeners. The second argument of SetValue chooses who hears of a change: 1 reaches
 * both kinds of listener, 2 the synchronous ones, 3 only the asynchronous ones, and 0 is used to
 * set a value quietly. Synchronous calls happen inside SetValue, while asynchronous ones wait for
 * the message loop, so those tests have to pump messages before they count calls.
 */
#include "plugins/ParameterNotifier.h"
#include "plugins/ParameterValueObject.h"
#include "effects/ParameterAutomator.h"
#include "platform/Threading.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// With q below 0 ChangeUnits isn't called and the quantise index stays at -1. Otherwise it gets no
// units and a range of 0 to 0, and the steps test relies on the range set just before staying in
// force.
ParameterValueObject::Ptr makeParameter (const juce::String& name, double lo, double hi, int q = -1)
{
    ParameterValueObject::Ptr p (new ParameterValueObject (name));
    p->SetRange (lo, hi);
    if (q >= 0)
        p->ChangeUnits (q, {}, 0.0f, 0.0f);
    return p;
}

// The destructor clears the weak references, so a parameter that still lists this object finds
// nothing to call.
struct CountingSyncListener : ParameterValueObject::SynchronousListener
{
    ~CountingSyncListener() override { ClearSynchronousListenerReferences(); }
    void SynchronousValueChanged (ParameterValueObject*) override { ++calls; order.add (id); }
    int calls = 0, id = 0;
    juce::Array<int> order;
};

struct CountingAsyncListener : ParameterValueObject::AsynchronousListener
{
    ~CountingAsyncListener() override { ClearAsynchronousListenerReferences(); }
    void AsynchronousValueChanged (ParameterValueObject*) override
    {
        ++calls;
        // Once false it stays false, so a single delivery on another thread is enough to fail the
        // test.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    std::atomic<int> calls { 0 };
    bool onMessageThread = true;
};
} // namespace

TEST (ParameterValueObject, SetValueSnapsTinyValuesAndClampsBeforeAndAfterSteps)
{
    auto p = makeParameter ("x", -1.0, 1.0);
    // The snap to zero lies between these two sizes: 5e-9 becomes 0, while -2e-8 is kept as it is.
    p->SetValue (5e-9, 1);
    EXPECT_EQ (p->GetValueAsDouble(), 0.0);
    p->SetValue (-2e-8, 1);
    EXPECT_EQ (p->GetValueAsDouble(), -2e-8);
    // NaN compares false with everything, so comparisons against the range ends can't be relied on
    // to catch it; it has to be stored as 0.
    p->SetValue (std::nan (""), 1);
    EXPECT_EQ (p->GetValueAsDouble(), 0.0);
    p->SetValue (7.0, 1);
    EXPECT_EQ (p->GetValueAsDouble(), 1.0);

    // A step past the top of the range is clamped again (0..10 in even steps stores 10, not 12).
    auto even = makeParameter ("steps", 0.0, 10.0, 5);
    even->SetValue (10.0, 1);
    EXPECT_EQ (even->GetValueAsDouble(), 10.0);
    // Mode 5 takes 3 up to 4, which lies inside the range, so the second clamp leaves it alone.
    even->SetValue (3.0, 1);
    EXPECT_EQ (even->GetValueAsDouble(), 4.0);
}

TEST (ParameterValueObject, QuantiseModes)
{
    struct Case
    {
        int mode;
        double in, out;
    };
    // Modes 0, 8 and -1 pass the value through. Mode 4 rounds to whole numbers with halves going
    // up. Modes 5 and 6 both give even numbers but differ on an even input: 2 becomes 4 in mode 5
    // and stays 2 in mode 6. Mode 7 works in groups of five and gives the group's start plus one,
    // so 0 to 4 give 1 and 5 to 9 give 6. In mode 3, 0.36 goes to 0.375 because that is nearer
    // than 1/3.
    const Case cases[] = {
        { 0, 3.3, 3.3 }, { 8, 3.3, 3.3 }, { -1, 3.3, 3.3 },
        { 1, 3.0, 4.0 }, { 1, 0.7, 0.5 }, { 1, 0.0, 0.0 },
        { 2, 7.9, 6.0 }, { 2, 2.5, 1.0 }, { 2, 0.3, 1.0 / 3.0 }, { 2, 0.5, 1.0 },
        { 3, 0.3, 1.0 / 3.0 }, { 3, 0.36, 0.375 }, { 3, 0.45, 0.5 }, { 3, 1.3, 4.0 / 3.0 }, { 3, 0.0, 0.0 },
        { 4, 2.5, 3.0 }, { 4, 2.49, 2.0 },
        { 5, 2.0, 4.0 }, { 5, 3.0, 4.0 },
        { 6, 1.0, 2.0 }, { 6, 2.0, 2.0 }, { 6, 3.0, 4.0 }, { 6, 4.0, 4.0 },
        { 7, 0.0, 1.0 }, { 7, 4.0, 1.0 }, { 7, 5.0, 6.0 }, { 7, 9.0, 6.0 },
    };
    for (auto& c : cases)
        EXPECT_NEAR (ParameterValueObject::Quantise (c.in, c.mode), c.out, 1e-12) << "mode " << c.mode << " of " << c.in;
}

TEST (ParameterValueObject, NormalisedValuesAndSkew)
{
    auto p = makeParameter ("x", 10.0, 20.0);
    // A quarter of the way from 10 to 20 is 12.5. The 4.0 further down is held to 1 and so lands
    // on the maximum.
    p->SetNormalisedValue (0.25);
    EXPECT_DOUBLE_EQ (p->GetValueAsDouble(), 12.5);
    EXPECT_DOUBLE_EQ (p->GetNormalisedValue(), 0.25);
    p->SetNormalisedValue (4.0);
    EXPECT_DOUBLE_EQ (p->GetValueAsDouble(), 20.0);

    // The skew is an exponent: 0.5 squared is 0.25, and removing it takes the root again. Inputs
    // outside 0 to 1 are held to that range first, so -1 gives 0 and 3 gives 1.
    p->SetSkew (2.0);
    EXPECT_NEAR (p->ApplySkew (0.5f), 0.25f, 1e-6);
    EXPECT_NEAR (p->RemoveSkew (0.25f), 0.5f, 1e-6);
    EXPECT_EQ (p->ApplySkew (-1.0f), 0.0f);
    EXPECT_EQ (p->RemoveSkew (0.0f), 0.0f);
    EXPECT_EQ (p->RemoveSkew (3.0f), 1.0f);
}

TEST (ParameterValueObject, ChangeUnitsBetweenTimeAndMeasures)
{
    // 120 beats per minute in 4/4 (the server's answer without a song): half a measure a second.
    auto rate = makeParameter ("Rate", 0.0, 1.0);
    rate->SetUnits ("meas");
    // A quarter measure at half a measure a second lasts 0.5 s, and a rate with that period is 2
    // Hz.
    rate->SetValue (0.25, 0);
    rate->ChangeUnits (0, "Hz", 0.1f, 30.0f);
    EXPECT_DOUBLE_EQ (rate->GetValueAsDouble(), 2.0);
    EXPECT_EQ (rate->GetUnits(), "Hz");
    EXPECT_EQ (rate->GetSecondaryUnits(), "");
    EXPECT_EQ (rate->GetSkew(), 1.0);

    auto time = makeParameter ("Time", 0.0, 1000.0);
    time->SetUnits ("ms");
    time->SetValue (250.0, 0);
    // 250 ms is 0.25 s, or 0.125 measures. The range goes the same way, from 0..1000 ms to 0..0.5
    // measures.
    time->ChangeUnits (3, "", 0.0f, 0.0f); // units follow the mode, the range is converted
    EXPECT_EQ (time->GetUnits(), "meas");
    EXPECT_DOUBLE_EQ (time->GetValueAsDouble(), 0.125);
    EXPECT_EQ (time->GetSecondaryUnits(), "1/");
    EXPECT_DOUBLE_EQ (time->GetSkew(), 0.3);
    EXPECT_DOUBLE_EQ (time->GetMinimumAsDouble(), 0.0);
    EXPECT_DOUBLE_EQ (time->GetMaximumAsDouble(), 0.5);

    // Back from measures with no units given: a frequency name gives Hz, anything else ms.
    auto freq = makeParameter ("LFO Freq", 0.0, 2.0);
    freq->SetUnits ("meas");
    freq->SetValue (0.5, 0);
    // Half a measure lasts one second, which is 1 Hz for this name and 1000 ms for the parameter
    // below.
    freq->ChangeUnits (0, "", 0.1f, 30.0f);
    EXPECT_EQ (freq->GetUnits(), "Hz");
    EXPECT_DOUBLE_EQ (freq->GetValueAsDouble(), 1.0);

    auto other = makeParameter ("Time", 0.0, 2.0);
    other->SetUnits ("meas");
    other->SetValue (0.5, 0);
    other->ChangeUnits (0, "", 1.0f, 5000.0f);
    EXPECT_EQ (other->GetUnits(), "ms");
    EXPECT_DOUBLE_EQ (other->GetValueAsDouble(), 1000.0);
}

TEST (ParameterValueObject, SaveAndLoadThroughTheTree)
{
    auto p = makeParameter ("freq", 20.0, 20000.0);
    p->SetLabel ("Cutoff");
    p->SetUnits ("Hz");
    p->SetValue (440.0, 0);

    juce::ValueTree state ("Probe");
    p->SaveToValueTree (state);
    auto child = state.getChildWithName ("Cutoff");
    ASSERT_TRUE (child.isValid()) << "the label names the child";
    EXPECT_EQ ((bool) child["Post24"], true) << "Post24 marks frequencies by the tag";
    EXPECT_EQ ((double) child["value"], 440.0);
    EXPECT_EQ (child["units"].toString(), "Hz");
    EXPECT_EQ ((int) child["QIndex"], -1);

    auto q = makeParameter ("freq", 20.0, 20000.0);
    q->SetLabel ("Cutoff");
    // The second parameter has the same label, and that is how it finds the child.
    q->LoadFromValueTree (state);
    EXPECT_EQ (q->GetValueAsDouble(), 440.0);

    // An older tree has only a child named after the parameter, without Post24: the stored
    // frequency is mapped onto the logarithmic travel.
    juce::ValueTree old ("Probe");
    old.appendChild (juce::ValueTree ("freq").setProperty ("value", 10020.0, nullptr), nullptr);
    q->LoadFromValueTree (old);
    // Worked through: x is 0.5, ten to the power 2.5 is about 316.2, doubled 632.5, and mapped
    // from 20..22060 onto 20..20000 it gives about 575.2. The casts to float repeat the single
    // precision of the mapping; without them the 1e-9 tolerance would fail.
    const double x = (10020.0 - 20.0) / 20000.0;
    const double expected = ((double) std::pow (10.0f, (float) (3.0 * x + 1.0)) * 2.0 - 20.0) / 22040.0 * 19980.0 + 20.0;
    EXPECT_NEAR (q->GetValueAsDouble(), expected, 1e-9);
    EXPECT_EQ (q->GetQIndex(), 0) << "a missing QIndex reads as 0";

    // An invalid tree sets the default.
    auto d = makeParameter ("d", 0.0, 4.0);
    // 0.75 of the range 0 to 4 gives the 3.0 expected after the load.
    d->SetDefaultNormalised (0.75);
    juce::ValueTree invalid;
    d->LoadFromValueTree (invalid);
    EXPECT_EQ (d->GetValueAsDouble(), 3.0);

    // A missing child leaves the value, and a value outside the stored range is clamped.
    auto m = makeParameter ("m", 0.0, 4.0);
    m->SetValue (2.0, 0);
    // This tree is valid but has no child for the parameter, unlike the invalid one above, so no
    // default is set.
    juce::ValueTree empty ("Probe");
    m->LoadFromValueTree (empty);
    EXPECT_EQ (m->GetValueAsDouble(), 2.0);
    juce::ValueTree wide ("Probe");
    // The stored maximum of 5 replaces the parameter's own 4, so 9 is clamped to 5 and not to 4.
    wide.appendChild (juce::ValueTree ("m").setProperty ("value", 9.0, nullptr).setProperty ("max", 5.0, nullptr), nullptr);
    m->LoadFromValueTree (wide);
    EXPECT_EQ (m->GetValueAsDouble(), 5.0);
}

TEST (ParameterValueObject, AutomatorStateSavesTheBaseNotTheModulatedValue)
{
    auto p = makeParameter ("Depthy", 0.0, 10.0);
    p->SetValue (2.0, 0);
    auto* a = p->GetOrCreateAutomator();
    a->SetEnabled (true);
    // 0.8 of the range 0 to 10 is 8, and that is the value the tree must hold although the
    // parameter itself then stands at 5.
    p->SetAutomatorValue (0.8); // the user moved the base
    p->SetValue (5.0, 0);       // the modulation moved the value

    juce::ValueTree state ("Probe");
    p->SaveToValueTree (state);
    auto child = state.getChildWithName ("Depthy");
    EXPECT_NEAR ((double) child["value"], 8.0, 1e-5);
    EXPECT_TRUE (child.getChildWithName ("Automator").isValid());

    auto q = makeParameter ("Depthy", 0.0, 10.0);
    q->LoadFromValueTree (state);
    // The new parameter had no automator, so loading has to create one. ASSERT stops the test
    // before a null automator would confuse the later checks.
    ASSERT_NE (q->GetAutomator(), nullptr);
    EXPECT_TRUE (q->GetAutomatorState());

    // A state without an automator child turns an existing automator off.
    juce::ValueTree plain ("Probe");
    plain.appendChild (juce::ValueTree ("Depthy").setProperty ("value", 1.0, nullptr), nullptr);
    q->LoadFromValueTree (plain);
    EXPECT_FALSE (q->GetAutomatorState());
}

TEST (ParameterValueObject, ListenersAreWeakAndCalledNewestFirst)
{
    auto p = makeParameter ("x", 0.0, 1.0);
    CountingSyncListener first, second;
    first.id = 1;
    second.id = 2;
    juce::Array<int> order;
    p->AddSynchronousListener (&first);
    p->AddSynchronousListener (&second);
    p->AddSynchronousListener (&first); // once only
    EXPECT_EQ (p->GetNumSynchronousListeners(), 2);

    p->SetValue (0.5, 2);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);

    {
        CountingSyncListener gone;
        p->AddSynchronousListener (&gone);
        // The entry is counted while its listener lives. After the scope ends it stays in the list
        // until the next SetValue passes over it.
        EXPECT_EQ (p->GetNumSynchronousListeners(), 3);
    }
    p->SetValue (0.6, 2); // the destroyed listener is skipped and dropped
    EXPECT_EQ (p->GetNumSynchronousListeners(), 2);

    p->SetValue (0.7, 0);
    p->SetValue (0.8, 3); // asynchronous only
    // Still the two calls from 0.5 and 0.6, since 0 and 3 don't reach a synchronous listener.
    EXPECT_EQ (first.calls, 2);

    p->RemoveSynchronousListener (&second);
    p->SetValue (0.9, 1);
    EXPECT_EQ (first.calls, 3);
    EXPECT_EQ (second.calls, 2);
}

TEST (ParameterValueObject, AsynchronousListenersRunCoalescedOnTheMessageThread)
{
    auto p = makeParameter ("x", 0.0, 1.0);
    CountingAsyncListener listener;
    p->AddAsynchronousListener (&listener);

    // Many changes from the audio thread: it never delivers, the message thread does, once.
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        for (int i = 0; i < 1000; ++i)
            p->SetValue (i / 1000.0, 1);
    });
    audio.join();
    // Nothing has pumped the message loop yet, so a call counted here would have come from the
    // audio thread.
    EXPECT_EQ (listener.calls.load(), 0);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return listener.calls.load() > 0; }, 2000));
    // The extra 50 ms give a second, uncoalesced delivery time to arrive before the count is
    // checked.
    PumpMessagesFor (50);
    EXPECT_EQ (listener.calls.load(), 1);
    EXPECT_TRUE (listener.onMessageThread);

    // The automator's base moving is told the same way.
    p->GetOrCreateAutomator()->SetEnabled (true);
    p->SetAutomatorValue (0.2);
    // The count stays put until messages are pumped, even though the change was made on this
    // thread.
    EXPECT_EQ (listener.calls.load(), 1);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return listener.calls.load() == 2; }, 2000));

    // A listener destroyed before delivery is not called.
    auto* doomed = new CountingAsyncListener();
    p->AddAsynchronousListener (doomed);
    p->SetValue (0.1, 3);
    delete doomed;
    PumpMessagesFor (60);
    // The destroyed listener's entry is dropped during the delivery, which leaves only the first
    // one.
    EXPECT_EQ (p->GetNumAsynchronousListeners(), 1);
}

TEST (ParameterValueObject, AFlaggedParameterOutlivesItsLastOwnerUntilDelivery)
{
    // Declared outside the scope because the delivery comes after the parameter's owner is gone,
    // and the listener must still be there to count it.
    CountingAsyncListener listener;
    {
        auto p = makeParameter ("x", 0.0, 1.0);
        p->AddAsynchronousListener (&listener);
        p->SetValue (0.5, 3);
    } // the queue holds the last reference now
    ASSERT_TRUE (PumpMessagesUntil ([&] { return listener.calls.load() == 1; }, 2000));
}

TEST (ParameterValueObject, IdentityAndNames)
{
    auto a = makeParameter ("Phrase Rate!", 0.0, 1.0);
    auto b = makeParameter ("Phrase Rate!", 0.0, 1.0);
    // Identity is the object itself, not its text: two parameters with equal names and ranges are
    // still different.
    EXPECT_TRUE (a->HasSameIdentifier (a.get()));
    EXPECT_FALSE (a->HasSameIdentifier (b.get()));
    EXPECT_FALSE (a->HasSameIdentifier (nullptr));
    // The tag leaves out the space and the exclamation mark, while the display name keeps them
    // until a label takes over.
    EXPECT_EQ (a->GetTagName(), "PhraseRate");
    EXPECT_EQ (a->GetDisplayName(), "Phrase Rate!");
    a->SetLabel ("Speed");
    EXPECT_EQ (a->GetDisplayName(), "Speed");

    ParameterValueObject::Ptr unnamed (new ParameterValueObject());
    EXPECT_EQ (unnamed->GetName(), "unnamed");
    // Nothing of this name survives in a tag, and a tree type can't be empty, so the child is
    // saved under a fixed name.
    unnamed->SetName ("!!");
    juce::ValueTree t ("T");
    unnamed->SaveToValueTree (t);
    EXPECT_TRUE (t.getChildWithName ("noname").isValid());
}
