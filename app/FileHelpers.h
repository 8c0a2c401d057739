#pragma once

#include "platform/XmlReader.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** Names and tests of the program's files and folders. Paths are text with forward slashes.
    None of these report errors: a failing operation leaves a false or unchanged result. */

juce::String GetApplicationDirectory();
juce::String GetUserDirectory();
juce::String GetSkinsDirectory();

/** The path is not empty, is absolute and names an existing regular file (not a folder, FIFO or device). */
bool FileExists (const juce::String& path);

bool FileNamesMatch (const juce::String& a, const juce::String& b);
juce::String NormalisePathForCompare (const juce::String& path);

/** The text before the last "."; empty when the name holds no ".". */
juce::String RemoveFileExtension (const juce::String& name);

/** A name that can only name an entry of one folder: not empty, not "." or "..", at most 255
    characters, without separators ('/', '\\', ':') or control characters. Names taken from
    files or users pass this before they become paths. */
bool IsPlainFileName (const juce::String& name);

/** Creates the folder when nothing exists at the path. */
void EnsureDirectory (const juce::String& path);

/** Sends the item to the desktop's trash; where that fails it is moved into the library's
    "Trash" folder. Nothing is deleted for good. */
void MoveToRecycleBin (const juce::String& path);

/** True when the binary is built for that machine (PE numbering: 0x14C i386, 0x8664 AMD64).
    Linux plug-ins are ELF files and answer from their ELF header. Never throws; unreadable,
    truncated or foreign files give false. */
bool IsPeMachine (const juce::String& path, uint16_t machine);
bool IsDll32Bit (const juce::String& path);
bool IsDll64Bit (const juce::String& path);

/** The plug-in file a stored path names: the path itself when it exists, else the first file or
    bundle of that name in the plug-in folders (searched recursively); empty when neither is. */
juce::String LocatePluginFile (const juce::String& path);

/** The file a document is saved to: each document lives in a folder of its own, so a song Tune
    is saved as Songs/Tune/Tune.song; an old single-file document (version below 3) moves to
    "<path>.backup" and the new place is returned. */
juce::String ResolveDocumentSaveFile (const juce::String& path, const juce::String& extension);
/** Where ResolveDocumentSaveFile would save, without making a folder or moving a file: the file a
    save dialog asks about before it is replaced. */
juce::String PlanDocumentSaveFile (const juce::String& path, const juce::String& extension);
/** The extensions of the documents saved into a folder of their own (songs, tracks, audio tracks,
    audio patterns). */
bool IsFolderDocumentExtension (const juce::String& extension);

/** A new ".wav" name for a recording, in the song's "Audio Files" folder when the song file
    exists, else in the library's "Recorded Audio" folder. Never names an existing file. */
juce::String MakeRecordingFileName (const juce::String& baseName, const juce::String& songFilePath);

juce::String GetAutoSaveSongFile();
void DeleteAutoSaveFolder();

/** The "User" folder holds "options.xml". */
bool IsContentInstalled();

/** Every sound and image of the mini-game exists under the library's "Skins/About". */
bool HasMiniGameAssets();
