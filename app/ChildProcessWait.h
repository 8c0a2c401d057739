#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** How a child process that reads untrusted data ended. */
struct ChildProcessEnd
{
    bool finished = false; ///< false: it did not end in time and was killed
    bool exited = false;   ///< it returned from main or called exit (else a signal ended it)
    int exitCode = -1;     ///< when it exited
    int signal = 0;        ///< when a signal ended it
    bool lost = false;     ///< waitpid could not follow it: how it ended is not known

    bool Succeeded() const noexcept { return finished && exited && exitCode == 0; }
};

/** Waits for the child to end, at most timeoutMs; one that is still running then is killed and
    reaped. Any thread but the audio thread. */
ChildProcessEnd WaitForChildProcess (pid_t child, juce::uint32 timeoutMs);
