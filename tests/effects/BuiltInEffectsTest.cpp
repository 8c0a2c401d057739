// What every built-in effect of this library is when it is made: its name, type, description
// and parameter table; and that its state survives a save and a load into a fresh instance.

#include "effects/AutoWahProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/LFOProcessor.h"
#include "effects/ParameterAutomator.h"
#include "plugins/InternalPluginType.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

namespace
{
// Holds the expected make-up of the built-in effects as tables and checks newly created instances
// against them. FxRender::CreateEffect makes each effect from a short string, and parameters are
// then addressed by their position in the table, so the order of the rows is part of what is
// tested. The later tests change an effect, save it as XML, load that into a second instance and
// compare state text and rendered sound. The last two look inside the state tree: where nested
// parts are stored, and which copy wins when two disagree.
struct ParameterRow
{
    const char* name;
    const char* label;
    const char* units;
    double minimum, maximum, value, skew;
    int qIndex;
};

struct EffectRow
{
    const char* effect;       // as the harness makes it
    const char* name;
    // The follower has -1 here, and the table test uses that to pick out its different
    // description.
    int type;
    std::vector<ParameterRow> parameters;
};

// Shared by types 3 and 21, so a change here alters what both are expected to have. Freq and Res
// start in the middle of their ranges: (20 + 20000) / 2 is 10010 and (0.1 + 2.0) / 2 is 1.05.
const std::vector<ParameterRow> filterParameters {
    { "Freq", "", "Hz", 20, 20000, 10010, 0.3, -1 },
    { "Res", "", "", 0.1, 2.0, 1.05, 1.0, -1 },
    { "Speed", "LFO F", "Hz", 0.1, 10, 1, 0.5, -1 },
    { "Depth", "LFO %", "%", 0, 100, 0, 1.0, -1 },
};

const std::vector<EffectRow>& Effects()
{
    // Built at the first call, which comes from a running test. By then filterParameters, which
    // two rows copy, has been initialised.
    static const std::vector<EffectRow> rows {
        { "1", "Compressor", 1, {
            { "Threshold", "", "dB", -40, 0, -3, 1, -1 }, { "Drive", "", "dB", 0, 100, 0, 1, -1 },
            { "Ratio", "", "", 0, 1, 0.5, 1, -1 }, { "Attack", "", "ms", 0.1, 500, 0.1, 0.4, -1 },
            { "Release", "", "ms", 0.1, 5000, 10, 0.4, -1 }, { "Lookahead", "", "ms", 0, 10, 0, 1, -1 },
            { "Window", "", "Samp", 1, 100, 10, 1, -1 }, { "Low Cut", "", "Hz", 20, 20000, 200, 0.2, -1 },
            { "Hi Cut", "", "Hz", 20, 20000, 10000, 0.2, -1 }, { "Gain", "", "dB", 0, 24, 0, 1, -1 },
            { "Knee", "", "", 0, 1, 0.5, 1, -1 } } },
        { "3", "Filter", 3, filterParameters },
        { "8", "BitCrusher", 8, {
            { "Noise", "", "%", 0, 100, 10, 1, -1 }, { "Bits", "", "", 1, 24, 16, 1, 4 }, { "Rate", "", "", 1, 50, 1, 1, 4 } } },
        { "9", "Limiter", 9, {
            { "Gain", "", "dB", 0, 24, 0, 1, -1 }, { "Release", "", "ms", 1, 200, 100, 0.4, -1 },
            { "Threshold", "", "dB", -40, 0, -3, 1, -1 } } },
        { "20", "AutoWah", 20, {
            { "Threshold", "", "dB", -40, 0, -16, 1, -1 }, { "Attack", "", "ms", 0.1, 100, 1, 0.3, -1 },
            { "Release", "", "ms", 1, 1000, 100, 0.3, -1 }, { "Res", "", "", 0.1, 2.0, 1.05, 1.0, -1 },
            { "Speed", "LFO F", "Hz", 0.1, 10, 1, 0.5, -1 }, { "Depth", "LFO %", "%", 0, 100, 0, 1.0, -1 },
            { "Base", "", "Hz", 20, 15000, 0, 1, -1 }, { "Strength", "", "%", 0, 100, 100, 1, -1 } } },
        { "21", "AutoFilter", 21, filterParameters },
        { "24", "Drive", 24, {
            { "Pre Gain", "", "dB", 0, 50, 10, 1, -1 }, { "Hardness", "", "", 0, 10, 5, 1, -1 },
            { "Threshold", "", "dB", -40, 0, -3, 1, -1 }, { "Overdrive", "", "", 0, 1, 0, 1, -1 } } },
        { "LFO", "LFO", 30, { { "Speed", "", "Hz", 0.1, 10, 1, 0.5, -1 }, { "Depth", "", "%", 0, 100, 0, 1, -1 } } },
        { "EnvelopeFollower", "Envelope Follower", -1, {
            { "Attack", "", "ms", 0.1, 100, 1, 0.3, -1 }, { "Release", "", "ms", 1, 1000, 100, 0.3, -1 },
            { "Threshold", "", "dB", -40, 0, -6, 1, -1 } } },
    };
    return rows;
}
} // namespace

