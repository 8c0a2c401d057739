#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class Server;

/** The shell's save prompt for a finished live-stream recording. The server never opens a
    dialog under its lock: DF_RECORD on DT_GLOBAL asks the prompt, which opens on the message
    thread after the call and runs onClosed once it has closed. */
class LiveStreamSavePrompt
{
public:
    /** Message thread, once the prompt has closed, with the chosen file's path, or empty when
        the user declined: the recording ends and (DT_GLOBAL, DF_RECORD) is notified; a chosen
        file receives the recording once the recorder has completed it (an existing file is
        replaced only then), else the take stays in its recordings-folder file. Answers whether
        the take is where the user asked (true when nothing was asked). */
    using ClosedCallback = std::function<bool (const juce::String& savePath)>;

    virtual ~LiveStreamSavePrompt() = default;

    /** Called under the server lock; must only schedule the prompt and return. */
    virtual void OpenLiveStreamSavePrompt (ClosedCallback onClosed) = 0;
};

/** The prompt the shell registers (null: none; the recording then just stops). Message thread. */
void SetLiveStreamSavePrompt (LiveStreamSavePrompt* prompt) noexcept;

/** Play, pause, stop and record of songs, clips, scenes, the metronome, the latency calibration
    and lesson steps: DF_PLAY, DF_PAUSE, DF_STOP, DF_RECORD, DF_RECORD_CLIPS_TO_TIMELINE,
    DF_PLAY_STOP_RECORD_TOGGLE, DF_PLAY_PENDING, DF_PLAY_PENDING_BEAT and DF_OVERDUB. Each
    changes only the song's transport fields; the block step completes the timed ones. */
void RegisterTransportHandlers (Server& server);
