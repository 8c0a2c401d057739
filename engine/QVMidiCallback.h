#pragma once

/** Receiver of the USB keyboard link's events (the MIDI input processor). Called on a link's
    reader thread; only one reader dispatches at a time. */
class QVMidiCallback
{
public:
    virtual ~QVMidiCallback() = default;

    /** One event after the link rewrote it: the device id, the driver's event kind, the new
        status and data bytes, the control's hardware type code and the data 1 it came with. */
    virtual void OnMidiEvent (int deviceId, int eventKind, int status, int data1, int data2, int controlKind,
                              int incomingData1) = 0;
};
