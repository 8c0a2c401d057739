/*
 * Checks how a model object turns into XML attributes and back, and how its name, uid, ancestry
 * and copies behave. The reading tests fill an element, by hand or with WriteXml, pass it to
 * ReadXml and compare the getters, so the object's own output is covered as well as missing,
 * oversized or malformed values. Lists are built from Node, while the uid text tests use plain
 * ServerObject instances. The translation test changes a process-wide setting and relies on a
 * scoped helper to undo it.
 */
#include "model/ChildListData.h"
#include "model/ModelXmlNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct Node : ChildListData
{
    // The new object has no owner yet, so the caller must put it in a Ptr or hand it to a list at
    // once. With byUser left false the name counts as given by the program.
    static Node* Make (const juce::String& n, bool byUser = false)
    {
        auto* node = new Node();
        node->SetName (n, byUser);
        return node;
    }
};

juce::String WriteToText (const ServerObject& object)
{
    juce::XmlElement element ("object");
    object.WriteXml (&element);
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** Installs a one-entry translation for the test's lifetime. */
struct ScopedTranslation
{
    ScopedTranslation (const char* from, const char* to)
    {
        // setCurrentMappings takes ownership of the new object. The text follows JUCE's
        // translation format, a language line and then quoted pairs, and the false keeps the
        // lookup case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
            "language: Test\n\"" + juce::String (from) + "\" = \"" + juce::String (to) + "\"\n", false));
    }
    // Null deletes the installed mapping, so tests that run later see untranslated text again.
    ~ScopedTranslation() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};
}

TEST (ServerObject, CommonAttributesRoundTripByteStable)
{
    ChildListData::Ptr original = Node::Make ("Lead Synth", true);
    original->SetDescription ("bright & <loud>");
    // With alpha zero the eight digits would be 00102030, so the written form shows whether
    // leading zeros are dropped.
    original->SetColour (juce::Colour (0x00102030u));
    original->SetSelected (true);
    original->SetSelectedChild (-1);

    const auto first = WriteToText (*original);
    // The "=" keeps the search from matching selected_child, which is written and starts with the
    // same word.
    EXPECT_FALSE (first.contains (juce::String (ModelXml::selected) + "=")) << "selected is never written";
    EXPECT_TRUE (first.contains ("color=\"102030\"")) << "lower-case hex without leading zeros: " << first;
    EXPECT_TRUE (first.contains ("version=\"4\""));
    EXPECT_TRUE (first.contains ("selected_child=\"-1\""));

    auto element = juce::parseXML (first);
    ASSERT_NE (element, nullptr);

    ChildListData::Ptr reloaded = new Node();
    ASSERT_TRUE (reloaded->ReadXml (element.get()));
    // Comparing the second writing with the first catches any attribute lost, added or formatted
    // differently, also those without a check of their own below.
    EXPECT_EQ (WriteToText (*reloaded), first);
    EXPECT_EQ (reloaded->GetUid(), original->GetUid());
    EXPECT_EQ (reloaded->GetName(), "Lead Synth");
    EXPECT_EQ (reloaded->GetDescription(), "bright & <loud>");
    EXPECT_EQ (reloaded->GetColour(), juce::Colour (0x00102030u));
    EXPECT_FALSE (reloaded->IsSelected()) << "a new object keeps its own flag";
    EXPECT_EQ (reloaded->GetVersionRead(), 4);
}

TEST (ServerObject, MissingAttributesTakeTheirDefaults)
{
    ChildListData::Ptr object = new Node();
    const auto uidBefore = object->GetUid();
    // Set to true because a new object is unselected: only then can a kept flag be told from one
    // reset to its default.
    object->SetSelected (true);

    juce::XmlElement empty ("object");
    ASSERT_TRUE (object->ReadXml (&empty));
    EXPECT_TRUE (object->IsNameSetByUser()) << "a missing name_set_by_user counts as set by the user";
    EXPECT_NE (object->GetUid(), uidBefore) << "a missing uid gives a fresh random one";
    EXPECT_FALSE (object->GetUid().isNull());
    EXPECT_TRUE (object->IsSelected()) << "a missing selected keeps the flag";
    EXPECT_EQ (object->GetColour(), juce::Colour (0xffffffffu));
    EXPECT_EQ (object->GetVersionRead(), 0);
    EXPECT_EQ (object->GetSelectedChildIndex(), -1);

    EXPECT_FALSE (object->ReadXml (nullptr)) << "a list refuses a null element";
}

