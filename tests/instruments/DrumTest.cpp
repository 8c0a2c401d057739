// The drum sampler: hits that never overlap, the choke group, mute, the pad pan rule, layers
// rendered from the cut region, pitch with and without time stretch, kit files with their pads
// and notes, saves inside a song, the kit list.

#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "instruments/DrumKitList.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/PitchShifter.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace InstrumentTests;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

/** A drum sampler with the render thread running, and a folder for its files. */
struct Drums
{
    // The comma expression starts the render thread before the sampler is created. The member
    // order matters as well: drums refers to the object plugin owns, so plugin has to be declared
    // before it. The cast throws if type 0 is not a drum sampler.
    Drums() : plugin ((CreateDrumSamplerRenderThread(), Create (0, rate, block))), drums (dynamic_cast<DrumSampler&> (*plugin))
    {
        GetAudioParticlePool().Rebuild();   // the pads' chains carry their audio in particles
    }

    // The sampler goes first, while its render thread still runs. This must happen in the body,
    // since members are destroyed only after it; the folder goes last because it is declared
    // first.
    ~Drums()
    {
        plugin.reset();
        DeleteDrumSamplerRenderThread();
    }

    juce::File Write (const juce::String& name, const juce::AudioBuffer<float>& audio, double fileRate = rate)
    {
        const auto f = folder / name;
        WriteAudioFile (f, audio, fileRate);
        return f;
    }

    // Relies on AddSound selecting the new pad, which LoadSoundFile then fills. The new pad also
    // stays selected for the SetSound calls that tests make next.
    DrumSound::Ptr AddPad (const juce::File& sample)
    {
        auto pad = drums.AddSound();
        drums.LoadSoundFile (sample.getFullPathName());
        return pad;
    }

    /** Blocks until every layer's latest render has been swapped in. */
    void Settle() { ASSERT_TRUE (SettleDrumRenders (*plugin, block)) << "renders did not settle"; }

    // Call this after Settle and again after a change of settings, since a new render replaces the
    // audio.
    const juce::AudioBuffer<float>& Layer (int pad) { return drums.GetSound (pad)->GetFirstSample()->GetPlayBuffer(); }

    TempFolder folder;
    std::unique_ptr<InternalPlugin> plugin;
    DrumSampler& drums;
};

// The phase of 0.3 makes the first frame 0.24 instead of 0 at the default amplitude, so a layer
// made from it gets the declick fade at its start.
juce::AudioBuffer<float> Decay (int frames, float amplitude = 0.8f)
{
    return MakeBuffer (1, frames, [=] (int, int i) { return amplitude * std::exp (-i / 4000.0f) * std::sin (0.2f * i + 0.3f); });
}

// A constant makes gains readable straight from the output, but away from the first and last 50
// frames, where the layer is faded when the value is above 0.01.
juce::AudioBuffer<float> Constant (int frames, float value)
{
    return MakeBuffer (1, frames, [=] (int, int) { return value; });
}
} // namespace

TEST (Drums, HitsNeverOverlapAndRestart)
{
    Drums d;
    d.AddPad (d.Write ("hit.wav", Decay (20000)));
    d.Settle();
    const auto& layer = d.Layer (0);

    // The first hit would last until frame 20300, so the second one at 5300 arrives while it still
    // sounds.
    std::vector<TimedMessage> m;
    AddNote (m, 300, 36, 127, 10);
    AddNote (m, 5300, 36, 127, 10);
    auto out = Render (*d.plugin, 30000, block, m);
    for (int i = 0; i < 30000; ++i)
    {
        // The position within the latest hit: frame 5299 reads layer frame 4999, and frame 5300
        // starts again at 0. Overlapping hits would give a sum here. The comparison can be exact
        // because velocity 127 and the centre pan leave the layer unchanged.
        const int since = i < 300 ? -1 : (i < 5300 ? i - 300 : i - 5300);
        const float expected = since < 0 || since >= layer.getNumSamples() ? 0.0f : layer.getSample (0, since);
        ASSERT_EQ (out.getSample (0, i), expected) << "frame " << i;
    }
}

