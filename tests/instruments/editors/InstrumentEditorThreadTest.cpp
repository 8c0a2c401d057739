// Every instrument editor open while an audio thread plays notes through the instruments: the
// displays' timers, paints, page switches, drags through the peer and automation-target switches
// on the message thread neither race the blocks nor make them allocate.

#include "tests/common/AllocationCounter.h"
#include "platform/Threading.h"
#include "tests/ui/UiHarness.h"

#include "instruments/ElectroSamplerAP.h"
#include "instruments/ElectroSynth.h"
#include "instruments/editors/ElectroSamplerUI.h"
#include "instruments/editors/ElectroSynthUI.h"
#include "instruments/editors/InstrumentEditors.h"
#include "instruments/editors/VoridovEvavoUI.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <array>
#include <atomic>
#include <thread>

namespace
{
// Works depth first, a parent's callback before its children's. It only ticks; the drawing comes
// from the Snapshot the test takes after it.
void TickAndPaint (juce::Component& component)
{
    // A cross-cast: it finds components that themselves inherit Timer, not timers held as members.
    if (auto* timer = dynamic_cast<juce::Timer*> (&component))
    {
        // Stopped first so that the wall clock does not tick it as well; a callback that restarts
        // its timer is stopped again in the next round.
        timer->stopTimer();
        timer->timerCallback();
    }
    for (auto* child : component.getChildren())
        TickAndPaint (*child);
}

// Presses at the component's centre and releases dy pixels away in its own coordinates; a negative
// dy goes up, and 0 is a press and release in place.
void Drag (UiHarness& ui, juce::Component& c, int dy)
{
    const juce::Point<int> start { c.getWidth() / 2, c.getHeight() / 2 };
    ui.Press (c, start, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (c, start.translated (0, dy));
    ui.Release (c, start.translated (0, dy), juce::ModifierKeys::leftButtonModifier);
}
} // namespace

TEST (InstrumentEditorThreads, EditorsNeitherRaceNorAllocateOnTheAudioThread)
{
    UiHarness ui;
    ui.Run ([] { RegisterInstrumentEditors(); });
    // The order matters: the casts below and the counts by instrument go by index. The vector must
    // not change once the audio thread walks it.
    std::vector<std::unique_ptr<InternalPlugin>> instruments;
    instruments.push_back (InstrumentTests::Create (10));
    instruments.push_back (InstrumentTests::Create (11));
    instruments.push_back (InstrumentTests::Create (25));
    instruments.push_back (InstrumentTests::Create (23));

    std::vector<juce::AudioProcessorEditor*> editors;
    ui.Run ([&] {
        for (auto& instrument : instruments)
        {
            // ASSERT leaves only this lambda, so a failure shows up as a short list, which the
            // size check below turns into the end of the test.
            ASSERT_TRUE (instrument->hasEditor()) << instrument->getName();
            editors.push_back (instrument->createEditorIfNeeded());
        }
    });
    ASSERT_EQ (editors.size(), 4u);
    auto* synthView = dynamic_cast<ElectroSynthUI*> (editors[0]);
    auto* samplerView = dynamic_cast<ElectroSamplerUI*> (editors[1]);
    auto* voridovView = dynamic_cast<VoridovEvavoUI*> (editors[3]);
    ASSERT_NE (voridovView, nullptr);
    ASSERT_NE (synthView, nullptr);
    ASSERT_NE (samplerView, nullptr);
    ui.Show (*synthView, synthView->getBounds().withPosition (0, 0));
    ui.Show (*samplerView, samplerView->getBounds().withPosition (0, 300));
    ui.Flush();

    std::atomic<bool> stop { false };
    std::atomic<int> allocations { 0 }, blocks { 0 };
    std::array<std::atomic<int>, 4> perInstrument {};
    // Captures the locals by reference, so it must be joined before they go. An ASSERT between
    // here and the join could return with the thread still joinable, which terminates the program.
    std::thread audio ([&] {
        const ScopedAudioThreadMarker audioThread;   // the instruments treat it as the engine's
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        int count = 0;
        while (! stop.load())
        {
            for (auto& instrument : instruments)
            {
                buffer.clear();
                midi.clear();
                // A note lasts ten passes and is followed by ten without one. The note-off takes
                // the pitch from ten passes back: on at 20 gives 57 + 8 = 65, off at 30 gives 57 +
                // 20 % 12 = 65.
                if (count % 20 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57 + count % 12, (juce::uint8) 100), 0);
                if (count % 20 == 10)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 57 + (count - 10) % 12), 0);
                // Made after the events are added, so that the count covers the block alone.
                ScopedAllocationCounter counter;
                instrument->processBlock (buffer, midi);
                allocations += counter.GetTotal();
                perInstrument[(size_t) (&instrument - &instruments[0])] += counter.GetTotal();
            }
            ++count;
            ++blocks;
        }
    });

    for (int round = 0; round < 24; ++round)
    {
        ui.Run ([&] {
            synthView->GetTab (round % ElectroSynthUI::numTabs).triggerClick();
            samplerView->GetPageButton (round % ElectroSamplerUI::numPages).triggerClick();
            voridovView->GetTab (round % VoridovEvavoUI::numTabs).triggerClick();
        });
        // triggerClick posts its click as a message, so the loop has to run before the new pages
        // are ticked and drawn.
        ui.Flush();
        ui.Run ([&] {
            for (auto* editor : editors)
            {
                TickAndPaint (*editor);
                UiHarness::Snapshot (*editor);
            }
            // Rounds 3, 9, 15 and 21. Each list moves on one item and wraps after the last; the
            // synchronous notification runs its listeners here, while blocks are playing.
            if (round % 6 == 3)
            {
                auto& list = synthView->GetAutomationControl().GetTargetList();
                list.setSelectedItemIndex ((list.getSelectedItemIndex() + 1) % list.getNumItems(), juce::sendNotificationSync);
                auto& lfo1 = samplerView->GetLfo1().GetTargetList();
                lfo1.setSelectedItemIndex ((lfo1.getSelectedItemIndex() + 1) % lfo1.getNumItems(), juce::sendNotificationSync);
                auto& voridovLfo = voridovView->GetLfo (round % 2).GetTargetList();
                voridovLfo.setSelectedItemIndex ((voridovLfo.getSelectedItemIndex() + 1) % voridovLfo.getNumItems(), juce::sendNotificationSync);
            }
        });
        // Drags through the peer on whichever page shows.
        Drag (ui, synthView->GetModSlider(), -10 * (round % 3));
        Drag (ui, samplerView->GetAttackKnob(), round % 2 == 0 ? -20 : 20);
        Drag (ui, samplerView->GetLfo1().GetDepthKnob(), -15);
        ui.Flush();
    }
    // Twenty passes take in a note-on at 0 and its note-off at 10 for every instrument, however
    // late the thread started.
    while (blocks.load() < 20)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ (allocations.load(), 0) << "by instrument: " << perInstrument[0].load() << ", " << perInstrument[1].load() << ", "
                                      << perInstrument[2].load() << ", " << perInstrument[3].load();

    // Editors go on the message thread and before their instruments, which the vector destroys
    // when the test returns.
    ui.Run ([&] {
        for (auto* editor : editors)
            delete editor;
    });
}
