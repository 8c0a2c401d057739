#pragma once

#include "plugins/SoundGroupData.h"

/** A named, ordered list of sound groups, such as the categories of instruments or the genres of
    loops. Its first group is always "All", created with the list and never removed, moved or
    renamed through the list. Its XML is the "group_list" element of the category file, which
    leaves "All" out (the sound manager fills it).

    Changed and read under the sound manager's lock; no lock of its own. */
class SoundGroupListData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundGroupListData>;

    /** The list with its "All" group, selected. */
    SoundGroupListData();
    ~SoundGroupListData() override;

    /** Appends a "group_list" element to the parent: "name" and one "group" per group after
        "All". */
    void WriteXml (juce::XmlElement* parent) const override;

    /** RemoveGroup, whatever asks for the removal. */
    void RemoveChild (int index, bool keepSlot) override;

    /** MoveGroup, whatever asks for the move. */
    bool MoveChild (int from, int to) override;

    /** Refuses index 0 ("All"); otherwise removes like the list object. */
    void RemoveGroup (int index);

    /** False, moving nothing, when from or to is 0; otherwise moves like the list object (to -1
        is the last place). */
    bool MoveGroup (int from, int to);

    /** Reads a "group_list" element: the file's groups (read against the catalogue) are added
        after the groups already here under unique names, and "All" is selected. False for
        another tag. */
    virtual bool ReadXmlWithCatalogue (const juce::XmlElement* element, const juce::ReferenceCountedArray<SoundData>& catalogue);

    /** The group's resulting name; index 0 or less renames nothing and returns an empty text. */
    virtual juce::String RenameGroup (int index, const juce::String& newName, bool setByUser);

    SoundGroupData* GetGroup (int index) const { return dynamic_cast<SoundGroupData*> (GetChild (index)); }
};
