#pragma once

#include <juce_core/juce_core.h>

/** Chooses the library root from the settings store (the installer's machine-wide value is
    copied to the user's value once, when its folder exists), falling back to "Quorvale Library"
    in the user's documents folder (the home folder when there is none), and creates the
    sub-folders. Called once at start-up, before the options file is read. */
void FindLibraryRoot();

/** The library root as FindLibraryRoot chooses it, without writing settings or creating
    folders: the user's value when its folder exists, else the machine's when its folder exists,
    else the default root. For the companion programs, which must leave the library alone. */
juce::File LookUpLibraryRoot();

/** The default root: "Quorvale Library" in the user's documents folder. */
juce::File GetDefaultLibraryRoot();

/** Finds a plug-in whose stored path no longer exists: by file name, recursively, in the
    plug-in scan folders and then in the library's "Plugins" folder. Empty when not found. */
juce::File ResolvePluginFile (const juce::String& storedPathOrName);