TEST (Drums, AHitIsScaledByItsVelocityAsTheSamplerVoiceScalesIt)
{
    Drums d;
    d.AddPad (d.Write ("level.wav", Constant (20000, 0.5f)));
    d.Settle();
    const auto& layer = d.Layer (0);
    // The full length shows that the layer was not resampled, so the hit ends at frame 20100.
    ASSERT_EQ (layer.getNumSamples(), 20000);

    for (int velocity : { 1, 64, 110, 127 })
    {
        SCOPED_TRACE (velocity);
        // The velocity v / 127 as a float gain; 127 plays the layer unchanged.
        const float gain = (float) velocity / 127.0f;
        std::vector<TimedMessage> m;
        AddNote (m, 100, 36, velocity, 10);
        const auto out = Render (*d.plugin, 21000, block, m);
        // Frame 10000 of the hit is far from both fades, so the plain product shows: velocity 64
        // gives 0.5 * 0.5039 = 0.252 on both channels.
        EXPECT_NEAR (out.getSample (0, 100 + 10000), 0.5f * gain, 1.0e-7f);
        EXPECT_NEAR (out.getSample (1, 100 + 10000), 0.5f * gain, 1.0e-7f);
        for (int i = 0; i < 21000; ++i)
        {
            // The layer already contains its fades, so the expected value takes them from there
            // and adds just the velocity.
            const float expected = i < 100 || i >= 20100 ? 0.0f : layer.getSample (0, i - 100) * gain;
            ASSERT_NEAR (out.getSample (0, i), expected, 1.0e-7f) << "frame " << i;
        }
    }
}

