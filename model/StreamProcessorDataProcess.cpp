/*
 * Runs one plug-in slot for one engine block: takes audio and MIDI from the slot's input jacks,
 * lets the instance work on them in one buffer and puts the result on the output jacks. Stops,
 * controller resets, note-off sweeps and bypass changes are left in members as requests, and
 * Process picks them up in a fixed order around the call to the instance. Pattern fades, the
 * bypass crossfade and the wet/dry mix follow that call. The transport setters feed the play head
 * and, where it is a container, the instance too.
 */
#include "model/StreamProcessorData.h"
#include "plugins/PluginProcessInstance.h"

#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "server/ServerFacade.h"

// Everything here runs on the audio thread (or a chain-pool worker while the audio thread
// waits) and allocates nothing while the engine block size stays the same.

namespace
{
constexpr int kModulationWheel = 1, kExpressionPedal = 11, kSustainPedal = 64;
constexpr int kPitchWheelCentre = 8192;
} // namespace

void StreamProcessorData::Process()
{
    const int blockSize = GetEngineBlockSize();

    auto* holder = plugin.get();
    auto* instance = holder != nullptr ? holder->Get() : nullptr;
    // Both are read once, so the whole block follows one decision. Ramp 1 fades into bypass, 2
    // fades out of it and 3 is settled. With bypass on, the plug-in therefore still runs while the
    // ramp is 1 and rests once it is 3.
    const bool bypassed = bypass.load();
    const int ramp = bypassRamp.load();
    const bool pluginRuns = bypassed ? ramp == 1 : (ramp == 2 || ramp == 3);

    // A stop waits for a block the plug-in runs, and goes ahead of that block's own events so
    // that notes played after it still sound.
    const int stops = stopsRequested.load();
    const bool stopping = stops != stopsServed.load() && instance != nullptr && ready.load() && pluginRuns && RunsSharedInstance();

    midiBuffer.clear();
    // MidiBuffer places an event after those already at the same position, so the note-offs must
    // go in before FillMidiInput. Added later, a note-off for note 60 at position 0 would cut a
    // note 60 starting there.
    if (stopping)
        AddStopAllNotes();
    FillMidiInput (blockSize);
    inputParticles.clear();

    if (instance == nullptr || ! ready.load())
    {
        // Returning here leaves an unserved stop, the controller reset, the sweep and the bypass
        // ramp pending for a later block.
        PassInputsThrough();
        return;
    }

    // A new block size is the one change that allocates here.
    const int channels = juce::jmax (pluginInputs, pluginOutputs);
    // The instance works in place, so the buffer needs the larger of the two counts: 1 input and 2
    // outputs make 2 channels.
    if (channels > 0 && (processBuffer == nullptr || processBuffer->getNumSamples() != blockSize))
    {
        processBuffer = std::make_unique<juce::AudioBuffer<float>> (channels, blockSize);
        instance->prepareToPlay (GetEngineSampleRate(), blockSize);
    }

    const int in = juce::jmin (pluginInputs, maxInputChannels);
    const int out = pluginOutputs;
    bool gotInput = false;
    auto* buffer = processBuffer.get();

    if (buffer != nullptr)
    {
        buffer->clear();
        for (int i = 0; i < in; ++i)
        {
            auto* particle = ioBox.TakeAudioInput (i);
            // A missing particle, or one of another length, leaves its channel silent. It is still
            // pushed below, so that inputParticles[i] belongs to input i.
            if (particle != nullptr && particle->GetNumSamples() == blockSize)
            {
                gotInput = true;
                const auto& source = particle->GetBuffer();
                if (source.hasBeenCleared())
                {
                    if (! buffer->hasBeenCleared())
                        buffer->clear (i, 0, blockSize);
                }
                else
                {
                    buffer->copyFrom (i, 0, source, 0, 0, blockSize);
                }
            }
            inputParticles.push_back (particle);
        }
    }

    if (controllerReset.exchange (false))
        for (int channel = 1; channel <= 16; ++channel)
        {
            midiBuffer.addEvent (juce::MidiMessage::pitchWheel (channel, kPitchWheelCentre), 0);
            midiBuffer.addEvent (juce::MidiMessage::channelPressureChange (channel, 0), 0);
        }

    if (noteOffSweep.load())
        SendNoteOffSweep();

    if (ready.load() && pluginRuns && RunsSharedInstance())
    {
        // Notes are recorded before processBlock, which may replace the buffer's content with the
        // plug-in's own MIDI output.
        KeepSoundingNotes();
        // Storing the count read at the top keeps a stop requested meanwhile for a later block: if
        // 4 was read and it is now 5, 4 is marked served.
        if (stopping)
            stopsServed.store (stops);
        cpuLoad.BeginBlock();
        if (buffer != nullptr)
        {
            instance->processBlock (*buffer, midiBuffer);
        }
        else
        {
            juce::AudioBuffer<float> noChannels;
            instance->processBlock (noChannels, midiBuffer);
        }
        cpuLoad.EndBlock();
    }

    // Every MIDI output jack gets every event of the block.
    for (int j = 0; j < ioBox.GetNumMidiOutputs(); ++j)
    {
        // Each jack gets a chain of its own. When no further particle can be had, the jack still
        // gets the events gathered so far.
        MidiParticle* head = nullptr;
        for (const auto metadata : midiBuffer)
        {
            auto* particle = AcquireMidiParticleWithMessage (metadata.getMessage());
            if (particle == nullptr)
                break;
            if (head == nullptr)
                head = particle;
            else
                head->Append (particle);
        }
        if (head != nullptr)
            ioBox.PutMidiOutput (head, j);
    }

    if (buffer != nullptr)
    {
        ApplyPatternFades (*buffer, blockSize);

        const double wet = wetDryMix.load();
        for (int i = 0; i < ioBox.GetNumAudioOutputs() && out > 0; ++i)
        {
            buffer->setNotClear();
            const int sourceChannel = i < out ? i : out - 1; // the last channel feeds the rest
            auto* processed = AcquireAudioParticleWithSamples (buffer->getReadPointer (sourceChannel), blockSize);
            if (processed == nullptr)
                continue;

            if (ramp == 1 || ramp == 2)
            {
                AudioParticle* dry = nullptr;
                if (gotInput && in > 0)
                    dry = i < in ? inputParticles[(size_t) i] : inputParticles[0];
                CrossfadeBypass (*processed, dry, ramp == 2);
            }

            ioBox.PutAudioOutput (processed, i);

            if (wet < 1.0 && i < in && i < (int) inputParticles.size() && inputParticles[(size_t) i] != nullptr)
            {
                ioBox.SetOutputMix (wet, i);
                ioBox.PutAudioOutput (inputParticles[(size_t) i], i);
                // The jack has the particle now; without the null the loop at the end would
                // release it as well.
                inputParticles[(size_t) i] = nullptr;
            }
        }
    }

    // The crossfade lasts one block; a bypass change made meanwhile keeps its own ramp.
    if (ramp == 1 || ramp == 2)
    {
        int expected = ramp;
        bypassRamp.compare_exchange_strong (expected, 3);
    }

    for (auto* particle : inputParticles)
        ReleaseParticle (particle);
    inputParticles.clear();
}

