// What the step sequencer's clicks play: a beat programmed through the window's peer on two pages
// of the step grid, rendered by the mixdown, against the mix that make_step_mix.py computes from
// the kit's files and the drum sampler's definition alone; cleared again, the loop is silent.

#include "tests/views/editors/EditorFixture.h"

#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/DrumSound.h"
#include "instruments/DrumSample.h"
#include "views/editors/StepSequencerButton.h"
#include "views/editors/StepSequencerControl.h"
#include "views/editors/StepSequencerGrid.h"

using namespace EditorTesting;

namespace
{
constexpr double kitRate = 48000.0;
// A sixteenth at 120 BPM lasts 0.125 s, which is 6000 frames at 48000 Hz. The 32 steps make 192000
// frames, the same as the 8 beats the mixdown renders.
constexpr int loopFrames = 32 * 6000;   // two bars of sixteenths at 120 BPM

// Loads a four-pad kit into an empty pattern that loops over 8 beats and shows the step sequencer
// in a window, so that a test can program it by clicks and compare the render with the reference.
class StepRender : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        auto device = ServerHarness::SteppedDevice();
        device.sampleRate = kitRate;   // the kit's own rate: each hit is a plain copy of its pad
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (device));

        const auto references = GetBinaryDirectory().getChildFile ("tests/references/step_mix");
        const auto kit = ui.GetServer().GetLibrary().getChildFile ("Drum Kits/Four");
        ASSERT_TRUE (references.getChildFile ("Four").copyDirectoryTo (kit)) << "run the step_mix_references fixture";
        {
            // The pattern is changed under the server lock; the braces let go of it before the kit
            // is loaded under a lock of its own.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // The pattern starts empty.
            ReplaceInstrumentWithDrumSampler();
            Pattern()->ClearAllNotes();
            // Pad n now sits at pitch 36 + n, which ClickStep and the expected notes rely on.
            Pattern()->SetLowNote (36);
            song->SetLoop (true, 0.0, 8.0);
        }
        // Fetched after the instrument was replaced, so that it points to the new sampler. The
        // fixture only borrows it.
        sampler = ui.GetServer().GetServer().GetCurrentDrumSampler();
        ASSERT_NE (sampler, nullptr);
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // A failed ASSERT in here leaves the lambda and not SetUp; the count of sounds below
            // is what stops the set-up.
            ASSERT_TRUE (sampler->LoadKitFile (kit.getChildFile ("four.drumkit").getFullPathName())) << sampler->GetLoadReport();
        });
        ASSERT_EQ (sampler->GetNumSounds(), 4);
        for (int pad = 0; pad < 4; ++pad)
            SettlePad (pad);

        Call (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, ServerValue::FromBool (true));
        control = ui.Make<StepSequencerControl>();
        ui.Run ([this] {
            control->stopTimer();
            // Passes the server's notifications on to the control. The function uses control
            // through this, so TearDown has to clear it before the control goes.
            forward = [this] (const ServerNotification& n) { control->UpdateGui (n); };
        });
        // The window's width gives sixteen steps a page: the two bars are pages "1" and "2".
        ui.Show (*control, { 0, 0, UiHarness::windowWidth, UiHarness::windowHeight });
        ui.Run ([this] { control->resized(); });
        ui.Flush();
        // ClickBeat depends on this: with another page length step 19 might not be on the second
        // page.
        ui.Run ([this] { ASSERT_EQ (control->GetStepsPerPage(), 16); });
    }

    void TearDown() override
    {
        ui.Run ([this] { forward = nullptr; });
        control.reset();
        EditorFixture::TearDown();
    }

    void SettlePad (int index) { SettleDrumPad (*sampler, index); }

    // Pages count from 0. The flush lets the new page settle before ClickStep looks for its cells.
    void ShowPage (int page)
    {
        ui.Click (control->GetPageButton (page), { 5, 5 });
        ui.Flush();
    }

    /** A click on the cell of the pad's row at the step of the whole pattern. */
    void ClickStep (int pad, int step)
    {
        juce::Component* cell = nullptr;
        // Pad 2 at step 10 is looked up as pitch 38 at beat 2.5. The step counts from the start of
        // the pattern, not of the page, so the right page has to be shown first.
        ui.Run ([&] { cell = control->GetGrid().FindCell (36 + pad, 0.25 * step); });
        ASSERT_NE (cell, nullptr) << "pad " << pad << " step " << step << " is not shown";
        ClickOn (*cell, cell->getLocalBounds().getCentre());
        Pass();
    }

    // The same clicks set the beat and clear it, because a click on a filled cell takes its note
    // away. Step 19 lies on the second page, which holds steps 16 to 31.
    void ClickBeat()
    {
        ShowPage (0);
        for (int step : { 0, 4, 8, 12 })
            ClickStep (0, step);
        for (int step : { 2, 10 })
            ClickStep (2, step);
        ShowPage (1);
        ClickStep (1, 19);
    }

    DrumSampler* sampler = nullptr;
    std::shared_ptr<StepSequencerControl> control;
    WorkerPools pools;
};

