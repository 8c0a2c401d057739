#pragma once

#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>

/** The program as a ReWire panel: a ReWire mixer host loads the program's device "Tinderbolt",
    and the program renders its engine's output into the host's mixer in the host's rhythm and
    follows the host's transport and tempo. The panel talks to the device over the library's
    channels (`RewireLibrary`) in messages of its own, each a type byte and a fixed layout, a
    transfer ending with a 0 byte.

    Threads: the connect, start and shutdown calls and the idle timer run on the message thread;
    "Rewire Realtime Thread" waits on the device's "signal_panel_to_run" event and runs one
    engine block per render request; `PostRewireCommand` may be called from any thread. */

/** Receives the MIDI the host sends on one of the panel's eight ports. Called on the panel's
    real-time thread. */
class RewireMidiInput
{
public:
    virtual ~RewireMidiInput() = default;
    virtual void HandleRewireMidi (const juce::MidiMessage& message) = 0;
};

/** At start-up: opens the panel and, when a mixer host runs, loads and connects the device.
    A failed connection shows "Unable to connect to device!" through `showAlert`. Message thread. */
void ConnectRewireDevice (std::function<void (const juce::String&)> showAlert = {});
/** Opens the panel library; true when it is open. Message thread. */
bool OpenRewirePanel();
/** Once the main window exists: starts the idle timer and the real-time thread when the device
    is loaded. Message thread. */
void StartRewireThreads();
/** At exit: ends the real-time thread, disconnects, unloads the device and closes the panel.
    Message thread. */
void ShutdownRewire();
/** False while the host does not allow the panel to close; the program then refuses to quit. */
bool IsRewireCloseOK();

bool IsRewireDeviceLoaded() noexcept;
/** The host's tempo from its last transport message; 0 before one. Any thread. */
float GetRewireTempo() noexcept;
/** True while the host's transport runs. Any thread. */
bool IsRewireTransportRunning() noexcept;

/** The receiver of the host's MIDI on `port` (0..7; others are ignored); null removes it. */
void RegisterRewireMidiInput (RewireMidiInput* input, int port);

/** A transport command for the host: 1 play from `beat`, 3 locate to `beat`; 2 (pause) and 4
    (stop) go as 2 with -1, then a locate to `beat` 50 ms later. Sent only while the device is
    connected and the host is not itself driving the transport. Any thread. */
void PostRewireCommand (int command, double beat) noexcept;

/** Tests: the prefix put before the device's two event names, so that parallel test processes
    do not share events. */
void SetRewireEventPrefixForTest (const juce::String& prefix);
/** Tests of the song's side: the host state a transport message would leave. */
void SetRewireHostStateForTest (float tempo, int playState) noexcept;
