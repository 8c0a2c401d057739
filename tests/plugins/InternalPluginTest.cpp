/*
 * Checks the built-in plug-ins from their type numbers and names down to the samples they produce.
 * The factory turns a type number or a description into a processor through a registry that the
 * tests share and change: RegisterEffectPlugins fills it, and ScopedProbeRegistration puts a
 * ProbeProcessor under one number until its scope ends. The probe's three parameters then serve to
 * check numbering, host access, saved state and programs. The last two tests run the real utility
 * processors and compare their output sample by sample.
 */
#include "effects/EffectRegistration.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PhaseInvertorPlugin.h"
#include "plugins/PluginPlayHead.h"
#include "plugins/SampleDelayPlugin.h"
#include "tests/common/TestSupport.h"
#include "tests/plugins/TestProcessors.h"

#include <gtest/gtest.h>

TEST (InternalPluginType, NamesCategoriesAndTheFactoryForEveryIndex)
{
    struct Row
    {
        int type;
        const char* name;
        int category; // 0: none, category left untouched
        bool created; // by the factory with only the effects registered
    };
    // The category does not tell whether the factory makes a type: 29 has category 19 like the
    // effects but is not made, and here nothing in 18 or 20 is. Numbers -1, 26, 30 and 31 have
    // neither name nor category.
    const Row rows[] = {
        { -1, "", 0, false },
        { 0, "Drums", 18, false }, { 1, "Compressor", 19, true }, { 2, "Delay", 19, true },
        { 3, "Filter", 19, true }, { 4, "Equalizer", 19, true }, { 5, "Reverb", 19, true },
        { 6, "Flanger", 19, true }, { 7, "Chorus", 19, true }, { 8, "BitCrusher", 19, true },
        { 9, "Limiter", 19, true }, { 10, "ElectroSynth", 18, false }, { 11, "VerurazOvav", 18, false },
        { 12, "RezuvarOrerid", 18, false }, { 13, "RorozivEdar", 18, false }, { 14, "ZozuzorUreru", 18, false },
        { 15, "Rorudiv", 20, false }, { 16, "Phrase Arpeggiator", 20, false }, { 17, "Velocity", 20, false },
        { 18, "Octave Shift", 20, false }, { 19, "Duveri6", 19, true }, { 20, "AutoWah", 19, true },
        { 21, "AutoFilter", 19, true }, { 22, "Gater", 19, true }, { 23, "VoridovEvavo", 18, false },
        { 24, "Drive", 19, true }, { 25, "VizaradUrizevid", 18, false }, { 26, "", 0, false },
        { 27, "Sample Delay", 19, true }, { 28, "Phase Invertor", 19, true }, { 29, "DynamicFilter", 19, false },
        { 30, "", 0, false }, { 31, "", 0, false },
    };

    // Has to run before the loop, since the created column assumes that the effects are
    // registered.
    RegisterEffectPlugins();
    for (auto& row : rows)
    {
        // No row uses -7, so finding it afterwards proves that the call left the category alone.
        int category = -7;
        EXPECT_EQ (GetInternalPluginName (row.type, category), row.name) << row.type;
        EXPECT_EQ (category, row.category != 0 ? row.category : -7) << row.type;

        auto plugin = CreateInternalPlugin (row.type, nullptr, false);
        EXPECT_EQ (plugin != nullptr, row.created) << row.type;
        if (plugin != nullptr)
        {
            EXPECT_EQ (plugin->GetPluginType(), row.type);
            EXPECT_EQ (plugin->getName(), row.name);
        }

        // Catalogue types are found by name in any case; the utility types never are.
        const int byName = GetInternalPluginType (juce::String (row.name).toLowerCase());
        // For example "velocity" gives 17, while "sample delay" gives -1 although type 27 bears
        // that name.
        EXPECT_EQ (byName, row.type >= 0 && row.type <= 25 && row.category != 0 ? row.type : -1) << row.name;
    }

    // An extra name for type 4, whose own name is Equalizer.
    EXPECT_EQ (GetInternalPluginType ("Parametric EQ"), 4);
    EXPECT_EQ (GetInternalPluginType ("parametric eq"), -1) << "the legacy name is exact";
    EXPECT_EQ (GetInternalPluginType ("Sample Delay"), -1);
    EXPECT_TRUE (IsDrumsType (0));
    EXPECT_FALSE (IsDrumsType (1));

    // Registration covers only indices with a factory entry.
    EXPECT_FALSE (RegisterInternalPluginClass (26, [] (int) { return std::make_unique<ProbeProcessor>(); }));
    // Type 29 has a name and a category, yet it is refused like the unnamed 26 and 31, which
    // matches its false in the table.
    EXPECT_FALSE (RegisterInternalPluginClass (29, [] (int) { return std::make_unique<ProbeProcessor>(); }));
    EXPECT_FALSE (RegisterInternalPluginClass (31, [] (int) { return std::make_unique<ProbeProcessor>(); }));
    {
        // Takes over type 5 for this block. The upper-case name in the description still leads to
        // it, so this lookup ignores case too.
        const ScopedProbeRegistration reg (5);
        juce::PluginDescription d;
        d.name = "REVERB";
        auto plugin = CreateInternalPluginByDescription (d, nullptr, false);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->GetPluginType(), 5);
    }
    // The end of the scope leaves type 5 empty and does not bring back the reverb registered
    // above. Code that runs later in the same process cannot count on that effect without
    // registering it again.
    EXPECT_EQ (CreateInternalPlugin (5, nullptr, false), nullptr);
}

