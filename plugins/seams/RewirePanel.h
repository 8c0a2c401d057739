#pragma once

// STAND-IN for the plug-in layer's ReWire panel, replaced when it lands: this build has no
// ReWire library, so no host is ever connected; its tempo is 0 (unknown) and its transport does
// not run. Tests may pretend a host through SetRewireHostForTest.

#include <atomic>

namespace RewirePanelStandIn
{
inline std::atomic<float> hostTempo { 0.0f };
inline std::atomic<bool> hostPlaying { false };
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