TEST (Drums, AChokeFadesOverAHundredFramesThenStaysSilent)
{
    Drums d;
    auto a = d.AddPad (d.Write ("a.wav", Constant (40000, 0.5f)));
    auto b = d.AddPad (d.Write ("b.wav", Constant (40000, 0.5f)));
    // Both pads must be in the choke group for B to silence A. The hard pans below keep each pad
    // on a channel of its own, so A's fade can be measured while B sounds.
    a->SetChoke (true);
    b->SetChoke (true);
    d.drums.SetSelectedSoundIndex (0);
    d.drums.SetSoundPan (-1.0);   // A on channel 0 only
    d.drums.SetSelectedSoundIndex (1);
    d.drums.SetSoundPan (1.0);    // B on channel 1 only
    d.Settle();

    std::vector<TimedMessage> m;
    AddNote (m, 10, 36, 127, 10);
    // B starts 200 frames into block 4, yet A's fade is expected from the first frame of that
    // block. The choke thus works per block and does not wait for the frame of the hit.
    AddNote (m, 4 * block + 200, 37, 127, 10);
    AddNote (m, 6 * block + 7, 37, 127, 10);
    auto out = Render (*d.plugin, 10 * block, block, m);

    const float held = out.getSample (0, 3 * block);
    EXPECT_NEAR (held, 0.5f, 1.0e-6f);
    for (int i = 0; i < block; ++i)
    {
        // The fade is linear: from 0.5 at frame 0 to 0.25 at frame 50, and 0 from frame 100 on.
        const float expected = i < 100 ? held * (1.0f - i / 100.0f) : 0.0f;
        ASSERT_NEAR (out.getSample (0, 4 * block + i), expected, 1.0e-6f) << "fade frame " << i;
    }
    for (int i = 5 * block; i < 10 * block; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << "A stays silent, B's second hit included";
    EXPECT_GT (out.getSample (1, 9 * block), 0.4f) << "B sounds";
}

TEST (Drums, AMutedPadKeepsItsTailButStartsNoHit)
{
    Drums d;
    d.AddPad (d.Write ("hit.wav", Decay (30000)));
    d.Settle();
    const auto& layer = d.Layer (0);

    std::vector<TimedMessage> m;
    AddNote (m, 0, 36, 127, 10);
    // If the mute did not hold this hit back, the layer would start again at frame 6000 and the
    // comparison below would fail there.
    AddNote (m, 6000, 36, 127, 10);
    auto out = Render (*d.plugin, 20000, block, m, [&] (int start) {
        // Frame 2048 lies within the first hit and before the second one.
        if (start == 4 * block)
            d.drums.SetSoundMute (0, true);
    });
    // The first hit must run on to the end of the output as if there had been neither mute nor
    // second hit.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (out.getSample (0, i), layer.getSample (0, i)) << "frame " << i;
}

TEST (Drums, TheLayerWaveformIsTheSourceTimesItsGain)
{
    Drums d;
    // The two halves differ in sign and size, so a pixel that took frames from the wrong half
    // would show. With the gain of 0.5 they become 0.25 and -0.125.
    const auto source = MakeBuffer (1, 44100, [] (int, int i) { return i < 22050 ? 0.5f : -0.25f; });
    d.AddPad (d.Write ("steps.wav", source));
    d.drums.SetSoundGain (0.5);
    // There is no Settle in this test, so the levels may not depend on a finished render.
    auto layer = d.drums.GetSound (0)->GetFirstSample();

    // Zoom 1: rate / 2 frames a pixel, so pixel 0 is the first half and pixel 1 the second.
    float maxL = 0, minL = 0, maxR = 0, minR = 0;
    ASSERT_TRUE (layer->GetPeakLevels (0, 1.0, maxL, minL, maxR, minR));
    EXPECT_NEAR (maxL, 0.25f, 0.01f);   // peaks are kept in 8 bits
    EXPECT_NEAR (maxR, 0.25f, 0.01f) << "a mono file plays on both channels";
    ASSERT_TRUE (layer->GetPeakLevels (1, 1.0, maxL, minL, maxR, minR));
    EXPECT_NEAR (minL, -0.125f, 0.01f);
    EXPECT_TRUE (layer->IsStereo());

    // The file does not exist, so there are no frames to take peaks from and the call reports
    // failure.
    DrumSample empty (d.folder / "none.wav");
    EXPECT_FALSE (empty.GetPeakLevels (0, 1.0, maxL, minL, maxR, minR));
}

// The pan is the hit's: it is taken when the hit starts, so a pan set just before a note (as
// a drum note's own pan is) is heard from its first frame, and a change during a hit waits for
// the next one.
TEST (Drums, PadPansFollowThePadRuleFromTheHitsStart)
{
    // The rule turns down the side the pan moves away from and leaves the other at full level:
    // left is 1 - pan and right is 1 + pan, each at most 1. A pan of 0.5 gives 0.5 and 1.
    struct Case { double pan; float left, right; };
    for (const auto& c : { Case { -1.0, 1.0f, 0.0f }, Case { 0.5, 0.5f, 1.0f }, Case { 1.0, 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.pan);
        Drums d;
        d.AddPad (d.Write ("dc.wav", Constant (20000, 0.5f)));
        d.Settle();
        std::vector<TimedMessage> m;
        AddNote (m, 100, 36, 127, 10);
        AddNote (m, 3 * block, 36, 127, 10);
        auto out = Render (*d.plugin, 6 * block, block, m, [&] (int start) {
            if (start == 0)
                d.drums.SetSoundPan (c.pan);    // in the hit's block, before it starts
            else if (start == block)
                d.drums.SetSoundPan (0.0);      // during the hit: heard from the next one
        });
        // Frame 150 is the hit's 50th frame, the first one after the fade-in. Frame 1024 comes
        // after the pan was set to 0 at frame 512, and must still have the old pan.
        for (int i : { 100 + 50, 2 * block })
        {
            EXPECT_NEAR (out.getSample (0, i), 0.5f * c.left, 1.0e-7f) << i;
            EXPECT_NEAR (out.getSample (1, i), 0.5f * c.right, 1.0e-7f) << i;
        }
        // The second hit, at frame 1536, is the first to take the pan of 0, so both sides are
        // full.
        EXPECT_NEAR (out.getSample (0, 3 * block + 100), 0.5f, 1.0e-7f);
        EXPECT_NEAR (out.getSample (1, 3 * block + 100), 0.5f, 1.0e-7f);
        EXPECT_EQ (d.Layer (0).getSample (1, 5000), 0.5f) << "the pan is not rendered into the layer";
    }
}

TEST (Drums, APadPlaysThroughItsOwnSignalChainWhichTheKitKeeps)
{
    Drums d;
    auto pad = d.AddPad (d.Write ("hit.wav", Decay (6000)));
    auto* chain = SignalChainData::OfDrumSound (pad.get());
    EXPECT_EQ (chain->GetChainType(), (int) SignalChainData::audioEffectChain) << "two audio inputs, two outputs";
    EXPECT_TRUE (chain->IsDrumSoundChain());
    EXPECT_EQ (chain->GetName(), "Drum Sound Signal Chain");
    d.Settle();

    const int frames = 16 * block;   // the whole hit, and silence after it
    std::vector<TimedMessage> hit;
    AddNote (hit, 100, 36, 127, 10);
    // The dry render is the reference for the wet one, which plays the same hit on the same pad;
    // the magnitude check keeps silence from passing as its own inverse.
    const auto dry = Render (*d.plugin, frames, block, hit);
    ASSERT_GT (dry.getMagnitude (0, frames), 0.1f);

    // A phase invertor in the pad's chain turns the hit over, sample for sample.
    StreamProcessorData::Ptr invertor = new StreamProcessorData (3);
    invertor->AttachPlugin (new PluginInstanceHolder (CreateInternalPlugin (typePhaseInvertor, nullptr, false), {}));
    invertor->SetReady (true);
    chain->AddProcessor (invertor.get(), -1);
    // Exact equality also shows that the chain adds no delay and leaves the level as it is.
    const auto wet = Render (*d.plugin, frames, block, hit);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (wet.getSample (c, i), -dry.getSample (c, i)) << "channel " << c << " frame " << i;

    // The kit writes a pad's chain with its processors, and a fresh sampler reads it back.
    auto second = d.AddPad (d.Write ("second.wav", Decay (6000)));
    juce::PluginDescription compressor;
    compressor.name = compressor.descriptiveName = compressor.fileOrIdentifier = GetInternalPluginName (typeCompressor);
    compressor.pluginFormatName = kInternalPluginFormatName;
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    ASSERT_TRUE (slot->CreatePlugin (compressor, DT_DRUM_SOUND_STREAM_PROCESSOR, 3, false, false));
    SignalChainData::OfDrumSound (second.get())->AddProcessor (slot.get(), -1);

    const auto kit = d.drums.CreateStateXml();
    // The first sound element is the pad with the invertor, so the second pad's element is the
    // next one of that name.
    const auto* sound = kit->getChildByName ("sound")->getNextElementWithTagName ("sound");
    ASSERT_NE (sound, nullptr);
    ASSERT_NE (sound->getChildByName ("signal_chain"), nullptr);
    // This sampler is declared after d and so is destroyed before it, while the render thread that
    // d owns still runs.
    auto other = Create (0, rate, block);
    other->LoadStateXml (*kit);
    auto& drums = dynamic_cast<DrumSampler&> (*other);
    ASSERT_EQ (drums.GetNumSounds(), 2);
    auto* read = SignalChainData::OfDrumSound (drums.GetSound (1).get());
    // One processor of the right type means that the plug-in was built again from the saved state,
    // not just that the chain element was found.
    ASSERT_EQ (read->GetCount(), 1);
    EXPECT_EQ (read->GetProcessor (0)->GetInternalPluginType(), (int) typeCompressor);
    EXPECT_TRUE (read->IsDrumSoundChain());
}

TEST (Drums, ALayerAtPitchHalfIsTheCutRegionWithGainAndDeclicks)
{
    Drums d;
    const auto source = MakeBuffer (2, 30000, [] (int c, int i) { return 0.3f * std::sin (0.01f * i + c) + 0.2f; });
    d.AddPad (d.Write ("s.wav", source));
    d.drums.SetSoundStart (0.1);   // frame 3000
    d.drums.SetSoundEnd (0.5);     // frame 15000
    d.drums.SetSoundGain (0.5);
    d.drums.SetSoundPan (0.5);
    d.Settle();

    const auto& layer = d.Layer (0);
    // The cut runs from 0.1 to 0.5 of 30000 frames, frames 3000 to 14999, and at the centre pitch
    // the length stays as it is.
    ASSERT_EQ (layer.getNumSamples(), 12000);
    // The pan is the voice's, not the layer's. An end of channel 0 away from 0 (by more than
    // 0.01) gets a 50-frame fade on every channel.
    const float panGain[2] { 1.0f, 1.0f };
    // The test for a fade looks at channel 0 after the gain. Here the start is about -0.048 and
    // gets a fade, while the end is about -0.008, under the limit, and gets none.
    const bool fadeIn = std::abs (source.getSample (0, 3000) * 0.5f) > 0.01f;
    const bool fadeOut = std::abs (source.getSample (0, 14999) * 0.5f) > 0.01f;
    EXPECT_TRUE (fadeIn);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 12000; ++i)
        {
            // The fade-in multiplies by i / 50, so the first frame is 0 and frame 50 is the first
            // at full level. The fade-out would start at full level 50 frames before the end.
            float expected = source.getSample (c, 3000 + i) * 0.5f * panGain[c];
            if (fadeIn && i < 50)
                expected *= (float) i / 50.0f;
            if (fadeOut && i >= 12000 - 50)
                expected *= 1.0f - (float) (i - (12000 - 50)) / 50.0f;
            ASSERT_NEAR (layer.getSample (c, i), expected, 1.0e-6f) << "channel " << c << " frame " << i;
        }
}

TEST (Drums, PitchOneDoublesTheToneWithOrWithoutStretch)
{
    const int frames = 44100;
    // The single spike marks a place in time that the steady tone cannot show, so the stretched
    // case can be checked for timing as well as pitch.
    const int click = 20000;
    const auto source = MakeBuffer (1, frames, [&] (int, int i) {
        return 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate) + (i == click ? 0.9f : 0.0f);
    });

    for (bool stretch : { false, true })
    {
        SCOPED_TRACE (stretch ? "stretched" : "resampled");
        Drums d;
        d.AddPad (d.Write ("tone.wav", source));
        d.drums.GetSound (0)->SetTimeStretch (stretch);
        d.drums.SetSoundPitch (1.0);
        d.Settle();
        const auto& layer = d.Layer (0);

        if (stretch)
            EXPECT_EQ (layer.getNumSamples(), frames) << "the length is kept";
        else
            EXPECT_NEAR (layer.getNumSamples(), frames / 2, 1) << "half as long";

        // The frequency is measured ahead of the click, which sits at about 0.45 n whether the
        // layer was stretched or shortened.
        const int n = layer.getNumSamples();
        EXPECT_NEAR (PeakFrequency (layer, 0, n / 8, n / 4, rate, 100.0, 5000.0), 880.0, 1.0);

        if (stretch)
        {
            // The click: the centre of the energy of the second difference around its largest
            // value (the tone's share is small and even), within 2 ms of its place.
            std::vector<double> e ((size_t) n, 0.0);
            int peak = 2;
            for (int i = 2; i < n; ++i)
            {
                // The second difference all but removes the slow tone and keeps the spike: at 880
                // Hz and level 0.3 the tone leaves at most 0.005, while an undamaged click of 0.9
                // leaves 1.8. This d hides the Drums object of the same name.
                const double d = layer.getSample (0, i) - 2.0 * layer.getSample (0, i - 1) + layer.getSample (0, i - 2);
                e[(size_t) i] = d * d;
                if (e[(size_t) i] > e[(size_t) peak])
                    peak = i;
            }
            double weight = 0.0, sum = 0.0;
            // The window takes 880 frames, about 20 ms, on each side of the largest value, cut at
            // the ends of the layer. Indices below 2 have no second difference.
            for (int i = juce::jmax (2, peak - 880); i < juce::jmin (n, peak + 880); ++i)
            {
                weight += e[(size_t) i];
                sum += e[(size_t) i] * i;
            }
            const double at = sum / weight;
            // Stretching may smear the click over many frames, so its energy centre is compared
            // and not its peak. The 2 ms allow 88 frames.
            EXPECT_NEAR (at, click, 0.002 * rate);
        }
    }
}

