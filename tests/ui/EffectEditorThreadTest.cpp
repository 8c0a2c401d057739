// Every effect editor open while an audio thread runs blocks: the displays' timers, paints and
// drags on the message thread neither race the blocks nor make them allocate, also across a
// filter-type switch and a band's family switch.

#include "tests/common/AllocationCounter.h"
#include "tests/ui/UiHarness.h"

#include "effects/AutoFilterProcessor.h"
#include "effects/AutoWahProcessor.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/ChorusProcessor.h"
#include "effects/CompressorAP.h"
#include "effects/DelayProcessor.h"
#include "effects/DriveProcessor.h"
#include "effects/DynFilterProcessor.h"
#include "effects/EqualizerProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/GaterProcessor.h"
#include "effects/GlitchProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/ReverbProcessor.h"
#include "plugins/PluginPlayHead.h"
#include "views/effects/DynFilterControls.h"
#include "views/effects/EffectEditors.h"
#include "views/effects/FilterControls.h"

#include <atomic>
#include <thread>

namespace
{
// Runs fifteen effects' blocks on a second thread while the message thread ticks, paints and edits
// their editors for thirty rounds. The audio thread feeds each effect fresh noise and adds up the
// allocations made inside processBlock; the test thread reads that total after the join. Order
// matters throughout: the effects are prepared before the editors open, the editors exist before
// the thread starts, and the thread has ended before the play head, the editors and the effects
// go. Some effects are found again by their place in the vector.
void tickAndPaint (juce::Component& component)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&component))
    {
        // The component's own timer is stopped before its callback is called by hand, so ticks
        // come from the rounds and not from the clock.
        timer->stopTimer();
        timer->timerCallback();
    }
    for (auto* child : component.getChildren())
        tickAndPaint (*child);
}
} // namespace

TEST (EffectEditorThreads, DisplaysNeitherRaceNorAllocateOnTheAudioThread)
{
    UiHarness ui;
    ui.Run ([] { RegisterEffectEditors(); });
    std::vector<std::unique_ptr<InternalPlugin>> effects;
    effects.push_back (std::make_unique<LimiterProcessor>());
    effects.push_back (std::make_unique<DriveProcessor>());
    effects.push_back (std::make_unique<BitCrusherProcessor>());
    effects.push_back (std::make_unique<ChorusProcessor>());
    effects.push_back (std::make_unique<FlangerProcessor>());
    effects.push_back (std::make_unique<CompressorAP>());
    effects.push_back (std::make_unique<FilteringAudioProcessor>());
    effects.push_back (std::make_unique<AutoWahProcessor>());
    effects.push_back (std::make_unique<AutoFilterProcessor>());
    effects.push_back (std::make_unique<GaterProcessor>());
    effects.push_back (std::make_unique<DelayProcessor>());
    effects.push_back (std::make_unique<ReverbProcessor>());
    effects.push_back (std::make_unique<GlitchProcessor>());
    effects.push_back (std::make_unique<EqualizerProcessor>());
    effects.push_back (std::make_unique<DynFilterProcessor>());
    for (auto& effect : effects)
        effect->prepareToPlay (44100.0, 512);
    // The glitch machine plays along a moving song position, so that its steps fire and its
    // slices play while the editor rewrites the sequences and draws the bar.
    auto& glitch = dynamic_cast<GlitchProcessor&> (*effects[12]);
    // The processor keeps a plain pointer to the play head, so it must outlive the audio thread
    // and is detached after the join.
    PluginPlayHead head;
    head.SetPlaying (true);
    glitch.setPlayHead (&head);

    std::vector<juce::AudioProcessorEditor*> editors;
    ui.Run ([&] {
        for (auto& effect : effects)
        {
            ASSERT_TRUE (effect->hasEditor()) << effect->getName();
            editors.push_back (effect->createEditorIfNeeded());
        }
    });

    // Atomic because both threads use them: the audio thread counts while the test thread polls
    // the blocks and sets the stop flag.
    std::atomic<bool> stop { false };
    std::atomic<int> allocations { 0 }, blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (5);
        for (juce::int64 block = 0; ! stop.load(); ++block)
        {
            // Beats at two per second: a block of 512 samples moves on by about 0.023. The bar
            // start rounds down to a multiple of four, so beat 9.5 lies in the bar that began at
            // 8.
            const double ppq = (double) block * 512.0 * 2.0 / 44100.0;
            head.SetPosition (ppq, std::floor (ppq / 4.0) * 4.0);
            for (auto& effect : effects)
            {
                // Refilled for each effect, so none works on the output of the one before; samples
                // lie between -0.25 and 0.25.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
                // Created after the noise is written, so the count covers processBlock alone.
                ScopedAllocationCounter counter;
                effect->processBlock (buffer, midi);
                allocations += counter.GetTotal();
            }
            ++blocks;
        }
    });

    // The indices 6 and 12 and the uses of back() follow the order of the push_back calls; a
    // reordered list must change them too.
    auto* filter = dynamic_cast<FilteringAudioProcessor*> (effects[6].get());
    auto* band = dynamic_cast<DynFilterControls*> (editors.back());
    ASSERT_NE (band, nullptr);
    for (int round = 0; round < 30; ++round)
    {
        ui.Run ([&] {
            for (auto* editor : editors)
            {
                tickAndPaint (*editor);
                UiHarness::Snapshot (*editor);
            }
            // The switch follows this round's paints, so sixteen rounds draw the old filter and
            // fourteen the new one.
            if (round == 15)
            {
                filter->SetFilterType (5);
                band->GetFamilyBox().setSelectedId (2, juce::sendNotificationSync);
            }
            // A drag's worth of parameter changes from the message thread.
            for (auto& effect : effects)
                effect->GetManagedParameter (0)->SetNormalisedValueWithNotification ((round % 10) / 10.0, ParameterValueObject::notifyAll);
            // Round 17, for example, sets step 1 of every sequence to 1.0, as 17 % 3 is 2.
            for (int s = 0; s < GlitchProcessor::numSequences; ++s)
                glitch.GetSequence ((GlitchProcessor::Sequence) s).SetStep (round % 16, (round % 3) / 2.0f);
        });
        ui.Flush();
    }
    // The rounds may finish before the audio thread has done much; twenty full passes make the
    // zero below mean something.
    while (blocks.load() < 20)
        std::this_thread::yield();
    stop = true;
    audio.join();
    glitch.setPlayHead (nullptr);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (filter->GetFilterType(), 5);
    EXPECT_EQ (effects.back()->GetManagedParameter (1)->GetName(), "none");
    ui.Run ([&] {
        const juce::ScopedLock sl (dynamic_cast<DynFilterProcessor&> (*effects.back()).GetProcessingLock());
        EXPECT_STREQ (dynamic_cast<DynFilterProcessor&> (*effects.back()).GetFilter()->getName(), "Butterworth Band Pass");
    });

    // The effects go on the message thread too: their change messages are delivered there.
    ui.Run ([&] {
        // JUCE wants an editor gone before its processor is destroyed, hence this order.
        for (auto* editor : editors)
            delete editor;
        effects.clear();
    });
}
