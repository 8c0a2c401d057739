/*
 * Checks the child list through two pieces of state that need not agree: the selected flag on each
 * child and the selection index the list stores. A table runs operations on freshly built lists
 * and compares a text of names and flags, then the raw index. Later tests cover reads from an
 * empty list or with no selection, lookups, renaming and sorting. The last one compares a name
 * index, built once, with a fresh scan while two identical lists change in step.
 */
#include "app/TextHelpers.h"
#include "model/ChildListData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Reads the raw index, because GetSelectedChildIndex answers -1 on an empty list even while 0 is
// stored.
struct TestList : ChildListData
{
    int StoredSelection() const { return selectedChild; }
};

// Starts with a reference count of zero, so an object passed straight to a list is kept alive by
// the list alone.
struct Named : ServerObject
{
    explicit Named (const juce::String& n) { SetName (n, true); }
};

/** The children's names in order, "-" for an empty slot, "*" after a child whose flag is set. */
juce::String Describe (const ChildListData& list)
{
    juce::StringArray parts;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        auto* child = list.GetChild (i);
        // The star comes from the child's own flag, not from the list's index, so the text can
        // star one child while the stored selection points at another.
        parts.add (child == nullptr ? "-" : child->GetName() + (child->IsSelected() ? "*" : ""));
    }
    return parts.joinIntoString (" ");
}

// One table row: the list to start from, the operation, and both kinds of selection expected
// afterwards.
struct ListCase
{
    const char* label;
    int count;        // children a, b, c, ... appended in order
    int selected;     // selection before the operation (flags cleared first)
    // Gets the original children as well as the list, so a row can pass a child by pointer or set
    // its flag first.
    std::function<void (TestList&, juce::ReferenceCountedArray<ServerObject>&)> operation;
    const char* after;
    int storedSelection;
};
}