void StreamProcessorData::PassInputsThrough()
{
    // A slot without a usable instance is skipped by its chain; one that lost its instance
    // after the chain looked passes its input on rather than leaving it to pile up at its jacks.
    ioBox.SendInputsToOutputs (ioBox);
}

// Callers check for an instance first, as the holder is used here unchecked. A slot that does not
// get the claim skips processBlock.
bool StreamProcessorData::RunsSharedInstance() const noexcept
{
    auto* holder = plugin.get();
    if (holder->GetSlotCount() <= 1)
        return true;

    // One of the sharing slots runs the instance: the first to claim it, until it lets go.
    return holder->ClaimOwner (instanceSelector);
}

void StreamProcessorData::FillMidiInput (int blockSize)
{
    auto* chain = ioBox.GetNumMidiInputs() > 0 ? ioBox.TakeMidiInput (0) : nullptr;
    if (chain == nullptr)
        return;

    const bool filterControllers = blockCcs.load();
    const bool blockExpression = GetOptions().block_expression.load();
    auto& pool = GetMidiParticlePool();

    int steps = 0;
    // A chain cannot hold more particles than the pool, so the step limit ends the walk even if
    // the links ran in a circle.
    for (StreamParticle* p = chain; p != nullptr && steps++ < pool.GetSize(); p = pool.GetNextParticle (p))
    {
        auto* particle = AsMidiParticle (p);
        if (particle == nullptr)
            continue;

        const auto* message = particle->GetEvent().GetMessage();
        if (message == nullptr || message->getRawDataSize() < 1)
            continue;

        bool pass = true;
        if (filterControllers && message->isController())
        {
            const int number = message->getControllerNumber();
            if (number == kModulationWheel)
                pass = true;
            else if (number == kExpressionPedal && ! blockExpression)
                pass = true;
            else
                pass = number == kSustainPedal;
        }

        if (midiChannel9Blocked && message->getChannel() == 9)
            pass = false;
        if (message->isProgramChange() || message->getRawData()[0] == 0)
            pass = false;

        if (pass)
        {
            // A stamp outside the block is delivered at its start.
            const double stamp = message->getTimeStamp();
            int position = stamp >= 0.0 && stamp < (double) blockSize ? (int) stamp : 0;
            position = juce::jlimit (0, juce::jmax (0, blockSize - 1), position);
            midiBuffer.addEvent (*message, position);
        }
    }

    ReleaseParticle (chain);
}

