#pragma once

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPlugin.h"
#include "plugins/PluginInstanceHolder.h"

#include <array>
#include <memory>

/** A built-in instrument that keeps the MIDI of its last block in a fixed list, so the audio
    thread never allocates for it. */
class MidiLog : public InternalPlugin
{
public:
    struct Event
    {
        int position = 0;
        juce::uint8 bytes[3] {};
    };

    MidiLog() : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    int GetPluginType() const override { return 4; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}

    void ProcessBlockInternal (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
    {
        numEvents = 0;
        for (const auto metadata : midi)
            if (numEvents < (int) events.size())
            {
                auto& e = events[(size_t) numEvents++];
                e.position = metadata.samplePosition;
                for (int i = 0; i < juce::jmin (3, metadata.numBytes); ++i)
                    e.bytes[i] = metadata.data[i];
            }
    }

    std::array<Event, 512> events {};
    int numEvents = 0;
};

/** A built-in processor of the type made ready in the slot; the slot owns it. */
template <typename Processor>
Processor* attachProcessor (StreamProcessorData& slot)
{
    auto processor = std::make_unique<Processor>();
    auto* raw = processor.get();
    raw->setPlayHead (&slot.GetPlayHead());
    raw->NumberParameters();
    slot.AttachPlugin (new PluginInstanceHolder (std::move (processor), {}));
    slot.SetReady (true);
    return raw;
}

inline MidiLog* attachMidiLog (StreamProcessorData& slot) { return attachProcessor<MidiLog> (slot); }

/** An instrument track appended to the song, its rack's first chain (made when missing) playing
    a new slot with a built-in processor of the given type, which slots keeps alive; the track.
    Under the server lock. */
template <typename Processor>
TrackData* addInstrumentTrack (SongData& song, juce::ReferenceCountedArray<StreamProcessorData>& slots, Processor*& processor)
{
    auto* track = song.AddNewTrack (1, {});
    auto* rack = track->GetOutputRack();
    if (rack->GetSignalChain (0) == nullptr)
        rack->AddSignalChain (new SignalChainData (1), -1);
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
    processor = attachProcessor<Processor> (*slot);
    slots.add (slot);
    return track;
}

/** Selects the track in its song, and its output rack in the song's bank and in the rack its
    first chain (made when missing), which live input plays through; the chain. Under the
    server lock. */
inline SignalChainData* selectFirstChainOf (SongData& song, TrackData& track)
{
    song.SetSelectedChild (song.IndexOfChild (&track));
    auto* rack = track.GetOutputRack();
    if (rack->GetSignalChain (0) == nullptr)
        rack->AddSignalChain (new SignalChainData (1), -1);
    rack->SetSelectedChild (0);
    if (auto* bank = song.GetRackBank())
        bank->SetSelectedChild (bank->IndexOfChild (rack));
    return rack->GetSignalChain (0);
}
