// The lesson file: what the reader makes of steps that differ from what the writer writes, and
// damaged, cut and hostile files, which must leave the lesson as it was and say why.

#include "home/lessons/LessonData.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Turns a lesson into one string, so that two lessons, or one lesson before and after a call, can
// be compared by plain equality. It shows only what WriteXml writes: a value that is held but not
// written, such as integer data, makes no difference here.
juce::String Written (const LessonData& lesson)
{
    juce::XmlElement element ("lesson");
    lesson.WriteXml (element);
    return element.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

// Points into the source tree, and the tests below rely on what the file holds: eight steps, and
// at least one two-byte UTF-8 character in its text. Changing the fixture means checking those
// places too.
juce::File Fixture()
{
    return GetSourceDirectory().getChildFile ("tests/home/fixtures/lesson_full.lesson");
}

// The one step of a lesson read from a file holding only that step.
std::unique_ptr<juce::XmlElement> ReadBack (const juce::String& stepXml)
{
    // Version 2 is the one the reader takes; with 1 or 3 each case would fail before its step was
    // looked at.
    const auto root = juce::parseXML ("<lesson version=\"2\">" + stepXml + "</lesson>");
    if (root == nullptr)
        return nullptr;
    LessonData lesson;
    // A new lesson already has two steps, so a count of one also shows that reading replaced them
    // instead of adding to them.
    if (! lesson.ReadXml (*root) || lesson.GetNumSteps() != 1)
        return nullptr;
    juce::XmlElement written ("lesson");
    lesson.WriteXml (written);
    // Copied, because the child belongs to the local element and goes away with it.
    return std::make_unique<juce::XmlElement> (*written.getFirstChildElement());
}
} // namespace

