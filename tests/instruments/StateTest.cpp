// Parameter lists against golden text taken from the tables, the mirrors reaching every copy of
// their effect, and states that load into a fresh instance as the same XML and the same sound.

#include "app/OptionsData.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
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
constexpr double rate = 44100.0;
constexpr int block = 512;

juce::String StateText (InternalPlugin& p)
{
    return p.CreateStateXml()->toString();
}

/** Line by line, so that a difference shows where it is. */
void ExpectSameText (const juce::String& actual, const juce::String& expected)
{
    // The loop runs to the longer text: StringArray gives an empty string past its end, so a
    // missing line shows up as a difference too. It stops at the first one, since an inserted line
    // would shift everything after it.
    const auto a = juce::StringArray::fromLines (actual), e = juce::StringArray::fromLines (expected);
    for (int i = 0; i < juce::jmax (a.size(), e.size()); ++i)
        if (a[i] != e[i])
        {
            ADD_FAILURE() << "line " << i << ":\n  got      " << a[i] << "\n  expected " << e[i];
            return;
        }
}

void Set (InternalPlugin& p, int index, double value)
{
    p.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}

// Three overlapping notes, all held from frame 6000 to 9100, with a pitch bend (12000 against a
// centre of 8192) and a mod wheel move falling inside that stretch. The last note-off is at 12000,
// so a 20000-frame render includes the releases as well.
std::vector<TimedMessage> Phrase()
{
    std::vector<TimedMessage> m;
    AddNote (m, 100, 60, 90, 9000);
    AddNote (m, 3000, 64, 70, 9000);
    AddNote (m, 6000, 67, 110, 4000);
    m.push_back ({ 8000, juce::MidiMessage::pitchWheel (1, 12000) });
    m.push_back ({ 9000, juce::MidiMessage::controllerEvent (1, 1, 90) });
    return m;
}

/** Saves a, loads the state into a fresh instance of the type, and checks both the XML and a
    render against a (after the same pre-roll of silent blocks). */
void CheckRoundTrip (InternalPlugin& a, int type, int preRollBlocks, const std::function<void (InternalPlugin&)>& prepareFresh = {})
{
    const auto saved = a.CreateStateXml();
    auto b = Create (type, rate, block);
    // Runs before the load, for whatever the load depends on, such as the state file name in the
    // sampler test.
    if (prepareFresh)
        prepareFresh (*b);
    b->LoadStateXml (*saved);
    ExpectSameText (StateText (*b), saved->toString());

    // Only b is rendered here: the caller has already given a the same number of blocks.
    for (int i = 0; i < preRollBlocks; ++i)
        Render (*b, block, block, {});

    const auto phrase = Phrase();
    EXPECT_TRUE (BitIdentical (Render (a, 20000, block, phrase), Render (*b, 20000, block, phrase)));
}
} // namespace

TEST (State, ParameterListsMatchTheTables)
{
    struct Case { int type; const char* golden; int count; };
    for (const auto& c : { Case { 23, "VoridovEvavo.txt", 97 }, Case { 10, "ElectroSynth.txt", 67 }, Case { 11, "ElectroSamplerAP.txt", 50 } })
    {
        SCOPED_TRACE (c.golden);
        auto p = Create (c.type, rate, block);
        // ASSERT leaves the test function, so after a wrong count neither this text nor the
        // remaining types are compared.
        ASSERT_EQ (p->GetNumManagedParameters(), c.count);
        const auto expected = GetSourceDirectory().getChildFile ("tests/instruments/golden").getChildFile (c.golden).loadFileAsString();
        const auto actual = DumpParameters (*p);
        auto e = juce::StringArray::fromLines (expected), a = juce::StringArray::fromLines (actual);
        // Reports every differing line, not just the first, so a changed table can be read off one
        // run.
        for (int i = 0; i < juce::jmax (e.size(), a.size()); ++i)
            EXPECT_EQ (a[i], e[i]);
    }
}

