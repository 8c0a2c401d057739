#pragma once

class Server;

/** Time stretch and beat detection of audio patterns and drum pads, latencies, load and plug-in
    questions, and the playback options of clips, clip scenes and the program: DF_TIMESTRETCH,
    DF_PRESERVE_PITCH, DF_TIMESTRETCH_RATIO, DF_DETECT_BEATS, DF_DELAY_COMPENSATION, DF_LATENCY,
    DF_TIME_TO_PROCESS, DF_BUFFER_OVERRUN, DF_IS_PLUGIN_64_BIT, DF_DEATH, DF_IS_INTERNAL_PLUGIN,
    DF_SHOW_EDITOR_PREFERENCE, DF_START_PLAYING_ON_TRANSPORT, DF_PLAY_MUTUAL_EXCLUSIVE,
    DF_AUTO_PLAY and DF_FOLLOW_PLAY_CURSOR. */
void RegisterPlaybackOptionHandlers (Server& server);
