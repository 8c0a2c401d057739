// The model's readers of outside files: song, set, clip scenes, swing preset, recently-opened
// list, lesson, an exported track (with its rack) and a live-control list, each read and written
// back as a load and a save would.

#include "tests/fuzz/FuzzTarget.h"

#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "home/lessons/LessonData.h"
#include "model/ClipSceneListData.h"
#include "model/LiveControlListData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/SongXmlNames.h"
#include "model/SwingPreset.h"

namespace
{
std::unique_ptr<juce::XmlElement> root (const uint8_t* data, size_t size, const char* tag)
{
    auto xml = ParseWholeXmlText (FuzzInputText (data, size));
    return xml != nullptr && IsXmlTag (*xml, tag) ? std::move (xml) : nullptr;
}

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
        juce::ReferenceCountedArray<StreamProcessorData> context;
        if (song->Load (xml.get(), songPath(), &context))
        {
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
    auto* list = song->GetLiveControlList();
    if (list->LoadFile (file, song.get()))
    {
        juce::XmlElement out (SongXml::liveControlList);
        list->WriteXml (&out);
    }
}
