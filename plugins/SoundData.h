#pragma once

#include "model/ChildListData.h"

class AudioFileEntry;
struct PluginInfo;

/** One sound of the sound library's catalogue: a plug-in (built-in or hosted), a content file of
    the library (song, track, rack, signal chain, bank or processor template) or an audio file (a
    loop or a drum sample). A list object of the model so that views hold it by count and the
    server passes it like other model objects; its own child list is not used. Groups refer to
    the catalogue's sound objects, so one sound may be in any number of groups.

    Its XML is the "sound_template" element of the category and template cache files. Changed and
    read under the sound manager's lock; no lock of its own. */
class SoundData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundData>;

    SoundData();
    ~SoundData() override;

    /** Reads a "sound_template" (or older "rack_name") element. False for another tag, and for
        a content file that no longer exists (a relative "filename" is taken from the library
        root). A template whose file changed since it was catalogued (time or size) takes its
        description from the file's root element again. */
    bool ReadXml (const juce::XmlElement* element) override;

    /** Appends a "sound_template" element to the parent, or nothing for a sound that is neither
        a plug-in without a file of its own nor an existing file. The built-in flag is taken
        from the plug-in entry first. */
    void WriteXml (juce::XmlElement* parent) const override;

    /** True when the name, the manufacturer or the description contains the text (case
        ignored), or the sound's audio file entry matches it. */
    bool MatchesText (const juce::String& text) const;

    /** The linked plug-in entry's name; empty without one. */
    juce::String GetPluginName() const;

    const juce::String& GetFilename() const noexcept { return filename; }
    void SetFilename (const juce::String& path) { filename = path; }
    const juce::String& GetManufacturer() const noexcept { return manufacturer; }
    void SetManufacturer (const juce::String& text) { manufacturer = text; }
    PluginInfo* GetPluginInfo() const noexcept { return pluginInfo; }
    void SetPluginInfo (PluginInfo* entry) noexcept { pluginInfo = entry; }
    const juce::String& GetTemplateType() const noexcept { return template_type; }
    void SetTemplateType (const juce::String& text) { template_type = text; }
    const juce::String& GetAuthor() const noexcept { return author; }
    void SetAuthor (const juce::String& text) { author = text; }
    int GetType() const noexcept { return type; }
    void SetType (int dataType) noexcept { type = dataType; }
    bool IsInternalPlugin() const noexcept { return internal_plugin; }
    void SetInternalPlugin (bool flag) noexcept { internal_plugin = flag; }
    AudioFileEntry* GetAudioFileEntry() const noexcept { return audioFileEntry; }
    void SetAudioFileEntry (AudioFileEntry* entry) noexcept { audioFileEntry = entry; }

    /** A plug-in of the maker's own ".hcpl" files, stored by its bare file name. */
    bool IsHcplPlugin() const noexcept;
    void SetHcplPlugin (bool flag) noexcept { hcpl_plugin = flag; }

    /** A file's last-modification time as the "timestamp" attribute holds it: day of month,
        English three-letter month, year and 12-hour time with seconds, as in 7 Mar 2021 9:05:03pm. */
    static juce::String FormatTimestamp (juce::Time time);

private:
    juce::String filename;
    juce::String manufacturer;
    PluginInfo* pluginInfo = nullptr;
    juce::String template_type;
    juce::String author;
    int type;
    mutable bool internal_plugin = false;
    AudioFileEntry* audioFileEntry = nullptr;
    bool hcpl_plugin = false;
};

/** A new sound of a plug-in entry (named after it, not by the user; type DT_PLUGIN), or null for
    a null entry. */
SoundData::Ptr MakePluginSound (PluginInfo* entry);

/** The first sound whose filename equals the path exactly, or null. */
SoundData* FindSoundByFilename (const juce::ReferenceCountedArray<SoundData>& sounds, const juce::String& path);
SoundData* FindSoundByFilename (const juce::Array<SoundData*>& sounds, const juce::String& path);
