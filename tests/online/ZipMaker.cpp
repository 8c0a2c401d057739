/*
 * Builds test archives by writing a small Python script and running it, and reduces a folder tree
 * to one hash so that two trees can be compared.
 */
#include "tests/online/ZipMaker.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

juce::File MakeZip (const juce::File& zip, const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::String script ("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    // Names and texts go in as JSON strings, so quotes and line breaks in them arrive escaped and
    // do not end the Python literal.
    for (auto& [name, text] : entries)
    {
        if (text.startsWith ("link:"))
            script << "i = zipfile.ZipInfo(" << juce::JSON::toString (name) << ")\ni.external_attr = 0o120777 << 16\n"
                   << "z.writestr(i, " << juce::JSON::toString (text.substring (5)) << ")\n";
        else
            script << "z.writestr(" << juce::JSON::toString (name) << ", " << juce::JSON::toString (text) << ")\n";
    }
    script << "z.close()\n";
    const auto scriptFile = zip.getSiblingFile ("make_zip.py");
    scriptFile.replaceWithText (script);
    juce::ChildProcess python;
    EXPECT_TRUE (python.start (juce::StringArray { "python3", scriptFile.getFullPathName(), zip.getFullPathName() }));
    // Read to the end before waiting: a child whose output pipe is full would block and never
    // finish.
    python.readAllProcessOutput();
    EXPECT_TRUE (python.waitForProcessToFinish (30000));
    EXPECT_TRUE (zip.existsAsFile());
    return zip;
}

juce::String TreeHash (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& f = entry.getFile();
        juce::String line = f.getRelativePathFrom (folder);
        if (f.isSymbolicLink())
            line << " link " << f.getNativeLinkedTarget();
        else if (f.isDirectory())
            line << " dir";
        else
            line << " " << juce::SHA256 (f).toHexString();
        lines.add (line);
    }
    // The iterator promises no order, so equal trees could otherwise give different hashes.
    lines.sort (false);
    return juce::SHA256 (lines.joinIntoString ("\n").toUTF8()).toHexString();
}
