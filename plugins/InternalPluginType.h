#pragma once

#include <juce_core/juce_core.h>

/** The built-in processor types: a fixed index with the name shown to the user (also the key of
    presets and state) and a category, the DT id of the processor kind. Pure functions, any thread. */
enum InternalPluginType : int
{
    typeDrums = 0,
    typeCompressor = 1,
    typeDelay = 2,
    typeFilter = 3,
    typeEqualizer = 4,
    typeReverb = 5,
    typeFlanger = 6,
    typeChorus = 7,
    typeBitCrusher = 8,
    typeLimiter = 9,
    typeElectroSynth = 10,
    typeVerurazOvav = 11,
    typeRezuvarOrerid = 12,
    typeRorozivEdar = 13,
    typeZozuzorUreru = 14,
    typeRorudiv = 15,
    typePhraseArpeggiator = 16,
    typeVelocity = 17,
    typeOctaveShift = 18,
    typeDuveri6 = 19,
    typeAutoWah = 20,
    typeAutoFilter = 21,
    typeGater = 22,
    typeVoridovEvavo = 23,
    typeDrive = 24,
    typeVizaradUrizevid = 25,
    typeUnused26 = 26,
    typeSampleDelay = 27,
    typePhaseInvertor = 28,
    typeDynamicFilter = 29,
    typeLFO = 30,

    numInternalPluginTypes = 31,
    numCatalogueTypes = 26 // types 0..25 have preset lists and are found by name
};

/** The plug-in format name of every built-in processor's description. Descriptions written by
    older versions spell it in other cases, so it is compared ignoring case. */
inline constexpr const char* kInternalPluginFormatName = "Tinderbolt";
bool IsInternalPluginFormatName (const juce::String& formatName);

/** The name of the type; writes the category. Empty, category untouched, for 26, 30 and any
    index outside the table. */
juce::String GetInternalPluginName (int type, int& category);
juce::String GetInternalPluginName (int type);

/** The catalogue type (0..25) whose name equals the name ignoring case; "Parametric EQ" gives the
    equalizer; -1 for none. */
int GetInternalPluginType (const juce::String& name);

/** True for the drum sampler only. */
bool IsDrumsType (int type) noexcept;
