/*
 * Stores the scale-lock reader and then gives each of the four MIDI effect types a factory, in
 * that order because a PhraseArpPlugin already reads the song's lock through the reader in its
 * constructor.
 */
#include "plugins/InternalPluginFactory.h"
#include "plugins/midi/OctaveShiftPlugin.h"
#include "plugins/midi/PhraseArpPlugin.h"
#include "plugins/midi/RorudivPlugin.h"
#include "plugins/midi/VelocityPlugin.h"

void RegisterMidiEffectPlugins (SongScaleLockReader reader)
{
    SetSongScaleLockReader (reader);
    RegisterInternalPluginClassIfAbsent (15, [] (int) { return std::make_unique<RorudivPlugin>(); });
    RegisterInternalPluginClassIfAbsent (16, [] (int) { return std::make_unique<PhraseArpPlugin>(); });
    RegisterInternalPluginClassIfAbsent (17, [] (int) { return std::make_unique<VelocityPlugin>(); });
    RegisterInternalPluginClassIfAbsent (18, [] (int) { return std::make_unique<OctaveShiftPlugin>(); });
}
