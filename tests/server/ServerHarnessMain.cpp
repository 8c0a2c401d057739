// server_harness CASES [--expect OUTPUT]: runs a case file against the headless server and
// prints what happened; with --expect, compares with a checked-in output and fails on a change.
// Calls whose line states the result they must give fail on their own, whatever the output file.

#include "tests/server/CaseRunner.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: server_harness CASES [--expect OUTPUT]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray failed;
    const auto output = RunCaseFile (cwd.getChildFile (argv[1]), &failed);
    if (! failed.isEmpty())
    {
        std::cerr << "expectations of the case file failed:\n" << failed.joinIntoString ("\n") << "\n";
        // What ran, to see where it went wrong.
        std::cout << output;
        return 1;
    }

    if (argc >= 4 && juce::String (argv[2]) == "--expect")
    {
        const auto expected = cwd.getChildFile (argv[3]).loadFileAsString();
        if (expected != output)
        {
            std::cerr << "output differs from " << argv[3] << "; it was:\n" << output;
            return 1;
        }
        std::cout << "matches " << argv[3] << "\n";
        return 0;
    }

    std::cout << output;
    return 0;
}
