// The model's readers of outside files: song, set, clip scenes, swing preset, recently-opened
// list, lesson, an exported track (with its rack), a live-control list and the exported rack,
// signal chain and pattern files, each read and written back as a load and a save would.

#include "tests/fuzz/FuzzTarget.h"

#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "home/lessons/LessonData.h"
#include "model/ClipSceneListData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/RackXmlNames.h"
#include "model/ContentXmlNames.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/SongXmlNames.h"
#include "model/SwingPreset.h"

namespace
{
// Null both for text that does not parse and for a root with another tag, so the caller's single
// test turns both away before a model class sees the tree.
std::unique_ptr<juce::XmlElement> root (const uint8_t* data, size_t size, const char* tag)
{
    auto xml = ParseWholeXmlText (FuzzInputText (data, size));
    return xml != nullptr && IsXmlTag (*xml, tag) ? std::move (xml) : nullptr;
}

/** The input as the file a load reads, through the guarded entry, when its root is the tag. */
std::unique_ptr<juce::XmlElement> fileRoot (const uint8_t* data, size_t size, const juce::String& name, const char* tag)
{
    // The file stays on disk after parsing, so a reader that is given its path as well finds it
    // there.
    auto xml = ParseWholeXmlFile (WriteFuzzInput (data, size, name));
    return xml != nullptr && IsXmlTag (*xml, tag) ? std::move (xml) : nullptr;
}

// Handed over as the song's location; the targets here put no file there themselves.
juce::String songPath()
{
    return GetFuzzWorkFolder().getChildFile ("Out/Song/Song.song").getFullPathName();
}
} // namespace

TINDERBOLT_FUZZ_TARGET (song, "tests/model/fixtures/*.song")
{
    if (auto xml = root (data, size, SongXml::song))
    {
        SongData::Ptr song (new SongData());
        // Whatever Load adds to this array stays referenced until the block ends, so past the
        // write below.
        juce::ReferenceCountedArray<StreamProcessorData> context;
        if (song->Load (xml.get(), songPath(), &context))
        {
            // The written tree is thrown away. Writing walks the loaded data again, so a bad value
            // that Load let through can show up here as a crash.
            juce::XmlElement out (SongXml::song);
            MovedFilesMap moved;
            song->WriteXml (out, songPath(), moved);
        }
    }
}

TINDERBOLT_FUZZ_TARGET (set, "tests/model/fixtures/*.set")
{
    if (auto xml = root (data, size, SongXml::set))
    {
        SetData::Ptr set (new SetData());
        // One location serves both the load and the save: ReadXml takes it as a File, WriteXml as
        // its full path.
        const juce::File file (GetFuzzWorkFolder().getChildFile ("Out/Set/Set.set"));
        if (set->ReadXml (xml.get(), file))
        {
            juce::XmlElement out (SongXml::set);
            MovedFilesMap moved;
            set->WriteXml (out, file.getFullPathName(), moved);
        }
    }
}

TINDERBOLT_FUZZ_TARGET (clip_scenes, "tests/model/fixtures/scene_list.xml")
{
    if (auto xml = root (data, size, SongXml::clipSceneList))
    {
        ClipSceneListData::Ptr scenes (new ClipSceneListData());
        // A refusal is a normal result for a fuzz input and ends the run quietly; the scenes are
        // written back after a successful read.
        if (scenes->ReadXml (xml.get()))
        {
            juce::XmlElement out (SongXml::clipSceneList);
            scenes->WriteXml (&out);
        }
    }
}

TINDERBOLT_FUZZ_TARGET (swing_preset, "tests/model/fixtures/swing*.xml")
{
    if (auto xml = root (data, size, SongXml::swingPreset))
    {
        SwingPreset preset;
        // No result is tested here, so the preset is written back in whatever state the read left
        // it, even after a bare root element.
        preset.ReadXml (*xml);
        juce::XmlElement out (SongXml::swingPreset);
        preset.WriteXml (out);
    }
}

TINDERBOLT_FUZZ_TARGET (recently_opened, "tests/model/fixtures/recently_opened.xml")
{
    const auto user = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::User));
    (void) GetFuzzWorkFolder();
    juce::File (user.getChildFile ("recently_opened.xml")).replaceWithData (data, size);
    SetManager manager;
    manager.LoadRecentlyOpened();
}

