/*
 * Turns a data kind or plug-in type into display text, asking the server only for stream
 * processors and for the song's name.
 */
#include "app/ServerTextHelpers.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"

juce::String GetProcessorDisplayName (int type)
{
    // Has to come before the range test below, since these types also lie within 1 to 25: 23 is an
    // instrument and 19 an effect, while 0 and 26 fall through to the last line.
    if ((type >= 10 && type <= 14) || type == 23 || type == 25)
        return "Instrument";
    if (type >= 15 && type <= 18)
        return "Plugin";
    if (type >= 1 && type <= 25)
        return "Effect";
    return "Plugin";
}

juce::String GetDataTypeDisplayName (int kind, int index)
{
    switch (kind)
    {
        case DT_SONG: return "Song";
        case DT_TRACK: return "Track";
        case DT_PATTERN: return "Pattern";
        case DT_RACK: return "Rack";
        case DT_SIGNAL_CHAIN: return "Signal Chain";
        case DT_LIVE_CONTROL: return "Live Control";
        case DT_STREAM_PROCESSOR:
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
        {
            // The plug-in type is asked for only once the index has proved to be the generator's.
            const int generator = CallServerDirect (kind, DF_GENERATOR_INDEX).GetInt();
            if (index != generator)
                return "Effect";
            return GetProcessorDisplayName (CallServerDirect (kind, DF_INTERNAL_PLUGIN_TYPE, ServerValue::FromInt (generator)).GetInt());
        }
        default: return "Plugin";
    }
}

juce::String GetSongName()
{
    const auto name = CallServerDirect (DT_SONG, DF_NAME).GetString();
    return name.isEmpty() ? juce::String ("Song") : name;
}
