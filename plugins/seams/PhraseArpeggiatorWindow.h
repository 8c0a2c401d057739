#pragma once

// STAND-IN for the phrase arpeggiator's full-window editor, replaced when the arpeggiator's
// editor lands: only the flag it raises while it covers the program's window, which the song's
// arrangement-shown test reads. Nothing sets it in this build but tests.

#include <atomic>

namespace PhraseArpeggiatorWindowStandIn
{
inline std::atomic<bool> fullWindowOpen { false };
}

/** True while a full-window editor of the phrase arpeggiator is open. Any thread. */
inline bool IsPhraseArpeggiatorFullWindowOpen() noexcept { return PhraseArpeggiatorWindowStandIn::fullWindowOpen.load(); }
inline void SetPhraseArpeggiatorFullWindowOpen (bool open) noexcept { PhraseArpeggiatorWindowStandIn::fullWindowOpen = open; }
