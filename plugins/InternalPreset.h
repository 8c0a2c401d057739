#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** One named preset of a built-in processor type: a stored processor state and the pre gain,
    post gain and wet/dry mix that the song model applies to the processor's slot.

    Presets are counted: a list hands out references, so a preset a reader holds survives its
    list being reloaded. A preset's fields are written only before it is shared (while it is
    read or created) and by the rename operations of its list, under the list's lock. */
class InternalPreset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<InternalPreset>;

    InternalPreset() = default;

    /** Reads the four attributes (missing ones keep the present values) and the state: the
        first child of a "preset" element, else the element itself. */
    void LoadFromXml (const juce::XmlElement& element);

    /** Sets the four attributes on the element and appends a copy of the state, when there is one. */
    void WriteToXml (juce::XmlElement& element) const;

    /** Writes the preset file presetFolder/<type name>/<legal name>.presets: the element (the
        preset's own state element, or a "preset" element without state) with the attributes
        and, as its last child, a copy of itself. The preset's file becomes that path. Returns
        whether the file was written. */
    bool Save (const juce::XmlElement& element, int type, const juce::File& presetFolder, bool keepOtherFiles = false);

    /** Writes the preset file from the preset's own state. With keepOtherFiles an existing file
        of the same name is kept and a numbered name is taken instead. */
    bool SaveOwnState (int type, const juce::File& presetFolder, bool keepOtherFiles = false);

    /** Removes the preset's own file: to the trash, or deleted at its expected path when the
        trash cannot take it. A preset read from a list file shares that file with the others
        and leaves it alone (the list is rewritten without it). Returns whether it is gone. */
    bool DeleteFile (int type, const juce::File& presetFolder);

    void SetFile (const juce::File& newFile, bool isListFile = false);
    const juce::File& GetFile() const noexcept { return file; }
    bool IsFromListFile() const noexcept { return fromListFile; }

    /** The file a preset of the type and name is saved to; none when the name has no legal characters. */
    static juce::File GetPresetFile (int type, const juce::String& presetName, const juce::File& presetFolder);
    static juce::File GetTypeFolder (int type, const juce::File& presetFolder);

    juce::String name;
    double preGain = 1.0;
    double postGain = 1.0;
    double wetDryMix = 0.5;
    std::unique_ptr<juce::XmlElement> state;

private:
    juce::File file;
    bool fromListFile = false;

    JUCE_DECLARE_NON_COPYABLE (InternalPreset)
};
