#pragma once

class Server;

/** Usage queries of racks and processors, the MIDI panic, two interface switches, the pattern
    editor's lane and curve-editor toggles and the request for the plug-in scan list:
    DF_PLUGIN_REF_COUNT, DF_IS_USED, DF_PANIC, DF_LIVE_MODE, DF_FORCE_RIGHT_CLICK,
    DF_BUILD_VST_SCAN_LIST, DF_SHOW_CURVE_EDITOR, DF_SHOW_NOTE_VELOCITY_EDITOR,
    DF_SHOW_NOTE_PAN_EDITOR and DF_SHOW_BEAT_DETECT_EDITOR. None takes an undo point. */
void RegisterUsagePanicHandlers (Server& server);
