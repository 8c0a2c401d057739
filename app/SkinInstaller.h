#pragma once

#include <juce_core/juce_core.h>

/** The skin that the build draws (tools/skin_gen) into its content folder, and its copy into
    the library's "Skins" folder. */

/** The build's content folder: "content" beside the running program's folder or inside it;
    an empty file when neither exists. */
juce::File FindBuildContentFolder();

/** Copies every file below source that is missing below skins (sub-folders too), never
    overwriting a file that exists. The number of files copied. */
int InstallMissingSkinFiles (const juce::File& source, const juce::File& skins);

/** The build's skin into the library's "Skins" folder (InstallMissingSkinFiles); 0 when the
    build has no skin or the library no root. */
int InstallSkinFromBuild();
