#pragma once

#include "app/AppState.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/EngineClock.h"
#include "tests/engine/support/TestEngineHost.h"
#include "engine/OfflineAudioIODeviceType.h"
#include "engine/Particles.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <vector>

/** The engine's clock, driven by an offline device's own clock (stepped tests). */
class DeviceClock : public EngineClockSource
{
public:
    explicit DeviceClock (const OfflineAudioIODevice& d) : device (d) {}
    juce::uint32 GetMilliseconds() const override { return device.GetDeviceMilliseconds(); }

private:
    const OfflineAudioIODevice& device;
};

/** Appends every piece of every audio input chain it is handed, per channel, and counts the
    pieces per cycle; outputs nothing. Storage is reserved up front, so it never allocates. */
class RecordingSet : public EngineSet
{
public:
    RecordingSet (int channels, int capacityFrames, int capacityCycles)
    {
        SetNumAudioInputs (channels);
        SetNumAudioOutputs (channels);
        SetNumMidiInputs (1);
        SetNumMidiOutputs (1);
        recorded.assign ((size_t) channels, std::vector<float> ((size_t) capacityFrames, 0.0f));
        frames.assign ((size_t) channels, 0);
        pieces.assign ((size_t) channels, std::vector<int> ((size_t) capacityCycles, 0));
    }

    void ProcessBlock() override
    {
        const auto cycle = cycles;
        for (int c = 0; c < GetNumAudioInputs(); ++c)
        {
            int count = 0;
            auto* p = TakeAudioInput (c);
            for (auto* piece = p; piece != nullptr; piece = AsAudioParticle (GetAudioParticlePool().GetNextParticle (piece)))
            {
                auto& store = recorded[(size_t) c];
                auto& done = frames[(size_t) c];
                const auto n = juce::jmin (piece->GetNumSamples(), (int) store.size() - done);
                if (n > 0)
                    juce::FloatVectorOperations::copy (store.data() + done, piece->GetBuffer().getReadPointer (0), n);
                done += juce::jmax (0, n);
                ++count;
            }
            ReleaseParticle (p);
            if (cycle < (int) pieces[(size_t) c].size())
                pieces[(size_t) c][(size_t) cycle] = count;
        }
        ++cycles;
        ReleaseAllParticles();
    }

    std::vector<std::vector<float>> recorded;
    std::vector<int> frames;
    std::vector<std::vector<int>> pieces;   // per channel, per cycle
    int cycles = 0;
};

/** A temporary library, the test engine host with a current set, and an engine whose offline
    device type the test configures. */
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetOptions().SetDefaults();
        SetDefaultAudioDeviceFinder ([] { return juce::String(); });
        root = temp / "Library";
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (512);

        SetOptionsSavedListener ([this] { savedNames.push_back (GetOptions().audio_device_name.Get()); });

        // Most tests need the offline type only; scanning the others would touch the machine's
        // JACK and ALSA set-up from every test process at once.
        ::setenv (AudioInterfaceProcessor::deviceTypesVariable, deviceTypes.toRawUTF8(), 1);

        SetEngineHost (&host);
        if (set == nullptr)
            set = std::make_unique<IdentitySet> (64);
        host.SetCurrentSet (set.get());
        engine = std::make_unique<AudioInterfaceProcessor>();
        engine->SetSuspended (false);
    }

    void TearDown() override
    {
        // Every callback writes every output channel, whatever the test did.
        if (auto* device = engine != nullptr ? Device() : nullptr)
        {
            EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);
        }

        SetEngineClockSource (nullptr);
        engine.reset();
        host.SetCurrentSet (nullptr);
        SetEngineHost (nullptr);
        SetOptionsSavedListener ({});
        SetDefaultAudioDeviceFinder ({});
        ::unsetenv (AudioInterfaceProcessor::deviceTypesVariable);
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
        GetOptions().SetDefaults();
    }

    /** Configures the offline type, requests its device and waits for the opening. */
    bool OpenOffline (const OfflineDeviceSettings& s, int inputLow = 0, int inputHigh = 1, int outputLow = 0,
                      int outputHigh = 1, int bufferSize = 0)
    {
        engine->GetOfflineDeviceType()->SetSettings (s);
        engine->SetDevice (s.name, inputLow, inputHigh, outputLow, outputHigh, bufferSize);
        return PumpMessagesUntil ([this] { return engine->IsDeviceRunning() && ! engine->IsSuspended(); }, 5000);
    }

    OfflineAudioIODevice* Device()
    {
        return dynamic_cast<OfflineAudioIODevice*> (engine->GetCurrentDevice());
    }

    /** Drives the engine's millisecond clock from the current device. */
    void UseDeviceClock()
    {
        clock = std::make_unique<DeviceClock> (*Device());
        SetEngineClockSource (clock.get());
    }

    static OfflineDeviceSettings Stepped (int inputs = 2, int outputs = 2, double rate = 48000.0, int buffer = 512)
    {
        OfflineDeviceSettings s;
        s.numInputChannels = inputs;
        s.numOutputChannels = outputs;
        s.sampleRate = rate;
        s.bufferSize = buffer;
        s.pacing = OfflineDeviceSettings::Pacing::stepped;
        return s;
    }

    juce::String deviceTypes { OfflineAudioIODeviceType::defaultTypeName };   // set before SetUp
    TempFolder temp;
    ScopedSettingsStore store;
    juce::File root;
    TestEngineHost host;
    std::unique_ptr<EngineSet> set;
    std::unique_ptr<AudioInterfaceProcessor> engine;
    std::unique_ptr<DeviceClock> clock;
    std::vector<juce::String> savedNames;
};
