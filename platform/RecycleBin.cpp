#include "platform/RecycleBin.h"

bool MoveItemToTrash (const juce::File& item, const juce::File& fallbackFolder)
{
    if (! item.exists())
        return true;

    if (item.moveToTrash() && ! item.exists())
        return true;

    if (fallbackFolder == juce::File() || ! fallbackFolder.createDirectory())
        return false;

    auto destination = fallbackFolder.getNonexistentChildFile (item.getFileNameWithoutExtension(),
                                                               item.getFileExtension(),
                                                               false);
    return item.moveFileTo (destination);
}