TINDERBOLT_FUZZ_TARGET (lesson, "tests/home/fixtures/*.lesson")
{
    // Load takes a path, so the bytes go to disk with no check of the root tag first; accepting or
    // refusing them is left to Load.
    const auto file = WriteFuzzInput (data, size, "Lesson/Song.lesson");
    LessonData lesson;
    if (lesson.Load (file.getFullPathName()))
    {
        juce::XmlElement out ("lesson");
        lesson.WriteXml (out);
    }
}

TINDERBOLT_FUZZ_TARGET (track_file, "tests/fuzz/seeds/tracks/*.track")
{
    // As the add-track command imports it: into a song, which is then written as a save would.
    const auto file = WriteFuzzInput (data, size, "Out/Export/Export.track");
    // The import works on a song that was just constructed, with no Load before it, so it has to
    // cope with that initial state.
    SongData::Ptr song (new SongData());
    if (song->ImportTrackFile (file.getFullPathName(), 1))
    {
        juce::XmlElement out (SongXml::song);
        MovedFilesMap moved;
        song->WriteXml (out, songPath(), moved);
    }
}

TINDERBOLT_FUZZ_TARGET (live_control_list, "tests/model/fixtures/live_control_list.xml")
{
    const auto file = WriteFuzzInput (data, size, "Out/Controls/Controls.xml");
    SongData::Ptr song (new SongData());
    // Used without a null check, so a new song must already have its list. The song is passed to
    // LoadFile too, and its Ptr keeps it alive until the function returns.
    auto* list = song->GetLiveControlList();
    if (list->LoadFile (file, song.get()))
    {
        juce::XmlElement out (SongXml::liveControlList);
        list->WriteXml (&out);
    }
}

TINDERBOLT_FUZZ_TARGET (rack_file, "tests/fuzz/seeds/racks/*.rack")
{
    // Must name the same file as the fileRoot call below, which writes the input there; the rack
    // then gets the path its own file really has.
    const auto path = GetFuzzWorkFolder().getChildFile ("Out/Racks/Export.rack").getFullPathName();
    if (auto xml = fileRoot (data, size, "Out/Racks/Export.rack", RackXml::rack))
    {
        // Outside the test of ReadXml, so the references it collects last through the write as
        // well.
        juce::ReferenceCountedArray<StreamProcessorData> loaded;
        RackData::Ptr rack (new RackData (0));
        if (rack->ReadXml (xml.get(), path, &loaded))
        {
            juce::XmlElement out (RackXml::rack);
            rack->WriteXml (&out, path);
        }
    }
}

TINDERBOLT_FUZZ_TARGET (signal_chain_file, "tests/fuzz/seeds/chains/*.chain")
{
    const auto path = GetFuzzWorkFolder().getChildFile ("Out/Chains/Export.chain").getFullPathName();
    if (auto xml = fileRoot (data, size, "Out/Chains/Export.chain", RackXml::signalChain))
    {
        juce::ReferenceCountedArray<StreamProcessorData> loaded;
        SignalChainData::Ptr chain (new SignalChainData (0));
        // The number goes straight into WriteXml with no test between, so each input with the
        // right root is written back, whatever ReadXml returned.
        const int index = chain->ReadXml (xml.get(), path, &loaded);
        juce::XmlElement out (RackXml::signalChain);
        chain->WriteXml (&out, index, path);
    }
}

TINDERBOLT_FUZZ_TARGET (pattern_file, "tests/model/fixtures/*pattern*.xml;tests/model/fixtures/midi_compact.xml;tests/model/fixtures/drum_verbose.xml")
{
    // A pattern file may be dropped on any kind of track: each kind reads it and writes it back.
    const auto path = GetFuzzWorkFolder().getChildFile ("Out/Patterns/Export.pattern").getFullPathName();
    // Parsed once and read three times: the kinds share this tree, so a ReadXml that altered it
    // would change what the next kind gets.
    if (auto xml = fileRoot (data, size, "Out/Patterns/Export.pattern", ContentXml::pattern))
        for (const int kind : { (int) PatternData::midiPattern, (int) PatternData::audioPattern, (int) PatternData::drumPattern })
        {
            // A new pattern for each kind, so nothing read as MIDI is left over when the same tree
            // is read as audio or drums. If one kind refuses the tree, the loop still goes on to
            // the next.
            PatternData::Ptr pattern (new PatternData (kind));
            if (pattern->ReadXml (xml.get(), songPath(), 120.0))
            {
                juce::XmlElement out (ContentXml::pattern);
                // Starts empty for each kind, so one write's entries do not reach the next.
                MovedFilesMap moved;
                pattern->WriteXml (out, songPath(), moved);
            }
        }
}
