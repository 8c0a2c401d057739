#pragma once

#include <juce_core/juce_core.h>

class ServerHarness;

/** The object handlers' fixture, made by the test in the harness's library: "Drum Kits" with
    two kits of five pads each, their samples generated WAVs in a folder beside the kit file;
    "Swing Presets" with one preset saved from a pattern; and a set of two songs, built through
    the server's calls, saved with SetManager::SaveAs and loaded back with SetManager::LoadSet.
    Song A holds an instrument track whose chain is [MIDI effect, instrument, audio effect], a
    drum track playing the first kit with a pattern on pitches 36 to 40, an audio track with
    an audio pattern of a generated file, a send track and the master track, a clip in each
    of the four scenes; curves of a pattern (aimed at the Keys slot), of a clip, of the Keys
    rack and of the first pad in the drum pattern (aimed at racks); and two live controls
    linked to the Keys slot. Song B, not the current song, holds one pattern. The harness
    is made without initializing: the files are written first and Build initializes it, since
    the server reads the kit list at start-up. Test thread only. */
namespace ObjectsFixture
{
inline constexpr const char* kitNames[] { "Kit A", "Kit B" };
inline constexpr int padsPerKit = 5;
inline constexpr const char* setName = "Objects";

/** Builds and loads it; empty, or what went wrong. */
juce::String Build (ServerHarness& harness);

/** The generated audio file of the audio pattern. */
juce::File AudioFile (const ServerHarness& harness);
}
