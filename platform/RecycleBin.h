#pragma once

#include <juce_core/juce_core.h>

/** Moves a file or folder to the desktop's trash. Where the trash cannot take it, it is moved
    into fallbackFolder (created when missing) under a name that does not clash; nothing is
    ever deleted for good. Returns true when the item left its place (or did not exist). */
bool MoveItemToTrash (const juce::File& item, const juce::File& fallbackFolder);