TEST (ServerObject, NumbersBeyondTheIntRangeSaturate)
{
    ChildListData::Ptr object = new Node();
    object->AppendChild (Node::Make ("a"));
    object->AppendChild (Node::Make ("b"));
    juce::XmlElement element ("object");
    element.setAttribute (ModelXml::version, "-2147483648");
    // Twenty digits exceed 64 bits as well, so the number must be clamped while it is parsed, not
    // after a conversion to a 64-bit integer.
    element.setAttribute (ModelXml::selectedChild, "99999999999999999999");
    element.setAttribute (ModelXml::nameSetByUser, "4294967296");   // wrapped to 0 before: not by the user
    element.setAttribute (ModelXml::selected, "-4294967295");        // wrapped to 1 before: selected
    ASSERT_TRUE (object->ReadXml (&element));
    EXPECT_EQ (object->GetVersionRead(), std::numeric_limits<int>::min());
    EXPECT_EQ (object->GetSelectedChildIndex(), std::numeric_limits<int>::max());
    // The index -1 asks for the selected child. The selection now stands at the int maximum with
    // two children in the list, so the lookup has to check the bound and give null.
    EXPECT_EQ (object->GetChild (-1), nullptr) << "a selection beyond the list names no child";
    EXPECT_TRUE (object->IsNameSetByUser());
    EXPECT_FALSE (object->IsSelected());

    // The object still holds the clamped values of the first read, so this also shows that text
    // without a number resets the setting instead of leaving the old one.
    element.setAttribute (ModelXml::selectedChild, "words");
    element.setAttribute (ModelXml::version, "");
    ASSERT_TRUE (object->ReadXml (&element));
    EXPECT_EQ (object->GetSelectedChildIndex(), -1) << "no number: the default of no selection";
    EXPECT_EQ (object->GetVersionRead(), 0);
}

TEST (ServerObject, ReadsColoursAndShortUids)
{
    ChildListData::Ptr object = new Node();
    juce::XmlElement element ("object");

    element.setAttribute (ModelXml::colour, "FF102030");
    element.setAttribute (ModelXml::uid, "0102");
    object->ReadXml (&element);
    EXPECT_EQ (object->GetColour(), juce::Colour (0xff102030u));
    EXPECT_EQ (object->GetUidString(), "01020000000000000000000000000000") << "missing bytes are zero";

    // Six digits leave alpha at zero: 0000ff becomes 0x000000ff and is not made opaque.
    element.setAttribute (ModelXml::colour, "0000ff");
    object->ReadXml (&element);
    EXPECT_EQ (object->GetColour().getARGB(), 0x000000ffu) << "leading zeros are accepted too";
}

TEST (ServerObject, OnlyProgramGivenNamesAreTranslatedOnReading)
{
    ScopedTranslation translation ("Bass", "Basse");
    ChildListData::Ptr object = new Node();

    juce::XmlElement element ("object");
    element.setAttribute (ModelXml::name, "Bass");

    element.setAttribute (ModelXml::nameSetByUser, 0);
    object->ReadXml (&element);
    EXPECT_EQ (object->GetName(), "Basse");

    element.setAttribute (ModelXml::nameSetByUser, 1);
    object->ReadXml (&element);
    EXPECT_EQ (object->GetName(), "Bass") << "a name the user typed loads as typed";

    element.removeAttribute (ModelXml::nameSetByUser);
    object->ReadXml (&element);
    EXPECT_EQ (object->GetName(), "Bass");
}

