// The lesson kept beside a song file: written with the song, read back with it from whatever
// lesson file its folder holds, and lesson files that are damaged or of another version.

#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "model/SongData.h"
#include "server/seams/LessonData.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

namespace
{
class SongLessons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateWorkerThreadPools();
        harness = std::make_unique<ServerHarness>();
        folder = harness->GetLibrary().getChildFile ("Songs").getChildFile ("Tune");
        folder.createDirectory();
        songFile = folder.getChildFile ("Tune.song");
    }

    void TearDown() override
    {
        harness.reset();
        DeleteWorkerThreadPools();
        GetOptions().lesson_editor_mode = false;
    }

    static std::unique_ptr<LessonData> MakeLesson (int steps)
    {
        auto lesson = std::make_unique<LessonData>();
        for (int i = 0; i < steps; ++i)
        {
            juce::XmlElement step ("step");
            step.setAttribute ("target", "DT_TRACK");
            step.setAttribute ("index", i);
            step.createNewChildElement ("name")->addTextElement ("Step " + juce::String (i));
            lesson->steps.add (new LessonStepData (step));
        }
        return lesson;
    }

    std::unique_ptr<ServerHarness> harness;
    juce::File folder, songFile;
};
} // namespace

TEST_F (SongLessons, ALessonIsSavedBesideTheSongAndComesBackWithIt)
{
    struct Case
    {
        bool editorMode;
        int steps;
        bool written;
    };
    for (const auto& c : { Case { true, 3, true }, Case { false, 3, false }, Case { true, 1, false } })
    {
        SCOPED_TRACE (testing::Message() << "editor " << c.editorMode << ", steps " << c.steps);
        folder.getChildFile ("Tune.lesson").deleteFile();
        GetOptions().lesson_editor_mode = c.editorMode;

        SongData::Ptr song = new SongData();
        song->SetLesson (MakeLesson (c.steps));
        ASSERT_TRUE (song->Save (songFile.getFullPathName()));
        const auto lessonFile = folder.getChildFile ("Tune.lesson");
        ASSERT_EQ (lessonFile.existsAsFile(), c.written);
        if (! c.written)
            continue;

        auto written = juce::parseXML (lessonFile);
        ASSERT_NE (written, nullptr);
        EXPECT_TRUE (written->hasTagName ("lesson"));
        EXPECT_EQ (written->getIntAttribute ("version"), 2);
        ASSERT_EQ (written->getNumChildElements(), 3);

        // The set's load gives the loaded song the lesson and starts it at step 0.
        ASSERT_TRUE (harness->GetSet().LoadSongFile (songFile.getFullPathName(), {}));
        auto* loaded = harness->GetSet().GetSong (-1);
        ASSERT_NE (loaded, nullptr);
        auto* lesson = loaded->GetLesson();
        ASSERT_NE (lesson, nullptr);
        ASSERT_EQ (lesson->GetNumSteps(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (lesson->GetStep (i)->GetElement()->isEquivalentTo (written->getChildElement (i), false)) << i;
        EXPECT_EQ (lesson->GetCurrentStep(), 0);
        EXPECT_TRUE (lesson->IsActive());
    }
}

TEST_F (SongLessons, AnyLessonFileOfTheFolderIsReadAndOthersAreLeftAlone)
{
    harness->TakeNotifications();
    SongData::Ptr song = new SongData();
    EXPECT_TRUE (harness->TakeNotifications().isEmpty()) << "a new song tells the views nothing";
    ASSERT_TRUE (song->Save (songFile.getFullPathName()));
    const auto root = [&] { return juce::parseXML (songFile); };

    // No lesson file: no lesson.
    {
        SongData::Ptr loaded = new SongData();
        ASSERT_TRUE (loaded->Load (root().get(), songFile.getFullPathName(), nullptr));
        EXPECT_EQ (loaded->GetLesson(), nullptr);
    }

    // A lesson of another name is the song's lesson; the first by name when there are several.
    GetOptions().lesson_editor_mode = true;
    ASSERT_TRUE (MakeLesson (2)->Save (folder.getChildFile ("b.lesson").getFullPathName()));
    ASSERT_TRUE (MakeLesson (4)->Save (folder.getChildFile ("a.lesson").getFullPathName()));
    {
        SongData::Ptr loaded = new SongData();
        ASSERT_TRUE (loaded->Load (root().get(), songFile.getFullPathName(), nullptr));
        ASSERT_NE (loaded->GetLesson(), nullptr);
        EXPECT_EQ (loaded->GetLesson()->GetNumSteps(), 4);
    }

    // A file that is no lesson of this version leaves the new lesson empty.
    folder.getChildFile ("a.lesson").replaceWithText ("<lesson version=\"3\"><step/><step/></lesson>");
    folder.getChildFile ("b.lesson").replaceWithText ("not xml");
    {
        SongData::Ptr loaded = new SongData();
        ASSERT_TRUE (loaded->Load (root().get(), songFile.getFullPathName(), nullptr));
        ASSERT_NE (loaded->GetLesson(), nullptr);
        EXPECT_EQ (loaded->GetLesson()->GetNumSteps(), 0);
    }

    // CreateLesson replaces the lesson by an empty one.
    auto* created = song->CreateLesson();
    EXPECT_EQ (song->GetLesson(), created);
    EXPECT_EQ (created->GetNumSteps(), 0);
}
