#pragma once

#include <juce_core/juce_core.h>

/** Moves a file or folder into the desktop's trash on the freedesktop layout: the item goes to
    "$XDG_DATA_HOME/Trash/files" (or "~/.local/share/Trash/files"), with a "<name>.trashinfo"
    in "Trash/info" that names its old place and the time, so the desktop can restore it. Both
    folders are created when missing. The item is only ever renamed, never copied and deleted:
    where the rename fails (another file system) it stays where it was and the result is false.
    True when the item left its place, or did not exist. Any thread. */
bool MoveToTrash (const juce::File& item);

/** The folder MoveToTrash puts items in. */
juce::File GetTrashFilesFolder();

/** MoveToTrash; where the trash cannot take the item, it is moved into fallbackFolder (created
    when missing) under a name that does not clash; nothing is ever deleted for good. Returns true
    when the item left its place (or did not exist). */
bool MoveItemToTrash (const juce::File& item, const juce::File& fallbackFolder);
