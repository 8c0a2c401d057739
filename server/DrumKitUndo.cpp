/*
 * Takes a snapshot of a sampler's sounds and selection and of a pattern's notes when constructed,
 * and writes both back on Restore. CreateInverse captures the current state of the same targets,
 * so it has to run before Restore to hold what Restore replaces.
 */
#include "server/DrumKitUndo.h"

#include "model/StreamProcessorData.h"

DrumKitUndo::DrumKitUndo (PatternData* p, StreamProcessorData* slot)
    : DrumKitUndo (p, slot != nullptr && slot->GetDrumSampler() != nullptr ? slot->GetPluginHolder() : nullptr,
                   slot != nullptr ? slot->GetDrumSampler() : nullptr)
{
}

DrumKitUndo::DrumKitUndo (PatternData* p, PluginInstanceHolder* h, DrumSampler* s)
    : UndoAction (s != nullptr ? p : nullptr, 0, 0), pattern (p), holder (h), sampler (h != nullptr ? s : nullptr)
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
        // The snapshot's own references keep the sounds alive while the sampler is emptied.
        sampler->RemoveAllSounds();
        for (auto& sound : sounds)
            sampler->InsertSound (sound, -1);
        sampler->SetSelectedSoundIndex (selectedSound);
    }

    if (pattern != nullptr && notes != nullptr)
        notes->Restore();
}

UndoAction::Ptr DrumKitUndo::CreateInverse() { return new DrumKitUndo (pattern.get(), holder.get(), sampler); }