TEST (Drums, AStretchedRenderDependsOnlyOnItsSettings)
{
    // A layer re-renders as often as its settings change, on one stretcher: whatever it rendered
    // before, the same settings give the same audio as a fresh stretcher.
    const auto source = MakeBuffer (2, 20000, [] (int c, int i) { return 0.8f * std::exp (-i / 3000.0f) * std::sin (0.3f * i + c); });
    // The output is as long as the source, as for a stretched layer. EXPECT is needed here, since
    // ASSERT cannot be used in a function that returns a value.
    auto render = [&] (PitchShifter& shifter, double factor) {
        juce::AudioBuffer<float> out (2, source.getNumSamples());
        EXPECT_TRUE (shifter.Render (source, 0, out, out.getNumSamples(), factor, nullptr));
        return out;
    };

    auto fresh = PitchShifter::Create (2, rate);
    ASSERT_NE (fresh, nullptr);
    const auto expected = render (*fresh, 1.4);

    auto reused = PitchShifter::Create (2, rate);
    render (*reused, 1.4);
    // The render at another factor in between would leave different inner state behind. If any of
    // it carried over, the last render would differ from the fresh one.
    render (*reused, 0.8);
    EXPECT_TRUE (BitIdentical (render (*reused, 1.4), expected));
}

