#pragma once

#include "plugins/SoundData.h"

/** A named, ordered set of sounds of the catalogue, such as one category. Its children are the
    catalogue's own sound objects, shared with the catalogue and other groups (a sound's
    uncounted parent link is the last group that inserted it; a copy leaves it). Its XML is the
    "group" element of the category file.

    Changed and read under the sound manager's lock; no lock of its own. */
class SoundGroupData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundGroupData>;

    SoundGroupData();
    ~SoundGroupData() override;

    /** Appends a "group" element to the parent: "name", "description" when not empty and one
        "sound_template" per sound that writes one, in group order. */
    void WriteXml (juce::XmlElement* parent) const override;

    /** Reads a "group" element, mapping each of its sounds to a sound of the catalogue (the same
        file and name first, else the last of the same file, else the first of the same name
        and built-in flag); sounds that match nothing are left out. False for another tag. */
    virtual bool ReadXmlWithCatalogue (const juce::XmlElement* element, const juce::ReferenceCountedArray<SoundData>& catalogue);

    /** Removes the child at IndexOfSound (nothing when absent). */
    virtual void RemoveSound (const SoundData* sound);

    /** The first sound whose filename equals the path exactly; -1 for an empty path or none. */
    virtual int IndexOfFilename (const juce::String& path) const;

    /** The first sound of the same name (exact), type and built-in flag; -1 for null or none. */
    virtual int IndexOfSound (const SoundData* sound) const;

    SoundData* GetSound (int index) const { return dynamic_cast<SoundData*> (GetChild (index)); }

    /** The other list's common attributes and selected index, then all of its children (the same
        objects) appended. */
    void CopyGroupFrom (const ChildListData& other);
};