// Adds a small part of the sweep per block rather than 2048 note-offs at once. A channel takes 9
// calls: 8 with 16 notes each, then one for the pedal, which also moves on to the next channel.
// After 144 calls, the 145th finds channel 17 and ends the sweep.
void StreamProcessorData::SendNoteOffSweep()
{
    const int channel = sweepChannel.load();
    const int note = sweepNote.load();

    if (channel > 16)
    {
        noteOffSweep.store (false);
        return;
    }

    if (note > 127)
    {
        midiBuffer.addEvent (juce::MidiMessage::controllerEvent (channel, kSustainPedal, 0), 0);
        sweepChannel.store (channel + 1);
        sweepNote.store (0);
        return;
    }

    for (int n = note; n < note + 16 && n <= 127; ++n)
        midiBuffer.addEvent (juce::MidiMessage::noteOff (channel, n, (juce::uint8) 0), 0);
    sweepNote.store (note + 16);
}

// Channels are 1 to 16 in messages but 0 to 15 in soundingNotes. The bits are not cleared here:
// KeepSoundingNotes does that when it reads these note-offs back from the buffer.
void StreamProcessorData::AddStopAllNotes()
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& notes = soundingNotes[(size_t) channel - 1];
        for (int note = 0; note < 128 && notes.any(); ++note)
            if (notes.test ((size_t) note))
                midiBuffer.addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0), 0);
        // Notes released under a held pedal still sound.
        midiBuffer.addEvent (juce::MidiMessage::controllerEvent (channel, kSustainPedal, 0), 0);
    }
}

// Follows the block in time order, so a note started and ended within it is left unset. A status
// of 0x91 with note 60 and velocity 100 sets bit 60 at index 1; with velocity 0 it counts as a
// note-off.
void StreamProcessorData::KeepSoundingNotes() noexcept
{
    for (const auto metadata : midiBuffer)
    {
        if (metadata.numBytes < 3)
            continue;
        const int status = metadata.data[0] & 0xf0;
        const auto channel = (size_t) (metadata.data[0] & 0x0f);
        const auto note = (size_t) (metadata.data[1] & 0x7f);
        if (status == 0x90 && metadata.data[2] > 0)
            soundingNotes[channel].set (note);
        else if (status == 0x80 || status == 0x90)
            soundingNotes[channel].reset (note);
    }
}

void StreamProcessorData::StartNoteOffSweep()
{
    if (midiChannel9Blocked) // the one plug-in that does its own
        return;

    // The flag goes last: a block that sees it newly set then reads the start position stored
    // before it.
    sweepChannel.store (1);
    sweepNote.store (0);
    noteOffSweep.store (true);
}

// Adds two linear ramps whose gains sum to 1, so halfway each side is at 0.5. Only the processed
// particle is written, which leaves the dry one fit for the wet/dry mix.
void StreamProcessorData::CrossfadeBypass (AudioParticle& processed, AudioParticle* dry, bool leaving) noexcept
{
    auto& p = processed.GetBuffer();
    const int n = p.getNumSamples();
    const float from = leaving ? 0.0f : 1.0f, to = leaving ? 1.0f : 0.0f;

    p.applyGainRamp (0, 0, n, from, to);
    if (dry != nullptr)
        p.addFromWithRamp (0, 0, dry->GetBuffer().getReadPointer (0), juce::jmin (n, dry->GetNumSamples()), to, from);
}

