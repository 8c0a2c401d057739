#pragma once

#include "model/ServerObject.h"

#include <unordered_map>
#include <unordered_set>

/** A model object that owns an ordered list of counted children and a selected-child index:
    the base of sets, songs, tracks, rack banks, racks, signal chains, scene lists and
    automation sets. The command server addresses children by index, -1 meaning the selected
    child.

    A slot may hold null (RemoveChildAt with keepSlot). The selected index may lie outside the
    list after removals; every reader checks the bound. Inserting sets the child's parent;
    removing leaves it, so a removed child still points to its former parent.

    The list is changed only under the command server's lock (message thread or a job holding
    the lock); the audio thread reads it while the lock is held. No lock of its own. */
class ChildListData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChildListData>;

    ChildListData();
    ~ChildListData() override;

    /** -1 without a parent; otherwise the parent list's selected index. */
    int GetParentSelectedIndex() const override;

    /** The common attributes, then "selected_child" (default -1). False for a null element. */
    bool ReadXml (const juce::XmlElement* element) override;
    void WriteXml (juce::XmlElement* element) const override;

    /** A negative index means the selected child; null outside the list. */
    virtual ServerObject* GetChild (int index) const;

    /** A negative index appends (unless the pointer is already there), selects the last index
        and sets the child's flag; otherwise inserts (beyond the end appends) and selects that
        index without touching the child's flag. */
    virtual void InsertChild (ServerObject* child, int index);

    /** InsertChild (child, -1) for a child the caller knows is not in the list (one just
        made, as a reader's are), without the search of the list that makes appending many
        children quadratic. */
    void AppendNewChild (ServerObject* child);

    /** The child's resulting name; a negative index (or no child there) changes nothing and
        returns an empty text. */
    virtual juce::String SetChildName (int index, const juce::String& newName, bool byUser);

    /** Renames the first child named oldName (case-sensitive); equal names return oldName. */
    virtual juce::String RenameChild (const juce::String& oldName, const juce::String& newName, bool byUser);

    virtual void ClearChildren();

    /** The user-level remove; subclasses add work before RemoveChildAt. */
    virtual void RemoveChild (int index, bool keepSlot);

    /** Removes by pointer through RemoveChildAt directly (RemoveChild overrides do not run). */
    virtual void RemoveChildObject (ServerObject* child);

    /** Whether the pointer is this object's plug-in instance; false here. */
    virtual bool HoldsInstance (const void* instance) const;

    /** By uid: the first non-null child with the object's uid; -1 for null or none. */
    virtual int IndexOfChild (const ServerObject* object) const;

    /** The first non-null child with this name, case-sensitive; -1 when none. */
    virtual int IndexOfChildByName (const juce::String& childName) const;

    /** -1 as destination means the last index; a negative index fails. The destination is then
        selected, or the last index when the destination lies beyond the list. */
    virtual bool MoveChild (int from, int to);

    /** -1 as second index means the last index; a negative index fails; slots outside the list
        are not swapped. The selection does not change. */
    virtual bool SwapChildren (int first, int second);

    /** The move a user asks for; the base forwards to MoveChild. */
    virtual bool MoveChildRequest (int from, int to);

    /** -1 for an empty list, else the stored index. */
    virtual int GetSelectedChildIndex() const;

    /** A negative index while a child is selected first clears every child's flag. The index
        is stored when below the count, else -1. The child's own flag is not set. */
    virtual void SetSelectedChild (int index);

    virtual void DeselectAll();

    /** Natural order of names, case ignored ("track 9" before "Track 10"); not stable. */
    virtual void SortChildren();

    /** Removes (or with keepSlot empties) the slot. When the selected index is the last index
        or beyond, the selection moves one back, not below 0. Outside the list nothing. */
    virtual void RemoveChildAt (int index, bool keepSlot);

    int GetCount() const noexcept { return children.size(); }
    void AppendChild (ServerObject* child) { InsertChild (child, -1); }
    void InsertChildAt (ServerObject* child, int index) { InsertChild (child, juce::jmax (0, index)); }

    /** CopyFrom and the other's selected index; the children are each subclass's to copy. */
    void CopyListFrom (const ChildListData* other);

    int IndexOfChildObject (const ServerObject* child) const;
    int IndexOfChildByUid (const juce::Uuid& id) const;
    int IndexOfChildByUidText (const juce::String& text) const;
    void ClearChildSelectedFlags();

    /** The trimmed text, numbered on (see MakeNextNumberedName) until no child has that name,
        case ignored. An empty text is returned as it is. */
    juce::String MakeUniqueChildName (const juce::String& text) const;

protected:
    int selectedChild = -1;
    juce::ReferenceCountedArray<ServerObject> children;

private:
    friend class UniqueChildNames;
};

/** The names MakeUniqueChildName gives, for many children added to one list in a row (a file
    being read): each answer costs a lookup instead of a scan of the list. Every answer is taken
    to become a child's name; a caller that changes the list otherwise calls Invalidate (a count
    that differs from the answers given does the same), so the answers stay those of
    MakeUniqueChildName. */
class UniqueChildNames
{
public:
    explicit UniqueChildNames (const ChildListData& list);

    juce::String Make (const juce::String& text);
    /** The list changed in other ways (children removed or added elsewhere): read it again. */
    void Invalidate() noexcept { expectedCount = -1; }

private:
    void Reindex();

    const ChildListData& list;
    int expectedCount = -1;
    std::unordered_set<juce::String> taken;               // upper-cased, as names compare
    std::unordered_map<juce::String, juce::String> next;  // a first candidate, as given → its last answer
};