TEST (ChildListData, ListOperationsCaseTable)
{
    using Children = juce::ReferenceCountedArray<ServerObject>;

    // Index and flag move separately. Appending a to "a b" again stores 1, the last index, yet
    // stars a at 0. Removing index 0 of "a b c" while 1 is selected leaves 1, which now means c
    // instead of b. The return value does not tell whether anything moved: MoveChild (5, 1)
    // returns true, moves nothing and still selects 1, while MoveChild (-2, 1) returns false and
    // leaves the selection at 0. A target of -1 means the last place, but -2 is refused.
    const ListCase cases[] = {
        { "append selects the last index and sets the flag", 2, 0,
          [] (TestList& l, Children&) { l.AppendChild (new Named ("x")); }, "a b x*", 2 },
        { "appending a new child without the search does as appending", 2, 0,
          [] (TestList& l, Children&) { l.AppendNewChild (new Named ("x")); }, "a b x*", 2 },
        { "appending the same child twice keeps one entry", 2, 0,
          [] (TestList& l, Children& c) { l.AppendChild (c[0].get()); }, "a* b", 1 },
        { "insert selects the index, not the flag", 3, 2,
          [] (TestList& l, Children&) { l.InsertChildAt (new Named ("x"), 1); }, "a x b c", 1 },
        { "insert beyond the end appends and selects nothing", 3, 1,
          [] (TestList& l, Children&) { l.InsertChild (new Named ("x"), 7); }, "a b c x", -1 },
        { "removing the selected last child selects the one before", 3, 2,
          [] (TestList& l, Children&) { l.RemoveChild (2, false); }, "a b", 1 },
        { "removing the only child leaves index 0 on an empty list", 1, 0,
          [] (TestList& l, Children&) { l.RemoveChild (0, false); }, "", 0 },
        { "removing before the selection keeps the number", 3, 1,
          [] (TestList& l, Children&) { l.RemoveChild (0, false); }, "b c", 1 },
        { "keepSlot empties the slot", 3, 0,
          [] (TestList& l, Children&) { l.RemoveChild (1, true); }, "a - c", 0 },
        { "removing outside the list changes nothing", 2, 1,
          [] (TestList& l, Children&) { l.RemoveChild (5, false); l.RemoveChild (-1, false); }, "a b", 1 },
        { "remove by pointer", 3, 0,
          [] (TestList& l, Children& c) { l.RemoveChildObject (c[1].get()); l.RemoveChildObject (nullptr); }, "a c", 0 },
        { "move to -1 goes to the end and selects it", 3, 0,
          [] (TestList& l, Children&) { EXPECT_TRUE (l.MoveChild (0, -1)); }, "b c a", 2 },
        { "move beyond the end goes to the end", 3, 0,
          [] (TestList& l, Children&) { EXPECT_TRUE (l.MoveChild (0, 9)); }, "b c a", 2 },
        { "move from outside moves nothing but selects", 3, 0,
          [] (TestList& l, Children&) { EXPECT_TRUE (l.MoveChild (5, 1)); }, "a b c", 1 },
        { "move with a negative index fails", 3, 0,
          [] (TestList& l, Children&) { EXPECT_FALSE (l.MoveChild (-2, 1)); EXPECT_FALSE (l.MoveChild (0, -2)); }, "a b c", 0 },
        { "swap with -1 takes the last index and keeps the selection", 3, 1,
          [] (TestList& l, Children&) { EXPECT_TRUE (l.SwapChildren (0, -1)); }, "c b a", 1 },
        { "swap outside the list swaps nothing", 3, 1,
          [] (TestList& l, Children&) { EXPECT_TRUE (l.SwapChildren (0, 5)); EXPECT_FALSE (l.SwapChildren (-1, 0)); }, "a b c", 1 },
        { "deselecting while selected clears the flags", 3, 1,
          [] (TestList& l, Children& c) { c[1]->SetSelected (true); c[2]->SetSelected (true); l.SetSelectedChild (-1); }, "a b c", -1 },
        { "selecting beyond the list selects nothing and keeps flags", 3, 1,
          [] (TestList& l, Children& c) { c[2]->SetSelected (true); l.SetSelectedChild (3); }, "a b c*", -1 },
        { "selecting by index does not set the flag", 3, -1,
          [] (TestList& l, Children&) { l.SetSelectedChild (2); }, "a b c", 2 },
        { "deselect all", 3, 2,
          [] (TestList& l, Children& c) { c[0]->SetSelected (true); l.DeselectAll(); }, "a b c", -1 },
        { "clear", 3, 2,
          [] (TestList& l, Children&) { l.ClearChildren(); }, "", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::ReferenceCountedObjectPtr<TestList> list = new TestList();
        // Holds a count of its own on each child, so a pointer such as c[1] stays valid after the
        // operation has removed that child from the list.
        Children children;
        for (int i = 0; i < c.count; ++i)
        {
            children.add (new Named (juce::String::charToString ((juce::juce_wchar) ('a' + i))));
            list->AppendChild (children.getLast().get());
        }
        // Appending flagged each child and moved the index to the last one. Both are reset here,
        // so a star in the result can only come from the operation, and the index starts from the
        // row's value.
        list->ClearChildSelectedFlags();
        list->SetSelectedChild (c.selected);

        c.operation (*list, children);
        EXPECT_EQ (Describe (*list), juce::String (c.after));
        EXPECT_EQ (list->StoredSelection(), c.storedSelection);
    }
}

// Asks for child -1 under three stored selections: -1 on a new list, 0 on a list that has become
// empty, and -1 with a child present. Each must give null and not reach outside the array.
TEST (ChildListData, ReadersCheckTheBoundsOfTheSelection)
{
    juce::ReferenceCountedObjectPtr<TestList> list = new TestList();
    EXPECT_EQ (list->GetChild (-1), nullptr);
    EXPECT_EQ (list->GetSelectedChildIndex(), -1);

    // This pointer keeps the child alive after the list lets go of it, so its parent and count can
    // still be read. The count of 1 expected below is this pointer's own.
    ServerObject::Ptr only = new Named ("only");
    list->AppendChild (only.get());
    list->RemoveChild (0, false);
    EXPECT_EQ (list->StoredSelection(), 0);
    EXPECT_EQ (list->GetSelectedChildIndex(), -1) << "empty list, whatever is stored";
    EXPECT_EQ (list->GetChild (-1), nullptr);
    EXPECT_EQ (only->GetParent(), list.get()) << "a removed child keeps its former parent";
    EXPECT_EQ (only->getReferenceCount(), 1) << "the list released its count";

    list->AppendChild (new Named ("a"));
    list->SetSelectedChild (-1);
    EXPECT_EQ (list->GetChild (-1), nullptr);
    EXPECT_EQ (list->GetChild (0)->GetName(), "a");
    EXPECT_EQ (list->GetChild (1), nullptr);
}

TEST (ChildListData, FindsRenamesAndSorts)
{
    juce::ReferenceCountedObjectPtr<TestList> list = new TestList();
    for (auto n : { "track 9", "Track 10", "Bass", "bass" })
        list->AppendChild (new Named (n));

    // Name lookup respects case: "Bass" at 2 is passed over and "bass" at 3 is found. Making names
    // unique, tested further down, ignores case.
    EXPECT_EQ (list->IndexOfChildByName ("bass"), 3);
    EXPECT_EQ (list->IndexOfChildByName ("BASS"), -1);
    EXPECT_EQ (list->IndexOfChildByUidText (list->GetChild (1)->GetUidString()), 1);
    // Works only while the uid's text contains a lower-case letter, since toUpperCase leaves
    // digits as they are.
    EXPECT_EQ (list->IndexOfChildByUidText (list->GetChild (1)->GetUidString().toUpperCase()), -1);
    EXPECT_EQ (list->IndexOfChildObject (list->GetChild (2)), 2);

    Named stranger ("x");
    // The object is on the stack. Without this extra count, a temporary counted pointer inside the
    // lookup would drop it to zero and delete it. The matching call below returns the count to
    // zero without deleting, before the destructor runs.
    stranger.incReferenceCount();
    EXPECT_EQ (list->IndexOfChild (&stranger), -1);
    EXPECT_EQ (list->IndexOfChild (nullptr), -1);
    stranger.decReferenceCountWithoutDeleting();

    // Renaming a child to the name it has adds no number, although "bass" is in the list too.
    EXPECT_EQ (list->RenameChild ("Bass", "Bass", true), "Bass");
    EXPECT_EQ (list->RenameChild ("Bass", "Low", false), "Low");
    EXPECT_FALSE (list->GetChild (2)->IsNameSetByUser());
    EXPECT_EQ (list->RenameChild ("nobody", "x", true), "");
    EXPECT_EQ (list->SetChildName (-1, "x", true), "");

    list->SortChildren();
    // The order ignores case and compares digits as numbers, so 9 comes before 10.
    EXPECT_EQ (Describe (*list), "bass* Low* track 9* Track 10*") << "appending set every flag";
}

TEST (ChildListData, UniqueAndNumberedNames)
{
    struct Row { const char* text; std::initializer_list<const char*> existing; const char* unique; };
    // " Drums " is trimmed, matches "drums" without regard to case, finds #2 taken as well and
    // ends at #3. "Bass #9" counts on from its own suffix to #10, but the bare 5 in "Take 5" is
    // part of the name, so that one gets #2.
    const Row rows[] = {
        { " Drums ", { "drums", "Drums #2" }, "Drums #3" },
        { "Take 5", { "Take 5" }, "Take 5 #2" },
        { "Bass #9", { "bass #9" }, "Bass #10" },
        { "Keys", { "Bass" }, "Keys" },
        { "   ", { "" }, "" },
    };

    for (const auto& row : rows)
    {
        juce::ReferenceCountedObjectPtr<TestList> list = new TestList();
        for (auto n : row.existing)
            list->AppendChild (new Named (n));
        list->InsertChild (nullptr, -1); // a null child is ignored
        EXPECT_EQ (list->MakeUniqueChildName (row.text), juce::String (row.unique)) << row.text;
    }

    // The index a file's reader uses gives the same names as the scan, also when the list
    // changes between answers.
    juce::ReferenceCountedObjectPtr<TestList> indexed = new TestList(), scanned = new TestList();
    for (auto* list : { indexed.get(), scanned.get() })
        list->AppendChild (new Named ("Riff #3"));
    // Built once, before the list grows, so its later answers depend on it keeping up with
    // children added and removed behind it.
    UniqueChildNames names (*indexed);
    const char* const texts[] = { "Riff", "riff", " RIFF ", "Riff #2", "Riff", "Lead", "", "Riff #2", "lead" };
    int step = 0;
    for (auto* text : texts)
    {
        // The scan's answer goes into both lists, so they hold the same names in the same order at
        // each step and any difference comes from the index.
        const auto expected = scanned->MakeUniqueChildName (text);
        EXPECT_EQ (names.Make (text), expected) << text << " at " << step;
        for (auto* list : { indexed.get(), scanned.get() })
            list->AppendChild (new Named (expected));
        // After the fifth text the first child leaves both lists, so the index has to forget a
        // name too. The later "Riff #2" is taken by "riff #2" and must land on the freed "Riff
        // #3".
        if (++step == 5)
            for (auto* list : { indexed.get(), scanned.get() })
                list->RemoveChildAt (0, false);   // "Riff #3" is free again
    }

    // The list's numbering is the shell's numbered-name rule.
    EXPECT_EQ (MakeNextNumberedName ("Drums #2"), "Drums #3");
    EXPECT_EQ (MakeNextNumberedName ("Take 5"), "Take 5 #2");
    // A suffix of #0 does not count as a number to continue from, so it stays in the name and #2
    // is added.
    EXPECT_EQ (MakeNextNumberedName ("Bass #0"), "Bass #0 #2");
}
