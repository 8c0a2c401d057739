#include "server/Server.h"

#include "engine/AudioInterfaceProcessor.h"
#include "engine/BaseAudioPlayer.h"
#include "model/SetManager.h"
#include "platform/Threading.h"
#include "plugins/BroadcastParameterChangesCallback.h"
#include "server/ControlInputManager.h"
#include "engine/QVMidiDriverInterface.h"

// Everything here that the audio thread runs allocates nothing and waits only for the server
// lock the caller holds.

// The engine names the ids it uses by number.
static_assert (EngineIds::DT_AUDIO_OUTPUT_DEVICE == DT_AUDIO_OUTPUT_DEVICE && EngineIds::DT_GLOBAL == DT_GLOBAL
               && EngineIds::DT_AUDIO_INPUT_DEVICE == DT_AUDIO_INPUT_DEVICE && EngineIds::DT_METRONOME == DT_METRONOME
               && EngineIds::DT_SONG == DT_SONG && EngineIds::DT_TRACK == DT_TRACK && EngineIds::DT_PATTERN == DT_PATTERN);
static_assert (EngineIds::DF_LOAD == DF_LOAD && EngineIds::DF_AUDIO_INPUT_VU == DF_AUDIO_INPUT_VU
               && EngineIds::DF_AUDIO_OUTPUT_VU == DF_AUDIO_OUTPUT_VU && EngineIds::DF_ACTIVE == DF_ACTIVE
               && EngineIds::DF_ASIO_BUFFER_TOO_BIG == DF_ASIO_BUFFER_TOO_BIG && EngineIds::DF_BPM == DF_BPM
               && EngineIds::DF_PEAK_DATA_UPDATE == DF_PEAK_DATA_UPDATE && EngineIds::DF_LIST_SIZE == DF_LIST_SIZE
               && EngineIds::DF_TYPE == DF_TYPE && EngineIds::DF_ARM_RECORD == DF_ARM_RECORD && EngineIds::DF_PLAY == DF_PLAY);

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

    // The live controls' notes wait in the manager's jack until the block is done.
    if (auto* manager = controlInputManager.get())
        manager->DrainNotes();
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

void Server::ProcessReWireAudioBlock (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    if (engineReady.load() && audioEngine != nullptr && numSamples > 0)
        audioEngine->audioDeviceIOCallback (inputs, 0, outputs, 64, numSamples);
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
        SendMidiToKeyboard (bytes[0], bytes[1], bytes[2]);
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

//==================================================================================================
// The audio engine's host.

bool Server::SetAsioBufferWarning (bool on) noexcept
{
    // The engine calls this from the audio thread without the lock, the dispatcher under it:
    // one exchange decides which caller's change notifies.
    auto expected = ! on;
    if (asioBufferWarning.compare_exchange_strong (expected, on) && on)
        NotifyGui (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG);
    return asioBufferWarning.load();
}

double Server::CallServer (int target, int function, bool hasArgument, int argument)
{
    if (function == DF_ASIO_BUFFER_TOO_BIG)
    {
        const auto flag = hasArgument ? SetAsioBufferWarning (argument != 0) : asioBufferWarning.load();
        return flag ? 1.0 : 0.0;
    }

    const auto result = CallLocked (target, function, hasArgument ? ServerValue::FromInt (argument) : ServerValue(), {}, {});
    switch (result.GetKind())
    {
        case ServerValue::kindInt:  return (double) result.GetInt();
        case ServerValue::kindReal: return result.GetDouble();
        case ServerValue::kindBool: return result.GetBool() ? 1.0 : 0.0;
        default:                    return 0.0;
    }
}

namespace
{
/** The engine opened a device and rebuilt its jacks (message thread, under its callback lock,
    before any block of the device runs): the set's box takes the engine's counts, so that the
    mix reaches the device and the mixdown, and its songs' boxes the set's, so that no block
    has to size them. */
void sizeSetLikeEngine (SetData& set, const IOBox& engineBox)
{
    set.GetIOBox().ReleaseAllParticles();
    set.GetIOBox().CopyJackCounts (engineBox);
    for (int i = 0; i < set.GetCount(); ++i)
        if (auto* song = set.GetSong (i))
        {
            song->GetIOBox().ReleaseAllParticles();
            song->GetIOBox().CopyJackCounts (set.GetIOBox());
        }
}
} // namespace

void Server::NotifyGui (int target, int function) noexcept
{
    if (target == DT_AUDIO_OUTPUT_DEVICE && function == DF_LOAD && juce::MessageManager::existsAndIsCurrentThread()
        && audioEngine != nullptr)
    {
        const ServerLock::ScopedLockType sl (serverLock);
        if (auto* set = setManager != nullptr ? setManager->GetSetPointer() : nullptr)
            sizeSetLikeEngine (*set, *audioEngine);
    }
    NotifyGui (target, function, {}, {}, {});
}

void Server::RunEngineStep (IOBox& engineBox) noexcept
{
    const ServerLock::ScopedLockType sl (serverLock);
    ProcessSetBlock (engineBox);
}

void Server::ForwardToLiveStream (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (auditionPlayer == nullptr || channels == nullptr || numSamples <= 0)
        return;

    // A missing channel ends the view: the player writes every channel it is given.
    constexpr int maxViewChannels = 31;
    int n = 0;
    while (n < juce::jmin (numChannels, maxViewChannels) && channels[n] != nullptr)
        ++n;
    if (n == 0)
        return;

    juce::AudioBuffer<float> view (channels, n, numSamples);
    RenderAuditionBlock (&view);
}

void Server::CallProcessInstances() noexcept
{
    BroadcastParameterChanges();
}
