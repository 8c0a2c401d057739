#pragma once

// STAND-IN, replaced when the command server lands: the few server calls the plug-in layer
// makes (queued view notifications, the current tempo and time signature) with the answers
// the server gives while no song is loaded.

namespace ServerStandIn
{
inline constexpr int DT_PLUGIN_PROGRAM = 43;
inline constexpr int DF_ADD = 7;
} // namespace ServerStandIn

/** Queues a notification for the views; nothing while no server exists. */
inline void NotifyGui (int /*target*/, int /*function*/) noexcept {}

/** The current song's tempo: 120 while no song is loaded. */
inline double GetTempo() noexcept { return 120.0; }

/** The current song's time signature: 4/4 while no song is loaded. */
inline void GetTimeSignature (int& numerator, int& denominator) noexcept
{
    numerator = 4;
    denominator = 4;
}
