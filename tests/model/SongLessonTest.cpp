// The lesson kept beside a song file: written with the song, read back with it from whatever
// lesson file its folder holds, and lesson files that are damaged or of another version.

#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "home/lessons/LessonData.h"
#include "home/lessons/LessonStepData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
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
        // The program's overlay shows every step; without one a restored step is passed over,
        // which would move a just-loaded lesson on whenever its restore ends.
        LessonStepData::SetHighlightHandler ([] (const LessonStepData&) { return true; });
        harness = std::make_unique<ServerHarness>();
        folder = harness->GetLibrary().getChildFile ("Songs").getChildFile ("Tune");
        folder.createDirectory();
        songFile = folder.getChildFile ("Tune.song");
    }

    void TearDown() override
    {
        harness.reset();
        LessonStepData::SetHighlightHandler (nullptr);
        DeleteWorkerThreadPools();
        GetOptions().lesson_editor_mode = false;
    }

    // The welcome and finished steps with steps - 2 steps between them (one step: the finished
    // step removed).
    static std::unique_ptr<LessonData> MakeLesson (int steps)
    {
        auto lesson = std::make_unique<LessonData>();
        for (int i = 2; i < steps; ++i)
            lesson->AddStep (DT_TRACK, DF_MUTE, i)->SetName ("Step " + juce::String (i));
        if (steps < 2)
            lesson->RemoveStep (1);
        return lesson;
    }

    static juce::String Written (const LessonData& lesson)
    {
        juce::XmlElement element ("lesson");
        lesson.WriteXml (element);
        return element.toString();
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
    // The lesson file is written with the song file, outside the server lock.
    std::vector<bool> writesUnderTheLock;
    const auto& serverLock = harness->GetServer().GetServerLock();
    LessonData::onWritePreparedSave = [&] (const juce::File&) { writesUnderTheLock.push_back (serverLock.IsHeldByCurrentThread()); };
    const struct ResetHook { ~ResetHook() { LessonData::onWritePreparedSave = nullptr; } } resetHook;

    for (const auto& c : { Case { true, 3, true }, Case { false, 3, false }, Case { true, 1, false } })
    {
        SCOPED_TRACE (testing::Message() << "editor " << c.editorMode << ", steps " << c.steps);
        folder.getChildFile ("Tune.lesson").deleteFile();
        GetOptions().lesson_editor_mode = c.editorMode;

        SongData::Ptr song = new SongData();
        song->SetLesson (MakeLesson (c.steps));
        const auto saved = Written (*song->GetLesson());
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
        EXPECT_EQ (Written (*lesson), saved);
        EXPECT_EQ (lesson->GetStep (1)->GetName(), "Step 2");
        EXPECT_EQ (lesson->GetCurrentStep(), 0);
        EXPECT_TRUE (lesson->IsActive());
    }
    EXPECT_EQ (writesUnderTheLock, std::vector<bool> { false });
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

    // A file that is no lesson of this version leaves the new lesson as it is made: the welcome
    // and finished steps.
    folder.getChildFile ("a.lesson").replaceWithText ("<lesson version=\"3\"><step/><step/></lesson>");
    folder.getChildFile ("b.lesson").replaceWithText ("not xml");
    {
        SongData::Ptr loaded = new SongData();
        ASSERT_TRUE (loaded->Load (root().get(), songFile.getFullPathName(), nullptr));
        ASSERT_NE (loaded->GetLesson(), nullptr);
        EXPECT_EQ (Written (*loaded->GetLesson()), Written (LessonData()));
    }

    // CreateLesson replaces the lesson by a new one.
    auto* created = song->CreateLesson();
    EXPECT_EQ (song->GetLesson(), created);
    EXPECT_EQ (Written (*created), Written (LessonData()));
}

TEST_F (SongLessons, EveryPartOfALessonFileGoesThroughTheSongAndBack)
{
    SongData::Ptr song = new SongData();
    ASSERT_TRUE (song->Save (songFile.getFullPathName()));
    const auto fixture = GetSourceDirectory().getChildFile ("tests/home/fixtures/lesson_full.lesson");
    ASSERT_TRUE (fixture.copyFileTo (folder.getChildFile ("Tune.lesson")));
    {
        juce::Image image (juce::Image::ARGB, 16, 9, true);
        juce::FileOutputStream out (folder.getChildFile ("lesson.png"));
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    LessonData expected;
    ASSERT_TRUE (expected.Load (fixture.getFullPathName())) << expected.GetLastError();

    ASSERT_TRUE (harness->GetSet().LoadSongFile (songFile.getFullPathName(), {}));
    auto* loaded = harness->GetSet().GetSong (-1);
    ASSERT_NE (loaded, nullptr);
    auto* lesson = loaded->GetLesson();
    ASSERT_NE (lesson, nullptr);
    EXPECT_EQ (Written (*lesson), Written (expected));
    EXPECT_EQ (lesson->GetStep (0)->GetImage().getWidth(), 16);
    EXPECT_EQ (lesson->GetCurrentStep(), 0);
    EXPECT_TRUE (lesson->IsActive());

    // Saved under another name, the lesson follows the song's file name.
    GetOptions().lesson_editor_mode = true;
    const auto other = harness->GetLibrary().getChildFile ("Songs").getChildFile ("Other").getChildFile ("Other.song");
    ASSERT_TRUE (other.getParentDirectory().createDirectory());
    ASSERT_TRUE (loaded->Save (other.getFullPathName()));
    LessonData again;
    ASSERT_TRUE (again.Load (other.withFileExtension (".lesson").getFullPathName())) << again.GetLastError();
    EXPECT_EQ (Written (again), Written (expected));
}
