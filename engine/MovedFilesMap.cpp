#include "engine/MovedFilesMap.h"

#include "engine/BaseAudioPlayer.h"
#include "engine/PeakData.h"
#include "platform/Log.h"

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

void MovedFilesMap::Add (const juce::File& original, const juce::File& target, BaseAudioPlayer* player, bool move)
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
    entry.move = move;
    if (player != nullptr)
        entry.players.add (player);
    entries.push_back (std::move (entry));
}

namespace
{
/** Copies through a temporary name, so that a failed copy leaves no file that a later save
    would take for the gathered one. */
bool copyWhole (const juce::File& from, const juce::File& to)
{
    const juce::File partial (to.getFullPathName() + ".tmp");
    if (from.copyFileTo (partial) && partial.getSize() == from.getSize() && partial.moveFileTo (to))
        return true;
    partial.deleteFile();
    return false;
}

void carryPeaks (const juce::File& original, const juce::File& target, bool move)
{
    const auto from = PeakData::GetPeakFile (original), to = PeakData::GetPeakFile (target);
    if (! from.existsAsFile() || to.exists())
        return;
    if ((move && from.moveFileTo (to)) || copyWhole (from, to))
        return;
    LogLine ("The peaks of " + original.getFullPathName() + " could not go to " + to.getFullPathName()
             + ": they are rendered again");
}
} // namespace

bool MovedFilesMap::CarryOut (const CopyObserver& observer)
{
    error = {};
    for (auto& entry : entries)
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

        // A take is moved within the disk (one rename), and copied when that fails.
        entry.moved = entry.move && entry.original.moveFileTo (entry.target);
        if (! entry.moved && ! copyWhole (entry.original, entry.target))
        {
            error = entry.original.getFileName() + ": the audio file could not be copied to " + entry.target.getFullPathName();
            return false;
        }
        // After the audio, so that a copied peak file is newer than the audio it describes.
        carryPeaks (entry.original, entry.target, entry.moved);
    }
    return true;
}

void MovedFilesMap::PutBackMoved()
{
    for (auto& entry : entries)
        if (entry.moved && ! entry.original.exists() && entry.target.moveFileTo (entry.original))
        {
            entry.moved = false;
            const auto peaks = PeakData::GetPeakFile (entry.target);
            if (peaks.existsAsFile())
                peaks.moveFileTo (PeakData::GetPeakFile (entry.original));
        }
}

void MovedFilesMap::RepointPlayers()
{
    for (const auto& entry : entries)
        for (auto* player : entry.players)
            if (player->GetFile() == entry.original)
                player->TakeGatheredFile (entry.target);
}
