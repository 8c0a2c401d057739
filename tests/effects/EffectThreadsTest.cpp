// The audio thread of every effect here: no heap use after preparing, whatever the transport,
// the block lengths, the automators and the knobs do; and parameter moves and filter-type
// changes from the message thread while blocks run (ThreadSanitizer checks these runs).

#include "effects/AutoWahProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/LFOProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/ParameterAutomator.h"
#include "platform/Threading.h"
#include "plugins/PluginPlayHead.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// Names as the render harness takes them: type numbers as text, or a word. Two tests below run
// through this list.
const char* const effects[] = { "1", "3", "8", "9", "20", "21", "24", "LFO", "EnvelopeFollower" };

/** Blocks on an audio thread of its own while the test's main thread (the message thread) calls
    move and delivers messages. Returns the audio thread's heap use. */
int RunWhileMoving (InternalPlugin& effect, int blocks, const std::function<void (int)>& move)
{
    // Lives only as long as this call, so the effect's pointer to it is cleared before returning;
    // the effect belongs to the caller and lives on.
    PluginPlayHead head;
    effect.setPlayHead (&head);
    effect.prepareToPlay (44100.0, 256);

    const auto noise = FxRender::Noise (2, 256, 0.5f, 21);
    std::atomic<bool> done { false };
    // A plain int is enough: the audio thread writes it before setting done, and it is read only
    // after join.
    int heapUse = -1;

    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Starts after the buffers are built, so their allocations do not count; everything in the
        // loop does.
        const ScopedAllocationCounter counter;
        for (int b = 0; b < blocks; ++b)
        {
            // Stopped for 50 blocks, then playing for 50, while the tempo changes every 100, so
            // 200 blocks cover all four combinations.
            head.SetPlayingKeepPosition ((b / 50) % 2 == 1);
            head.SetPosition (b * 0.01, 0.0);
            head.SetTempo (b % 200 < 100 ? 120.0 : 97.0);
            // 37 and 256 share no factor, so each run of 256 blocks uses every length from 1 to
            // 256 once: 1, 38, 75 and so on. None exceeds the prepared 256.
            const int n = 1 + (b * 37) % 256;
            // Refers to the memory of buffer instead of owning samples, so a new length for each
            // block costs no allocation.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
            block.copyFrom (0, 0, noise, 0, 0, n);
            block.copyFrom (1, 0, noise, 1, 0, n);
            effect.processBlock (block, midi);
        }
        heapUse = counter.GetTotal();
        done = true;
    });

    for (int i = 0; ! done.load(); ++i)
    {
        move (i);
        // Delivers what the blocks and the moves have posted, so that message-thread work really
        // overlaps with processing.
        PumpMessagesFor (1);
    }
    audio.join();
    effect.setPlayHead (nullptr);
    return heapUse;
}

void MoveEveryParameter (InternalPlugin& effect, int i)
{
    // Neighbouring parameters get different values: 0, 0.3, 0.6, 0.9, 0.2 on the first call. As 7
    // and 10 share no factor, each parameter passes through all ten steps from 0 to 0.9 in ten
    // calls.
    for (int p = 0; p < effect.GetNumManagedParameters(); ++p)
        effect.GetManagedParameter (p)->SetNormalisedValueWithNotification (((i * 7 + p * 3) % 10) / 10.0, ParameterValueObject::notifyAll);
}
} // namespace

TEST (EffectThreads, BlocksNeverTouchTheHeapAfterPreparing)
{
    for (const char* name : effects)
    {
        SCOPED_TRACE (name);
        FxRender::Options options;
        options.effect = name;
        options.blockPattern = { 1, 7, 64, 511, 512, 333, 2 };
        options.playing = false;
        options.transport = { { 3, {}, {}, {}, {}, true }, { 10, 97.0, {}, {}, {}, {} }, { 20, {}, 7, 8, {}, {} },
                              { 30, {}, {}, {}, {}, false }, { 40, 200.0, {}, {}, 16.0, true }, { 60, {}, {}, {}, {}, false } };
        options.automators = { { 0, 60.0, 0.25, true, WaveGenerator::triangle }, { 1, 30.0, 5.0, false, WaveGenerator::randomWalk } };
        // Every third block moves eight parameters at once, with values from 0 up to and including
        // 1.0, which block 9 gives parameter 1.
        for (int block = 0; block < 80; block += 3)
            for (int p = 0; p < 8; ++p)
                options.moves.push_back ({ block, p, ((block + p) % 11) / 10.0, true });

        const auto result = FxRender::Render (options, FxRender::Noise (2, 30000, 0.5f, 17));
        ASSERT_TRUE (result.created);
        EXPECT_EQ (result.allocations, 0);
        EXPECT_EQ (FxFacts::NonFinite (result.output), 0);
    }
}

TEST (EffectThreads, KnobsMoveFromTheMessageThreadWhileBlocksRun)
{
    for (const char* name : effects)
    {
        SCOPED_TRACE (name);
        auto effect = FxRender::CreateEffect (name);
        const int heapUse = RunWhileMoving (*effect, 400, [&] (int i) { MoveEveryParameter (*effect, i); });
        EXPECT_EQ (heapUse, 0);
    }
}

TEST (EffectThreads, FilterTypesChangeWhileBlocksRun)
{
    FilteringAudioProcessor filter;
    // The filter type changes before the parameters on each pass, going through 1 to 9 while the
    // audio thread is filtering.
    const int heapUse = RunWhileMoving (filter, 600, [&] (int i) {
        filter.SetFilterType (1 + i % 9);
        MoveEveryParameter (filter, i);
    });
    EXPECT_EQ (heapUse, 0);
    EXPECT_GE (filter.GetFilterType(), 1);

    // Embedded: the auto-wah runs its filter inside its own lock.
    AutoWahProcessor wah;
    // Created and enabled before the audio thread starts, so the run itself only changes its
    // speed, from 1 to 10, while blocks use it.
    auto* automator = wah.GetManagedParameter (3)->GetOrCreateAutomator();
    automator->SetDepth (50.0f);
    automator->SetEnabled (true);
    EXPECT_EQ (RunWhileMoving (wah, 600, [&] (int i) {
                   wah.GetFilter().SetFilterType (1 + i % 5);
                   MoveEveryParameter (wah, i);
                   automator->SetSpeed ((float) (1 + i % 10));
               }),
               0);
}

TEST (EffectThreads, TheLimitersCompressorIsChangedWhileTheLimiterRuns)
{
    LimiterProcessor limiter;
    auto& compressor = limiter.GetCompressor();
    EXPECT_EQ (RunWhileMoving (limiter, 400, [&] (int i) {
                   // The inner compressor is moved directly, not through the limiter's own
                   // parameters. Lookahead is left out because it sets the delay that is reported
                   // as latency; all the others get the same value in each pass.
                   for (int p = 0; p < compressor.GetNumManagedParameters(); ++p)
                       if (p != CompressorAP::lookaheadIndex)
                           compressor.GetManagedParameter (p)->SetNormalisedValueWithNotification ((i % 10) / 10.0, ParameterValueObject::notifyAll);
               }),
               0);
}
