#pragma once

#include "plugins/EditorCreatorTable.h"
#include "plugins/InternalPlugin.h"
#include "server/GuiCallback.h"

#include <cmath>

class ScaleLockSettings;

/** The song's scale lock as the MIDI effects need it. */
struct SongScaleLock
{
    bool active = false;
    int key = 0;
    int mode = 0;

    /** Gives an effect's own settings this lock. */
    void CopyTo (ScaleLockSettings& settings) const;
};

/** Reads the current song's scale lock. The server hands one in when it registers the MIDI
    effects, since they sit below it; without one the lock reads as off. Message thread. */
using SongScaleLockReader = SongScaleLock (*)();

/** Creates an effect's editor. The editors live in a GUI library above the effects and register
    their creators; an effect without one has no editor. */
using MidiEffectEditorCreator = EditorCreator;

/** Registers the four built-in MIDI effects (15 Rorudiv, 16 the phrase arpeggiator, 17 velocity,
    18 octave shift), each unless its type has a class already, and keeps the reader. */
void RegisterMidiEffectPlugins (SongScaleLockReader reader);

/** The reader RegisterMidiEffectPlugins kept (replacing it is for tests). */
void SetSongScaleLockReader (SongScaleLockReader reader) noexcept;
SongScaleLock ReadSongScaleLock();

void SetMidiEffectEditorCreator (int type, MidiEffectEditorCreator creator) noexcept;

/** A loaded or set number, or the fallback when it is not finite. */
inline double FiniteOr (double value, double fallback) noexcept { return std::isfinite (value) ? value : fallback; }

/** The common part of the MIDI effects: no audio, MIDI in and out, the editor through the
    registered creator, and a reserved buffer into which a block's MIDI is rebuilt, so that the
    audio thread allocates nothing. Each effect also hears scale-lock notifications: it is a
    GuiCallback heard under the server lock, so it can be made and released on any thread; the
    final class registers at the end of its constructor and unregisters first in its destructor.

    Locks: blocks run inside processLock and then the effect's own lock, both taken while the
    audio thread holds the server lock; an effect therefore never calls the server while it
    holds its own lock. */
class MidiEffectPlugin : public InternalPlugin,
                         public GuiCallback
{
public:
    MidiEffectPlugin();

    bool isMidiEffect() const override { return true; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void UpdateGui (const ServerNotification& notification) override;

    /** Reads the song's scale lock (outside the effect's lock) and stores it; nothing for
        effects that do not follow it. */
    virtual void UpdateScaleLock() {}

    static bool IsScaleLockFunction (int function) noexcept;

    /** Room for this many bytes of rebuilt MIDI per block; an event that would not fit is
        dropped rather than allocated for. */
    static constexpr int outputCapacity = 65536;

protected:
    /** Appends to the rebuilt buffer when it has room; false when it is full. */
    bool AddOutput (const juce::MidiMessage& message, int samplePosition) noexcept;
    bool AddOutput (const juce::uint8* data, int size, int samplePosition) noexcept;
    /** The rebuilt buffer becomes the block's, and the block's old events are cleared. */
    void SwapOutput (juce::MidiBuffer& midi) noexcept;

    juce::CriticalSection effectLock;

private:
    juce::MidiBuffer output;
};
