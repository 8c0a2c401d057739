/*
 * Carries one rack's audio through a block: input particles move into the first signal chain, the
 * chain's outputs come back, and sends, delay compensation, filters, metering and muting are
 * applied on the way to the rack's own outputs. ProcessBlock does this in one call, while
 * QueueProcessBlock only loads the chain and lists it as a job, so FinishBlock has to follow once
 * that job is done. Automation values saved by AddRestoreEntry are written back from the output
 * section, after ArmRestore was called and the output has gone silent.
 */
#include "model/RackData.h"

#include "app/AppState.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "engine/VUMeterMaster.h"
#include "model/CountingEvent.h"
#include "model/TrackData.h"
#include "effects/FFTProcessor.h"
#include "effects/SilenceDetector.h"
#include "effects/StereoSampleDelayQueue.h"
#include "effects/StereoSubtractiveFilter.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

// The rack's block: audio thread, command server lock and song lock held. Nothing here
// allocates; particles come from and go back to the pools.

namespace
{
constexpr int kMaxOutputs = 16;
constexpr int kDefaultSamplesPerPeak = 128;

// Gives the lowest and highest sample as a pair. A buffer still marked as cleared reports zero
// without a scan.
AudioParticle::Peak peakOf (const AudioParticle* particle) noexcept
{
    if (particle == nullptr || particle->GetBuffer().hasBeenCleared() || particle->GetNumSamples() == 0)
        return { 0.0f, 0.0f };

    const auto range = juce::FloatVectorOperations::findMinAndMax (particle->GetBuffer().getReadPointer (0), particle->GetNumSamples());
    return { range.getStart(), range.getEnd() };
}
} // namespace

void RackData::ProcessBlock()
{
    SignalChainData::Ptr chain = GetSignalChain (0);
    if (chain == nullptr)
    {
        // Nothing takes the input of a rack without chains: it goes back to the pools.
        ioBox.ReleaseInputParticles();
        return;
    }

    if (IsBypassed())
    {
        // Bypass leaves the chain unprocessed, but the steps in FinishBlock still run.
        ioBox.SendInputsToOutputs (ioBox);
    }
    else
    {
        ioBox.SendInputsToInputs (chain->GetIOBox());
        chain->Process();
    }

    FinishBlock();
}

// Leaves the processing to whoever runs the job list; completion must stay alive until then,
// because the chain is handed its address. A rack without a chain adds no job and does not touch
// completion, so a caller must not wait for a signal from it.
void RackData::QueueProcessBlock (CountingEvent& completion, juce::ReferenceCountedArray<SignalChainData>& jobs)
{
    auto* chain = GetSignalChain (0);
    if (chain == nullptr)
    {
        ioBox.ReleaseInputParticles();
        return;
    }

    ioBox.SendInputsToInputs (chain->GetIOBox());
    // A chain listed twice would be processed twice in the same block.
    if (! jobs.contains (chain))
        jobs.add (chain); // the song keeps room for every rack's chain
    chain->SetCompletionEvent (&completion);
}

// Must run after the chain has processed, because it empties the chain's output box. The order
// decides what a send hears: pre sends leave before delay compensation, filters and mute, post
// sends after them.
void RackData::FinishBlock()
{
    SignalChainData::Ptr chain = GetSignalChain (0);
    if (chain == nullptr)
        return;

    auto& chainBox = chain->GetIOBox();
    std::array<AudioParticle*, kMaxOutputs> outputs {};
    int count = 0;

    // Empty outputs are skipped, so a lone right channel becomes output 0.
    const int n = juce::jmin (kMaxOutputs, juce::jmax (ioBox.GetNumAudioOutputs(), chainBox.GetNumAudioOutputs()));
    for (int j = 0; j < n; ++j)
        if (auto* particle = chainBox.TakeAudioOutput (j))
        {
            // The mix gathers in the first particle found, and the loop below copies it over the
            // others. Both steps must finish before the sends, which would otherwise pass on
            // unmixed channels.
            if (forceMono && count > 0)
                outputs[0]->MixIn (particle, false);
            outputs[(size_t) count++] = particle;
        }

    if (forceMono)
        for (int k = 1; k < count; ++k)
            outputs[(size_t) k]->CopyFrom (*outputs[0]);

    if (preSend && ! IsSendRack())
        for (int k = 0; k < count; ++k)
            SendToTracks (outputs[(size_t) k], k);

    // Read once, so the channel count and the loop below agree even if the option changes during
    // the block.
    const bool compensate = GetOptions().use_delay_compensation.load();
    // A delayed rack whose chain fell silent still owes the tail held in its delay line: the
    // line runs on silence, so the tail comes out on time, not in front of the next sound.
    const int passed = count == 0 && compensate && delayLine->GetDelay() > 0 ? 2 : count;
    // With no chain output and a delay of 480 samples, passed is 2 and both entries are still null
    // from the array's initialisation: nothing is put into the line, yet both channels run and
    // give up their tail.
    for (int k = 0; k < passed; ++k)
    {
        auto* particle = outputs[(size_t) k];
        if (compensate)
        {
            auto& line = delayLine->GetIOBox();
            if (particle != nullptr)
                line.PutAudioInput (particle, k);
            delayLine->PassChannel (k);
            particle = line.TakeAudioOutput (k);
        }
        ioBox.PutAudioOutput (particle, k);
    }

    ApplyOutputSection();

    // A muted rack has no outputs by now, so it sends nothing after the fader.
    if (postSend && ! IsSendRack())
        for (int j = 0; j < ioBox.GetNumAudioOutputs(); ++j)
            SendToTracks (ioBox.PeekAudioOutput (j), j);

    // The sends were served: a rack muted by solo still feeds them.
    if (silenced || flags.muteBySolo)
        ReleaseAudioOutputs();

    // MIDI moves after the mute and solo steps, which drop audio only, so a muted rack still
    // passes its chain's MIDI on.
    for (int j = 0; j < juce::jmax (ioBox.GetNumMidiOutputs(), chainBox.GetNumMidiOutputs()); ++j)
        if (auto* midi = chainBox.TakeMidiOutput (j))
            ioBox.PutMidiOutput (midi, j);
}

