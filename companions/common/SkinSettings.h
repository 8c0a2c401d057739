#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Companions
{
/** The colours and corner size the companion programs take from the main program's skin file,
    "User/skin.xml" in the library. Process-wide; read once at start on the message thread. */
struct SkinSettings
{
    float cornerSize = 6.0f;
    juce::Colour buttonBackground { 0xff0e1520 };
    float outlineBrightness = 0.25f;
    float selectedOutlineBrightness = 0.0f;
    float outlineWidth = 1.0f;
    float selectedOutlineWidth = 1.6f;
    float waveSize = 6.0f;
    juce::Colour dialogBackground { 0xff0f1620 };
    juce::Colour dialogTitleBar { 0xff424242 };

    static constexpr juce::uint32 animatorOutline = 0xff5598b1;
};

SkinSettings& GetSkinSettings();

/** Reads the file into the skin values. A missing file, a folder, text that is not XML, another
    root name or a version above 1 leave every value as it was. An element that is present sets
    all of its values (a missing attribute reads as 0). */
void ReadSkinFile (const juce::File& file, SkinSettings& into);

/** Resets the values to the built-in ones and reads the library's skin file. */
void LoadSkinSettings();

/** The library folder without side effects: the user's choice, the machine's when its folder
    exists, else the default. */
juce::File GetLibraryFolder();

/** "<library>/User/skin.xml". */
juce::File GetSkinFile();

/** Hexadecimal ARGB; every character that is not a hexadecimal digit is skipped. */
juce::Colour ParseSkinColour (const juce::String& text);
} // namespace Companions
