/*
 * Brings the skin from the build's content folder into the library by walking the source tree and
 * copying only what is missing. A second run therefore copies just the files that are still
 * absent, including those that failed before.
 */
#include "app/SkinInstaller.h"

#include "platform/FolderListing.h"

#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "platform/Log.h"

juce::File FindBuildContentFolder()
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // The folder inside the program's own wins: for a program in build/bin, build/bin/content is
    // tried before build/content.
    for (auto folder : { program.getChildFile ("content"), program.getSiblingFile ("content") })
        if (folder.isDirectory())
            return folder;
    return {};
}

int InstallMissingSkinFiles (const juce::File& source, const juce::File& skins)
{
    if (! source.isDirectory())
        return 0;
    int copied = 0;
    for (const auto& entry : FolderListing (source, true, "*", juce::File::findFiles))
    {
        const auto from = entry.file;
        if (from.getFileName() == "skin_gen.stamp")
            continue;
        // The path relative to source keeps the sub-folders, so a/b.svg lands in skins/a/b.svg.
        const auto to = skins.getChildFile (from.getRelativePathFrom (source));
        if (to.exists())
            continue;
        to.getParentDirectory().createDirectory();
        if (from.copyFileTo (to))
            ++copied;
        else
            LogLine ("Could not install the skin file " + to.getFullPathName());
    }
    return copied;
}

int InstallSkinFromBuild()
{
    const auto content = FindBuildContentFolder();
    if (content == juce::File() || GetOptions().library_root.Get().isEmpty())
        return 0;
    return InstallMissingSkinFiles (content.getChildFile ("Skins"), juce::File (GetSkinsDirectory()));
}
