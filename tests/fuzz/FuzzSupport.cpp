/*
 * Collects the fuzz targets as their static registrations run, and turns an input's raw bytes into
 * the file or text that a reader takes. Files go below one scratch folder, made on first use and
 * shared by the targets of the process.
 */
#include "tests/fuzz/FuzzTarget.h"

#include "app/OptionsData.h"

#include <unistd.h>

std::vector<FuzzTarget>& GetFuzzTargets()
{
    // Local to the function, so the list exists at the first registration, whatever order the
    // source files' statics run in.
    static std::vector<FuzzTarget> targets;
    return targets;
}

FuzzTargetRegistration::FuzzTargetRegistration (const char* name, FuzzEntry entry, const char* seeds)
{
    GetFuzzTargets().push_back ({ name, entry, seeds });
}

juce::File GetFuzzWorkFolder()
{
    // Removed when the process ends.
    struct Folder
    {
        // The process id keeps test programs that run side by side out of each other's folder.
        Folder() : file (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tinderbolt-fuzz-" + juce::String ((int) ::getpid())))
        {
            file.createDirectory();
            GetOptions().CreateLibraryFolders (file.getChildFile ("Library").getFullPathName());
        }
        ~Folder() { file.deleteRecursively(); }
        juce::File file;
    };
    static const Folder folder;
    return folder.file;
}

juce::File WriteFuzzInput (const uint8_t* data, size_t size, const juce::String& name)
{
    auto file = GetFuzzWorkFolder().getChildFile ("Input").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    return file;
}

juce::String FuzzInputText (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    return in.readEntireStreamAsString();
}