TEST (InternalPluginType, FormatNameComparesIgnoringCase)
{
    EXPECT_TRUE (IsInternalPluginFormatName ("Tinderbolt"));
    EXPECT_TRUE (IsInternalPluginFormatName ("TinderBolt"));
    EXPECT_FALSE (IsInternalPluginFormatName ("VST3"));
}

TEST (InternalPlugin, FactoryPreparesAndNumbersAndDescribes)
{
    const ScopedProbeRegistration reg (2);
    PluginPlayHead head;
    auto plugin = CreateInternalPlugin (2, &head, true);
    ASSERT_NE (plugin, nullptr);
    // The cast succeeds because the scoped registration makes the factory build a probe for type
    // 2.
    auto* probe = dynamic_cast<ProbeProcessor*> (plugin.get());
    // The factory was asked to prepare the plug-in and did so exactly once.
    EXPECT_EQ (probe->prepared.load(), 1);
    EXPECT_EQ (plugin->getPlayHead(), &head);
    EXPECT_EQ (plugin->getCurrentProgram(), -1) << "no preset list, no default";

    ASSERT_EQ (plugin->getParameters().size(), 3);
    // The host addresses parameters by position, so each index has to equal its place in the list.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (plugin->GetManagedParameter (i)->GetIndex(), i);
    EXPECT_EQ (plugin->getParameters()[1]->getName (100), "Cutoff");
    EXPECT_EQ (plugin->getParameters()[1]->getLabel(), "Hz");
    EXPECT_FLOAT_EQ (plugin->getParameters()[0]->getValue(), 0.5f);
    EXPECT_EQ (plugin->getParameters()[0]->getText (0.123f, 100), "0.12");
    EXPECT_EQ (plugin->GetMixParameter()->GetValueAsDouble(), 1.0);

    juce::PluginDescription d;
    plugin->fillInPluginDescription (d);
    EXPECT_EQ (d.name, "Delay");
    EXPECT_EQ (d.pluginFormatName, "Tinderbolt");
    EXPECT_EQ (d.category, "Native");
    EXPECT_EQ (d.manufacturerName, "Quorvale");
    EXPECT_EQ (d.version, "1");
    // Both ids carry the type number, which is 2 for Delay.
    EXPECT_EQ (d.uniqueId, 2);
    EXPECT_EQ (d.deprecatedUid, 2);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_FALSE (d.isInstrument);

    // A MIDI effect type describes itself the other way and keeps no state block.
    ProbeProcessor arp (16);
    juce::PluginDescription m;
    // Filled in beforehand to show that a MIDI effect leaves this field as it finds it, while the
    // effect above writes "Native".
    m.category = "kept";
    arp.fillInPluginDescription (m);
    EXPECT_EQ (m.name, "Phrase Arpeggiator");
    EXPECT_EQ (m.version, "1.0");
    EXPECT_EQ (m.numInputChannels, 0);
    EXPECT_EQ (m.category, "kept");
    EXPECT_TRUE (arp.producesMidi());
    juce::MemoryBlock block;
    arp.getStateInformation (block);
    EXPECT_EQ (block.getSize(), 0u);
}

