/*
 * Turns stored path texts into files and answers questions about them, with the library folders
 * taken from the options. Functions that receive a path from outside test it for being absolute
 * before they build a juce::File, because JUCE expects absolute paths there. Saving a document
 * takes two steps: a plan that only reads the disk, then a resolve that carries the plan out.
 */
#include "app/FileHelpers.h"

#include "platform/FolderListing.h"

#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "platform/ExecutableKind.h"
#include "platform/RecycleBin.h"


namespace
{
juce::String withForwardSlashes (const juce::String& path)
{
    return path.replaceCharacter ('\\', '/');
}

// An empty or relative option gives an empty File. Callers compare the result with juce::File()
// before they build a child path from it.
juce::File libraryRoot()
{
    auto root = GetOptions().library_root.Get();
    return root.isNotEmpty() && juce::File::isAbsolutePath (root) ? juce::File (root) : juce::File();
}
} // namespace

juce::String GetApplicationDirectory()
{
    return withForwardSlashes (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getFullPathName());
}

juce::String GetUserDirectory()
{
    return withForwardSlashes (GetOptions().GetLibraryFolderPath (LibraryFolder::User));
}

juce::String GetSkinsDirectory()
{
    return withForwardSlashes (GetOptions().library_root.Get()) + "/" + FileNames::skinsFolder;
}

bool FileExists (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && IsRegularFile (juce::File (path));
}

// The result is for comparing only, not for opening: on a case-sensitive file system the
// lower-case path may name nothing. "Songs\Tune.song " and "songs/tune.song" give the same text,
// but "." and ".." parts and links are not resolved.
juce::String NormalisePathForCompare (const juce::String& path)
{
    return withForwardSlashes (path).toLowerCase().trim();
}

bool FileNamesMatch (const juce::String& a, const juce::String& b)
{
    return NormalisePathForCompare (a) == NormalisePathForCompare (b);
}

// "Tune.v2.song" gives "Tune.v2", while "Tune" and ".song" both give an empty text. Pass a bare
// name, since a dot in a folder part counts too.
juce::String RemoveFileExtension (const juce::String& name)
{
    const int dot = name.lastIndexOfChar ('.');
    return dot < 0 ? juce::String() : name.substring (0, dot);
}

bool IsPlainFileName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.length() > 255 || name.containsAnyOf ("/\\:"))
        return false;
    for (auto c : name)
        if (c < 32)
            return false;
    return true;
}

void EnsureDirectory (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    juce::File folder (path);
    // Missing parent folders are made as well. The result is dropped, so a caller that depends on
    // the folder has to test for it.
    if (! folder.exists())
        folder.createDirectory();
}

void MoveToRecycleBin (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    auto root = libraryRoot();
    // Without a usable library root the second argument is an empty File, so no folder of the
    // library is offered as the fallback.
    MoveItemToTrash (juce::File (path), root != juce::File() ? root.getChildFile (FileNames::trashFolder) : juce::File());
}

bool IsPeMachine (const juce::String& path, uint16_t machine)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const auto found = ReadExecutableMachine (juce::File (path));
    return found.has_value() && *found == machine;
}

// False does not mean the other width: an unreadable file answers false to both this and
// IsDll64Bit.
bool IsDll32Bit (const juce::String& path) { return IsPeMachine (path, MachineCode::i386); }
bool IsDll64Bit (const juce::String& path) { return IsPeMachine (path, MachineCode::amd64); }

juce::String LocatePluginFile (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
        return path;

    // Cutting at both separators lets a path stored with backslashes work here:
    // "C:\Plugins\Synth.dll" leaves "Synth.dll". A path that ends in a separator leaves nothing
    // and is rejected below.
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    // The name serves as the search pattern further down, where a wildcard could pick a different
    // plug-in.
    if (fileName.isEmpty() || fileName.containsAnyOf ("*?"))
        return {};
    const auto& folders = GetOptions().vst_scan_directories;
    for (int i = 0; i < folders.Size(); ++i)
    {
        const auto folder = folders.Get (i);
        if (! juce::File::isAbsolutePath (folder) || ! juce::File (folder).isDirectory())
            continue;
        // The loop returns on its first entry, so when several folders hold the name, their order
        // in the options decides.
        for (const auto& entry : FolderListing (juce::File (folder), true, fileName,
                                                               juce::File::findFilesAndDirectories))
            return withForwardSlashes (entry.file.getFullPathName());
    }
    return {};
}

