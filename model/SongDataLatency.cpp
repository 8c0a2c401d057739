// The song's plug-in delay compensation: every track's rack is delayed up to the bank's
// largest latency, so that racks of unequal latency reach the master rack together.

#include "model/SongData.h"

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"

int SongData::ApplyDelayCompensation()
{
    if (! GetOptions().use_delay_compensation.load())
        return GetTotalLatency();

    const int largest = rackBank->GetMaxLatency();
    const int blockSize = GetEngineBlockSize();
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && ! track->IsMasterTrack())
            if (auto* rack = track->GetOutputRack())
                rack->SetDelayCompensation (juce::jmax (0, largest - rack->GetLatencySamples()), blockSize);
    return GetTotalLatency();
}

void SongData::PrepareDelayCompensation()
{
    if (! GetOptions().use_delay_compensation.load())
        return;

    // A rack needs at most the largest latency, when its own falls to nothing. Without any
    // latency no line is made: one never built passes the audio as it is.
    const int largest = rackBank->GetMaxLatency();
    if (largest <= 0)
        return;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && ! track->IsMasterTrack())
            if (auto* rack = track->GetOutputRack())
                rack->ReserveDelayCompensation (largest);
}

int SongData::GetTotalLatency() const
{
    auto* master = rackBank->GetMasterRack();
    return rackBank->GetMaxLatency() + (master != nullptr ? master->GetLatencySamples() : 0);
}