TEST (Drums, KitFilesPlayOnTheirNotesAndMovingRenotes)
{
    Drums d;
    const auto kits = d.folder / "Library/Drum Kits";
    GetOptions().CreateLibraryFolders ((d.folder / "Library").getFullPathName());
    const auto source = GetSourceDirectory().getChildFile ("tests/fixtures/instruments/three.drumkit");
    ASSERT_TRUE (source.existsAsFile());
    const auto kit = kits.getChildFile ("Three/three.drumkit");
    // The fixture is copied so that its samples can be written beside it, one of them in a
    // subfolder. Their levels 0.1, 0.2 and 0.4 give a different sum for each set of pads, so a sum
    // tells which pads sound.
    kit.getParentDirectory().createDirectory();
    source.copyFileTo (kit);
    WriteAudioFile (kit.getSiblingFile ("one.wav"), Constant (8000, 0.1f), rate);
    WriteAudioFile (kit.getSiblingFile ("Sub/two.wav"), Constant (8000, 0.2f), rate);
    WriteAudioFile (kit.getSiblingFile ("three.wav"), Constant (8000, 0.4f), rate);

    ASSERT_TRUE (d.drums.LoadKitFile (kit.getFullPathName())) << d.drums.GetLoadReport();
    ASSERT_EQ (d.drums.GetNumSounds(), 3);
    EXPECT_EQ (d.drums.GetKitName(), "Three");
    EXPECT_EQ (d.drums.GetKitFile(), kit);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (d.drums.GetSoundNote (i), 36 + i);
    d.Settle();

    std::vector<TimedMessage> m;
    AddNote (m, 1000, 36, 127, 10);
    AddNote (m, 3000, 37, 127, 10);
    AddNote (m, 5000, 38, 127, 10);
    auto out = Render (*d.plugin, 7000, block, m);
    // The hit starts at frame 1000 with a gain of 0, and frame 1001 has 0.1 / 50 = 0.002, the
    // first value above the limit.
    EXPECT_EQ (FirstFrameAbove (out, 0, 1.0e-6f), 1001) << "the fade-in starts at 0 on the hit's own frame";
    EXPECT_NEAR (out.getSample (1, 2900), 0.1f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 4900), 0.3f, 1.0e-6f);
    // Each sample lasts 8000 frames, so the three hits still overlap here: 0.1 + 0.2 + 0.4. A hit
    // cuts off its own pad, not the others.
    EXPECT_NEAR (out.getSample (1, 6900), 0.7f, 1.0e-6f);
    EXPECT_EQ (out.getSample (1, 2999), 0.1f) << "nothing of the second pad before its onset";

    // Notes belong to the positions, not to the pads. The last pad takes over note 36 at the
    // front, and the pad that was there moves on to 37.
    d.drums.MoveSound (2, 0);
    EXPECT_EQ (d.drums.GetSound (0)->GetName(), "three");
    EXPECT_EQ (d.drums.GetSoundNote (0), 36);
    EXPECT_EQ (d.drums.GetSoundNote (1), 37);
    EXPECT_TRUE (d.drums.IsModified());
}

