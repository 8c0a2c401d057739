#pragma once

class MidiEvent;
class Server;

/** Playing MIDI into the model and showing what arrived: DF_MIDI_INPUT_MESSAGE on the selected
    track, the current set and the drum sampler, the pitch wheel of a track or drum pad, tap
    recording of a clip's length and a chain's MIDI velocity compression. */
void RegisterMidiInputHandlers (Server& server);

/** The MIDI monitor line: the message and detail status texts describing the event, with the
    pending extra text after a line break. Nothing for a message it has no words for. */
void ShowMidiInputMessage (Server& server, const MidiEvent& event);
