#pragma once

class Server;

/** The scale lock and time signature of the song and of a pattern: DF_SCALE_LOCK_ACTIVE,
    DF_SCALE_LOCK_KEY, DF_SCALE_LOCK_MODE, DF_SCALE_LOCK_TEST_NOTE, DF_SCALE_LOCK_DEGREE_COUNT,
    DF_TIME_SIGNATURE_NUMERATOR and DF_TIME_SIGNATURE_DENOMINATOR. Every set takes an undo point. */
void RegisterScaleLockHandlers (Server& server);