TEST (Drums, ASaveInASongCopiesOutsideSamplesAndReloadsUnchanged)
{
    Drums d;
    const auto song = d.folder / "Songs/Beat/Beat.song";
    song.create();
    // The state file must be set before the save, because the copies go into a folder next to it.
    d.plugin->SetStateFileName (song.getFullPathName());
    d.AddPad (d.Write ("outside/kick.wav", Decay (9000)));
    d.AddPad (d.Write ("outside/snare.wav", Decay (9000, 0.5f)));

    const auto xml = d.plugin->CreateStateXml();
    const auto copies = song.getSiblingFile ("Drum Sampler Files");
    int n = 0;
    for (auto* sound : xml->getChildWithTagNameIterator ("sound"))
    {
        const auto name = sound->getChildByName ("sample")->getStringAttribute ("filename");
        EXPECT_FALSE (name.containsAnyOf ("/\\")) << "bare names";
        EXPECT_TRUE (copies.getChildFile (name).existsAsFile()) << name;
        // A copy is named like kick-0123abcd.wav. The split is at the last dash, so a dash in the
        // sample's own name would stay in the stem.
        const auto stem = name.upToLastOccurrenceOf ("-", false, false);
        const auto tag = name.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf (".", false, false);
        EXPECT_TRUE (stem == "kick" || stem == "snare") << name;
        EXPECT_EQ (tag.length(), 8);
        EXPECT_TRUE (tag.containsOnly ("0123456789abcdef")) << tag;
        ++n;
    }
    EXPECT_EQ (n, 2);
    EXPECT_TRUE ((d.folder / "outside/kick.wav").existsAsFile()) << "the original stays where it is";

    Drums reloaded;
    // The state file comes before the load here too: the XML holds bare names, which lead to files
    // only together with the song's folder.
    reloaded.plugin->SetStateFileName (song.getFullPathName());
    reloaded.plugin->LoadStateXml (*xml);
    ASSERT_EQ (reloaded.drums.GetNumSounds(), 2) << reloaded.drums.GetLoadReport();
    // Comparing the texts covers everything that is saved. It also saves both samplers once more,
    // which makes the count of copies below meaningful.
    EXPECT_EQ (reloaded.plugin->CreateStateXml()->toString(), d.plugin->CreateStateXml()->toString());
    EXPECT_EQ (copies.findChildFiles (juce::File::findFiles, false).size(), 2) << "no second copy";
}