TEST (State, MirrorsReachEveryCopyOfTheirEffect)
{
    auto p = Create (23, rate, block);
    auto& ve = dynamic_cast<VoridovEvavo&> (*p);

    // The mirror starts at 0 while the drives stand at 10: creating the instrument doesn't push
    // the mirror's value into the effects, a change to the mirror does.
    EXPECT_EQ (p->GetManagedParameter (VoridovEvavo::driveMirror)->GetValueAsDouble(), 0.0);
    EXPECT_EQ (ve.GetDrive (1).GetManagedParameter (0)->GetValueAsDouble(), 10.0) << "the drives keep their own 10 dB";

    Set (*p, VoridovEvavo::driveMirror, 25.0);               // Drive Pre Gain
    // The offset from the first mirror is the parameter's index inside the effect: delayMirror + 1
    // ends up in parameter 1 of the delays.
    Set (*p, VoridovEvavo::delayMirror + 1, 60.0);           // Delay Feedback1, a plain value
    Set (*p, VoridovEvavo::reverbMirror + 2, 0.75);          // Reverb Width
    Set (*p, VoridovEvavo::flangerMirror + 2, 5.05);         // Flanger Speed
    // A send, not a mirror: it belongs to one drive. Offset 1 sets the mix of drive 1 to 40 of
    // 100, a normalised 0.4, and leaves drives 0 and 2 at 0.
    Set (*p, VoridovEvavo::driveSendA + 1, 40.0);            // Drive B
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_DOUBLE_EQ (ve.GetDrive (k).GetManagedParameter (0)->GetValueAsDouble(), 25.0);
        EXPECT_DOUBLE_EQ (ve.GetDelay (k).GetManagedParameter (1)->GetValueAsDouble(), 60.0);
        EXPECT_DOUBLE_EQ (ve.GetReverb (k).GetManagedParameter (2)->GetValueAsDouble(), 0.75);
        EXPECT_NEAR (ve.GetFlanger (k).GetManagedParameter (2)->GetValueAsDouble(), 5.05, 1.0e-9);
        EXPECT_NEAR (ve.GetDrive (k).GetMixParameter()->GetNormalisedValue(), k == 1 ? 0.4 : 0.0, 1.0e-9);
    }
}

TEST (State, SynthesiserStatesLoadAsTheSameXmlAndSound)
{
    for (int type : { 23, 10 })
    {
        SCOPED_TRACE (type);
        // Both instruments go through the same settings; this picks whose parameter index is used.
        const bool pulse = type == 23;

        // Settings made before any block, so they reach the voices only when the pool is built.
        auto a = Create (type, rate, block);
        Set (*a, pulse ? (int) VoridovEvavo::oscillatorA + 6 : (int) ElectroSynth::attack, 12.0);
        Set (*a, pulse ? (int) VoridovEvavo::oscillatorA + 8 : (int) ElectroSynth::sustain, 0.3);
        Set (*a, pulse ? (int) VoridovEvavo::pitchEnvAmount : (int) ElectroSynth::pitchEnvAmount, 700.0);
        Set (*a, pulse ? (int) VoridovEvavo::oscillatorA + 1 : (int) ElectroSynth::oscillatorPan, -40.0);
        Set (*a, pulse ? (int) VoridovEvavo::pan : (int) ElectroSynth::pan, 30.0);
        Set (*a, pulse ? (int) VoridovEvavo::bend : (int) ElectroSynth::bend, 5.0);
        // A loaded state applies "Antialias" to the voices (a fresh instance keeps its own):
        // the instance compared with a loaded one has it applied too.
        Set (*a, pulse ? (int) VoridovEvavo::antialias : (int) ElectroSynth::antialias, 0.0);
        // No pre-roll: a hasn't rendered a block yet, so b mustn't either.
        CheckRoundTrip (*a, type, 0);

        // Across a mode change: a pool built polyphonic, then rebuilt monophonic.
        auto m = Create (type, rate, block);
        Render (*m, block, block, {});
        Set (*m, pulse ? (int) VoridovEvavo::monoPoly : (int) ElectroSynth::monoPoly, 0.0);
        Set (*m, pulse ? (int) VoridovEvavo::porta : (int) ElectroSynth::porta, 200.0);
        Render (*m, block, block, {});
        if (pulse)
            dynamic_cast<VoridovEvavo&> (*m).SetOscillatorWaveform (1, 2);
        else
            dynamic_cast<ElectroSynth&> (*m).SetOscillatorWaveType (1, 2);
        // The two blocks rendered above, one in each mode, are matched by two on the fresh
        // instance.
        CheckRoundTrip (*m, type, 2);
    }
}

