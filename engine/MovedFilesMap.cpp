#include "engine/MovedFilesMap.h"

#include "engine/BaseAudioPlayer.h"

MovedFilesMap::MovedFilesMap() = default;
MovedFilesMap::~MovedFilesMap() = default;

juce::File MovedFilesMap::Find (const juce::File& original) const
{
    for (const auto& entry : entries)
        if (entry.original == original)
            return entry.target;
    return {};
}

bool MovedFilesMap::IsClaimed (const juce::File& target) const
{
    for (const auto& entry : entries)
        if (entry.target == target)
            return true;
    return false;
}

void MovedFilesMap::Add (const juce::File& original, const juce::File& target, BaseAudioPlayer* player)
{
    for (auto& entry : entries)
        if (entry.original == original)
        {
            if (player != nullptr)
                entry.players.addIfNotAlreadyThere (player);
            return;
        }

    Entry entry;
    entry.original = original;
    entry.target = target;
    if (player != nullptr)
        entry.players.add (player);
    entries.push_back (std::move (entry));
}

bool MovedFilesMap::CarryOut (const CopyObserver& observer)
{
    error = {};
    for (const auto& entry : entries)
    {
        if (observer)
            observer (entry.original, entry.target);

        if (! entry.target.getParentDirectory().createDirectory())
        {
            error = entry.target.getParentDirectory().getFullPathName() + ": the folder could not be made";
            return false;
        }

        // The name was free when the save chose it; a file that came since is kept unless it
        // is this very copy.
        if (entry.target.exists())
        {
            if (entry.target.existsAsFile() && entry.target.hasIdenticalContentTo (entry.original))
                continue;
            error = entry.target.getFullPathName() + ": another file took the name while the song was saved";
            return false;
        }

        // The copy goes to a temporary name first, so that a failed one leaves no file that a
        // later save would take for the gathered audio.
        const juce::File partial (entry.target.getFullPathName() + ".tmp");
        if (! entry.original.copyFileTo (partial) || partial.getSize() != entry.original.getSize()
            || ! partial.moveFileTo (entry.target))
        {
            partial.deleteFile();
            error = entry.original.getFileName() + ": the audio file could not be copied to " + entry.target.getFullPathName();
            return false;
        }
    }
    return true;
}

void MovedFilesMap::RepointPlayers()
{
    for (const auto& entry : entries)
        for (auto* player : entry.players)
            if (player->GetFile() == entry.original)
                player->SetFileName (entry.target);
}