TEST (ServerObject, NamesCopiesAndAncestry)
{
    ChildListData::Ptr a = Node::Make ("A");
    a->SetName ("", true);
    EXPECT_FALSE (a->IsNameSetByUser()) << "an empty name is never the user's";
    a->SetName ("Mine", true);
    EXPECT_TRUE (a->IsNameSetByUser());

    ChildListData::Ptr root = Node::Make ("root"), middle = Node::Make ("middle"), leaf = Node::Make ("leaf");
    root->AppendChild (middle.get());
    middle->AppendChild (leaf.get());
    EXPECT_TRUE (root->IsAncestorOf (leaf.get()));
    EXPECT_TRUE (middle->IsAncestorOf (leaf.get()));
    EXPECT_FALSE (leaf->IsAncestorOf (leaf.get())) << "the walk starts at the parent";
    EXPECT_FALSE (leaf->IsAncestorOf (root.get()));
    EXPECT_FALSE (root->IsAncestorOf (nullptr));

    // A copy that carries the root's uid counts as the root.
    ChildListData::Ptr rootTwin = new Node();
    // Reading the root's element gives the twin the same uid. The twin is another object that
    // leaf's parents do not point to, so IsAncestorOf can only succeed by comparing uids, not
    // pointers.
    juce::XmlElement element ("object");
    root->WriteXml (&element);
    rootTwin->ReadXml (&element);
    EXPECT_TRUE (rootTwin->IsAncestorOf (leaf.get()));

    ChildListData::Ptr copy = new Node();
    a->SetDescription ("d");
    a->SetColour (juce::Colours::red);
    a->SetSelected (true);
    copy->CopyFrom (a.get());
    EXPECT_EQ (copy->GetName(), "Mine");
    EXPECT_TRUE (copy->IsNameSetByUser());
    EXPECT_EQ (copy->GetDescription(), "d");
    EXPECT_EQ (copy->GetColour(), juce::Colours::red);
    EXPECT_TRUE (copy->IsSelected());
    EXPECT_EQ (copy->GetOriginUid(), a->GetUid());
    EXPECT_NE (copy->GetUid(), a->GetUid());
    EXPECT_EQ (a->GetOriginUid(), a->GetUid()) << "the origin is the object itself at construction";

    EXPECT_EQ (root->GetParentSelectedIndex(), -1);
    EXPECT_EQ (leaf->GetParentSelectedIndex(), 0);
}

TEST (ServerObjectUid, TextMatchIsExactlyTheUidsOwnText)
{
    // Every lookup by uid compares without formatting: the answer must be the formatted text's.
    for (int k = 0; k < 50; ++k)
    {
        ServerObject object;
        const auto text = object.GetUidString();
        ASSERT_EQ (text.length(), 32);
        ServerObject other;
        // The expected result is the string comparison itself, so a uid that happens to contain no
        // letters, whose upper-case form equals the text, is still judged correctly.
        for (const auto& probe : { text, text.toUpperCase(), text.dropLastCharacters (1), text + "0", juce::String(),
                                   text.substring (0, 8) + "-" + text.substring (8), other.GetUidString() })
            EXPECT_EQ (object.HasUidText (probe), probe == text) << probe;
    }
}

TEST (ServerObjectUid, AUidWrittenWithDashesOrCapitalsIsReadAsTheObjectsOwnText)
{
    ServerObject object;
    const auto text = object.GetUidString();
    const auto dashed = object.GetUid().toDashedString();
    struct Case
    {
        juce::String given, expected;
    };
    const Case cases[] = {
        { text, text },
        { text.toUpperCase(), text },
        { dashed, text },
        { dashed.toUpperCase(), text },
        // Not a uid: kept, so it still finds nothing.
        { text.dropLastCharacters (1), text.dropLastCharacters (1) },
        { text + "0", text + "0" },
        { dashed + "-0", dashed + "-0" },
        { "{" + dashed + "}", "{" + dashed + "}" },
        { "Chain 1", "Chain 1" },
        { {}, {} },
    };
    // Each spelling is checked twice: the converted text itself, and whether that text then finds
    // the object. Only the four spellings of the full uid may do so; 31 or 33 digits, an extra
    // group, braces or other words pass through unchanged and match nothing.
    for (const auto& c : cases)
    {
        EXPECT_EQ (ServerObject::UidTextAsWritten (c.given), c.expected) << c.given;
        EXPECT_EQ (object.HasUidText (ServerObject::UidTextAsWritten (c.given)), c.expected == text) << c.given;
    }
}
