#include "platform/AtomicFileWriter.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>


TEST (AtomicFileWriter, ReplacesContentAndLeavesNoTemporaryFile)
{
    TempFolder t;
    auto target = t / "sub/dir/file.xml";

    ASSERT_TRUE (WriteFileAtomically (target, juce::String ("first")));
    EXPECT_EQ (target.loadFileAsString(), "first");

    // A stale temporary file from an earlier failed write is replaced, not appended to.
    juce::File (target.getFullPathName() + ".tmp").replaceWithText ("stale leftovers that are long");
    ASSERT_TRUE (WriteFileAtomically (target, juce::String ("second")));
    EXPECT_EQ (target.loadFileAsString(), "second");
    EXPECT_FALSE (juce::File (target.getFullPathName() + ".tmp").exists());
}

TEST (AtomicFileWriter, FailureLeavesTheTargetIntact)
{
    TempFolder t;
    auto target = t / "file.xml";
    ASSERT_TRUE (WriteFileAtomically (target, juce::String ("original")));

    // A folder in the temporary file's place makes the write fail, whoever runs the test.
    auto blocker = juce::File (target.getFullPathName() + ".tmp");
    blocker.getChildFile ("keep").create();

    EXPECT_FALSE (WriteFileAtomically (target, juce::String ("replacement")));
    EXPECT_EQ (target.loadFileAsString(), "original");

    auto fileAsParent = t / "plain-file";
    fileAsParent.replaceWithText ("x");
    EXPECT_FALSE (WriteFileAtomically (fileAsParent.getChildFile ("child.xml"), juce::String ("y")));
}
