/*
 * Holds the identity and the common attributes shared by model objects, and moves them between
 * objects and XML. The uid identifies an object in ancestor tests and text lookups, while the
 * origin uid records which object it was copied from. Derived classes override the virtual
 * methods, so CopyFrom and WriteXml go through SetName and GetName where the name is concerned.
 */
#include "model/ServerObject.h"

#include "app/XmlFileHelpers.h"
#include "model/ModelXmlNames.h"

// A default juce::Uuid is random, so a new object is its own origin. This needs uid to be declared
// before originUid, as members are initialised in declaration order.
ServerObject::ServerObject() : originUid (uid) {}

ServerObject::~ServerObject() = default;

void ServerObject::SetParent (ServerObject* newParent) { parent = newParent; }

int ServerObject::GetParentSelectedIndex() const { return -1; }

bool ServerObject::IsAncestorOf (const ServerObject* other) const
{
    if (other == nullptr)
        return false;

    // Starts at the other's parent, so an object is not its own ancestor, and stops at the first
    // null parent.
    for (auto* ancestor = other->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        if (ancestor->uid == uid)
            return true;

    return false;
}

void ServerObject::SetColour (juce::Colour newColour) { colour = newColour; }
juce::Colour ServerObject::GetColour() const { return colour; }

int ServerObject::GetDataType() const { return 0; }

bool ServerObject::HasUidText (const juce::String& text) const noexcept
{
    // The uid's text is its 16 bytes in lower-case hex, as juce::Uuid::toString writes them.
    static constexpr char digits[] = "0123456789abcdef";
    const auto* raw = uid.getRawData();
    auto p = text.getCharPointer();
    for (int i = 0; i < 16; ++i)
    {
        // A text that is too short fails here: its terminator matches no digit, so nothing is read
        // beyond it. A byte 0xa7 must appear as "a" and then "7"; capitals and dashes do not
        // match.
        if (p.getAndAdvance() != (juce::juce_wchar) digits[raw[i] >> 4])
            return false;
        if (p.getAndAdvance() != (juce::juce_wchar) digits[raw[i] & 15])
            return false;
    }
    return p.isEmpty();
}

juce::String ServerObject::UidTextAsWritten (const juce::String& text)
{
    static constexpr char digits[] = "0123456789abcdef";
    // 32 digits and a terminator; the zero fill supplies the latter.
    char written[33] {};
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '-')
            continue;
        const int value = juce::CharacterFunctions::getHexDigitValue (c);
        // A 33rd digit is refused before it could be stored past the end.
        if (value < 0 || count == 32)
            return text;
        written[count++] = digits[value];
    }
    return count == 32 ? juce::String (written) : text;
}

juce::String ServerObject::GetName() const { return name; }

void ServerObject::SetName (const juce::String& newName, bool byUser)
{
    nameSetByUser = byUser && newName.isNotEmpty();
    name = newName;
}

void ServerObject::SetProperty (int, int, const ServerValue&) {}

ServerValue ServerObject::GetProperty (int, int) { return {}; }

void ServerObject::CopyFrom (const ServerObject* other)
{
    if (other == nullptr || other == this)
        return;

    SetName (other->name, other->nameSetByUser);
    description = other->description;
    colour = other->colour;
    selected = other->selected;
    // The direct source is recorded, not the source's own origin: if B is copied from A and C from
    // B, C's origin is B.
    originUid = other->uid;
}

bool ServerObject::ReadXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return true;

    versionRead = GetIntAttributeSafely (*element, ModelXml::version, 0);
    // Read before the name, which depends on it. When the attribute is missing the name counts as
    // the user's and is not translated.
    nameSetByUser = GetIntAttributeSafely (*element, ModelXml::nameSetByUser, 1) > 0;

    // The translation mapping is for names the program gave; a name the user typed is kept.
    if (element->hasAttribute (ModelXml::name))
    {
        const auto storedName = element->getStringAttribute (ModelXml::name);
        name = (! nameSetByUser && storedName.trim().isNotEmpty()) ? juce::translate (storedName) : storedName;
    }

    description = element->getStringAttribute (ModelXml::description, description);

    if (element->hasAttribute (ModelXml::colour))
        colour = juce::Colour ((juce::uint32) element->getStringAttribute (ModelXml::colour).getHexValue32());

    // The uid is replaced in either case: without the attribute the object gets a fresh one. The
    // origin uid is left alone.
    uid = element->hasAttribute (ModelXml::uid) ? juce::Uuid (element->getStringAttribute (ModelXml::uid))
                                                : juce::Uuid();

    selected = GetIntAttributeSafely (*element, ModelXml::selected, selected ? 1 : 0) > 0;
    return true;
}

void ServerObject::WriteXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    element->setAttribute (ModelXml::version, versionWritten);
    element->setAttribute (ModelXml::name, GetName());
    element->setAttribute (ModelXml::nameSetByUser, nameSetByUser ? 1 : 0);
    element->setAttribute (ModelXml::description, description);
    // Alpha comes first in the hex text, so opaque green is written as "ff00ff00", the form
    // ReadXml parses.
    element->setAttribute (ModelXml::colour, juce::String::toHexString (colour.getARGB()));
    element->setAttribute (ModelXml::uid, uid.toString());
}
