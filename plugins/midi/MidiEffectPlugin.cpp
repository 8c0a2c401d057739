/*
 * Holds what the MIDI effects share: a process-wide reader for the song's scale lock, access to
 * the table of editor creators and a reserved buffer for rebuilt MIDI. In a block an effect calls
 * AddOutput for the events it sends and then SwapOutput, which trades that buffer for the host's
 * and empties it for the next block. Scale-lock notifications go from UpdateGui to the effect's
 * own UpdateScaleLock.
 */
#include "plugins/midi/MidiEffectPlugin.h"

#include "model/ScaleLockSettings.h"
#include "plugins/EditorCreatorTable.h"
#include "server/DataTypes.h"

#include <atomic>

namespace
{
std::atomic<SongScaleLockReader> scaleLockReader { nullptr };

constexpr int firstMidiEffect = 15, numMidiEffects = 4;

// A MIDI event in a MidiBuffer: a 32-bit time, a 16-bit size, then the bytes.
constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
} // namespace

void SongScaleLock::CopyTo (ScaleLockSettings& settings) const
{
    settings.SetActive (active);
    settings.SetKey (key);
    settings.SetMode (mode);
}

void SetSongScaleLockReader (SongScaleLockReader reader) noexcept { scaleLockReader.store (reader); }

SongScaleLock ReadSongScaleLock()
{
    if (auto reader = scaleLockReader.load())
        return reader();
    // The default lock: off, with key 0 and mode 0.
    return {};
}

void SetMidiEffectEditorCreator (int type, MidiEffectEditorCreator creator) noexcept
{
    // Types 15 to 18 pass, as 15 - 15 = 0 and 18 - 15 = 3 lie below 4; another type is ignored.
    if (juce::isPositiveAndBelow (type - firstMidiEffect, numMidiEffects))
        EditorCreatorTable::Set (type, creator);
}

MidiEffectPlugin::MidiEffectPlugin()
    : InternalPlugin (BusesProperties()), GuiCallback (underServerLock)
{
    output.ensureSize ((size_t) outputCapacity);
}

void MidiEffectPlugin::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (0, 0, sampleRate, blockSize);
    output.ensureSize ((size_t) outputCapacity);
}

bool MidiEffectPlugin::IsScaleLockFunction (int function) noexcept
{
    return function == DF_SCALE_LOCK_ACTIVE || function == DF_SCALE_LOCK_KEY || function == DF_SCALE_LOCK_MODE;
}

void MidiEffectPlugin::UpdateGui (const ServerNotification& notification)
{
    if (IsScaleLockFunction (notification.function))
        UpdateScaleLock();
}

bool MidiEffectPlugin::AddOutput (const juce::uint8* data, int size, int samplePosition) noexcept
{
    // The event header counts too: a three-byte note takes 4 + 2 + 3 = 9 bytes, so 7281 of them
    // fit.
    if (output.data.size() + eventHeaderBytes + size > outputCapacity)
        return false;
    output.addEvent (data, size, samplePosition);
    return true;
}

bool MidiEffectPlugin::AddOutput (const juce::MidiMessage& message, int samplePosition) noexcept
{
    return AddOutput (message.getRawData(), message.getRawDataSize(), samplePosition);
}

void MidiEffectPlugin::SwapOutput (juce::MidiBuffer& midi) noexcept
{
    // The host's buffer comes back as ours: it keeps its room from then on, so only a first
    // block with a host buffer smaller than ours reserves here.
    midi.swapWith (output);
    output.clear();
    output.ensureSize ((size_t) outputCapacity);
}