TEST (State, SamplerStateLoadsItsBankAsTheSameSound)
{
    TempFolder folder;
    GetOptions().CreateLibraryFolders ((folder / "Library").getFullPathName());
    const auto song = folder / "Songs/Tune/Tune.song";
    song.create();

    // 16-bit samples survive the bank's FLAC exactly.
    WriteAudioFile (folder / "tone.wav", MakeBuffer (2, 30000, [] (int c, int i) {
                        // Rounding to whole steps of 1/32768 makes the values exact in 16 bits.
                        // The channels are a radian apart, so swapped channels would show.
                        return std::round (8000.0f * std::sin (0.05f * i + c)) / 32768.0f;
                    }), rate, 16);
    (folder / "tone.sfz").replaceWithText ("<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous loop_start=1000 loop_end=20000\n");

    auto a = Create (11, rate, block);
    // Set before the bank is loaded, so the place for its files is known by then.
    a->SetStateFileName (song.getFullPathName());
    ASSERT_TRUE (dynamic_cast<ElectroSamplerAP&> (*a).LoadSampleBank (folder / "tone.sfz"));
    Set (*a, ElectroSamplerAP::attack, 5.0);
    Set (*a, ElectroSamplerAP::masterPan, 20.0);
    CheckRoundTrip (*a, 11, 0, [&] (InternalPlugin& b) { b.SetStateFileName (song.getFullPathName()); });
    EXPECT_TRUE (song.getSiblingFile ("Vararuv Irodeva Files").getChildFile ("tone").existsAsFile());
}

TEST (State, DrumStateLoadsAsTheSameXmlAndSound)
{
    TempFolder folder;
    CreateDrumSamplerRenderThread();
    WriteAudioFile (folder / "hit.wav", MakeBuffer (1, 20000, [] (int, int i) { return 0.8f * std::exp (-i / 3000.0f) * std::sin (0.3f * i); }), rate);

    // An ASSERT inside a lambda leaves only the lambda: a failure is recorded and the test goes
    // on.
    auto settle = [] (InternalPlugin& p) { ASSERT_TRUE (SettleDrumRenders (p, block)) << "renders did not settle"; };

    auto a = Create (0, rate, block);
    auto& drums = dynamic_cast<DrumSampler&> (*a);
    drums.AddSound();
    drums.LoadSoundFile ((folder / "hit.wav").getFullPathName());
    drums.SetSoundGain (0.5);
    drums.SetSoundPan (-0.25);
    drums.SetSoundPitch (0.7);
    drums.AddSound();
    drums.LoadSoundFile ((folder / "hit.wav").getFullPathName());
    drums.GetSound (1)->SetChoke (true);
    // Settings are rendered into the layers on another thread. Without this wait the sound
    // compared below would depend on how far that thread had got.
    settle (*a);

    const auto saved = a->CreateStateXml();
    auto b = Create (0, rate, block);
    b->LoadStateXml (*saved);
    ExpectSameText (StateText (*b), saved->toString());
    settle (*b);

    // The hits start about 5000 and 4000 frames apart, well inside the 20000-frame file, so one
    // arrives while an earlier one could still ring, which brings the choke setting into the
    // comparison.
    std::vector<TimedMessage> hits;
    AddNote (hits, 10, 36, 100, 100);
    AddNote (hits, 5000, 37, 100, 100);
    AddNote (hits, 9000, 36, 100, 100);
    EXPECT_TRUE (BitIdentical (Render (*a, 20000, block, hits), Render (*b, 20000, block, hits)));

    // Both instruments go before the render thread they use; left to the end of the scope they
    // would outlive it.
    a.reset();
    b.reset();
    DeleteDrumSamplerRenderThread();
}
