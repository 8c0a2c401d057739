#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One entry of the plug-in list: a built-in processor type, a plug-in that a scan found, a
    plug-in file that failed a scan or crashed one (quarantined), or one of the fixed plug-in
    files of other makers that are never offered (excluded, and quarantined too). A plain
    record copied by value; the list owns its entries, and catalogue sounds point to them
    without owning them. Stored as a "plugin_info" element. No lock of its own: it is read and
    changed under the lock of the list that holds it. */
struct PluginInfo
{
    /** Kind bits, from the description: an instrument, an audio effect (audio in and out), a
        MIDI effect (no instrument, no audio). An instrument with audio in and out has both
        instrument and effect bits; users test the instrument bit first. */
    enum KindBits : int
    {
        kindInstrument = 1,
        kindAudioEffect = 2,
        kindMidiEffect = 4
    };

    /** Format codes of the "format" element. */
    enum Format : int
    {
        formatUnknown = 0,
        formatVst = 1,
        formatVst3 = 2,
        formatComponent = 3,
        formatDx = 4
    };

    juce::String name;
    int format = formatUnknown;
    juce::String filename, full_filename;
    bool quarantined = false, excluded = false, block_ccs = true, plugin_64_bit = false;
    bool hcpl_plugin = false, built_in = false, drum_instrument = false;
    juce::PluginDescription description;

    /** Appends one "plugin_info" element to the parent (nothing for a null parent). */
    void WriteXml (juce::XmlElement* parent) const;

    /** Fills the entry from a "plugin_info" element; another tag (or null) changes nothing.
        Values are taken as text: a damaged or hostile element yields odd texts, never a fault. */
    void ReadXml (const juce::XmlElement* element);

    int GetKindBits() const noexcept;

    /** The "format" element's text of a code: "VST", "VST3", "component", "DX", else "???". */
    static juce::String GetFormatText (int code);
    /** The code of a "format" text, compared exactly; 0 for anything else. */
    static int GetFormatCode (const juce::String& text) noexcept;

    /** The file name's last extension (from the last '.') is ".hcpl", case ignored. */
    static bool HasHcplExtension (const juce::String& filename);
};

/** Reads a "PLUGIN" element into the description as the framework does, except that its channel
    counts are read without the signed overflow that the framework's integer reading has on
    hostile texts. False (description untouched) for another tag. */
bool ReadPluginDescriptionXml (const juce::XmlElement& element, juce::PluginDescription& description);
