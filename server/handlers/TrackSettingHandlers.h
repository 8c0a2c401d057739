#pragma once

class Server;

/** A track's recording settings (DF_ARM_RECORD, DF_MONITOR, DF_INPUT_CHANNEL,
    DF_OUTPUT_CHANNEL, DF_FORCE_MONO), freezing (DF_FREEZE, DF_UNFREEZE) and what kind an object
    is (DF_TYPE, DF_INTERNAL_PLUGIN_TYPE). The recording pool reads DF_TYPE and DF_ARM_RECORD of
    each track from the device thread. */
void RegisterTrackSettingHandlers (Server& server);