// Once a fade-out has reached its end, fadeDone silences the blocks that follow until a setter
// such as SetFadeIn clears it.
void StreamProcessorData::ApplyPatternFades (juce::AudioBuffer<float>& buffer, int blockSize) noexcept
{
    if (fadeDone)
    {
        buffer.clear();
    }
    else
    {
        const double length = SamplesToBeats ((double) blockSize, tempo);
        if (fadeInLength > 0.0)
            FadeInFrom (buffer, tempo, fadePosition, length, fadeInStart, fadeInLength);
        if (fadeOutLength > 0.0)
        {
            FadeOutTo (buffer, tempo, fadePosition, length, fadeOutEnd, fadeOutLength);
            // The end belongs to the block that reaches it, not to the one that starts on it. With
            // 24000 samples a beat, a block of 512 at position 3.984375 and an end at 4.0 is
            // cleared from sample 375 on, 137 samples.
            if (fadePosition < fadeOutEnd && fadeOutEnd <= fadePosition + length)
            {
                // Silent from the fade's end on, as every later block is: an instrument's tail
                // after it would otherwise sound at full level up to the block's end.
                fadeDone = true;
                const int end = juce::jlimit (0, blockSize, (int) BeatsToSamples (fadeOutEnd - fadePosition, tempo));
                buffer.clear (end, blockSize - end);
            }
        }
    }

    // A request lasts one block.
    fadePosition = fadeInStart = fadeInLength = fadeOutEnd = fadeOutLength = 0.0;
}

// Has to be called again for each block the fade covers. SetFadeOut writes the same fadePosition,
// so both need the same position within a block. A length of 0 fades nothing but still ends the
// silence of an earlier fade-out.
void StreamProcessorData::SetFadeIn (double position, double start, double length) noexcept
{
    fadePosition = position;
    fadeInStart = start;
    fadeInLength = length;
    fadeDone = false;
}

void StreamProcessorData::SetFadeOut (double position, double end, double length) noexcept
{
    fadePosition = position;
    fadeOutEnd = end;
    fadeOutLength = length;
    fadeDone = false;
}

void StreamProcessorData::SetTempo (double bpm) noexcept
{
    tempo = bpm;
    playHead.SetTempo (bpm);
    if (auto* process = dynamic_cast<PluginProcessInstance*> (GetPlugin()))
        process->SetBpm (bpm);
}

void StreamProcessorData::SetPlaying (bool playing) noexcept
{
    playHead.SetPlaying (playing);
    if (auto* process = dynamic_cast<PluginProcessInstance*> (GetPlugin()))
        process->SetPlayingA (playing);
}

// Unlike SetPlaying, starting here also lifts the silence left by a finished fade-out.
void StreamProcessorData::SetPlayingKeepPosition (bool playing) noexcept
{
    playHead.SetPlayingKeepPosition (playing);
    if (auto* process = dynamic_cast<PluginProcessInstance*> (GetPlugin()))
        process->SetPlayingB (playing);
    if (playing)
        fadeDone = false;
}

void StreamProcessorData::SetPosition (double time, double ppq, double lastBarStart) noexcept
{
    playHead.SetPosition (ppq, lastBarStart);
    if (auto* process = dynamic_cast<PluginProcessInstance*> (GetPlugin()))
        process->SetPlayPosition (time, ppq, lastBarStart); // only a container instance takes the time
}

void StreamProcessorData::SetTimeSignature (int numerator, int denominator) noexcept
{
    playHead.SetTimeSignature (numerator, denominator);
}

void StreamProcessorData::AllocateProcessBuffer()
{
    const int channels = juce::jmax (pluginInputs, pluginOutputs);
    const int blockSize = GetEngineBlockSize();
    if (channels < 1 || blockSize < 1)
        return;

    // Allocated before the lock is taken, and the old buffer is freed after it is let go, as
    // locals are destroyed in reverse order: the lock covers the swap alone. Process then finds a
    // matching size and skips its prepareToPlay call too.
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (channels, blockSize);
    const ScopedServerLock sl;
    processBuffer.swap (buffer);
}
