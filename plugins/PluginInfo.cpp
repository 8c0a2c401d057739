/*
 * Converts plug-in list entries to and from XML and derives facts about them, such as format texts
 * and kind bits. Flags are stored as the presence or absence of empty child elements, so reading
 * one means looking for its tag. The framework's description is nested inside the entry and goes
 * through a cleaned copy when read back. The built-in, excluded and drum flags are not stored, and
 * reading leaves them as they were.
 */
#include "plugins/PluginInfo.h"

#include "app/XmlFileHelpers.h"
#include "plugins/PluginListXmlNames.h"
#include "plugins/SoundXmlNames.h"

namespace
{
// Ordered by the Format codes less one: formatVst3 is 2 and finds its text at position 1.
const char* const formatTexts[] = { "VST", "VST3", "component", "DX" };
}

juce::String PluginInfo::GetFormatText (int code)
{
    return code >= formatVst && code <= formatDx ? juce::String (formatTexts[code - 1]) : juce::String ("???");
}

int PluginInfo::GetFormatCode (const juce::String& text) noexcept
{
    for (int i = 0; i < (int) juce::numElementsInArray (formatTexts); ++i)
        if (text == formatTexts[i])
            return i + 1;
    return formatUnknown;
}

bool PluginInfo::HasHcplExtension (const juce::String& filename)
{
    // The last dot counts and stays in the compared text: "a.b.HCPL" gives ".HCPL". Without a dot
    // the index is -1 and the answer is false.
    const int dot = filename.lastIndexOfChar ('.');
    return dot >= 0 && filename.substring (dot).equalsIgnoreCase (SoundXml::hcplExtension);
}

int PluginInfo::GetKindBits() const noexcept
{
    const int ins = description.numInputChannels, outs = description.numOutputChannels;
    int bits = 0;
    if (description.isInstrument)
        bits |= kindInstrument;
    // An instrument with 2 inputs and 2 outputs gets 1 + 2 = 3, while a non-instrument with
    // outputs only gets 0.
    if (ins > 0 && outs > 0)
        bits |= kindAudioEffect;
    if (! description.isInstrument && ins == 0 && outs == 0)
        bits |= kindMidiEffect;
    return bits;
}

void PluginInfo::WriteXml (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    auto* e = parent->createNewChildElement (PluginListXml::entry);
    e->setAttribute (PluginListXml::filename, filename);
    e->setAttribute (PluginListXml::fullFilename, full_filename);
    if (quarantined)
        AddXmlChild (e, PluginListXml::quarantined);
    // Stored inverted: a missing element reads back as blocked, which is also the field's default.
    if (! block_ccs)
        AddXmlChild (e, PluginListXml::allowCcs);
    if (plugin_64_bit)
        AddXmlChild (e, PluginListXml::plugin64Bit);
    AddXmlChildWithText (e, PluginListXml::name, name);
    AddXmlChildWithText (e, PluginListXml::format, GetFormatText (format));
    e->addChildElement (description.createXml().release());
}

void PluginInfo::ReadXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! IsXmlTag (*element, PluginListXml::entry))
        return;

    filename = element->getStringAttribute (PluginListXml::filename);
    full_filename = element->getStringAttribute (PluginListXml::fullFilename);
    quarantined = HasXmlChild (element, PluginListXml::quarantined);
    block_ccs = ! HasXmlChild (element, PluginListXml::allowCcs);
    plugin_64_bit = HasXmlChild (element, PluginListXml::plugin64Bit);
    name = GetXmlChildText (element, PluginListXml::name);
    format = GetFormatCode (GetXmlChildText (element, PluginListXml::format));

    // Cleared first, so an entry without a nested description does not keep the one from an
    // earlier read.
    description = juce::PluginDescription();
    if (auto* d = FindXmlChild (element, PluginListXml::description))
        ReadPluginDescriptionXml (*d, description);

    hcpl_plugin = HasHcplExtension (filename);
}

bool ReadPluginDescriptionXml (const juce::XmlElement& element, juce::PluginDescription& description)
{
    if (! element.hasTagName (PluginListXml::description))
        return false;

    // The framework reads only attributes; a copy of them with the counts made safe is enough.
    juce::XmlElement safe (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        safe.setAttribute (element.getAttributeName (i), element.getAttributeValue (i));
    // Replaces the copied texts, and only where present, so a missing count is still left to the
    // framework's own default.
    for (auto* count : { "numInputs", "numOutputs" })
        if (element.hasAttribute (count))
            safe.setAttribute (count, GetIntAttributeSafely (element, count, 0));

    return description.loadFromXml (safe);
}