TEST (BuiltInEffects, NamesTypesDescriptionsAndParameterTables)
{
    for (const auto& row : Effects())
    {
        SCOPED_TRACE (row.effect);
        auto effect = FxRender::CreateEffect (row.effect);
        // Stops this test on a null effect, since everything below dereferences it.
        ASSERT_NE (effect, nullptr);

        EXPECT_EQ (effect->getName(), row.name);
        EXPECT_EQ (effect->GetPluginType(), row.type);
        EXPECT_FALSE (effect->hasEditor());
        EXPECT_EQ (effect->createEditor(), nullptr);
        EXPECT_EQ (effect->getTotalNumInputChannels(), 2);
        EXPECT_EQ (effect->getTotalNumOutputChannels(), 2);

        juce::PluginDescription d;
        effect->fillInPluginDescription (d);
        const bool follower = row.type == -1;
        // The follower's description spells its name without the last e of "Envelope", unlike
        // getName(), so the two are checked against separate strings.
        const juce::String describedName = follower ? "Envelop Follower" : row.name;
        EXPECT_EQ (d.name, describedName);
        EXPECT_EQ (d.descriptiveName, describedName);
        EXPECT_EQ (d.fileOrIdentifier, describedName);
        EXPECT_EQ (d.pluginFormatName, follower ? juce::String ("custom") : juce::String (kInternalPluginFormatName));
        EXPECT_EQ (d.category, "Native");
        EXPECT_EQ (d.manufacturerName, "Quorvale");
        EXPECT_EQ (d.version, "1");
        // The LFO is the one row whose id differs from its type: 1007 for 30. The others repeat
        // the type, so the follower's id is -1.
        EXPECT_EQ (d.uniqueId, row.type == 30 ? 1007 : row.type);
        EXPECT_FALSE (d.isInstrument);
        EXPECT_EQ (d.numInputChannels, 2);
        EXPECT_EQ (d.numOutputChannels, 2);

        // The managed list and the host's list must both match the table in length, because the
        // loop uses one index for all three and would otherwise read past an end.
        ASSERT_EQ (effect->GetNumManagedParameters(), (int) row.parameters.size());
        ASSERT_EQ ((int) effect->getParameters().size(), (int) row.parameters.size());
        for (size_t i = 0; i < row.parameters.size(); ++i)
        {
            const auto& expected = row.parameters[i];
            SCOPED_TRACE (expected.name);
            auto* p = effect->GetManagedParameter ((int) i);
            EXPECT_EQ (p->GetName(), expected.name);
            EXPECT_EQ (p->GetLabel(), expected.label);
            EXPECT_EQ (p->GetUnits(), expected.units);
            // The limits get a wider tolerance than the value: 0.1 held as a float is off by about
            // 1.5e-9, which passes at 1e-6 here but would fail at the 1e-9 used for the value.
            EXPECT_NEAR (p->GetMinimumAsDouble(), expected.minimum, 1e-6);
            EXPECT_NEAR (p->GetMaximumAsDouble(), expected.maximum, 1e-6);
            // This is what a new effect reports, with no limiting to the range: Base of the
            // AutoWah is expected at 0 although its range starts at 20.
            EXPECT_NEAR (p->GetValueAsDouble(), expected.value, 1e-9);
            EXPECT_DOUBLE_EQ (p->GetSkew(), expected.skew);
            EXPECT_EQ (p->GetQIndex(), expected.qIndex);
            // A host sees the label where there is one.
            EXPECT_EQ (effect->getParameters()[(int) i]->getName (100), juce::String (*expected.label != 0 ? expected.label : expected.name));
        }
    }
}

// What a host would ask for stays empty, while the XML used by the other tests is still produced.
TEST (BuiltInEffects, TheFollowerHasNoProgramsAndNoHostState)
{
    auto follower = FxRender::CreateEffect ("EnvelopeFollower");
    EXPECT_EQ (follower->getNumPrograms(), 0);
    juce::MemoryBlock block;
    follower->getStateInformation (block);
    EXPECT_EQ (block.getSize(), 0u);
    EXPECT_NE (follower->CreateStateXml(), nullptr) << "its parameters still save for its owner";
}

