#pragma once

#include "server/NoteEditorUndo.h"
#include "server/seams/DrumSampler.h"

#include <vector>

/** Snapshot of a drum kit (the sampler's sound objects and selected sound) and, when a pattern
    is given, of that pattern's notes. */
class DrumKitUndo : public UndoAction
{
public:
    DrumKitUndo (PatternData* pattern, DrumSampler* sampler);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    PatternData::Ptr pattern;
    DrumSampler::Ptr sampler;
    std::vector<DrumSound::Ptr> sounds;
    int selectedSound = -1;
    UndoAction::Ptr notes;
};