TEST (Drums, SoloMuteAndPreviews)
{
    Drums d;
    const auto f = d.Write ("a.wav", Decay (8000));
    for (int i = 0; i < 3; ++i)
        d.AddPad (f);

    d.drums.SetSoundSolo (0, true);
    EXPECT_TRUE (d.drums.IsSoundMutedBySolo (1));
    EXPECT_TRUE (d.drums.IsSoundMutedBySolo (2));
    // With two pads soloed, neither silences the other; pad 1 is heard again although pad 0 is
    // still soloed.
    d.drums.SetSoundSolo (1, true);
    EXPECT_FALSE (d.drums.IsSoundMutedBySolo (1));
    d.drums.SetSoundSolo (0, false);
    d.drums.SetSoundSolo (1, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (d.drums.IsSoundMutedBySolo (i));

    d.drums.SetSoundSolo (2, true);
    d.drums.SetSoundMute (2, true);
    EXPECT_FALSE (d.drums.IsSoundSoloed (2)) << "muting a soloed pad clears its solo";
    d.drums.SetSoundSolo (2, true);
    EXPECT_FALSE (d.drums.IsSoundMuted (2)) << "soloing a muted pad clears its mute";

    // A replacing preview, then undone: the very pad comes back.
    d.drums.SetSelectedSoundIndex (1);
    // The pointer keeps the pad alive during the preview, so the check after EndPreview compares
    // the object itself and not an equal copy.
    auto original = d.drums.GetSound (1);
    const auto other = d.Write ("b.wav", Decay (8000, 0.4f));
    // With false the preview takes the place of the selected pad, so the selection must be set
    // first. With true it gets a new pad at the end.
    d.drums.PreviewSoundFile (other.getFullPathName(), false);
    EXPECT_NE (d.drums.GetSound (1), original);
    EXPECT_EQ (d.drums.GetSound (1)->GetSampleFilePath(), other.getFullPathName());
    d.drums.EndPreview();
    EXPECT_EQ (d.drums.GetSound (1), original);

    // Confirmed by a load of the same file: the preview pad stays.
    d.drums.PreviewSoundFile (other.getFullPathName(), false);
    auto preview = d.drums.GetSound (1);
    d.drums.LoadSoundFile (other.getFullPathName());
    EXPECT_EQ (d.drums.GetSound (1), preview);
    // The load has made the preview final, so there is nothing left to undo here.
    d.drums.EndPreview();
    EXPECT_EQ (d.drums.GetSound (1), preview);

    // A preview on a new pad is the last pad until it ends.
    d.drums.PreviewSoundFile (f.getFullPathName(), true);
    EXPECT_EQ (d.drums.GetNumSounds(), 4);
    d.drums.EndPreview();
    EXPECT_EQ (d.drums.GetNumSounds(), 3);
}

TEST (Drums, KitVersionsAndTheKitFileAttribute)
{
    Drums d;
    GetOptions().CreateLibraryFolders ((d.folder / "Library").getFullPathName());
    d.AddPad (d.Write ("a.wav", Decay (8000)));

    // Without a state file the kit names its own file, once it exists.
    const auto kit = d.folder / "Library/Drum Kits/Mine.drumkit";
    ASSERT_TRUE (d.drums.SaveKit (kit.getFullPathName()));
    EXPECT_FALSE (d.drums.IsModified());
    // An empty path saves to the kit's known file again. The second save is needed because the
    // file did not exist yet during the first, and the attribute is written once it does.
    ASSERT_TRUE (d.drums.SaveKit ({}));
    EXPECT_EQ (juce::XmlDocument::parse (kit)->getStringAttribute ("drumkit_file"), kit.getFullPathName());

    // Inside a song it does not.
    d.plugin->SetStateFileName ((d.folder / "Song.song").getFullPathName());
    EXPECT_FALSE (d.plugin->CreateStateXml()->hasAttribute ("drumkit_file"));

    // A newer kit leaves the pads as they were.
    const auto newer = d.folder / "newer.drumkit";
    // The two sounds in the newer kit would change the number of pads from 1 if the version were
    // checked only after loading.
    newer.replaceWithText ("<drumkit name=\"N\" version=\"2\"><sound name=\"x\"/><sound name=\"y\"/></drumkit>");
    EXPECT_FALSE (d.drums.LoadKitFile (newer.getFullPathName()));
    EXPECT_EQ (d.drums.GetNumSounds(), 1);
}

TEST (DrumKitList, ListsParsableKitsBelowTheFolder)
{
    TempFolder folder;
    const auto kits = folder / "Drum Kits";
    kits.getChildFile ("Rock").createDirectory();
    kits.getChildFile ("Rock/Rock.drumkit").replaceWithText ("<drumkit name=\"Rock Kit\" version=\"1\"/>");
    // The extension in capitals must be found as well. The broken file and the one with another
    // extension are left out, which makes two kits.
    kits.getChildFile ("Plain.DRUMKIT").replaceWithText ("<drumkit version=\"1\"/>");
    kits.getChildFile ("broken.drumkit").replaceWithText ("<drumkit name=");
    kits.getChildFile ("notes.txt").replaceWithText ("<drumkit name=\"no\"/>");

    DrumKitList list;
    list.LoadKits (kits);
    ASSERT_EQ (list.GetNumKits(), 2);
    // A kit is found by its file name alone, whatever its folder and letter case.
    const int rock = list.IndexOfKitFile (juce::File ("/elsewhere/ROCK.drumkit"));
    ASSERT_GE (rock, 0);
    EXPECT_EQ (list.GetKitName (rock), "Rock Kit");
    // The order of the list is not assumed: with two kits, the other one is at 1 - rock.
    EXPECT_EQ (list.GetKitName (1 - rock), "") << "a kit without a name is listed with an empty one";
    EXPECT_EQ (list.GetKitName (5), "");
    EXPECT_EQ (list.GetKitFile (-1), juce::File());

    // The new name lives in the list alone, so loading the folder again brings back the name from
    // the file.
    list.SetKitName (rock, "Renamed");
    EXPECT_EQ (list.GetKitName (rock), "Renamed");
    EXPECT_TRUE (kits.getChildFile ("Rock/Rock.drumkit").loadFileAsString().contains ("Rock Kit")) << "the file is not touched";
    list.LoadKits (kits);
    EXPECT_EQ (list.GetKitName (list.IndexOfKitFile (kits.getChildFile ("Rock/Rock.drumkit"))), "Rock Kit");
}

TEST (Drums, TheSelectedPadsWheelLinkAndAuditionFollowTheSelection)
{
    Drums d;
    EXPECT_EQ (d.drums.GetSoundPitch(), 0.0) << "no pad is selected";
    // Without a selected pad the setter does nothing and the getter gives 0, which differs from
    // the 0.5 of a pad at its centre.
    d.drums.SetSoundPitch (0.75);   // nothing to set
    const auto f = d.Write ("a.wav", Decay (8000));
    d.AddPad (f);
    d.AddPad (f);
    d.drums.SetSelectedSoundIndex (1);
    EXPECT_EQ (d.drums.GetSoundPitch(), 0.5) << "a pad's wheel starts at its centre";
    d.drums.SetSoundPitch (0.75);
    EXPECT_EQ (d.drums.GetSoundPitch(), 0.75);
    // The wheel acts on the selected pad alone; the other pad stays at its centre.
    EXPECT_EQ (d.drums.GetSound (0)->GetPitch(), 0.5);
    EXPECT_TRUE (d.drums.IsModified());

    EXPECT_FALSE (d.drums.GetSound (1)->GetLinked());
    d.drums.GetSound (1)->SetLinked (true);
    EXPECT_TRUE (d.drums.GetSound (1)->GetLinked());
    EXPECT_FALSE (d.drums.GetSound (0)->GetLinked());

    // The browser's audition of a sample on a pad of its own, and its end.
    d.drums.AuditionSample (f.getFullPathName(), true);
    EXPECT_EQ (d.drums.GetNumSounds(), 3);
    d.drums.StopAuditionSample();
    EXPECT_EQ (d.drums.GetNumSounds(), 2);
}
