#pragma once

// STAND-IN for the plug-in layer's ReWire panel, replaced when it lands: this build has no
// ReWire library, so no host is ever connected; its tempo is 0 (unknown) and its transport does
// not run. Tests may pretend a host through SetRewireHostForTest.

#include <atomic>

namespace RewirePanelStandIn
{
inline std::atomic<float> hostTempo { 0.0f };
inline std::atomic<bool> hostPlaying { false };
inline std::atomic<int> lastCommand { 0 };
inline std::atomic<double> lastCommandBeat { 0.0 };
} // namespace RewirePanelStandIn

/** The ReWire host's tempo, 0 when unknown. Any thread. */
inline float GetRewireHostTempo() noexcept { return RewirePanelStandIn::hostTempo.load(); }
/** Whether the ReWire host's transport runs. Any thread. */
inline bool IsRewireHostPlaying() noexcept { return RewirePanelStandIn::hostPlaying.load(); }

inline void SetRewireHostForTest (float tempo, bool playing) noexcept
{
    RewirePanelStandIn::hostTempo = tempo;
    RewirePanelStandIn::hostPlaying = playing;
}

/** A transport command for the ReWire host (1 play, 2 pause, 3 move the marker, 4 stop) at a
    beat. Without ReWire no host hears it: the stand-in keeps the last one for tests. Any thread. */
inline void PostRewireCommand (int command, double beat) noexcept
{
    RewirePanelStandIn::lastCommandBeat = beat;
    RewirePanelStandIn::lastCommand = command;
}
