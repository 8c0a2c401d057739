// The hand-written SFZ fixture read field by field over generated sine, ramp and click-plus-tone
// samples, at an engine rate other than the files'.

#include "instruments/ElectroSamplerAP.h"
#include "instruments/FMSamplerSound.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace InstrumentTests;

namespace
{
juce::File Fixture (const juce::String& name)
{
    return GetSourceDirectory().getChildFile ("tests/fixtures/instruments").getChildFile (name);
}

/** The generated samples: a sine, a ramp (value = frame index / 32768) and a click on a tone. */
void WriteSamples (const juce::File& folder)
{
    const double fileRate = 44100.0;
    WriteAudioFile (folder.getChildFile ("Samples/Keys/piano C4.wav"), MakeBuffer (1, 44100, [] (int, int i) {
                        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 261.6256 * i / 44100.0);
                    }), fileRate);
    WriteAudioFile (folder.getChildFile ("Samples/Keys/ramp.wav"), MakeBuffer (2, 10000, [] (int, int i) { return i / 32768.0f; }), fileRate);
    WriteAudioFile (folder.getChildFile ("Samples/Keys/click tone.wav"), MakeBuffer (2, 8000, [] (int, int i) {
                        return 0.2f * std::sin (0.1f * i) + (i == 4000 ? 0.7f : 0.0f);
                    }), fileRate);
}

int LowKey (const FMSamplerSound& s) { return s.keys.findNextSetBit (0); }
int HighKey (const FMSamplerSound& s) { return s.keys.getHighestBit(); }
} // namespace

TEST (SfzFixture, EveryOpcodeFieldByField)
{
    TempFolder sandbox;
    Fixture ("every-opcode.sfz").copyFileTo (sandbox / "every-opcode.sfz");
    WriteSamples (sandbox.Get());

    auto p = Create (12, 48000.0, 256);
    auto& sampler = dynamic_cast<ElectroSamplerAP&> (*p);
    ASSERT_TRUE (sampler.LoadSampleBank (sandbox / "every-opcode.sfz")) << sampler.GetLoadReport();
    EXPECT_EQ (sampler.GetBankName(), "every-opcode");

    const auto snapshot = sampler.GetSynthesiser().GetSoundsSnapshot();
    ASSERT_EQ (snapshot.size(), 6) << sampler.GetLoadReport();
    auto sound = [&] (int i) -> const FMSamplerSound& { return *dynamic_cast<FMSamplerSound*> (snapshot[i].get()); };

    const auto& r1 = sound (0);   // note names, the group's volume
    EXPECT_EQ (LowKey (r1), 60);
    EXPECT_EQ (HighKey (r1), 61);
    EXPECT_EQ (r1.rootKey, 60);
    EXPECT_NEAR (r1.gain, 0.501f, 1.0e-3f);
    EXPECT_EQ (r1.GetNumFrames(), 48000) << "a second of the file at the engine rate";

    const auto& r2 = sound (1);   // F#2, region beats group
    EXPECT_EQ (LowKey (r2), 42);
    EXPECT_EQ (r2.rootKey, 42);
    EXPECT_EQ (r2.gain, 1.0f);

    const auto& r3 = sound (2);   // lower-case note name, the crossfade's middle key at -40 dB
    EXPECT_EQ (LowKey (r3), 60);
    EXPECT_EQ (HighKey (r3), 64);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (r3.GetKeyCrossfadeGain (62)), -40.0f, 0.01f);

    const auto& r4 = sound (3);   // offset and end at 44.1 kHz into 48 kHz frames, a loop inside
    EXPECT_EQ (r4.GetNumFrames(), 2177);
    EXPECT_NEAR (r4.GetAudio().getSample (0, 0) * 32768.0f, 1088.0f * 44100.0f / 48000.0f, 1.0f) << "starts at converted frame 1088";
    EXPECT_TRUE (r4.loop);
    EXPECT_EQ (r4.loopStart, (int) (500.0f * (48000.0f / 44100.0f)));
    EXPECT_EQ (r4.loopEnd, (int) (1500.0f * (48000.0f / 44100.0f)));

    const auto& r5 = sound (4);   // opcodes over several lines, aliases win, velocities
    EXPECT_TRUE (r5.loop);
    EXPECT_EQ (r5.loopStart, (int) (100.0f * (48000.0f / 44100.0f)));
    EXPECT_EQ (r5.loopEnd, (int) (900.0f * (48000.0f / 44100.0f)));
    EXPECT_FLOAT_EQ (r5.velocityLow, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (r5.velocityHigh, 100.0f / 127.0f);
    EXPECT_EQ (r5.GetKeyCrossfadeGain (74), 0.0f);
    EXPECT_EQ (r5.GetNumFrames(), (int) std::round (8000 * 48000.0 / 44100.0));

    EXPECT_FALSE (sound (5).loop) << "one_shot does not loop";
}
