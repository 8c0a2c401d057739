#pragma once

// Stand-in for the shell's window scheme image calls, replaced when the window scheme lands.
// Without a window they have nothing to do.

namespace WindowScheme
{
inline void ReleaseSongImages() noexcept {}
inline void ReloadBackgroundImages() noexcept {}
}
