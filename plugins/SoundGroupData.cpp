/*
 * Keeps a group as references to the catalogue's own sounds and saves it as an XML element. A
 * sound read from a file serves only to look up its catalogue counterpart, which is what joins the
 * group, so the catalogue has to be filled before groups are read. Searches inside a group go by
 * path, or by name, type and built-in flag, not by object.
 */
#include "plugins/SoundGroupData.h"

#include "plugins/SoundXmlNames.h"

namespace
{
/** The catalogue's sound for one read from a file: the first of the same file and name, else
    the last of the same file, else the first of the same name and built-in flag. */
SoundData* matchInCatalogue (const SoundData& read, const juce::ReferenceCountedArray<SoundData>& catalogue)
{
    // A path match replaces an earlier candidate, while a name match only fills an empty one. With
    // hosted entries (p1, X), (p2, Y), (p2, Z) and a read sound (p2, X), the candidate moves from
    // the first to the second to the third, which is returned.
    SoundData* candidate = nullptr;

    for (auto* sound : catalogue)
    {
        if (sound == nullptr)
            continue;

        if (sound->GetFilename().isNotEmpty() && sound->GetFilename() == read.GetFilename())
        {
            if (sound->GetName() == read.GetName())
                return sound;
            candidate = sound;
        }
        else if (candidate == nullptr && sound->GetName().isNotEmpty() && sound->GetName() == read.GetName()
                 && sound->IsInternalPlugin() == read.IsInternalPlugin())
        {
            candidate = sound;
        }
    }

    return candidate;
}
} // namespace

SoundGroupData::SoundGroupData() = default;

SoundGroupData::~SoundGroupData() = default;

void SoundGroupData::WriteXml (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    auto* element = parent->createNewChildElement (SoundXml::group);
    element->setAttribute (SoundXml::name, GetName());
    if (description.isNotEmpty())
        element->setAttribute (SoundXml::description, description);

    // A content sound whose file is gone writes nothing and so drops out of the saved group.
    for (auto* child : children)
        if (auto* sound = dynamic_cast<const SoundData*> (child))
            sound->WriteXml (element);
}

bool SoundGroupData::ReadXmlWithCatalogue (const juce::XmlElement* element, const juce::ReferenceCountedArray<SoundData>& catalogue)
{
    if (element == nullptr || ! element->hasTagName (SoundXml::group))
        return false;

    SetName (element->getStringAttribute (SoundXml::name), false);

    auto* first = element->getChildByName (SoundXml::soundTemplate);
    if (first == nullptr)
        first = element->getChildByName (SoundXml::oldSoundTemplate);

    // Later siblings are walked whatever their tag; ReadXml refuses foreign ones and missing
    // files. A sound without a match is skipped and the group still loads.
    for (auto* child = first; child != nullptr; child = child->getNextElement())
    {
        SoundData::Ptr read = new SoundData();
        if (! read->ReadXml (child) || catalogue.isEmpty())
            continue;

        if (auto* sound = matchInCatalogue (*read, catalogue))
            AppendChild (sound);
    }

    return true;
}

void SoundGroupData::RemoveSound (const SoundData* sound)
{
    // Takes out the first equal sound, which may be another object than the one passed.
    const int index = IndexOfSound (sound);
    if (index >= 0)
        RemoveChild (index, false);
}

int SoundGroupData::IndexOfFilename (const juce::String& path) const
{
    // Sounds can have an empty filename, which an empty path would otherwise match.
    if (path.isEmpty())
        return -1;

    for (int i = 0; i < children.size(); ++i)
        if (auto* sound = dynamic_cast<const SoundData*> (children.getObjectPointerUnchecked (i)))
            if (sound->GetFilename() == path)
                return i;

    return -1;
}

int SoundGroupData::IndexOfSound (const SoundData* sound) const
{
    if (sound == nullptr)
        return -1;

    for (int i = 0; i < children.size(); ++i)
        if (auto* child = dynamic_cast<const SoundData*> (children.getObjectPointerUnchecked (i)))
            if (child->GetName() == sound->GetName() && child->GetType() == sound->GetType()
                && child->IsInternalPlugin() == sound->IsInternalPlugin())
                return i;

    return -1;
}

void SoundGroupData::CopyGroupFrom (const ChildListData& other)
{
    // The copy shares its sound objects with the other group; none is cloned.
    CopyListFrom (&other);

    // Appended as they are, keeping the copied selection and each sound's parent.
    for (int i = 0; i < other.GetCount(); ++i)
        children.add (other.GetChild (i));
}