TEST (BuiltInEffects, SavedStatesLoadIntoFreshInstancesAndSoundTheSame)
{
    // Every effect with values away from its defaults, an automator where it matters.
    struct Case
    {
        const char* effect;
        // Gets a newly made effect and moves it off its defaults, so that a load which did nothing
        // would show up.
        std::function<void (InternalPlugin&)> change;
    };
    const Case cases[] = {
        { "1", [] (InternalPlugin& e) { e.GetManagedParameter (0)->SetValue (-20.0, 1); e.GetManagedParameter (5)->SetValue (3.0, 1); } },
        { "3", [] (InternalPlugin& e) {
              // The cast to a reference throws if the harness made another class, so a wrong
              // effect fails the test instead of going unchanged.
              auto& f = dynamic_cast<FilteringAudioProcessor&> (e);
              // Filter type, tempo sync, wave and phase angle are not entries in the parameter
              // table, so they test the parts of the state saved beside the parameters.
              f.SetFilterType (5);
              f.GetLFO().SetTempoSync (true);
              f.GetLFO().GetWaveGenerator().SetWaveType (2);
              f.GetLFO().GetWaveGenerator().SetPhaseAngleTarget (0.7);
              e.GetManagedParameter (0)->SetValue (1500.0, 1);
              e.GetManagedParameter (3)->SetValue (60.0, 1); } },
        { "8", [] (InternalPlugin& e) { e.GetManagedParameter (1)->SetValue (6.0, 1); e.GetManagedParameter (2)->SetValue (3.0, 1); } },
        { "9", [] (InternalPlugin& e) { e.GetManagedParameter (2)->SetValue (-12.0, 1); } },
        { "20", [] (InternalPlugin& e) {
              dynamic_cast<AutoWahProcessor&> (e).GetFilter().SetFilterType (2);
              e.GetManagedParameter (6)->SetValue (400.0, 1);
              e.GetManagedParameter (1)->SetValue (20.0, 1);
              // Parameter 7 is Strength. The automator belongs to that parameter, and its settings
              // have to travel inside the parameter's state.
              auto* a = e.GetManagedParameter (7)->GetOrCreateAutomator();
              a->SetDepth (40.0f);
              // The units and range change before the speed is set, so 0.25 is applied within the
              // new range of 0.015625 (1/64) to 1.
              a->GetSpeedParameter()->ChangeUnits (3, "meas", 0.015625f, 1.0f);
              a->SetSpeed (0.25f);
              a->GetWaveGenerator().SetWaveType (3);
              a->GetWaveGenerator().SetPhaseAngleTarget (1.25);
              a->SetEnabled (true); } },
        { "24", [] (InternalPlugin& e) { e.GetManagedParameter (3)->SetValue (1.0, 1); e.GetManagedParameter (1)->SetValue (2.0, 1); } },
        { "LFO", [] (InternalPlugin& e) {
              auto& l = dynamic_cast<LFOProcessor&> (e);
              l.SetTempoSync (true);
              e.GetManagedParameter (0)->SetValue (0.125, 1);
              e.GetManagedParameter (1)->SetValue (80.0, 1);
              l.GetWaveGenerator().SetWaveType (4); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.effect);
        auto original = FxRender::CreateEffect (c.effect);
        ASSERT_NE (original, nullptr);
        c.change (*original);
        // Taken before any rendering, so the text holds the settings as the change left them.
        const auto saved = original->CreateStateXml()->toString();

        auto fresh = FxRender::CreateEffect (c.effect);
        // The parsed XML is a temporary that lives until this statement ends, which covers the
        // load.
        fresh->LoadStateXml (*juce::parseXML (saved));
        // Comparing text catches whatever was saved but not read back. A setting left out of the
        // XML altogether would pass here, and the renders below are there to hear it.
        EXPECT_EQ (fresh->CreateStateXml()->toString(), saved);

        FxRender::Options options;
        // The sizes alternate, so 8000 samples take 22 pairs of 356 and a remainder of 168, and
        // block edges fall at uneven places.
        options.blockPattern = { 256, 100 };
        options.playing = true;
        const auto input = FxRender::Noise (2, 8000, 0.4f, 7);
        // The original has not rendered before, so both instances start from the same point and
        // can be compared for exact equality.
        auto a = FxRender::Render (*original, options, input);
        auto b = FxRender::Render (*fresh, options, input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (a.output.getSample (ch, i), b.output.getSample (ch, i)) << ch << " " << i;
    }
}

TEST (BuiltInEffects, StateTreesCarryTheAutomatorFilterTypeAndLfo)
{
    auto wah = FxRender::CreateEffect ("20");
    auto& w = dynamic_cast<AutoWahProcessor&> (*wah);
    w.GetFilter().SetFilterType (5);
    // Parameter 1 is Attack, which is why the tree is searched under that name below.
    auto* automator = wah->GetManagedParameter (1)->GetOrCreateAutomator();
    automator->SetDepth (25.0f);
    automator->GetSpeedParameter()->ChangeUnits (3, "meas", 0.015625f, 1.0f);
    automator->GetWaveGenerator().SetPhaseAngleTarget (2.5);
    automator->SetEnabled (true);

    const auto tree = juce::ValueTree::fromXml (*wah->CreateStateXml());
    EXPECT_EQ (tree.getType().toString(), "AutoWah");

    // The automator nests two "Automator" levels under its parameter.
    const auto inner = tree.getChildWithName ("Attack").getChildWithName ("Automator").getChildWithName ("Automator");
    // A missing child gives an invalid tree, and asking that for a child gives another invalid
    // one. This single check therefore covers all three levels of the lookup.
    ASSERT_TRUE (inner.isValid());
    EXPECT_TRUE ((bool) inner["enabled"]);
    EXPECT_DOUBLE_EQ ((double) inner["phaseAngleTarget"], 2.5);
    // 25 is exact in both float and double, so no tolerance is needed after the way through text.
    EXPECT_EQ ((double) inner.getChildWithName ("Depth")["value"], 25.0);
    EXPECT_EQ (inner.getChildWithName ("Speed")["units"].toString(), "meas");
    EXPECT_NEAR ((double) inner.getChildWithName ("Speed")["min"], 0.015625, 1e-9);

    // The filter's type and its LFO's own child, and the follower, as children.
    const auto filter = tree.getChildWithName ("Filter");
    ASSERT_TRUE (filter.isValid());
    EXPECT_EQ ((int) filter["filterType"], 5);
    // The filter nests its LFO two levels deep, a child "LFO" that holds an "LFOProcessor".
    EXPECT_TRUE (filter.getChildWithName ("LFO").getChildWithName ("LFOProcessor").isValid());
    EXPECT_TRUE (tree.getChildWithName ("EnvelopeFollower").isValid());

    // A fresh auto-wah takes all of it back.
    auto fresh = FxRender::CreateEffect ("20");
    // Loads the same tree that was inspected above, so reading and writing are checked on one
    // layout.
    fresh->LoadStateXml (*tree.createXml());
    auto& f = dynamic_cast<AutoWahProcessor&> (*fresh);
    EXPECT_EQ (f.GetFilter().GetFilterType(), 5);
    // GetAutomator is used here, not GetOrCreateAutomator, which would hide a load that restored
    // none.
    auto* loaded = fresh->GetManagedParameter (1)->GetAutomator();
    ASSERT_NE (loaded, nullptr);
    EXPECT_TRUE (loaded->IsEnabled());
    EXPECT_EQ (loaded->GetSpeedParameter()->GetUnits(), "meas");
    // The 3 is the first argument given to ChangeUnits before saving.
    EXPECT_EQ (loaded->GetSpeedParameter()->GetQIndex(), 3);
    EXPECT_DOUBLE_EQ (loaded->GetWaveGenerator().GetPhaseAngleTarget(), 2.5);
    EXPECT_EQ (loaded->GetDepthParameter()->GetValueAsDouble(), 25.0);
}

TEST (BuiltInEffects, TheEmbeddedStatesOfTheAutoWahWin)
{
    auto wah = FxRender::CreateEffect ("20");
    auto tree = juce::ValueTree::fromXml (*wah->CreateStateXml());

    // The auto-wah's own copy says one thing, the follower's and the filter's children another.
    tree.getChildWithName ("Attack").setProperty ("value", 30.0, nullptr);
    // Attack gets 30 outside and 7 inside, Res 0.5 outside and 1.75 inside. All four lie within
    // their ranges and differ from the defaults of 1 and 1.05, so the result shows which copy was
    // used, or that neither was.
    tree.getChildWithName ("EnvelopeFollower").getChildWithName ("Attack").setProperty ("value", 7.0, nullptr);
    tree.getChildWithName ("Res").setProperty ("value", 0.5, nullptr);
    tree.getChildWithName ("Filter").getChildWithName ("Res").setProperty ("value", 1.75, nullptr);

    auto fresh = FxRender::CreateEffect ("20");
    fresh->LoadStateXml (*tree.createXml());
    // Read through the auto-wah's own parameters, 1 for Attack and 3 for Res: the embedded value
    // has to reach the outer parameter as well.
    EXPECT_DOUBLE_EQ (fresh->GetManagedParameter (1)->GetValueAsDouble(), 7.0);
    EXPECT_DOUBLE_EQ (fresh->GetManagedParameter (3)->GetValueAsDouble(), 1.75);
}
