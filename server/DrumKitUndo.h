#pragma once

#include "instruments/DrumSampler.h"
#include "plugins/PluginInstanceHolder.h"
#include "server/NoteEditorUndo.h"

#include <vector>

class StreamProcessorData;

/** Snapshot of a drum kit (the sampler's sound objects and selected sound) and, when a pattern
    is given, of that pattern's notes. The sampler is the one in the slot at the time; the
    snapshot keeps it alive and puts the very same sounds back on it. */
class DrumKitUndo : public UndoAction
{
public:
    DrumKitUndo (PatternData* pattern, StreamProcessorData* slot);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    DrumKitUndo (PatternData* pattern, PluginInstanceHolder* holder, DrumSampler* sampler);

    PatternData::Ptr pattern;
    PluginInstanceHolder::Ptr holder;   // owns the sampler
    DrumSampler* sampler = nullptr;
    std::vector<DrumSound::Ptr> sounds;
    int selectedSound = -1;
    UndoAction::Ptr notes;
};
