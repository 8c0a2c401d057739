#pragma once

// The small list operations of the sound library's groups and group lists, on any list object.
// Appending at the end (which selects the child) is ChildListData::AppendChild.

#include "plugins/SoundGroupData.h"

/** A new group named (by the user) with the list's unique child name built from the name,
    inserted at the index. */
SoundGroupData* AddGroup (ChildListData* list, const juce::String& name, int index);

/** Renames the child (not by the user) to the list's unique child name built from its own name
    and inserts it at the index. */
void AddChildUniquelyNamed (ChildListData* list, ServerObject* child, int index);

/** Appends the sound to the list's first child when that is a group; else nothing. */
void AppendToFirstGroup (ChildListData* list, SoundData* sound);

/** The first child named exactly so, else the selected child, else null. */
ServerObject* FindChildByNameOrSelected (const ChildListData* list, const juce::String& name);