void RackData::ReleaseAudioOutputs()
{
    for (int j = 0; j < ioBox.GetNumAudioOutputs(); ++j)
        ReleaseParticle (ioBox.TakeAudioOutput (j));
}

// Filters the outputs in place, measures them, and only then applies mute, so meters, waveform and
// analyser still show a muted rack's signal. The left and right pointers must not be used once
// mute has released the particles; code that reads them belongs above that step.
void RackData::ApplyOutputSection()
{
    auto* left = ioBox.PeekAudioOutput (0);
    auto* right = ioBox.PeekAudioOutput (1);

    // Filters at their open ends pass the audio untouched: the particles keep their silent marks.
    if (left != nullptr && right != nullptr)
        for (auto* filter : { highCutFilter.get(), lowCutFilter.get() })
            if (filter->GetLeft().IsActive())
            {
                float* channels[2] = { left->GetBuffer().getWritePointer (0), right->GetBuffer().getWritePointer (0) };
                // The shorter particle sets the length, so neither channel is written past its
                // end.
                filter->ProcessChannels (channels, juce::jmin (left->GetNumSamples(), right->GetNumSamples()), 2);
            }

    peaks[0] = peakOf (left);
    peaks[1] = peakOf (right);

    int samplesPerPeak = GetOptions().wave_scroller_samples_per_peak.load();
    if (samplesPerPeak <= 0)
        samplesPerPeak = kDefaultSamplesPerPeak;

    int counter = waveCounter;
    for (int channel = 0; channel < 2; ++channel)
    {
        wavePairs[(size_t) channel].clear();
        counter = waveCounter; // both channels step from the same place
        ioBox.CollectOutputPeaks (channel, samplesPerPeak, wavePairs[(size_t) channel], carriedWavePeaks[(size_t) channel], counter);
    }
    waveCounter = counter;

    if (auto* master = GetVUMeterMaster(); master != nullptr && ! IsApplicationClosing())
    {
        // The larger magnitude is the level: a minimum of -0.8 and a maximum of 0.5 give 0.8.
        const auto level = [] (const AudioParticle::Peak& p) { return juce::jmax (std::abs (p.first), std::abs (p.second)); };
        master->SetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, trackIndex, level (peaks[0]), level (peaks[1]));
        master->AddWaveformPoints (trackIndex, wavePairs[0], wavePairs[1]);
    }

    if (analyser != nullptr && (mixerShown || IsSelected()))
        analyser->FeedParticles (left, right);

    if (flags.mute)
        ReleaseAudioOutputs();

    // Comes after the mute, so the silence detector gets no audio from a muted rack.
    RestoreAutomationWhenSilent();
}

// Puts a scaled copy of one channel into the input box of each send target, where it waits until
// that rack's own block moves it into its chain. The caller keeps its particle. Send racks do not
// send on, which rules out loops between them.
void RackData::SendToTracks (AudioParticle* particle, int channel)
{
    if (IsSendRack() || particle == nullptr)
        return;

    for (int i = 0; i < GetSendCount(); ++i)
    {
        const double amount = GetSendAmount (i);
        auto* track = sends[(size_t) i].track.get();
        if (amount <= 0.0 || track == nullptr)
            continue;

        auto* target = track->GetOutputRack();
        if (target == nullptr || target == this || target->IsBypassed())
            continue;

        auto* first = target->GetSignalChain (0);
        // Nothing is copied for a target that could not use it: no first chain, no processor in
        // it, or no input for this channel, as when channel 1 meets a mono input.
        if (first == nullptr || first->GetCount() == 0 || channel >= target->ioBox.GetNumAudioInputs())
            continue;

        if (auto* copy = CopyAudioParticleChain (particle))
        {
            copy->GetBuffer().applyGain ((float) amount);
            target->ioBox.PutAudioInput (copy, channel);
        }
    }
}