// Each row is one step sent through ReadBack, that is read and then written again, with a look at
// a single attribute of the result. A row therefore fixes the reader and the writer together, not
// the value held in between.
TEST (LessonFile, ReadingFollowsTheFileRulesWhereTheFileDiffersFromWhatIsWritten)
{
    struct Case
    {
        const char* what;
        const char* step;
        const char* attribute;
        const char* expected; // nullptr: not written
    };
    // Rows that look alike can test different things. An unknown DT or DF name is still written,
    // as an empty attribute, while a negative index is not written at all. In the saturation row
    // 4294967297 is 2^32 + 1: cutting it to 32 bits would give 1, whereas the expected 2147483647
    // is the largest int.
    const Case cases[] = {
        { "a first step keeps the window address", "<step first_step=\"1\" target=\"DT_TRACK\" function=\"DF_MUTE\" justification=\"left\"/>", "target", nullptr },
        { "a first step writes nothing more", "<step first_step=\"yes\" index=\"3\"/>", "index", nullptr },
        { "a last step is marked", "<step last_step=\"True\" target=\"DT_TRACK\"/>", "last_step", "1" },
        { "both marks: first", "<step first_step=\"1\" last_step=\"1\"/>", "last_step", nullptr },
        { "the pattern editor's step is a pattern's", "<step target=\"DT_SONG\" function=\"DF_SHOW_PATTERN_EDITOR\"/>", "target", "DT_PATTERN" },
        { "the pattern editor hides the timeline", "<step target=\"DT_SONG\" function=\"DF_PLAY\" show_pattern_editor=\"1\" show_timeline_view=\"1\"/>", "show_timeline_view", nullptr },
        { "the pattern editor hides the clip view", "<step target=\"DT_SONG\" function=\"DF_PLAY\" show_pattern_editor=\"1\" show_clip_view=\"1\"/>", "show_clip_view", nullptr },
        { "the pattern editor hides the mixer", "<step target=\"DT_SONG\" function=\"DF_PLAY\" show_pattern_editor=\"1\" show_mixer_view=\"1\"/>", "show_mixer_view", nullptr },
        { "justification in capitals", "<step target=\"DT_SONG\" justification=\"LEFT\"/>", "justification", "left" },
        { "justification mixed case", "<step target=\"DT_SONG\" justification=\"Center\"/>", "justification", "center" },
        { "an unknown side is auto", "<step target=\"DT_SONG\" justification=\"sideways\"/>", "justification", "auto" },
        { "a missing side is auto", "<step target=\"DT_SONG\"/>", "justification", "auto" },
        { "an unknown DT name is 0", "<step target=\"DT_NOPE\" function=\"DF_PLAY\"/>", "target", "" },
        { "names are exact", "<step target=\"dt_song\" function=\"DF_PLAY\"/>", "target", "" },
        { "an unknown DF name is 0", "<step target=\"DT_SONG\" function=\"DF_NOPE\"/>", "function", "" },
        { "a negative index is any index", "<step target=\"DT_SONG\" index=\"-5\"/>", "index", nullptr },
        { "booleans by their first character", "<step target=\"DT_SONG\" wait_for_input=\"  yes\"/>", "wait_for_input", "1" },
        { "other booleans are false", "<step target=\"DT_SONG\" wait_for_input=\"no\" show_bpm_window=\"0\"/>", "wait_for_input", "0" },
        { "a false flag is not written", "<step target=\"DT_SONG\" show_bpm_window=\"false\"/>", "show_bpm_window", nullptr },
        { "the browser page only with the browser", "<step target=\"DT_SONG\" browser_type=\"2\"/>", "browser_type", nullptr },
        { "a note start only with a note", "<step target=\"DT_SONG\" note_start=\"3.5\"/>", "note_start", nullptr },
        { "a menu index below 0 is none", "<step target=\"DT_SONG\" show_clip_scene_menu_index=\"-2\"/>", "show_clip_scene_menu_index", nullptr },
        { "an integer beyond the int range saturates", "<step target=\"DT_SONG\" track_index=\"4294967297\"/>", "track_index", "2147483647" },
        { "a number that is not finite is missing", "<step target=\"DT_SONG\" viewport_end=\"inf\" />", "viewport_end", "0.0" },
        { "data that is not finite is zero", "<step target=\"DT_SONG\" data1=\"nan\"/>", "data1", "0.0" },
        { "unknown attributes go", "<step target=\"DT_SONG\" colour=\"red\"/>", "colour", nullptr },
        { "the freeze window is not stored", "<step target=\"DT_SONG\" show_freeze_window=\"1\"/>", "show_freeze_window", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto step = ReadBack (c.step);
        // A null here means the text did not parse, was refused or did not give exactly one step.
        // The assertion ends the whole test, since the checks below dereference the pointer, so
        // the rows after it do not run.
        ASSERT_NE (step, nullptr);
        // Absent and empty are different results. The "<absent>" fallback keeps them apart: a row
        // expecting an empty target fails if the attribute is missing, instead of passing on an
        // empty default.
        if (c.expected == nullptr)
            EXPECT_FALSE (step->hasAttribute (c.attribute)) << step->toString();
        else
            EXPECT_EQ (step->getStringAttribute (c.attribute, "<absent>"), juce::String (c.expected)) << step->toString();
    }
}

TEST (LessonFile, StepsHaveTheAddressAndTextsTheFileGives)
{
    // Six children go in and five steps come out, because <other> is skipped. Upper and mixed case
    // appear in the root, the step and its text elements. The <b> inside the description checks
    // that nested text is joined in order, giving "One two three".
    const auto root = juce::parseXML (
        "<LESSON version=\"2\">"
        "<Step first_step=\"1\" target=\"DT_TRACK\" justification=\"left\"><NAME>Hello</NAME><Description>One <b>two</b> three</Description></Step>"
        "<other target=\"DT_TRACK\"/>"
        "<step target=\"DT_AUDIO_FILE_SOUND\" function=\"DF_SELECT\" show_clip_view=\"1\"><name>Drop</name></step>"
        "<step target=\"DT_AUDIO_FILE_SOUND\" function=\"DF_SELECT_ALL\"/>"
        "<step target=\"DT_DRUM_AUDIO_FILE_SOUND\" function=\"DF_SELECT\"/>"
        "<step target=\"DT_TRACK\" function=\"DF_MUTE\" index=\"3\"/>"
        "</LESSON>");
    ASSERT_NE (root, nullptr);
    LessonData lesson;
    // Index 1 is the second of the two steps a new lesson starts with, so it is valid both before
    // the read and after it, when there are five.
    lesson.SetCurrentStep (1);
    ASSERT_TRUE (lesson.ReadXml (*root));
    // Has to be an assertion: the loop below fetches steps 0 to 4 and uses the pointers unchecked.
    ASSERT_EQ (lesson.GetNumSteps(), 5) << "element names are matched whatever their case; other elements are skipped";
    EXPECT_EQ (lesson.GetCurrentStep(), 1) << "reading leaves the current index";

    struct Expected
    {
        int target, function, index, inputTarget, inputFunction, justification;
        const char* name;
        const char* description;
    };
    // Rows follow the order of the steps in the text above. The first gets DT_GLOBAL and
    // DF_PROPERTIES although its element says DT_TRACK. The input address is worked out from the
    // step and is not in the file: DT_TRACK with DF_MUTE keeps its own, while the sound targets
    // are sent elsewhere, for example DT_DRUM_AUDIO_FILE_SOUND to DT_DRUM_SOUND with DF_LOAD.
    const Expected expected[] = {
        { DT_GLOBAL, DF_PROPERTIES, -1, DT_GLOBAL, DF_PROPERTIES, 6, "Hello", "One two three" },
        { DT_AUDIO_FILE_SOUND, DF_SELECT, -1, DT_CLIP_PATTERN, DF_ADD, 1, "Drop", "" },
        { DT_AUDIO_FILE_SOUND, DF_SELECT_ALL, -1, DT_PATTERN, DF_ADD, 1, "", "" },
        { DT_DRUM_AUDIO_FILE_SOUND, DF_SELECT, -1, DT_DRUM_SOUND, DF_LOAD, 1, "", "" },
        { DT_TRACK, DF_MUTE, 3, DT_TRACK, DF_MUTE, 1, "", "" },
    };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto* step = lesson.GetStep (i);
        const auto& e = expected[i];
        EXPECT_EQ (step->GetTarget(), e.target);
        EXPECT_EQ (step->GetFunction(), e.function);
        EXPECT_EQ (step->GetIndex(), e.index);
        EXPECT_EQ (step->GetInputTarget(), e.inputTarget);
        EXPECT_EQ (step->GetInputFunction(), e.inputFunction);
        EXPECT_EQ (step->GetJustification(), e.justification);
        EXPECT_EQ (step->GetName(), juce::String::fromUTF8 (e.name));
        EXPECT_EQ (step->GetDescription(), juce::String (e.description));
        EXPECT_TRUE (step->GetData1().IsEmpty());
    }
    EXPECT_TRUE (lesson.GetStep (0)->IsFirstStep());
}

