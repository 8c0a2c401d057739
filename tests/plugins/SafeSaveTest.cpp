/*
 * Checks that a save either replaces its target as a whole or leaves it as it was. One test starts
 * a child program that saves without pause, kills it after a random wait and reads the target
 * through isWholeDocument. The other makes the save fail, first with a directory in the temporary
 * file's place, then with a file-size limit, and compares the target's text with the text before.
 */
#include "app/XmlFileHelpers.h"
#include "tests/common/TestSupport.h"
#include "tests/plugins/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>


namespace
{
// The whole document is there: the version it claims and every note of that version. It is
// read as the program's readers read it.
bool isWholeDocument (const juce::File& file, juce::String& version)
{
    auto xml = ParseWholeXmlFile (file);
    if (xml == nullptr || ! xml->hasTagName ("song"))
        return false;

    version = xml->getStringAttribute ("version");
    // Factor 0 marks a version the child does not write. Otherwise note i must hold i * factor:
    // note 5 reads 5 in the old document and 10 in the new.
    const int factor = version == "old" ? 1 : version == "new" ? 2 : 0;
    if (factor == 0 || xml->getNumChildElements() != 4000)
        return false;

    int i = 0;
    for (auto* note : xml->getChildIterator())
        if (note->getIntAttribute ("n", -1) != i++ * factor)
            return false;
    return true;
}
} // namespace

TEST (SafeSave, AKilledWriterLeavesTheOldOrTheNewDocument)
{
    TempFolder temp;
    const auto target = temp / "Songs/Tune.song";
    const auto child = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tb_safe_save_child");
    juce::Random random (20240611);
    juce::StringArray seen;

    for (int round = 0; round < 20; ++round)
    {
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { child.getFullPathName(), target.getFullPathName() }, juce::ChildProcess::wantStdOut));
        char ready[8] = {};
        // Five bytes are the word "ready". The read blocks until they arrive, so the first save is
        // complete and the target exists before the kill.
        process.readProcessOutput (ready, 5);
        juce::Thread::sleep (1 + random.nextInt (40));
        process.kill(); // SIGKILL, mid-write most of the time
        process.waitForProcessToFinish (5000);

        juce::String version;
        ASSERT_TRUE (isWholeDocument (target, version)) << "round " << round;
        seen.addIfNotAlreadyThere (version);
        EXPECT_FALSE (juce::File (target.getFullPathName() + ".tmp").exists()) << "the load removes what the killed save left";
    }
    EXPECT_EQ (seen.size(), 2) << "both versions were caught on disk";
}

TEST (SafeSave, InjectedFailuresReportFalseAndKeepTheTarget)
{
    TempFolder temp;
    const auto target = temp / "list.xml";
    juce::XmlElement doc ("list");
    doc.setAttribute ("name", "before");
    ASSERT_TRUE (SaveXmlFileSafely (doc, target, false));
    const auto before = target.loadFileAsString();

    juce::XmlElement bigger ("list");
    bigger.setAttribute ("name", "after");
    for (int i = 0; i < 200; ++i)
        bigger.createNewChildElement ("entry")->setAttribute ("i", i);

    // A directory where the temporary file goes.
    const juce::File tmp (target.getFullPathName() + ".tmp");
    // Creating the file also creates its parent folders, so the temporary path becomes a directory
    // that is not empty.
    tmp.getChildFile ("blocker").create();
    EXPECT_FALSE (SaveXmlFileSafely (bigger, target, false));
    EXPECT_EQ (target.loadFileAsString(), before);
    tmp.deleteRecursively();

    // A file-size limit (a full disk): the stream takes a short write without complaint.
    {
        // The 200 entries need far more than 256 bytes. The braces lift the limit again before the
        // last save, which has to succeed.
        const ScopedFileSizeLimit full (256);
        EXPECT_FALSE (SaveXmlFileSafely (bigger, target, true));
    }
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_FALSE (tmp.exists()) << "no partial temporary file is left";

    EXPECT_TRUE (SaveXmlFileSafely (bigger, target, false));
    EXPECT_EQ (juce::parseXML (target)->getStringAttribute ("name"), "after");
}
