// Pitch by FFT: note 69 at 440 Hz on the three synthesisers at both rates, and the exact ratios
// of octave, semitone and cent settings, the pitch wheel at its ends, the sampler's root key,
// transpose and key ratio.

#include "instruments/ElectroSamplerAP.h"
#include "instruments/ElectroSynth.h"
#include "instruments/VoridovEvavo.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace InstrumentTests;

namespace
{
constexpr int seconds = 1;

double Measure (InternalPlugin& p, double rate, int note, std::vector<TimedMessage> extra = {})
{
    const int frames = (int) rate * seconds;
    auto messages = extra;
    AddNote (messages, 0, note, 100, -1);
    auto out = Render (p, frames, 256, messages);
    // Skip the attack; the rest is the steady tone.
    return PeakFrequency (out, 0, frames / 4, frames * 3 / 4, rate);
}

/** A sampler of type 11 whose one region is a 440 Hz sine rooted as the opcodes say. */
std::unique_ptr<InternalPlugin> SineSampler (const TempFolder& folder, double rate, const juce::String& opcodes)
{
    auto p = Create (11, rate, 256);
    WriteAudioFile (folder / "sine.wav", MakeBuffer (1, 44100 * 2, [] (int, int i) {
                        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0);
                    }), 44100.0);
    (folder / "sine.sfz").replaceWithText ("<region> sample=sine.wav " + opcodes + "\n");
    EXPECT_TRUE (dynamic_cast<ElectroSamplerAP&> (*p).LoadSampleBank (folder / "sine.sfz"));
    return p;
}

void Set (InternalPlugin& p, int index, double value)
{
    p.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}
} // namespace

TEST (Pitch, NoteSixtyNineIsFourHundredFortyHertz)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        for (int type : { 10, 23 })
        {
            auto p = Create (type, rate, 256);
            EXPECT_NEAR (Measure (*p, rate, 69), 440.0, 0.5) << "type " << type;
        }

        TempFolder folder;
        auto sampler = SineSampler (folder, rate, "pitch_keycenter=69");
        EXPECT_NEAR (Measure (*sampler, rate, 69), 440.0, 0.5) << "a 440 Hz region at root 69";
    }
}

TEST (Pitch, OscillatorTuningShiftsByItsExactRatio)
{
    const double rate = 48000.0;
    struct Case { int octave, semis, cents; };
    const Case cases[] = { { 1, 0, 0 }, { 0, 7, 0 }, { 0, 0, 50 }, { -1, -3, -25 } };

    for (const auto& c : cases)
    {
        const double expected = 440.0 * std::pow (2.0, (12.0 * c.octave + c.semis + c.cents / 100.0) / 12.0);
        SCOPED_TRACE (expected);

        auto es = Create (10, rate, 256);
        for (int k = 0; k < 3; ++k)
        {
            Set (*es, ElectroSynth::oscillatorPitch + 3 * k, c.octave);
            Set (*es, ElectroSynth::oscillatorPitch + 3 * k + 1, c.semis);
            Set (*es, ElectroSynth::oscillatorPitch + 3 * k + 2, c.cents);
        }
        EXPECT_NEAR (Measure (*es, rate, 69) / expected, 1.0, 0.5 / 440.0) << "subtractive";

        auto ve = Create (23, rate, 256);
        Set (*ve, VoridovEvavo::oscillatorA + 10 + 0, -80.0);   // B and SUB out of the way
        Set (*ve, VoridovEvavo::oscillatorA + 20 + 0, -80.0);
        Set (*ve, VoridovEvavo::oscillatorA + 3, c.octave);
        Set (*ve, VoridovEvavo::oscillatorA + 4, c.semis);
        Set (*ve, VoridovEvavo::oscillatorA + 5, c.cents);
        EXPECT_NEAR (Measure (*ve, rate, 69) / expected, 1.0, 0.5 / 440.0) << "pulse";
    }
}

TEST (Pitch, WheelEndsBendByTheRange)
{
    const double rate = 48000.0;
    for (int wheel : { 0, 16383 })
    {
        const double semitones = (wheel - 8192) / 8192.0;   // bend range 1 (the "Bend" default)
        const double expected = 440.0 * std::pow (2.0, semitones / 12.0);
        std::vector<TimedMessage> bend { { 0, juce::MidiMessage::pitchWheel (1, wheel) } };

        for (int type : { 10, 23 })
        {
            auto p = Create (type, rate, 256);
            EXPECT_NEAR (Measure (*p, rate, 69, bend) / expected, 1.0, 0.5 / 440.0) << "type " << type << " wheel " << wheel;
        }

        // The sampler's bend range is its "Bend" too, and a wheel before the note bends it.
        TempFolder folder;
        auto sampler = SineSampler (folder, rate, "pitch_keycenter=69");
        EXPECT_NEAR (Measure (*sampler, rate, 69, bend) / expected, 1.0, 0.5 / 440.0) << "sampler wheel " << wheel;
    }
}

TEST (Pitch, SamplerRootKeyTransposeAndKeyRatio)
{
    const double rate = 44100.0;
    struct Case { const char* opcodes; int note; double ratio; };
    const Case cases[] = {
        { "pitch_keycenter=60", 72, 2.0 },                 // note 72 against root 60
        { "pitch_keycenter=60", 60, 1.0 },
        { "pitch_keycenter=69 transpose=2", 69, std::pow (2.0, 2.0 / 12.0) },
        { "key=A4", 64, std::pow (2.0, -5.0 / 12.0) },     // key gives the root
        { "lokey=60 hikey=72", 67, std::pow (2.0, 7.0 / 12.0) },   // the root is lokey
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        TempFolder folder;
        auto sampler = SineSampler (folder, rate, c.opcodes);
        EXPECT_NEAR (Measure (*sampler, rate, c.note) / (440.0 * c.ratio), 1.0, 0.5 / 440.0);
    }
}
