#pragma once

#include <functional>

/** The quit request that the exit question confirms: the program installs its own (which stops
    the song and saves the options first); without one it is QuitApplication. Message thread. */
void SetQuitRequestHandler (std::function<void()> handler);
void RequestShellQuit();

/** Ends the program at once through the framework; tests replace it, as their message loop
    must go on. Message thread. */
void SetApplicationQuitHandler (std::function<void()> handler);
void QuitApplication();
