/*
 * Builds the list of grooves from the files in the swing preset folder and adds or removes single
 * ones. The array holds the references, so a raw pointer handed out is good only while its preset
 * stays listed or a Ptr is kept.
 */
#include "model/SwingPresetList.h"

#include "platform/FolderListing.h"

#include "app/FileNames.h"
#include "app/Profiler.h"

SwingPresetList::SwingPresetList() = default;
SwingPresetList::~SwingPresetList() = default;

void SwingPresetList::Load()
{
    const Profiler profiler ("SwingPresetList::Load");

    presets.clear();

    const auto folder = SwingPreset::GetFolder();
    if (! folder.isDirectory())
        return;

    for (const auto& entry : FolderListing (folder, true, juce::String ("*") + FileNames::swingExtension,
                                                            juce::File::findFiles))
    {
        SwingPreset::Ptr preset = new SwingPreset();
        preset->LoadFromFile (entry.file);
        presets.add (preset.get());
    }
}

SwingPreset* SwingPresetList::GetPreset (int i) const noexcept
{
    // A negative index means the current one; one past the end gives null.
    if (i < 0)
        i = currentIndex;
    return i < 0 ? nullptr : presets.getObjectPointer (i);
}

SwingPreset* SwingPresetList::AddPreset (const juce::String& name)
{
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getObjectPointerUnchecked (i)->GetName() == name)
        {
            // The file stays until the new preset's save replaces it through the safe writer,
            // so a save that fails or never comes loses nothing.
            presets.remove (i);
            break;
        }

    SwingPreset::Ptr preset = new SwingPreset();
    preset->SetName (name);
    presets.add (preset.get());
    return preset.get();
}

void SwingPresetList::RemovePreset (int index)
{
    auto* preset = presets.getObjectPointer (index);
    if (preset == nullptr)
        return;

    // The name is read before remove, which may delete the preset. Load then rebuilds the list
    // from disk, so presets that were added but not saved are gone.
    SwingPreset::DeleteFile (preset->GetName());
    presets.remove (index);
    Load();
}