// A step keeps whatever ServerValue it is given, but the writer puts out only doubles. One integer
// and one double on the same step show both sides of that rule.
TEST (LessonFile, OnlyDoubleDataReachesTheFile)
{
    LessonData lesson;
    auto* step = lesson.AddStep (DT_NOTE, DF_SELECT, 2);
    step->SetData (ServerValue::FromInt (5), ServerValue::FromDouble (2.5));
    EXPECT_EQ (step->GetData1().GetInt(), 5) << "kept as given";

    juce::XmlElement element ("lesson");
    lesson.WriteXml (element);
    // Child 1 is the added step: AddStep puts it between the first and last steps that a new
    // lesson has, not at the end.
    const auto* written = element.getChildElement (1);
    ASSERT_NE (written, nullptr);
    EXPECT_FALSE (written->hasAttribute ("data1"));
    EXPECT_DOUBLE_EQ (written->getDoubleAttribute ("data2"), 2.5);
    EXPECT_EQ (written->getStringAttribute ("index"), "2");
}

TEST (LessonFile, DamagedCutAndForeignFilesLeaveTheLessonAsItWasAndSayWhy)
{
    TempFolder folder;
    // Held as UTF-8 bytes, so the cut positions below count bytes and can fall inside a character.
    const auto good = Fixture().loadFileAsString().toStdString();
    ASSERT_FALSE (good.empty());
    const int length = (int) good.size();

    struct Case
    {
        juce::String what;
        std::string content;
        juce::String reason;
    };
    // Element names match in any case but attribute names do not, so "Version" counts as no
    // version at all, and a missing version reads as 0. The song has a valid version and valid
    // steps, which leaves its root name as the only ground for refusal.
    std::vector<Case> cases {
        { "zero bytes", "", "" },
        { "not XML", "\x01\x02 this is not a lesson \xff", "" },
        { "a song", "<song version=\"2\"><step/><step/></song>", "not \"lesson\"" },
        { "version 1", "<lesson version=\"1\"><step/><step/></lesson>", "version is 1" },
        { "version 3", "<lesson version=\"3\"><step/><step/></lesson>", "version is 3" },
        { "no version", "<lesson><step/><step/></lesson>", "version is 0" },
        { "a version attribute of another case", "<lesson Version=\"2\"><step/><step/></lesson>", "version is 0" },
    };
    // The good file cut at several places, also inside a closing tag and inside a character.
    const int inCharacter = (int) good.find ("\xc3\xbc") + 1;
    // The two bytes searched for are one UTF-8 character, and adding 1 ends the cut after the
    // first of them. The fixture must keep such a character: with no match, find gives npos, the
    // sum becomes 0 and the case shrinks to an empty file.
    for (const int cut : { 10, 40, inCharacter, length / 3, length / 2, length - 12, length - 4 })
        cases.push_back ({ "cut at " + juce::String (cut), good.substr (0, (size_t) cut), "" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder / "bad.lesson";
        // Written as raw bytes, since some contents are not valid UTF-8 and must reach the reader
        // unchanged.
        ASSERT_TRUE (file.replaceWithData (c.content.data(), c.content.size()));

        LessonData lesson;
        // The extra step makes this lesson differ from a new one. If a failed load reset the
        // lesson to its two starting steps, the comparison with the text taken before would show
        // it.
        lesson.AddStep (DT_SONG, DF_PLAY, -1);
        lesson.SetCurrentStep (1);
        const auto before = Written (lesson);

        EXPECT_FALSE (lesson.Load (file.getFullPathName()));
        EXPECT_EQ (Written (lesson), before);
        // The current step and the image are checked on their own, beside the comparison of the
        // written text.
        EXPECT_EQ (lesson.GetCurrentStep(), 1);
        EXPECT_TRUE (lesson.GetStep (0)->GetImage().isNull());
        EXPECT_TRUE (lesson.GetLastError().contains (file.getFullPathName())) << lesson.GetLastError();
        EXPECT_TRUE (lesson.GetLastError().contains (c.reason)) << lesson.GetLastError();
    }

    // A file that is not there.
    LessonData lesson;
    EXPECT_FALSE (lesson.Load ((folder / "missing.lesson").getFullPathName()));
    // Two is the count of a new lesson, so the failed load has neither emptied it nor added to it.
    EXPECT_EQ (lesson.GetNumSteps(), 2);
    EXPECT_TRUE (lesson.GetLastError().isNotEmpty());

    // A whole file after a failed one reads, and the error is gone.
    ASSERT_TRUE (lesson.Load (Fixture().getFullPathName())) << lesson.GetLastError();
    // The fixture's eight steps replace the two that were there; adding them would give ten.
    EXPECT_EQ (lesson.GetNumSteps(), 8);
    EXPECT_TRUE (lesson.GetLastError().isEmpty());
}

// Values that are far too long, too large or not finite must not make the load fail. Each has to
// end as a defined value, and writing the lesson and reading it again must give the same text.
TEST (LessonFile, HostileValuesLoadToDefinedSteps)
{
    TempFolder folder;
    const auto file = folder / "hostile.lesson";
    juce::String many;
    // Each step carries its own position as its index, so a lost or reordered step shows up in the
    // check of the last one.
    for (int i = 0; i < 2000; ++i)
        many << "<step target=\"DT_TRACK\" function=\"DF_SELECT\" index=\"" << i << "\"/>";
    // The step also sets high_note and show_plugin_browser, because note_start is written only
    // with a note and browser_type only with the browser. Without them the attribute checks at the
    // end would find nothing to look at.
    const juce::String hostile = "<lesson version=\"2\">"
                                 "<step target=\"" + juce::String::repeatedString ("DT_", 20000) + "\" function=\"\" index=\"-2147483648\""
                                 " high_note=\"99999999999999999999\" note_semitone=\"2147483647\" note_start=\"-inf\""
                                 " viewport_start=\"1e400\" justification=\"\" browser_type=\"-7\" show_plugin_browser=\"1\">"
                                 "<name>" + juce::String::repeatedString ("x", 100000) + "</name><description><a><b><c>deep</c></b></a></description>"
                                 "</step>"
                                 + many + "</lesson>";
    // The arguments ask for UTF-8 without a byte order mark and leave line endings as they are.
    ASSERT_TRUE (file.replaceWithText (hostile, false, false, nullptr));

    LessonData lesson;
    ASSERT_TRUE (lesson.Load (file.getFullPathName())) << lesson.GetLastError();
    ASSERT_EQ (lesson.GetNumSteps(), 2001);
    const auto* first = lesson.GetStep (0);
    EXPECT_EQ (first->GetTarget(), 0);
    EXPECT_EQ (first->GetFunction(), 0);
    // -2147483648 is exactly the smallest int, so it is kept as it stands, with no saturation
    // involved.
    EXPECT_EQ (first->GetIndex(), std::numeric_limits<int>::min());
    EXPECT_EQ (first->GetJustification(), LessonStepData::justificationAuto);
    EXPECT_EQ (first->GetName().length(), 100000);
    EXPECT_EQ (first->GetDescription(), "deep");
    // The long step comes first, so position 2000 holds the step the loop made with index 1999.
    EXPECT_EQ (lesson.GetStep (2000)->GetIndex(), 1999);

    // What it writes back reads back the same.
    const auto again = folder / "again.lesson";
    ASSERT_TRUE (lesson.Save (again.getFullPathName()));
    LessonData reread;
    ASSERT_TRUE (reread.Load (again.getFullPathName())) << reread.GetLastError();
    // The written texts are compared, not the fields. The first step holds a negative index, which
    // the writer leaves out, so the step read back need not hold the same number.
    EXPECT_EQ (Written (reread), Written (lesson));
    const auto written = juce::parseXML (again);
    ASSERT_NE (written, nullptr);
    // "-inf" is not finite and counts as missing, which for note_start means -1.0. 1e400 is beyond
    // the range of a double and ends as 0.0 for viewport_start. The browser page is not limited to
    // a range, so -7 survives.
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("note_start"), "-1.0");
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("viewport_start"), "0.0");
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("browser_type"), "-7");
}

