/*
 * Stores a plug-in state as text children of an element and reads it back, the binary part as
 * base-64.
 */
#include "model/GeneratorPreset.h"

#include "app/XmlFileHelpers.h"
#include "model/TrackXmlNames.h"

void GeneratorPreset::WriteXml (juce::XmlElement& element) const
{
    AddXmlChildWithText (&element, TrackXml::pluginName, plugin_name);
    AddXmlChildWithText (&element, TrackXml::presetName, preset_name);
    AddXmlChildWithText (&element, TrackXml::pluginBlockData, state.toBase64Encoding());
}

void GeneratorPreset::ReadXml (const juce::XmlElement& element)
{
    if (auto* child = FindXmlChild (&element, TrackXml::pluginName))
        plugin_name = child->getAllSubText();
    if (auto* child = FindXmlChild (&element, TrackXml::presetName))
        preset_name = child->getAllSubText();

    // The old state goes first, so reading into a used object cannot pair it with newly read
    // names.
    state.reset();
    if (auto* child = FindXmlChild (&element, TrackXml::pluginBlockData))
    {
        // Decoded apart, so a failed decode leaves nothing half-filled.
        juce::MemoryBlock decoded;
        if (decoded.fromBase64Encoding (child->getAllSubText().trim()))
            state = std::move (decoded);
    }
}
