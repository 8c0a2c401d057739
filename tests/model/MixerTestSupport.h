#pragma once

#include "app/EngineGlobals.h"
#include "engine/Particles.h"
#include "model/RackBankData.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginList.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace MixerTest
{
/** A built-in processor of any layout for the mixer tests: output channel c is gain times input
    channel min(c, inputs - 1) (silence without inputs). It counts its blocks and keeps the MIDI
    events of the last block in a fixed list, so it never allocates on the audio thread. */
class TestProcessor : public InternalPlugin
{
public:
    struct Event
    {
        int position = 0;
        int size = 0;
        juce::uint8 bytes[3] {};
    };

    TestProcessor (int typeToReport, int inputs, int outputs, float initialGain = 1.0f)
        : InternalPlugin (makeBuses (inputs, outputs)), type (typeToReport), numInputs (inputs), numOutputs (outputs)
    {
        auto* g = AddManagedParameter (new ParameterValueObject ("Gain"), true);
        g->SetValue (initialGain, ParameterValueObject::notifyNobody);
    }

    ~TestProcessor() override { StopListeningToParameters(); }

    int GetPluginType() const override { return type; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getLatencySamples() const noexcept { return AudioProcessor::getLatencySamples(); }

    void PrepareInternal (double, int) override { prepared++; }

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        numEvents = 0;
        for (const auto metadata : midi)
            if (numEvents < (int) events.size())
            {
                auto& e = events[(size_t) numEvents++];
                e.position = metadata.samplePosition;
                e.size = juce::jmin (3, metadata.numBytes);
                for (int i = 0; i < e.size; ++i)
                    e.bytes[i] = metadata.data[i];
            }

        const float g = (float) GetManagedParameter (0)->GetValueAsDouble();
        for (int c = numOutputs - 1; c >= 0; --c)
        {
            if (numInputs == 0)
            {
                buffer.clear (c, 0, buffer.getNumSamples());
                continue;
            }
            const int source = juce::jmin (c, numInputs - 1);
            if (source != c)
                buffer.copyFrom (c, 0, buffer, source, 0, buffer.getNumSamples());
            buffer.applyGain (c, 0, buffer.getNumSamples(), g);
        }
        blocks++;
    }

    void SetLatency (int samples) { setLatencySamples (samples); }

    const int type, numInputs, numOutputs;
    std::atomic<int> blocks { 0 }, prepared { 0 };
    std::array<Event, 512> events {};
    int numEvents = 0;

private:
    static BusesProperties makeBuses (int inputs, int outputs)
    {
        BusesProperties buses;
        if (inputs > 0)
            buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (inputs));
        if (outputs > 0)
            buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (outputs));
        return buses;
    }
};

/** A stereo in, stereo out built-in processor reporting a type, for tests that only need its
    block. */
class StereoTestEffect : public InternalPlugin
{
public:
    explicit StereoTestEffect (int typeToReport)
        : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
          type (typeToReport)
    {
    }

    int GetPluginType() const override { return type; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}

    const int type;
};


/** Registers a class for a built-in type for the object's lifetime. */
class ScopedType
{
public:
    ScopedType (int typeToRegister, InternalPluginCreator creator) : type (typeToRegister)
    {
        RegisterInternalPluginClass (type, std::move (creator));
    }

    /** A stereo TestProcessor of the type. */
    explicit ScopedType (int typeToRegister)
        : ScopedType (typeToRegister, [] (int t) { return std::make_unique<TestProcessor> (t, 2, 2); })
    {
    }

    ~ScopedType() { UnregisterInternalPluginClass (type); }

private:
    const int type;
};

/** The description a slot creates a built-in processor of the type from. */
inline juce::PluginDescription BuiltIn (int type, const juce::String& formatName = kInternalPluginFormatName)
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = d.fileOrIdentifier = GetInternalPluginName (type);
    d.pluginFormatName = formatName;
    d.uniqueId = d.deprecatedUid = type;
    return d;
}

