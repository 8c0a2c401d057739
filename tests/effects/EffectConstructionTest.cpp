// The factory builds the time-based and step effects and the equalizer by type index, prepared,
// with the play head and numbered parameters; the filter band is built by class only.

#include "effects/DynFilterProcessor.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/PluginPlayHead.h"

#include <gtest/gtest.h>

TEST (EffectConstruction, TheFactoryBuildsEachTypeWithItsParameters)
{
    struct Row
    {
        int type;
        const char* name;
        std::vector<const char*> parameters;
    };
    const Row rows[] = {
        { 2, "Delay", { "Gain 1", "Feedback1", "Rate1", "Pan1", "Low Cut1", "High Cut1",
                        "Gain 2", "Feedback2", "Rate2", "Pan2", "Low Cut2", "High Cut2" } },
        { 4, "Equalizer", { "Freq 1", "Gain 1", "Freq 2", "Gain 2", "BW 2", "Freq 3", "Gain 3", "BW 3", "Freq 4", "Gain 4" } },
        { 5, "Reverb", { "Size", "Damping", "Width", "High Cut", "Low Cut", "Pre-Delay" } },
        { 22, "Gater", { "Attack", "Release", "Stereo" } },
    };

    PluginPlayHead head;
    for (const auto& r : rows)
    {
        auto plugin = CreateInternalPlugin (r.type, &head, false);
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
            EXPECT_EQ (plugin->GetManagedParameter (i)->GetIndex(), i);
        }

        juce::PluginDescription d;
        plugin->fillInPluginDescription (d);
        EXPECT_EQ (d.name, r.name);
        EXPECT_EQ (d.uniqueId, r.type);
        EXPECT_EQ (d.numInputChannels, 2);
        EXPECT_EQ (d.numOutputChannels, 2);
    }

    EXPECT_EQ (CreateInternalPlugin (29, &head, false), nullptr) << "the filter band has no factory entry";
    DynFilterProcessor band;
    EXPECT_EQ (band.getName(), "DynamicFilter");
}
