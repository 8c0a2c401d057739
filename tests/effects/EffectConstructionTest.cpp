// The factory builds the time-based and step effects and the equalizer by type index, prepared,
// with the play head and numbered parameters; the filter band is built by class only. Their
// blocks never touch the heap, whatever the transport does.

#include "effects/DynFilterProcessor.h"
#include "effects/EffectRegistration.h"
#include "effects/GaterProcessor.h"
#include "effects/GlitchProcessor.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/PluginPlayHead.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

TEST (EffectConstruction, TheFactoryBuildsEachTypeWithItsParameters)
{
    struct Row
    {
        int type;
        const char* name;
        std::vector<const char*> parameters;
    };
    // A name's place in its row is its parameter index, so adding one in the middle of an effect
    // renumbers all that follow and fails here.
    const Row rows[] = {
        { 2, "Delay", { "Gain 1", "Feedback1", "Rate1", "Pan1", "Low Cut1", "High Cut1",
                        "Gain 2", "Feedback2", "Rate2", "Pan2", "Low Cut2", "High Cut2" } },
        { 4, "Equalizer", { "Freq 1", "Gain 1", "Freq 2", "Gain 2", "BW 2", "Freq 3", "Gain 3", "BW 3", "Freq 4", "Gain 4" } },
        { 5, "Reverb", { "Size", "Damping", "Width", "High Cut", "Low Cut", "Pre-Delay" } },
        { 6, "Flanger", { "Depth", "Feedback", "Speed" } },
        { 7, "Chorus", { "Delay", "Speed", "Depth", "Stereo" } },
        { 19, "Duveri6", { "Dry", "Wet", "Length", "Repeats", "Decay", "Pan", "Pitch Up", "Pitch Down", "Ramp",
                           "Filter Freq", "Filter Res", "Filter LFO F", "Filter LFO %", "Reverb Mix", "Reverb Size",
                           "Reverb Damping", "Reverb Width", "Reverb High Cut", "Reverb Low Cut", "Reverb Pre-Delay",
                           "Crusher Mix", "Crusher Noise", "Crusher Bits", "Crusher Rate", "Gate Attack", "Gate Release" } },
        { 22, "Gater", { "Attack", "Release", "Stereo" } },
    };

    // Registration comes first, as the factory is asked for these types right after it.
    RegisterEffectPlugins();
    // Declared outside the loop so that it outlives each plugin, which holds a plain pointer to it
    // until the end of its pass.
    PluginPlayHead head;
    for (const auto& r : rows)
    {
        auto plugin = CreateInternalPlugin (r.type, &head, false);
        // An assertion that ends the test, because the lines below dereference the plugin. The
        // parameter count is asserted for the same reason: the loop after it relies on every index
        // existing.
        ASSERT_NE (plugin, nullptr) << r.type;
        EXPECT_EQ (plugin->GetPluginType(), r.type);
        EXPECT_EQ (plugin->getName(), r.name);
        EXPECT_EQ (plugin->getPlayHead(), &head);
        EXPECT_FALSE (plugin->hasEditor());
        EXPECT_EQ (plugin->createEditor(), nullptr);
        ASSERT_EQ (plugin->getNumParameters(), (int) r.parameters.size()) << r.name;
        for (int i = 0; i < (int) r.parameters.size(); ++i)
        {
            EXPECT_EQ (plugin->getParameterName (i), r.parameters[(size_t) i]) << r.name << " " << i;
            // The host's numbering and the managed parameters' own index have to agree.
            EXPECT_EQ (plugin->GetManagedParameter (i)->GetIndex(), i);
        }

        juce::PluginDescription d;
        plugin->fillInPluginDescription (d);
        EXPECT_EQ (d.name, r.name);
        EXPECT_EQ (d.uniqueId, r.type);
        EXPECT_EQ (d.numInputChannels, 2);
        EXPECT_EQ (d.numOutputChannels, 2);
    }

    // Asking for a type without an entry must give null rather than some other effect; the band is
    // then built directly.
    EXPECT_EQ (CreateInternalPlugin (29, &head, false), nullptr) << "the filter band has no factory entry";
    DynFilterProcessor band;
    EXPECT_EQ (band.getName(), "DynamicFilter");
}

TEST (EffectConstruction, BlocksNeverAllocateAcrossTemposMetersTransportAndBlockSizes)
{
    // Tempos from 20 to 300 bpm, meters of 1 to 16 beats, a tempo or meter of 0, play and stop,
    // and blocks up to the prepared 4096; every step row half full.
    for (const char* name : { "2", "4", "5", "6", "7", "19", "22", "DynamicFilter" })
    {
        SCOPED_TRACE (name);
        FxRender::Options options;
        options.effect = name;
        // Takes in the prepared maximum, one sample less than it and a single sample, with long
        // and short blocks next to each other, so that buffers sized by an earlier block would
        // show up.
        options.blockPattern = { 4096, 1, 333, 4096, 2048, 64, 4095 };
        options.playing = true;
        // Bar lengths jump widely: at 44.1 kHz, 16 beats last 141,120 samples at 300 bpm but
        // 2,116,800 at 20 bpm. The zero tempo comes while playing and the zero meter at a normal
        // tempo, so each possible division by zero is met on its own.
        options.transport = { { 2, 300.0, 16, 4, {}, {} }, { 5, 20.0, 1, 4, {}, false }, { 8, 0.0, {}, {}, {}, true },
                              { 11, 120.0, 0, 4, {}, {} }, { 14, 20.0, 16, 4, 3.5, {} }, { 17, 300.0, 3, 4, {}, false },
                              { 20, 57.0, 7, 8, 100.0, true } };
        // Called for whichever effect is being rendered; the casts pick out the two with step
        // patterns, and the others get only the parameter values.
        options.configure = [] (InternalPlugin& effect)
        {
            // Even steps are set and odd ones stay as they were: steps 0, 4, 8 and 12 to 1.0, and
            // 2, 6, 10 and 14 to 0.5.
            if (auto* glitch = dynamic_cast<GlitchProcessor*> (&effect))
                for (int s = 0; s < GlitchProcessor::numSequences; ++s)
                    for (int i = 0; i < 16; i += 2)
                        glitch->GetSequence ((GlitchProcessor::Sequence) s).SetStep (i, 0.5f + 0.5f * (i % 4 == 0));
            if (auto* gater = dynamic_cast<GaterProcessor*> (&effect))
                for (int i = 0; i < 32; i += 3)
                    gater->GetLeftPattern().SetStep (i, 0.5f);
            // 0.7 keeps each control away from both ends of its range, so mixes and depths are not
            // left at zero with their code idle.
            for (int p = 0; p < effect.GetNumManagedParameters(); ++p)
                effect.GetManagedParameter (p)->SetNormalisedValue (0.7);
        };

        const auto result = FxRender::Render (options, FxRender::Noise (2, 24 * 4096, 0.5f, 9));
        // Checked before the counts, since an effect that was never built would have no
        // allocations to report.
        ASSERT_TRUE (result.created);
        EXPECT_EQ (result.allocations, 0);
        EXPECT_EQ (FxFacts::NonFinite (result.output), 0);
    }
}