void RackData::UpdatePlayHead (double samplePosition, double position, double barStart, double bpm, bool playing)
{
    // Plug-ins see the meter the audio thread published for this block.
    int numerator = 4, denominator = 4;
    GetTimeSignature (numerator, denominator);

    auto update = [&] (SignalChainData* chain)
    {
        if (chain == nullptr)
            return;
        for (int i = 0; i < chain->GetCount(); ++i)
            if (auto* slot = chain->GetProcessor (i))
            {
                slot->SetPlaying (playing);
                slot->SetTempo (bpm);
                slot->SetPosition (samplePosition, position, barStart);
                slot->SetTimeSignature (numerator, denominator);
            }
    };

    for (int c = 0; c < GetCount(); ++c)
        update (GetSignalChain (c));
    update (fixedChain.get());
}

void RackData::SetRampOffset (int samples)
{
    ioBox.SetOutputGainRampEnd (samples);
    ForEachSlotOfFirstChain ([samples] (StreamProcessorData& slot) { slot.GetIOBox().SetOutputGainRampEnd (samples); });
}

void RackData::ResetRamps()
{
    ioBox.ResetOutputGainRamps();
    ForEachSlotOfFirstChain ([] (StreamProcessorData& slot) { slot.GetIOBox().ResetOutputGainRamps(); });
}

// The rack box's held notes are flushed the same way in both cases; atOnce only chooses between
// stopping the instruments outright and starting a note-off sweep.
void RackData::FlushNotes (bool atOnce)
{
    ioBox.FlushHeldNotes (true);
    for (int c = 0; c < GetCount(); ++c)
        if (auto* chain = GetSignalChain (c); chain != nullptr && chain->IsChainTypeFlag1())
            if (auto* instrument = chain->GetInstrument())
            {
                if (atOnce)
                    instrument->StopAllNotes();
                else
                    instrument->StartNoteOffSweep();
            }
}

//==================================================================================================
// Automation restore.

void RackData::AddRestoreEntry (int dataType, ServerObject* target, int function, int parameter) noexcept
{
    // Only the automation of patterns is put back.
    if (dataType != DT_PATTERN_AUTOMATION_CURVE || target == nullptr)
        return;

    // The first value saved for a property wins: if it was 0.4 and a later call finds 0.9, the
    // entry keeps 0.4. The first call must therefore come before the curve writes.
    for (auto& entry : restoreEntries)
        if (entry.target == target && entry.function == function && entry.parameter == parameter)
            return;

    // Once the list is full, further properties are not recorded and will not be put back.
    if ((int) restoreEntries.size() < maxRestoreEntries)
        restoreEntries.push_back ({ dataType, target, function, parameter, target->GetProperty (function, parameter) });
}

// The armed mark is the data type itself and zero means not armed, so an empty list leaves the
// restore check idle.
void RackData::ArmRestore() noexcept
{
    if (! restoreEntries.empty())
        restoreArmed = DT_PATTERN_AUTOMATION_CURVE;
}

void RackData::RestoreAutomationWhenSilent()
{
    if (restoreArmed == 0)
        return;

    // The detector counts the block's samples, heard or not (a muted rack has no particles).
    float* channels[2] = {};
    // Counts only the particles present, so a lone right output takes the first place and the view
    // holds no null channel.
    int numChannels = 0;
    int numSamples = GetEngineBlockSize();
    for (auto* particle : { ioBox.PeekAudioOutput (0), ioBox.PeekAudioOutput (1) })
        if (particle != nullptr)
        {
            // Read only: a write pointer would clear the particle's silent mark.
            channels[numChannels++] = const_cast<float*> (particle->GetBuffer().getReadPointer (0));
            numSamples = particle->GetNumSamples();
        }

    const juce::AudioBuffer<float> view (channels, numChannels, numSamples);
    silenceDetector->Process (view);

    if (! silenceDetector->IsSilent())
        return;

    for (auto& entry : restoreEntries)
        if (entry.target != nullptr)
            entry.target->SetProperty (entry.function, entry.parameter, entry.saved);

    restoreEntries.clear();
    // Ends the check on each block until ArmRestore is called again.
    restoreArmed = 0;
}

RackData::RestoreEntry RackData::GetLastRestoreEntry() const
{
    return restoreEntries.empty() ? RestoreEntry() : restoreEntries.back();
}
