// The four MIDI effects on the audio thread: one block of dense input (a note event every few
// samples) over 16 held notes, at a small and a large block size.

#include "plugins/midi/OctaveShiftPlugin.h"
#include "plugins/midi/PhraseArpPlugin.h"
#include "plugins/midi/RorudivPlugin.h"
#include "plugins/midi/VelocityPlugin.h"

#include <benchmark/benchmark.h>

namespace
{
// A transport that always plays at 120 bpm; its position moves only when the benchmark loop adds
// to ppq.
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        return info;
    }
    double ppq = 0.0;
};

// Builds an effect with settings that give it work to do; type 18 is reached through the default
// case.
std::unique_ptr<InternalPlugin> make (int type)
{
    switch (type)
    {
        case 15: { auto r = std::make_unique<RorudivPlugin>(); r->SetChordType (8); return r; }
        case 16:
        {
            auto a = std::make_unique<PhraseArpPlugin>();
            a->SetChordNoteCount (5);
            // Five lanes of 16 cells, each an eighth of a beat long and a quarter apart, fill four
            // beats: 80 cells.
            for (int lane = 0; lane < 5; ++lane)
                for (double s = 0.0; s < 4.0; s += 0.25)
                    a->AddCell (lane, s, s + 0.125);
            return a;
        }
        case 17: { auto v = std::make_unique<VelocityPlugin>(); v->SetRandomSpread (0.3); v->SetCompression (0.3); return v; }
        default: { auto o = std::make_unique<OctaveShiftPlugin>(); o->SetShift (12); return o; }
    }
}

void BM_MidiEffectBlock (benchmark::State& state)
{
    const int type = (int) state.range (0), blockSize = (int) state.range (1);
    auto effect = make (type);
    PlayingHead head;
    effect->setPlayHead (&head);
    effect->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    // Reserved ahead so that filling the buffer does not allocate in the loop; the largest block
    // has 128 pairs, 256 events.
    midi.ensureSize (65536);

    // 16 held notes first, then pairs of press and release on other keys every 8 samples.
    midi.clear();
    // Keys 40 to 55 get no note-off, and the loop's keys start at 70, so these notes stay held
    // throughout.
    for (int n = 0; n < 16; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 100), 0);
    effect->processBlock (audio, midi);

    for (auto _ : state)
    {
        // The effect works on this buffer in place, so the last block's output has to go before
        // new input is written. The refill is part of the measured time.
        midi.clear();
        for (int t = 0; t + 4 < blockSize; t += 8)
        {
            // Keys run from 70 to 109 and channels alternate: t = 8 gives key 71 on channel 2,
            // released at sample 12.
            const int note = 70 + (t / 8) % 40;
            midi.addEvent (juce::MidiMessage::noteOn (1 + (t / 8) % 2, note, (juce::uint8) 90), t);
            midi.addEvent (juce::MidiMessage::noteOff (1 + (t / 8) % 2, note), t + 4);
        }
        effect->processBlock (audio, midi);
        // At 48 kHz and 120 bpm a beat is 24000 samples, so 1024 samples move the head by about
        // 0.043 beat.
        head.ppq += blockSize / 24000.0;
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
}
BENCHMARK (BM_MidiEffectBlock)->ArgNames ({ "type", "block" })->ArgsProduct ({ { 15, 16, 17, 18 }, { 64, 1024 } });
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI messages;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