TEST (InternalPlugin, HostSetsRemoveTheSkewAndReadsDoNotApplyIt)
{
    ProbeProcessor probe;
    // A probe built directly needs this call, whereas the factory hands out its parameters already
    // numbered.
    probe.NumberParameters();
    auto* steps = probe.GetManagedParameter (2);
    steps->SetSkew (2.0);

    auto* adapter = probe.getParameters()[2];
    // With a skew of 2 the host's value is taken to the power 1/2, so 0.25 is stored as 0.5.
    // Reading gives the stored 0.5 and not the 0.25 that was sent, so a host does not get back
    // what it set.
    adapter->setValue (0.25f);
    EXPECT_NEAR (steps->GetNormalisedValue(), 0.5, 1e-6);
    EXPECT_NEAR (adapter->getValue(), 0.5f, 1e-6);

    // With the automator on, a host set moves its base instead of the value.
    steps->GetOrCreateAutomator()->SetEnabled (true);
    const double before = steps->GetValueAsDouble();
    probe.SetParameterFromHost (2, 0.81f);
    EXPECT_EQ (steps->GetValueAsDouble(), before);
    // The base reads 0.81 and not 0.9, the root that the skew of 2 would give on the path without
    // the automator.
    EXPECT_NEAR (steps->GetAutomatorValue(), 0.81, 1e-6);

    // There are three parameters, so 7 and -1 lie on either side of the range. Nothing is compared
    // afterwards: the calls just have to return.
    probe.SetParameterFromHost (7, 0.5f); // out of range: ignored
    probe.SetParameterFromHost (-1, 0.5f);
}

TEST (InternalPlugin, StateRoundTrips)
{
    ProbeProcessor a;
    a.NumberParameters();
    a.GetManagedParameter (0)->SetValue (0.25, 0);
    a.GetManagedParameter (1)->SetValue (1234.0, 0);
    a.GetManagedParameter (2)->SetValue (7.0, 0);

    auto xml = a.CreateStateXml();
    ASSERT_NE (xml, nullptr);
    // The root tag is the type's name, here that of the probe's default type, and each parameter
    // is looked up as a child by its own name.
    EXPECT_EQ (xml->getTagName(), "Delay");
    EXPECT_NE (xml->getChildByName ("Cutoff"), nullptr);

    // Through the framework's state block.
    juce::MemoryBlock block;
    a.getStateInformation (block);
    ProbeProcessor b;
    b.NumberParameters();
    b.setStateInformation (block.getData(), (int) block.getSize());
    // The comparison is exact, so the state must carry the numbers without rounding.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (b.GetManagedParameter (i)->GetValueAsDouble(), a.GetManagedParameter (i)->GetValueAsDouble()) << i;

    // A block that holds no XML leaves the state.
    const char junk[] = "not a state";
    b.setStateInformation (junk, (int) sizeof (junk));
    // The 7.0 is what the block from a left in b, so the failed load neither changed nor reset it.
    EXPECT_EQ (b.GetManagedParameter (2)->GetValueAsDouble(), 7.0);

    // The legacy form: properties Parameter0 and Parameter1 without children.
    juce::XmlElement legacy ("Anything");
    // The root is called Anything and both values still load, so this form is not recognised by
    // its tag.
    legacy.setAttribute ("Parameter0", 0.75);
    legacy.setAttribute ("Parameter1", 500.0);
    b.LoadStateXml (legacy);
    EXPECT_EQ (b.GetManagedParameter (0)->GetValueAsDouble(), 0.75);
    EXPECT_EQ (b.GetManagedParameter (1)->GetValueAsDouble(), 500.0);

    // Nested: one processor's state inside another's tree.
    PhaseInvertorPlugin inner;
    // The tag drops the space of the display name "Phase Invertor", since an XML element name
    // cannot contain one.
    EXPECT_EQ (inner.GetStateTagName(), "PhaseInvertor");
    juce::ValueTree outer ("Outer");
    // Each processor adds a child under its own tag, so two different types can share one parent.
    // Loading later picks the child by that tag, and c gets a's values although the inverter's
    // state lies beside them.
    a.AddStateToValueTree (outer);
    inner.AddStateToValueTree (outer);
    EXPECT_TRUE (outer.getChildWithName ("Delay").isValid());
    EXPECT_TRUE (outer.getChildWithName ("PhaseInvertor").isValid());
    ProbeProcessor c;
    c.NumberParameters();
    c.LoadStateFromValueTree (outer);
    EXPECT_EQ (c.GetManagedParameter (2)->GetValueAsDouble(), 7.0);

    juce::ValueTree bare ("Outer");
    // Loading can change the tree it reads from: a missing child is added to it.
    inner.LoadStateFromValueTree (bare);
    EXPECT_TRUE (bare.getChildWithName ("PhaseInvertor").isValid()) << "an empty child is made";

    // The remembered state file skips the auto-save copy.
    c.LoadStateXmlFromFile (*xml, "/songs/Tune/Tune.song");
    EXPECT_EQ (c.GetStateFileName(), "/songs/Tune/Tune.song");
    c.SetStateFileName ("/library/AutoSave Song/AutoSave.song");
    // The auto-save path is ignored and does not clear the name either, so the song's own path
    // stays.
    EXPECT_EQ (c.GetStateFileName(), "/songs/Tune/Tune.song");
}

