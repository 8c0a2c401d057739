#pragma once

class Server;

/** The note editor's pitch viewport, the program-wide keyboard range, the key ranges of signal
    chains (keyboard splits) and the song's first visible track: DF_VIEWPORT_NOTE_MOVE,
    DF_VIEWPORT_NOTE_ZOOM, DF_VIEWPORT_NOTE_LOW, DF_VIEWPORT_NOTE_HIGH,
    DF_VIEWPORT_NOTE_UPPER_BOUND, DF_VIEWPORT_NOTE_LOWER_BOUND, DF_KEYBOARD_CLOSE_SPLIT,
    DF_KEYBOARD_OPEN_SPLIT, DF_KEYBOARD_TOGGLE_OPEN_CLOSE_SPLIT and
    DF_FIRST_VISIBLE_TRACK_INDEX. None takes an undo point. */
void RegisterNoteViewportHandlers (Server& server);
