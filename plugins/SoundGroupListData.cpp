/*
 * Keeps a list of sound groups whose slot 0 is made in the constructor and then guarded: removing,
 * moving and renaming test for index 0 before they hand over to the base list. The group-named
 * removal and move forward to the overridden methods, so a caller that holds only the base type
 * meets the same guard. Reading adds to what is already there, so a caller that wants just the
 * file's groups starts from a new list.
 */
#include "plugins/SoundGroupListData.h"

#include "plugins/SoundListHelpers.h"
#include "plugins/SoundXmlNames.h"

SoundGroupListData::SoundGroupListData()
{
    SoundGroupData::Ptr all = new SoundGroupData();
    all->SetName (SoundXml::allGroup, true);
    AppendChild (all.get());
}

SoundGroupListData::~SoundGroupListData() = default;

void SoundGroupListData::WriteXml (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    auto* element = parent->createNewChildElement (SoundXml::groupList);
    element->setAttribute (SoundXml::name, GetName());

    // Starts at 1: a new list makes slot 0 itself, so a stored copy would come back as a second
    // one.
    for (int i = 1; i < children.size(); ++i)
        if (auto* group = dynamic_cast<const SoundGroupData*> (children.getObjectPointerUnchecked (i)))
            group->WriteXml (element);
}

void SoundGroupListData::RemoveChild (int index, bool keepSlot)
{
    if (index == 0)
        return;

    ChildListData::RemoveChild (index, keepSlot);
}

bool SoundGroupListData::MoveChild (int from, int to)
{
    // Resolved first, so that -1 in a list with just slot 0 becomes 0 and is refused below.
    if (to == -1)
        to = GetCount() - 1;

    if (from == 0 || to == 0)
        return false;

    return ChildListData::MoveChild (from, to);
}

void SoundGroupListData::RemoveGroup (int index) { RemoveChild (index, false); }

bool SoundGroupListData::MoveGroup (int from, int to) { return MoveChild (from, to); }

bool SoundGroupListData::ReadXmlWithCatalogue (const juce::XmlElement* element, const juce::ReferenceCountedArray<SoundData>& catalogue)
{
    if (element == nullptr || ! element->hasTagName (SoundXml::groupList))
        return false;

    SetName (element->getStringAttribute (SoundXml::name), false);

    for (auto* child = element->getChildByName (SoundXml::group); child != nullptr; child = child->getNextElement())
    {
        // Only what reads as a group joins: an element of another kind would add a nameless one.
        SoundGroupData::Ptr group = new SoundGroupData();
        if (group->ReadXmlWithCatalogue (child, catalogue))
            AddChildUniquelyNamed (this, group.get(), -1);
    }

    SetSelectedChild (0);
    return true;
}

juce::String SoundGroupListData::RenameGroup (int index, const juce::String& newName, bool setByUser)
{
    if (index <= 0)
        return {};

    return SetChildName (index, newName, setByUser);
}
