#include "server/DrumKitUndo.h"

DrumKitUndo::DrumKitUndo (PatternData* p, DrumSampler* s)
    : UndoAction (s != nullptr ? p : nullptr, 0, 0), pattern (p), sampler (s)
{
    if (sampler != nullptr)
    {
        for (int i = 0; i < sampler->GetNumSounds(); ++i)
            sounds.push_back (sampler->GetSound (i));
        selectedSound = sampler->GetSelectedSoundIndex();
    }

    if (pattern != nullptr)
        notes = new NoteEditorUndo (pattern.get());
}

void DrumKitUndo::Restore()
{
    if (sampler != nullptr)
    {
        sampler->RemoveAllSounds();
        for (auto& sound : sounds)
            sampler->InsertSound (sound.get(), -1);
        sampler->SetSelectedSoundIndex (selectedSound);
    }

    if (pattern != nullptr && notes != nullptr)
        notes->Restore();
}

UndoAction::Ptr DrumKitUndo::CreateInverse() { return new DrumKitUndo (pattern.get(), sampler.get()); }
