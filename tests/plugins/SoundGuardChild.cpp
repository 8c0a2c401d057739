// The crash guard of a plug-in scan in a process of its own, for tests that kill it:
// "mark ROOT PATH" marks the file bad, prints "marked" and waits to be killed; "loop ROOT PATH"
// marks and clears the file until it is killed.

#include "app/OptionsData.h"
#include "plugins/PluginList.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 4)
        return 1;

    const juce::String mode { juce::CharPointer_UTF8 (argv[1]) };
    const juce::String root { juce::CharPointer_UTF8 (argv[2]) };
    const juce::String path { juce::CharPointer_UTF8 (argv[3]) };
    GetOptions().CreateLibraryFolders (root);

    if (mode == "mark")
    {
        if (! MarkPluginFileBad (path))
            return 2;
        std::puts ("marked");
        std::fflush (stdout);
        for (;;)
            juce::Thread::sleep (1000);
    }

    for (;;)
    {
        MarkPluginFileBad (path);
        ClearBadPluginFile (path);
    }
}
