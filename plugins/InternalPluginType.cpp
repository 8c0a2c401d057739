/*
 * Maps the fixed type index to a display name and category, and a name back to its index, through
 * one constant table. The table is read by position, so an entry's place must match its enum
 * value. Index lookup serves every named entry, while name lookup stops before numCatalogueTypes.
 */
#include "plugins/InternalPluginType.h"

#include "server/DataTypes.h"

namespace
{
// A null name marks an index without a type name; category 0 keeps an entry out of the name
// search.
struct TypeEntry
{
    const char* name;
    int category;
};

constexpr int I = DT_INSTRUMENT_PLUGIN;
constexpr int A = DT_AUDIO_EFFECT_PLUGIN;
constexpr int M = DT_MIDI_EFFECT_PLUGIN;

// Index order; 26 has no type and 30 is only embedded in other effects.
constexpr TypeEntry kTypes[numInternalPluginTypes] = {
    { "Drums", I },           { "Compressor", A },    { "Delay", A },           { "Filter", A },
    { "Equalizer", A },       { "Reverb", A },        { "Flanger", A },         { "Chorus", A },
    { "BitCrusher", A },      { "Limiter", A },       { "ElectroSynth", I },    { "VerurazOvav", I },
    { "RezuvarOrerid", I },   { "RorozivEdar", I },   { "ZozuzorUreru", I },    { "Rorudiv", M },
    { "Phrase Arpeggiator", M }, { "Velocity", M },   { "Octave Shift", M },    { "Duveri6", A },
    { "AutoWah", A },         { "AutoFilter", A },    { "Gater", A },           { "VoridovEvavo", I },
    { "Drive", A },           { "VizaradUrizevid", I }, { nullptr, 0 },         { "Sample Delay", A },
    { "Phase Invertor", A },  { "DynamicFilter", A }, { nullptr, 0 },
};

constexpr const char* kLegacyEqualizerName = "Parametric EQ";
} // namespace

bool IsInternalPluginFormatName (const juce::String& formatName)
{
    return formatName.equalsIgnoreCase (kInternalPluginFormatName);
}

juce::String GetInternalPluginName (int type, int& category)
{
    if (type < 0 || type >= numInternalPluginTypes || kTypes[type].name == nullptr)
        return {};

    category = kTypes[type].category;
    return kTypes[type].name;
}

juce::String GetInternalPluginName (int type)
{
    int category = 0;
    return GetInternalPluginName (type, category);
}

int GetInternalPluginType (const juce::String& name)
{
    // The table holds this type as "Equalizer", so the loop below would miss the legacy name. This
    // comparison is case-sensitive, unlike the loop's.
    if (name == kLegacyEqualizerName)
        return typeEqualizer;

    // "autowah" gives 20, while "Sample Delay" gives -1 because index 27 lies past the bound.
    for (int type = 0; type < numCatalogueTypes; ++type)
        if (kTypes[type].category != 0 && name.equalsIgnoreCase (kTypes[type].name))
            return type;

    return -1;
}

bool IsDrumsType (int type) noexcept
{
    return type == typeDrums;
}