// Returning the path unchanged is the signal to ResolveDocumentSaveFile that there is nothing to
// create or move. The extension includes its dot.
juce::String PlanDocumentSaveFile (const juce::String& path, const juce::String& extension)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return path;

    const juce::File file (path);
    const auto documentFolder = file.getParentDirectory().getChildFile (file.getFileNameWithoutExtension());

    if (file.existsAsFile())
    {
        auto xml = ParseWholeXmlFile (file);
        // A file that does not parse keeps its path, as does version 3 or later. A version 2 file
        // "/Songs/Tune.song" is planned as "/Songs/Tune/Tune.song".
        if (xml == nullptr || GetIntAttributeSafely (*xml, "version", 0) >= 3)
            return path;
        // The older flat layout: the document moves into a folder of its own.
        return withForwardSlashes (documentFolder.getChildFile (file.getFileName()).getFullPathName());
    }

    // An existing folder is taken as the document's own: "/Songs/Tune" with ".song" gives
    // "/Songs/Tune/Tune.song".
    if (file.isDirectory())
        return withForwardSlashes (file.getChildFile (file.getFileName() + extension).getFullPathName());

    if (! file.exists())
    {
        // For a new document the extension is added only when it is not there already, ignoring
        // case, so "/Songs/Tune" and "/Songs/Tune.song" both lead to "/Songs/Tune/Tune.song".
        auto name = file.getFileName();
        if (! file.getFileExtension().equalsIgnoreCase (extension))
            name += extension;
        return withForwardSlashes (documentFolder.getChildFile (name).getFullPathName());
    }

    return path;
}

juce::String ResolveDocumentSaveFile (const juce::String& path, const juce::String& extension)
{
    // The plan has to come before the move below, because it reads the old file's version at its
    // original path.
    const auto planned = PlanDocumentSaveFile (path, extension);
    if (planned == path)
        return path;
    const juce::File file (path);
    juce::File (planned).getParentDirectory().createDirectory();
    // An old single-file document is kept beside its new folder.
    if (file.existsAsFile())
        file.moveFileTo (juce::File (path + ".backup"));
    return planned;
}

bool IsFolderDocumentExtension (const juce::String& extension)
{
    // The dot is part of the comparison: ".SONG" matches, "song" does not.
    return extension.equalsIgnoreCase (".song") || extension.equalsIgnoreCase (".track")
        || extension.equalsIgnoreCase (".audiotrack") || extension.equalsIgnoreCase (".audiopattern");
}

juce::String MakeRecordingFileName (const juce::String& baseName, const juce::String& songFilePath)
{
    juce::File folder;

    if (FileExists (songFilePath))
    {
        folder = juce::File (songFilePath).getParentDirectory().getChildFile (FileNames::audioFilesFolder);
        folder.createDirectory();
    }
    else
    {
        // Unlike the song's own folder above, this one is not created here.
        folder = juce::File (withForwardSlashes (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio)));
    }

    // Eight random hex digits can collide with an earlier take: pick again until the name is free.
    for (;;)
    {
        const auto group = juce::Uuid().toDashedString().upToFirstOccurrenceOf ("-", false, false);
        const auto candidate = folder.getChildFile (baseName + "-" + group + ".wav");
        // The name is tested but not reserved, since no file is created. A result looks like
        // "Take-3f9a01c2.wav".
        if (! candidate.exists())
            return withForwardSlashes (candidate.getFullPathName());
    }
}

juce::String GetAutoSaveSongFile()
{
    if (libraryRoot() == juce::File())
        return {};

    return libraryRoot().getChildFile (FileNames::autoSaveSongFolder)
                        .getChildFile (juce::String (FileNames::autoSaveName) + FileNames::songExtension)
                        .getFullPathName();
}

void DeleteAutoSaveFolder()
{
    auto root = libraryRoot();
    // This test must stay ahead of the recursive delete: a child of an empty File would not lie
    // inside the library.
    if (root == juce::File())
        return;

    auto folder = root.getChildFile (FileNames::autoSaveSongFolder);
    if (folder.isDirectory())
        FolderListing::DeleteRecursively (folder);
}

bool IsContentInstalled()
{
    return juce::File (GetUserDirectory()).getChildFile (FileNames::options).existsAsFile();
}

bool HasMiniGameAssets()
{
    juce::StringArray names { "TI-B.png", "TI-S.png", "TI-SE.png", "TI-PM.png", "TI-JS.png", "TI-FU.png", "TI-FD.png",
                              "TI-IM1.png", "TI-IM2.png", "TI-IM3.png", "TI-IE.png" };
    for (int n = 1; n <= 12; ++n)
        names.add (juce::String (n) + ".png");
    names.addArray ({ "TILogo.png", "TI-IE.wav", "TI-IS.wav", "TI-M1.wav", "TI-M2.wav", "TI-M3.wav", "TI-M4.wav",
                      "TI-ME.wav", "TI-MS.wav", "TI-PE.wav", "TI-PS.wav", "TI.drumkit" });

    // The list now holds 11 + 12 + 12 = 35 names, and the first missing one ends the check. On a
    // case-sensitive file system the case must match too.
    const auto about = juce::File (GetSkinsDirectory()).getChildFile ("About");
    for (auto& name : names)
        if (! about.getChildFile (name).existsAsFile())
            return false;

    return true;
}
