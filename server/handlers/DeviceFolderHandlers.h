#pragma once

class Server;

/** The program-wide device and folder settings: DF_AUDIO_DEVICE_NAME, DF_LIBRARY_DIRECTORY,
    DF_MIDI_INPUT_DEVICE_NAME, DF_MIDI_OUTPUT_DEVICE_NAME, DF_VST_SCAN_DIRECTORY (any target)
    and a track's DF_MIDI_INPUT_DEVICE_SLOT. A call stores and answers a device name; the
    device itself is reopened on the message thread once the call has left the server lock,
    since stopping a running device waits for a block that waits for that lock. */
void RegisterDeviceFolderHandlers (Server& server);
