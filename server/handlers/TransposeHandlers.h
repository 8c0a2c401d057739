#pragma once

class Server;

/** Transposing tracks, racks, chains, patterns, notes and a live control's MIDI byte, and note
    velocities: DF_TRANSPOSE, the octave handler DF_TRANSPOSE_OCTAVE_UP (which the dispatcher's
    octave, reset and semitone cases run), DF_TRANSPOSE_RELATIVE, DF_VELOCITY,
    DF_VELOCITY_RELATIVE and DF_DEFAULT_VELOCITY. Amounts far beyond any pitch are held at a
    bound that gives the same result, so no sum overflows. */
void RegisterTransposeHandlers (Server& server);
