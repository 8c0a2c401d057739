#pragma once

#include "server/ServerValue.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** Base of every object of the song model (and of the sound library's sounds and the drum
    sampler's drum sounds): a reference-counted object with a unique id, a parent back link, a
    name, a description, a colour and a selected flag. It reads and writes its common XML
    attributes and answers the command server's property reads and writes by DF_ id.

    The count is atomic; the object deletes itself when it falls to zero. Names, colours and
    selection change on the message thread through the command server, or on the thread that
    holds the server lock; the audio thread reads objects only while that lock is held. The
    base takes no lock of its own. */
class ServerObject : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ServerObject>;

    ServerObject();
    ~ServerObject() override;

    /** The owning object; not counted (a parent counts its children, never the reverse). */
    virtual void SetParent (ServerObject* newParent);

    /** The index that -1 stands for in this object's parent; -1 in the base. */
    virtual int GetParentSelectedIndex() const;

    /** Whether this object's uid appears on the parent chain of the other (from its parent up).
        Compared by uid, so a copy that carries its source's uid counts as that source. */
    virtual bool IsAncestorOf (const ServerObject* other) const;

    virtual void SetColour (juce::Colour newColour);
    virtual juce::Colour GetColour() const;

    /** The DT_ id of the object's class; 0 in the base. */
    virtual int GetDataType() const;

    virtual juce::String GetName() const;

    /** The flag becomes byUser, except that an empty name always clears it. */
    virtual void SetName (const juce::String& newName, bool byUser);

    /** Property access by DF_ id for live controls and automation; index names a sub-object
        (such as a send), -1 when none. The base ignores writes and answers empty values. */
    virtual void SetProperty (int function, int index, const ServerValue& value);
    virtual ServerValue GetProperty (int function, int index);

    /** Name (through SetName), description, colour and selected flag of the other, whose uid
        becomes this object's origin. Uid, parent, versions and owner kind stay. */
    virtual void CopyFrom (const ServerObject* other);

    /** The common attributes; a missing one keeps its default. Always true. */
    virtual bool ReadXml (const juce::XmlElement* element);

    /** The common attributes, "selected" excepted. */
    virtual void WriteXml (juce::XmlElement* element) const;

    ServerObject* GetParent() const noexcept { return parent; }
    const juce::Uuid& GetUid() const noexcept { return uid; }
    juce::String GetUidString() const { return uid.toString(); }
    /** GetUidString() == text, without formatting the uid: lookups compare it with every object
        of a song. */
    bool HasUidText (const juce::String& text) const noexcept;
    /** A uid that a file names an object by, in the form GetUidString writes: other writers
        put dashes between its groups or write its digits in capitals, and the object itself
        reads either (ReadXml), so a reference to it must find it too. Text that is not 32 hex
        digits, dashes aside, is returned as it is. */
    static juce::String UidTextAsWritten (const juce::String& text);
    const juce::Uuid& GetOriginUid() const noexcept { return originUid; }
    /** A new random uid, which also becomes the origin: an imported object is its own source. */
    void RenewUid() { uid = juce::Uuid(); originUid = uid; }

    void SetSelected (bool flag) noexcept { selected = flag; }
    bool IsSelected() const noexcept { return selected; }
    bool IsNameSetByUser() const noexcept { return nameSetByUser; }

    const juce::String& GetDescription() const noexcept { return description; }
    void SetDescription (const juce::String& text) { description = text; }

    int GetOwnerKind() const noexcept { return ownerKind; }
    void SetOwnerKind (int kind) noexcept { ownerKind = kind; }

    int GetVersionRead() const noexcept { return versionRead; }

protected:
    juce::String description;
    int ownerKind = 0;
    juce::Uuid uid;
    juce::Uuid originUid;
    ServerObject* parent = nullptr;
    juce::String name;
    bool nameSetByUser = false;
    juce::Colour colour { 0xffffffffu };
    bool selected = false;
    int versionRead = 0;
    int versionWritten = 4;

    JUCE_DECLARE_NON_COPYABLE (ServerObject)
};
