/*
 * Holds an ordered list of counted child objects and tracks which one is selected. Selection lives
 * in two places, the index kept here and a flag on each child, and several methods change only one
 * of them. Slots can be null after a removal that keeps its slot, so loops test the pointer.
 * Adding goes through InsertChild and AppendNewChild, which set the parent, and removal goes
 * through RemoveChildAt. UniqueChildNames keeps an index of taken names for callers that name many
 * children in a row.
 */
#include "model/ChildListData.h"

#include "app/TextHelpers.h"
#include "app/XmlFileHelpers.h"
#include "model/ModelXmlNames.h"

ChildListData::ChildListData() = default;

ChildListData::~ChildListData() = default;

int ChildListData::GetParentSelectedIndex() const
{
    if (auto* list = dynamic_cast<const ChildListData*> (parent))
        return list->GetSelectedChildIndex();

    return -1;
}

bool ChildListData::ReadXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    ServerObject::ReadXml (element);
    selectedChild = GetIntAttributeSafely (*element, ModelXml::selectedChild, -1);
    return true;
}

void ChildListData::WriteXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    ServerObject::WriteXml (element);
    element->setAttribute (ModelXml::selectedChild, selectedChild);
}

ServerObject* ChildListData::GetChild (int index) const
{
    // A negative index means the selected child. With no selection that is -1, which the array
    // answers with null.
    return children.getObjectPointer (index < 0 ? selectedChild : index);
}

void ChildListData::InsertChild (ServerObject* child, int index)
{
    if (child == nullptr)
        return;

    child->SetParent (this);

    // A negative index asks for the end of the list, and AppendNewChild then also sets the child's
    // selected flag.
    if (index < 0)
    {
        if (! children.contains (child))
            AppendNewChild (child);
        else
        {
            SetSelectedChild (children.size() - 1);
            child->SetSelected (true);
        }
        return;
    }

    children.insert (index, child);
    child->SetParent (this);
    SetSelectedChild (index);
}

void ChildListData::AppendNewChild (ServerObject* child)
{
    if (child == nullptr)
        return;

    children.add (child);
    child->SetParent (this);
    SetSelectedChild (children.size() - 1);
    child->SetSelected (true);
}

juce::String ChildListData::SetChildName (int index, const juce::String& newName, bool byUser)
{
    // Must come before GetChild, which would read a negative index as the selected child.
    // RenameChild relies on this when no child has the old name: nothing is renamed and the result
    // is empty.
    if (index < 0)
        return {};

    auto* child = GetChild (index);
    if (child == nullptr)
        return {};

    child->SetName (newName, byUser);
    // Read back from the child, so the caller sees the name it really holds.
    return child->GetName();
}

juce::String ChildListData::RenameChild (const juce::String& oldName, const juce::String& newName, bool byUser)
{
    if (oldName == newName)
        return oldName;

    return SetChildName (IndexOfChildByName (oldName), newName, byUser);
}

void ChildListData::ClearChildren()
{
    children.clear();
    selectedChild = -1;
}

void ChildListData::RemoveChild (int index, bool keepSlot) { RemoveChildAt (index, keepSlot); }

void ChildListData::RemoveChildObject (ServerObject* child)
{
    const int index = IndexOfChildObject (child);
    if (index >= 0)
        RemoveChildAt (index, false);
}

bool ChildListData::HoldsInstance (const void*) const { return false; }

int ChildListData::IndexOfChild (const ServerObject* object) const
{
    return object == nullptr ? -1 : IndexOfChildByUid (object->GetUid());
}

int ChildListData::IndexOfChildByName (const juce::String& childName) const
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* child = children.getObjectPointerUnchecked (i))
            if (child->GetName() == childName)
                return i;

    return -1;
}

bool ChildListData::MoveChild (int from, int to)
{
    // On an empty list this leaves -1, which the next test rejects.
    if (to == -1)
        to = children.size() - 1;

    if (from < 0 || to < 0)
        return false;

    children.move (from, to); // a source outside the list moves nothing; a far destination is the end

    // The selection follows the moved child. With 4 children, moving 1 to 9 puts it at the end and
    // selects 3.
    if (to < children.size())
        SetSelectedChild (to);
    else
        selectedChild = children.size() - 1;

    return true;
}

bool ChildListData::SwapChildren (int first, int second)
{
    if (second == -1)
        second = children.size() - 1;

    if (first < 0 || second < 0)
        return false;

    // The selected index stays as it is, so it refers to whichever child now sits in that place.
    children.swap (first, second); // nothing unless both lie within the list
    return true;
}

bool ChildListData::MoveChildRequest (int from, int to) { return MoveChild (from, to); }

