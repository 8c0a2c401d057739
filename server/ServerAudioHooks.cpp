#include "server/Server.h"

#include "engine/BaseAudioPlayer.h"
#include "model/SetManager.h"
#include "platform/Threading.h"
#include "server/seams/AudioInterfaceProcessor.h"
#include "server/seams/BroadcastParameterChangesCallback.h"
#include "server/seams/ControlInputManager.h"
#include "server/seams/UsbMidi.h"

// Everything here that the audio thread runs allocates nothing and waits only for the server
// lock the caller holds.

void Server::ProcessSetBlock (IOBox& engineBox) noexcept
{
    const ScopedAudioThreadMarker audioThread; // notifications from the block take the real-time path
    // A recording that waits for input starts on the first block after the input arrived.
    if (midiInputArrived.exchange (false))
        waitingForMidiInput.store (false);

    auto* set = setManager->GetSetPointer();
    if (set == nullptr)
        return;

    if (auto* song = set->GetSong (-1))
    {
        tempo.store ((double) song->GetBpm());
        timeSignatureNumerator.store (song->GetTimeSignatureNumerator());
        timeSignatureDenominator.store (song->GetTimeSignatureDenominator());
    }

    engineBox.SendInputsToInputs (set->GetIOBox());
    set->ProcessBlock();
    set->GetIOBox().SendOutputsToOutputs (engineBox);
}

void Server::StartCpuLoadMeasurement() noexcept
{
    if (setManager != nullptr)
        setManager->GetCpuLoadMeter().BeginBlock();
}

void Server::EndCpuLoadMeasurement() noexcept
{
    if (setManager != nullptr)
        setManager->GetCpuLoadMeter().EndBlock();
}

void Server::BroadcastParameterChanges() noexcept
{
    // Held across the calls, so an instance cannot be unregistered and deleted while its call
    // runs. A registration in progress makes the block skip the pass; the changes wait for the
    // next block rather than the audio thread for the registering thread.
    const ScopedAudioThreadMarker audioThread;
    const juce::ScopedTryLock sl (parameterBroadcasterLock);
    if (! sl.isLocked())
        return;

    for (int i = 0; i < parameterBroadcasters.size(); ++i)
        if (auto* callback = parameterBroadcasters.getUnchecked (i))
            callback->BroadcastParameterChanges();
}

void Server::RegisterParameterBroadcaster (BroadcastParameterChangesCallback* callback)
{
    const juce::ScopedLock sl (parameterBroadcasterLock);
    parameterBroadcasters.add (callback);
}

void Server::UnregisterParameterBroadcaster (BroadcastParameterChangesCallback* callback)
{
    const juce::ScopedLock sl (parameterBroadcasterLock);
    parameterBroadcasters.removeFirstMatchingValue (callback);
}

void Server::RenderAuditionBlock (juce::AudioBuffer<float>* buffer) noexcept
{
    if (auditionPlayer != nullptr && buffer != nullptr)
        auditionPlayer->ApplyGain ({ buffer, 0, buffer->getNumSamples() });
}

void Server::ProcessReWireAudioBlock (const float* const* inputs, float* const* outputs) noexcept
{
    if (engineReady.load() && audioEngine != nullptr)
        audioEngine->audioDeviceIOCallback (inputs, 0, outputs, 64, reWireBlockLength.load());
}

void Server::ReallocateProcessorBuffers()
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* set = GetCurrentSet();
    if (set == nullptr)
        return;

    for (int s = 0; s < set->GetCount(); ++s)
        if (auto* song = set->GetSong (s))
            if (auto* bank = song->GetRackBank())
                for (int r = 0; r < bank->GetCount(); ++r)
                    if (auto* rack = bank->GetRack (r))
                        for (int c = 0; c < rack->GetCount(); ++c)
                            if (auto* chain = rack->GetSignalChain (c))
                                for (int p = 0; p < chain->GetCount(); ++p)
                                    if (auto* slot = chain->GetProcessor (p))
                                        slot->AllocateProcessBuffer();
}

void Server::SignalMidiInputForRecording() noexcept
{
    if (waitingForMidiInput.load())
        midiInputArrived.store (true);
}

void Server::SendPositionToControllers (double beats)
{
    if (auto* manager = controlInputManager.get())
        manager->SendSongPosition (beats);
}

void Server::SendTempoToControllers (double bpm)
{
    if (auto* manager = controlInputManager.get())
        manager->SendTempo (bpm);
}

void Server::SendMidiToControllers (const juce::MidiMessage& message)
{
    if (message.isController() && message.getRawDataSize() >= 3)
    {
        const auto* bytes = message.getRawData();
        SendUsbMidiBytes (bytes[0], bytes[1], bytes[2]);
    }

    if (auto* manager = controlInputManager.get())
        manager->SendMidi (message);
}

void Server::SendNoteToControllers (int channel, int note, int velocity)
{
    if (auto* manager = controlInputManager.get())
        manager->SendNoteOn (channel, note, velocity);
}

void Server::SetAudioDevice (const juce::String& deviceName, int inputLow, int inputHigh, int outputLow, int outputHigh,
                             int bufferSize)
{
    // Stopping a running device waits for its callback, which waits for the server lock.
    jassert (! serverLock.IsHeldByCurrentThread());

    if (audioEngine != nullptr)
        audioEngine->SetDevice (deviceName, inputLow, inputHigh, outputLow, outputHigh, bufferSize);
}

void Server::GetTimeSignature (int& numerator, int& denominator) const noexcept
{
    numerator = timeSignatureNumerator.load();
    denominator = timeSignatureDenominator.load();
}

void AudioInterfaceProcessor::RunBlock()
{
    if (suspended.load())
        return;

    auto* server = ServerInstance.load();
    if (server == nullptr)
        return;

    const ScopedAudioThreadMarker audioThread;
    server->StartCpuLoadMeasurement();
    {
        const ServerLock::ScopedLockType sl (server->GetServerLock());
        server->ProcessSetBlock (ioBox);
        server->BroadcastParameterChanges();
    }
    server->EndCpuLoadMeasurement();
    blocksRun.fetch_add (1, std::memory_order_relaxed);
}