TEST (InternalPlugin, ProgramsWithoutAListAreEmpty)
{
    ProbeProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    // Without a preset list the host's choice is dropped and the program stays -1.
    // SetCurrentPresetIndex below stores its number unchecked, so 4 is then reported although no
    // preset 4 exists.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), -1);
    p.SetCurrentPresetIndex (4);
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_EQ (p.GetPreset (0), nullptr);
    // Leaves a request that can still be read after the call returns.
    p.reset();
    EXPECT_TRUE (p.IsResetRequested());
}

TEST (UtilityProcessors, SampleDelayMovesAnImpulseBy300Samples)
{
    auto plugin = CreateInternalPlugin (27, nullptr, false);
    ASSERT_NE (plugin, nullptr);
    // The reported latency must equal the real delay, as a host uses it to line this track up with
    // others.
    EXPECT_EQ (plugin->getLatencySamples(), 300);
    EXPECT_FALSE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);

    // The impulse at 37 is due at 337, which is sample 81 of the third block, so it has to survive
    // two block borders. The 640 samples in all leave room to notice a second echo.
    constexpr int block = 128, blocks = 5, impulseAt = 37;
    std::vector<float> left, right;
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // A new cleared buffer for each block means that the delayed sample can come only from the
        // plug-in's own memory.
        juce::AudioBuffer<float> buffer (3, block);
        buffer.clear();
        if (b == 0)
        {
            buffer.setSample (0, impulseAt, 1.0f);
            // One sample later and with the other sign, so that swapped or mixed channels would
            // show.
            buffer.setSample (1, impulseAt + 1, -0.5f);
        }
        buffer.setSample (2, 5, 0.25f);
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getSample (2, 5), 0.25f) << "a third channel passes unchanged";
        for (int i = 0; i < block; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            right.push_back (buffer.getSample (1, i));
        }
    }

    for (size_t i = 0; i < left.size(); ++i)
    {
        // Compared exactly: the delay is a whole number of samples and must not filter or scale
        // the signal.
        EXPECT_EQ (left[i], i == impulseAt + 300 ? 1.0f : 0.0f) << i;
        EXPECT_EQ (right[i], i == impulseAt + 301 ? -0.5f : 0.0f) << i;
    }
}

TEST (UtilityProcessors, PhaseInvertorNegatesEveryChannel)
{
    auto plugin = CreateInternalPlugin (28, nullptr, false);
    ASSERT_NE (plugin, nullptr);

    // Four channels show that the inversion does not stop after a stereo pair.
    juce::AudioBuffer<float> buffer (4, 64);
    juce::Random random (7);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    // A deep copy, needed because processBlock overwrites the buffer it is given.
    juce::AudioBuffer<float> original (buffer);

    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    // Negating a float changes just its sign bit, so the comparison needs no tolerance.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), -original.getSample (c, i));
}