int ChildListData::GetSelectedChildIndex() const
{
    // Removing the only child leaves 0 in selectedChild, so an empty list has to be answered
    // separately.
    return children.isEmpty() ? -1 : selectedChild;
}

void ChildListData::SetSelectedChild (int index)
{
    // Flags are cleared only when a selection is given up with a negative index. Moving from one
    // valid index to another leaves the flags to the caller.
    if (selectedChild >= 0 && index < 0)
        ClearChildSelectedFlags();

    selectedChild = (index >= 0 && index < children.size()) ? index : -1;
}

void ChildListData::DeselectAll()
{
    // Done explicitly because SetSelectedChild (-1) skips the flags when no index was selected,
    // although children may still carry them.
    ClearChildSelectedFlags();
    SetSelectedChild (-1);
}

void ChildListData::SortChildren()
{
    struct ByName
    {
        static int compareElements (const ServerObject* a, const ServerObject* b)
        {
            const auto nameA = a != nullptr ? a->GetName() : juce::String();
            const auto nameB = b != nullptr ? b->GetName() : juce::String();
            // Natural order puts "Part 2" before "Part 10", and case is ignored. Null slots
            // compare as empty names.
            return nameA.compareNatural (nameB, false);
        }
    } comparator;

    // The false lets children with equal names change places.
    children.sort (comparator, false);
}

void ChildListData::RemoveChildAt (int index, bool keepSlot)
{
    if (index < 0 || index >= children.size())
        return;

    // Only a selected child at the end of the list moves the index: with 4 children, removing
    // selected child 3 selects 2. A selected child further up keeps its index, which then refers
    // to the child after it.
    if (index == selectedChild && selectedChild >= children.size() - 1)
        selectedChild = juce::jmax (0, selectedChild - 1);

    if (keepSlot)
        children.set (index, nullptr);
    else
        children.remove (index); // storage shrinks when less than half of it is used
}

void ChildListData::CopyListFrom (const ChildListData* other)
{
    if (other == nullptr)
        return;

    CopyFrom (other);
    // Set after the virtual CopyFrom, so the source's index holds whatever that copy did to the
    // selection.
    selectedChild = other->selectedChild;
}

int ChildListData::IndexOfChildObject (const ServerObject* child) const
{
    return child == nullptr ? -1 : children.indexOf (child);
}

int ChildListData::IndexOfChildByUid (const juce::Uuid& id) const
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* child = children.getObjectPointerUnchecked (i))
            if (child->GetUid() == id)
                return i;

    return -1;
}

int ChildListData::IndexOfChildByUidText (const juce::String& text) const
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* child = children.getObjectPointerUnchecked (i))
            if (child->HasUidText (text))
                return i;

    return -1;
}

void ChildListData::ClearChildSelectedFlags()
{
    for (auto* child : children)
        if (child != nullptr)
            child->SetSelected (false);
}

juce::String ChildListData::MakeUniqueChildName (const juce::String& text) const
{
    auto candidate = text.trim();
    if (candidate.isEmpty())
        return candidate;

    for (int i = 0; i < children.size(); ++i)
    {
        auto* child = children.getObjectPointerUnchecked (i);
        if (child != nullptr && child->GetName().equalsIgnoreCase (candidate))
        {
            candidate = MakeNextNumberedName (candidate);
            // A new number may clash with a child already passed. The loop's increment turns -1
            // into 0.
            i = -1; // scan again from the first child
        }
    }

    return candidate;
}

//==================================================================================================
UniqueChildNames::UniqueChildNames (const ChildListData& l) : list (l) {}

void UniqueChildNames::Reindex()
{
    taken.clear();
    next.clear();
    for (auto* child : list.children)
        if (child != nullptr)
            taken.insert (child->GetName().toUpperCase());
    expectedCount = list.GetCount();
}

juce::String UniqueChildNames::Make (const juce::String& text)
{
    auto candidate = text.trim();
    if (candidate.isEmpty())
        return candidate;
    // A different count means children came or went outside this helper. A rename leaves the count
    // alone, so it needs an explicit Reindex.
    if (list.GetCount() != expectedCount)
        Reindex();

    // Names are only added between reindexing, so every candidate before the last answer for
    // the same first candidate is still taken.
    const auto first = candidate;   // the numbering keeps the text's case
    if (auto known = next.find (first); known != next.end())
        candidate = known->second;
    while (taken.count (candidate.toUpperCase()) > 0)
        candidate = MakeNextNumberedName (candidate);

    // The next request for the same text resumes from this answer and does not step through the
    // earlier numbers again.
    next[first] = candidate;
    taken.insert (candidate.toUpperCase());
    // Counts the child that the caller is expected to add under this name before the next call. If
    // none is added, the counts differ and the next call reindexes.
    ++expectedCount;
    return candidate;
}
