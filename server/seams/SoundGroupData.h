#pragma once

// Stand-in for the sound library's category (a group of sounds), replaced when the sound
// library lands. It holds what the copy buffer needs of one: a list object whose children are
// sounds of the library's catalogue, and the copy that takes over another group's name,
// description and entries. The group's XML and its catalogue lookups are not here.

#include "model/ChildListData.h"
#include "server/seams/SoundData.h"

class SoundGroupData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundGroupData>;

    SoundData* GetSound (int index) const { return dynamic_cast<SoundData*> (GetChild (index)); }

    /** The entries are the catalogue's sounds: the copy refers to the same sounds, which keep
        their own parent. */
    void CopyGroupFrom (const SoundGroupData& other)
    {
        CopyListFrom (&other);
        children.clear();
        for (auto* sound : other.children)
            children.add (sound);
    }
};