TEST (LessonFile, TheThumbnailBesideTheFileBecomesTheFirstStepsImage)
{
    TempFolder folder;
    // The lesson is called Tune but its picture is lesson.png: the picture is found by that fixed
    // name in the same folder, not by the lesson's own name.
    const auto file = folder / "Tune.lesson";
    ASSERT_TRUE (Fixture().copyFileTo (file));
    const auto thumbnail = folder / "lesson.png";

    juce::MemoryBlock png;
    {
        juce::Image image (juce::Image::ARGB, 24, 12, true);
        // Unequal sides would reveal width and height being swapped, and the half-transparent
        // pixel brings alpha into the comparison further down.
        image.setPixelAt (1, 1, juce::Colours::red);
        image.setPixelAt (2, 1, juce::Colours::blue.withAlpha (0.5f));
        // The inner scope matters: the stream trims the block to the bytes written when it is
        // destroyed, so png.getSize() is right only after the closing brace.
        juce::MemoryOutputStream out (png, false);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    const char damagedPng[] = "\x89PNG\r\n\x1a\n but not really";

    struct Case
    {
        const char* what;
        juce::MemoryBlock content; // empty: no file
        bool valid;
    };
    // The bad pictures fail at different depths: a correct PNG signature followed by junk, a real
    // PNG that stops halfway, and bytes that lack the signature from the start.
    const Case cases[] = {
        { "none", {}, false },
        { "an image", png, true },
        { "a damaged image", juce::MemoryBlock (damagedPng, sizeof (damagedPng)), false },
        { "a cut image", juce::MemoryBlock (png.getData(), png.getSize() / 2), false },
        { "PNG-like bytes", juce::MemoryBlock ("xPNG and more", 13), false },
        { "text", juce::MemoryBlock ("no picture", 10), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the picture of the previous row, so that a row without content really runs with
        // no file there.
        thumbnail.deleteFile();
        if (! c.content.isEmpty())
        {
            ASSERT_TRUE (thumbnail.replaceWithData (c.content.getData(), c.content.getSize()));
        }

        LessonData lesson;
        // The load must succeed in every row: a picture that cannot be decoded leaves the image
        // null but does not make the lesson fail.
        ASSERT_TRUE (lesson.Load (file.getFullPathName())) << lesson.GetLastError();
        const auto& image = lesson.GetStep (0)->GetImage();
        EXPECT_EQ (image.isValid(), c.valid);
        if (c.valid)
        {
            EXPECT_EQ (image.getWidth(), 24);
            EXPECT_EQ (image.getHeight(), 12);
            EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
            // Pixel for pixel what the framework's own decoder makes of the good file.
            const auto reference = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
            ASSERT_TRUE (reference.isValid());
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 24; ++x)
                    ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << "," << y;
        }
        for (int i = 1; i < lesson.GetNumSteps(); ++i)
            EXPECT_TRUE (lesson.GetStep (i)->GetImage().isNull()) << "only the first step carries one";
    }

    // A refused file loads no thumbnail either.
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::FileOutputStream out (thumbnail);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    // The root name and both step marks are in order here, so the version is what gets this text
    // refused.
    ASSERT_TRUE (file.replaceWithText ("<lesson version=\"3\"><step first_step=\"1\"/><step last_step=\"1\"/></lesson>"));
    LessonData lesson;
    EXPECT_FALSE (lesson.Load (file.getFullPathName()));
    EXPECT_TRUE (lesson.GetStep (0)->GetImage().isNull());
}
