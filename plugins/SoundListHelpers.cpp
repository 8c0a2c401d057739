/*
 * Free functions that join a list's own naming, inserting and lookup calls into one step; a null
 * list makes them do nothing or return null.
 */
#include "plugins/SoundListHelpers.h"

SoundGroupData* AddGroup (ChildListData* list, const juce::String& name, int index)
{
    if (list == nullptr)
        return nullptr;

    SoundGroupData::Ptr group = new SoundGroupData();
    group->SetName (list->MakeUniqueChildName (name), true);
    list->InsertChild (group.get(), index);
    return group.get();
}

void AddChildUniquelyNamed (ChildListData* list, ServerObject* child, int index)
{
    if (list == nullptr || child == nullptr)
        return;

    // Named before it joins the list: once inside, its own name would count as taken.
    child->SetName (list->MakeUniqueChildName (child->GetName()), false);
    list->InsertChild (child, index);
}

void AppendToFirstGroup (ChildListData* list, SoundData* sound)
{
    if (list == nullptr)
        return;

    if (auto* group = dynamic_cast<SoundGroupData*> (list->GetChild (0)))
        group->AppendChild (sound);
}

ServerObject* FindChildByNameOrSelected (const ChildListData* list, const juce::String& name)
{
    if (list == nullptr)
        return nullptr;

    const int index = list->IndexOfChildByName (name);
    return list->GetChild (index >= 0 ? index : -1);
}