/** The stereo gain fixture as a VST3 bundle: its folder and a description of it. */
inline juce::String FixtureBundle()
{
    return juce::File (TINDERBOLT_FIXTURE_GAIN_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

/** As a scan finds it (the framework matches the plug-in by name and id). The first call asks
    the plug-in itself and must come from the message thread. */
inline juce::PluginDescription FixtureDescription()
{
    static const juce::PluginDescription scanned = [] {
        auto found = FindPluginDescriptions (FixtureBundle(), "VST3");
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }();
    return scanned;
}

/** The same fixture built as a VST 2 plug-in, which keeps a state per program. */
inline juce::PluginDescription Vst2FixtureDescription()
{
    static const juce::PluginDescription scanned = [] {
        auto found = FindPluginDescriptions (TINDERBOLT_FIXTURE_GAIN_VST2, "VST");
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }();
    return scanned;
}

/** The plug-in list the slots ask: a running server's, else one the tests publish. */
inline PluginList& SlotPluginList()
{
    auto list = GetPublishedPluginList();
    if (list == nullptr)
    {
        list = std::make_shared<PluginList>();
        PublishPluginList (list);
    }
    return *list;
}

/** Lists a plug-in file as a scan would, its description of that format. */
inline void ListPlugin (const juce::String& format, const juce::String& path, bool quarantined = false, bool excluded = false)
{
    PluginInfo entry;
    entry.name = juce::File (path).getFileNameWithoutExtension();
    entry.filename = juce::File (path).getFileName();
    entry.full_filename = path;
    entry.quarantined = quarantined;
    entry.excluded = excluded;
    entry.description.pluginFormatName = format;
    entry.description.fileOrIdentifier = path;
    SlotPluginList().AddPluginInfo (entry);
}

/** Puts the fixtures on the plug-in list the slot asks. */
inline void AllowFixture()
{
    ListPlugin ("VST3", FixtureBundle());
    ListPlugin ("VST", TINDERBOLT_FIXTURE_GAIN_VST2);
}

/** The pools as a device opening leaves them. */
inline void PreparePools()
{
    GetAudioParticlePool().Rebuild();
}

inline int ParticlesInUse()
{
    return GetAudioParticlePool().GetNumInUse() + GetMidiParticlePool().GetNumInUse();
}

inline AudioParticle* Particle (const std::vector<float>& samples)
{
    return AcquireAudioParticleWithSamples (samples.data(), (int) samples.size());
}

inline AudioParticle* Constant (float value, int length = GetEngineBlockSize())
{
    return Particle (std::vector<float> ((size_t) length, value));
}

inline std::vector<float> Samples (const AudioParticle* particle)
{
    if (particle == nullptr)
        return {};
    const auto* data = particle->GetBuffer().getReadPointer (0);
    return { data, data + particle->GetNumSamples() };
}

/** Takes the particle at an output jack, gives its samples and releases it. */
inline std::vector<float> TakeOutput (IOBox& box, int jack)
{
    auto* particle = box.TakeAudioOutput (jack);
    auto samples = Samples (particle);
    ReleaseParticle (particle);
    return samples;
}

/** The framework's gain ramp as the jacks apply it, for the tests' own computations. */
inline std::vector<float> Ramp (int length, float start, float end)
{
    std::vector<float> gains ((size_t) length);
    const float increment = (end - start) / (float) length;
    float g = start;
    for (auto& value : gains)
    {
        value = g;
        g += increment;
    }
    return gains;
}

inline ::testing::AssertionResult SamplesNear (const std::vector<float>& actual, const std::vector<float>& expected,
                                               float tolerance = 1e-6f)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "length " << actual.size() << " instead of " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs (actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure() << "sample " << i << ": " << actual[i] << " instead of " << expected[i];
    return ::testing::AssertionSuccess();
}

/** A slot holding a new built-in processor directly (types without a catalogue name, or tests
    that want the instance in hand), ready to process. */
template <typename Processor, typename... Args>
Processor* AttachNew (StreamProcessorData& slot, Args&&... args)
{
    auto processor = std::make_unique<Processor> (std::forward<Args> (args)...);
    auto* raw = processor.get();
    raw->setPlayHead (&slot.GetPlayHead());
    raw->NumberParameters();
    slot.AttachPlugin (new PluginInstanceHolder (std::move (processor), {}));
    slot.SetReady (true);
    return raw;
}

inline void AttachBuiltIn (StreamProcessorData& slot, int type)
{
    slot.AttachPlugin (new PluginInstanceHolder (CreateInternalPlugin (type, &slot.GetPlayHead(), false), {}));
    slot.SetReady (true);
}
/** The fixture's gain, measured: a block of ones through the slot's instance. */
inline double FixtureGainOf (StreamProcessorData& slot)
{
    juce::AudioBuffer<float> ones (2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 64);
    juce::MidiBuffer midi;
    slot.GetPlugin()->processBlock (ones, midi);
    return ones.getSample (0, 63);
}
} // namespace MixerTest
