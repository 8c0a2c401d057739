#pragma once

class Server;

/** The reads the views build their lists from: DF_LIST_SIZE, DF_SELECTED_LIST_SIZE,
    DF_IS_SLOT_USED, DF_DOES_PARENT_EXIST, DF_GET_STREAM_PROCESSOR, DF_GENERATOR_INDEX and
    DF_SERVER_OBJECT. They change nothing. DF_LIST_SIZE on DT_TRACK without arguments is also
    read from the audio device's thread (the recording pool). */
void RegisterListQueryHandlers (Server& server);