// Returns an empty buffer when the file is absent or is not exactly 2 * 192000 floats long; the
// caller sees that from the frame count.
juce::AudioBuffer<float> ReadReferenceMix()
{
    juce::MemoryBlock data;
    juce::AudioBuffer<float> mix;
    if (! GetBinaryDirectory().getChildFile ("tests/references/step_mix/mix.f32").loadFileAsData (data)
        || data.getSize() != sizeof (float) * 2 * loopFrames)
        return mix;
    mix.setSize (2, loopFrames);
    const auto* values = static_cast<const float*> (data.getData());
    // The file holds one whole channel after the other, not interleaved frames, so the second
    // channel starts at float 192000.
    for (int c = 0; c < 2; ++c)
        mix.copyFrom (c, 0, values + c * loopFrames, loopFrames);
    return mix;
}

::testing::AssertionResult SameOnEveryFrame (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // The expected mix must have two channels, since the loop reads both; ReadReferenceMix gives
    // two whenever it gives any frames.
    if (actual.getNumChannels() != 2 || actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << actual.getNumChannels() << " channels of " << actual.getNumSamples()
                                             << " frames, not 2 of " << expected.getNumSamples();
    // Stops at the first frame that differs by more than 1e-6, which leaves room for float
    // rounding but not for a misplaced hit.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < expected.getNumSamples(); ++n)
            if (std::abs (actual.getSample (c, n) - expected.getSample (c, n)) > 1e-6f)
                return ::testing::AssertionFailure() << "channel " << c << " frame " << n << ": " << actual.getSample (c, n)
                                                     << " instead of " << expected.getSample (c, n);
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (StepRender, TheClickedBeatRendersAsTheKitMixedByHandAndClearedIsSilent)
{
    const auto expected = ReadReferenceMix();
    ASSERT_EQ (expected.getNumSamples(), loopFrames) << "run the step_mix_references fixture";

    ClickBeat();
    const juce::String end = juce::String (0.25 - 1e-6, 4);
    // The notes are listed by pitch, then by start. The single 37 is step 19, at beat 4.75, and
    // the 38s are steps 2 and 10, at beats 0.5 and 2.5.
    EXPECT_EQ (Notes(), juce::StringArray ({ "36 0.0000 0.2500 127", "36 1.0000 1.2500 127", "36 2.0000 2.2500 127",
                                             "36 3.0000 3.2500 127", "37 4.7500 5.0000 127", "38 0.5000 0.7500 127",
                                             "38 2.5000 2.7500 127" }));
    const auto beat = RenderMixdown ("beat", 8.0);
    EXPECT_TRUE (SameOnEveryFrame (beat, expected));

    // The second clicks take every note away again, and the loop renders silent.
    ClickBeat();
    EXPECT_TRUE (Notes().isEmpty()) << Notes().joinIntoString (" | ");
    const auto silent = RenderMixdown ("cleared", 8.0);
    // The length is checked first, because an empty buffer would pass as silent too.
    ASSERT_EQ (silent.getNumSamples(), loopFrames);
    for (int c = 0; c < silent.getNumChannels(); ++c)
        EXPECT_EQ (silent.getMagnitude (c, 0, silent.getNumSamples()), 0.0f) << c;
}
