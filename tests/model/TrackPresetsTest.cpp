/*
 * Checks the presets a track stores inside itself: plug-in states for its instrument and whole
 * patterns for its timeline. The first test builds a rack, chain and slot with a test processor,
 * saves its state and applies it again, once under the right plug-in name and once under a foreign
 * one. The second saves a pattern twice, steps through the presets and inserts one as a new
 * pattern. Both kinds are addressed by index, and stepping past the last returns to the first.
 */
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace MixerTest;

namespace
{
class TrackPresets : public ::testing::Test
{
protected:
    ServerHarness harness;
};
} // namespace

TEST_F (TrackPresets, AStoredInstrumentStateGoesOnlyToThePluginItWasTakenFrom)
{
    TrackData::Ptr track = new TrackData (TrackData::instrumentKind);
    RackData::Ptr rack = new RackData (1);
    SignalChainData::Ptr chain = new SignalChainData (1);
    rack->AddSignalChain (chain.get(), -1);
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    chain->AddProcessor (slot.get(), -1);
    // The slot is made the chain's selected child before saving; the preset then records this
    // slot's plug-in file name.
    chain->SetSelectedChild (0);
    auto* processor = AttachNew<TestProcessor> (*slot, 1, 2, 2, 0.25f);
    track->SetOutputRack (rack.get());

    track->SaveGeneratorPreset ({});
    ASSERT_EQ (track->GetNumGeneratorPresets(), 1);
    EXPECT_EQ (track->GetGeneratorPreset (0)->preset_name, "Preset") << "an empty name";
    EXPECT_EQ (track->GetGeneratorPreset (0)->plugin_name, slot->GetPluginFileName());

    auto* gain = processor->GetManagedParameter (0);
    // Moving the gain away from the stored 0.25 makes a restore visible; without it, a call that
    // did nothing would pass too.
    gain->SetValue (0.75f, ParameterValueObject::notifyNobody);
    track->ApplyEmbeddedPluginPreset (0);
    EXPECT_NEAR (gain->GetValueAsDouble(), 0.25, 1e-6) << "the state came back";

    auto foreign = std::make_unique<GeneratorPreset>();
    foreign->plugin_name = "Another Synth";
    foreign->preset_name = "Pad";
    // The foreign preset carries the very same state, so the plug-in name is the one thing that
    // can stop it from being applied.
    foreign->state = track->GetGeneratorPreset (0)->state;
    track->AddGeneratorPreset (std::move (foreign));
    // The earlier restore left the gain at 0.25. Set to 0.75 again, it would fall back to 0.25 if
    // the foreign state were applied.
    gain->SetValue (0.75f, ParameterValueObject::notifyNobody);
    track->ApplyEmbeddedPluginPreset (1);
    EXPECT_NEAR (gain->GetValueAsDouble(), 0.75, 1e-6) << "another plug-in's state is not applied";
    // The index moves to the chosen preset even though its state was not applied.
    EXPECT_EQ (track->GetGeneratorPresetIndex(), 1);

    track->NextEmbeddedPluginPreset();
    EXPECT_EQ (track->GetGeneratorPresetIndex(), 0) << "past the last wraps to the first";
    track->PrepareForDeletion();
}

TEST_F (TrackPresets, PatternPresetsWrapAndFillAWholeWindow)
{
    TrackData::Ptr track = new TrackData (TrackData::instrumentKind);
    auto* pattern = track->AddNewPattern (0.0, 8.0, false);
    ASSERT_NE (pattern, nullptr);
    pattern->SetLoopEnd (8.0);
    pattern->AddNote (60, 0.0, 1.0);
    // SavePatternPreset is given only a name, so the pattern to store has to be selected
    // beforehand.
    track->SelectPattern (0, true);
    track->SavePatternPreset ("Riff");
    track->SavePatternPreset ({});
    ASSERT_EQ (track->GetNumPatternPresets(), 2);
    EXPECT_EQ (track->GetPatternPreset (1)->GetName(), "Preset");

    track->ApplyEmbeddedPatternPreset (1);
    track->NextEmbeddedPatternPreset();
    EXPECT_EQ (track->GetPatternPresetIndex(), 0) << "past the last applies the first";

    track->AddPatternFromPreset (0);
    // The inserted pattern becomes the selected child, which is how it is found here.
    auto* added = track->GetTimelinePattern (track->GetSelectedChildIndex());
    ASSERT_NE (added, nullptr);
    EXPECT_DOUBLE_EQ (added->GetStartBeat(), 8.0) << "after the last pattern";
    // The 8-beat loop is repeated four times to fill 32 beats, so the new pattern covers 8..40.
    EXPECT_DOUBLE_EQ (added->GetLength(), 32.0) << "a looping 8-beat preset fills 32 beats";
}
