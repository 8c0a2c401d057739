/*
 * Converts a preset to and from XML and manages its file on disk. Loading accepts two forms: a
 * preset element wrapping the state, or the state element itself. Saving to a file writes the
 * given element with the preset's attributes, plus a copy of itself as last child.
 */
#include "plugins/InternalPreset.h"

#include "app/XmlFileHelpers.h"
#include "platform/RecycleBin.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PresetXmlNames.h"

void InternalPreset::LoadFromXml (const juce::XmlElement& element)
{
    // A missing attribute leaves the current value in place, because each field is passed as its
    // own default.
    name = element.getStringAttribute (PresetXmlNames::name, name);
    preGain = element.getDoubleAttribute (PresetXmlNames::preGain, preGain);
    postGain = element.getDoubleAttribute (PresetXmlNames::postGain, postGain);
    wetDryMix = element.getDoubleAttribute (PresetXmlNames::wetDryMix, wetDryMix);

    if (IsXmlTag (element, PresetXmlNames::preset))
    {
        // Only the first child is taken as the state; an empty element or leading text clears it.
        auto* first = element.getFirstChildElement();
        state.reset (first != nullptr && ! first->isTextElement() ? new juce::XmlElement (*first) : nullptr);
    }
    else
    {
        state = std::make_unique<juce::XmlElement> (element);
    }
}

void InternalPreset::WriteToXml (juce::XmlElement& element) const
{
    element.setAttribute (PresetXmlNames::name, name);
    element.setAttribute (PresetXmlNames::preGain, preGain);
    element.setAttribute (PresetXmlNames::postGain, postGain);
    element.setAttribute (PresetXmlNames::wetDryMix, wetDryMix);

    if (state != nullptr)
        element.addChildElement (new juce::XmlElement (*state));
}

juce::File InternalPreset::GetTypeFolder (int type, const juce::File& presetFolder)
{
    const auto typeName = GetInternalPluginName (type);
    return typeName.isNotEmpty() ? presetFolder.getChildFile (typeName) : juce::File();
}

juce::File InternalPreset::GetPresetFile (int type, const juce::String& presetName, const juce::File& presetFolder)
{
    const auto folder = GetTypeFolder (type, presetFolder);
    const auto legal = juce::File::createLegalFileName (presetName).trim();
    if (folder == juce::File() || legal.isEmpty())
        return {};

    return folder.getChildFile (legal + PresetXmlNames::extension);
}

bool InternalPreset::Save (const juce::XmlElement& element, int type, const juce::File& presetFolder, bool keepOtherFiles)
{
    auto target = GetPresetFile (type, name, presetFolder);
    if (target == juce::File())
        return false;
    // Only the file gets a different name; the name attribute written below stays the preset's
    // own.
    if (keepOtherFiles && target.exists())
        target = target.getNonexistentSibling (false);

    // A state read back from a preset file already ends with the copy of itself that the
    // file form carries; it is replaced, not nested once more on every save.
    juce::XmlElement root (element);
    if (auto* last = root.getChildElement (root.getNumChildElements() - 1);
        last != nullptr && ! IsXmlTag (root, PresetXmlNames::preset) && last->getTagName() == root.getTagName()
        && last->hasAttribute (PresetXmlNames::name) && last->hasAttribute (PresetXmlNames::preGain))
        root.removeChildElement (last, true);

    root.setAttribute (PresetXmlNames::name, name);
    root.setAttribute (PresetXmlNames::preGain, preGain);
    root.setAttribute (PresetXmlNames::postGain, postGain);
    root.setAttribute (PresetXmlNames::wetDryMix, wetDryMix);
    // The copy is made before it is added, so it holds the attributes set above but not itself.
    // Those attributes are also what the next save looks for to recognise and remove it.
    root.addChildElement (new juce::XmlElement (root));

    if (! SaveXmlFileSafely (root, target, false))
        return false;

    // Reached only after a successful write, so a failed save leaves the preset pointing at its
    // former file.
    SetFile (target, false);
    return true;
}

bool InternalPreset::SaveOwnState (int type, const juce::File& presetFolder, bool keepOtherFiles)
{
    if (state != nullptr)
        return Save (*state, type, presetFolder, keepOtherFiles);

    return Save (juce::XmlElement (PresetXmlNames::preset), type, presetFolder, keepOtherFiles);
}

bool InternalPreset::DeleteFile (int type, const juce::File& presetFolder)
{
    if (! fromListFile && file.existsAsFile() && MoveItemToTrash (file, {}))
        return true;

    // Reached for a list preset, a missing file or a failed move to the bin. An expected file that
    // is absent, or a name that yields no path, counts as success.
    const auto expected = GetPresetFile (type, name, presetFolder);
    return expected == juce::File() || ! expected.existsAsFile() || expected.deleteFile();
}

void InternalPreset::SetFile (const juce::File& newFile, bool isListFile)
{
    file = newFile;
    fromListFile = isListFile;
}
