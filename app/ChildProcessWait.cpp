/*
 * Polls waitpid every 2 ms without blocking until the child ends, the time is up or waitpid fails.
 * Only an end seen by this polling has its wait status decoded into an exit code or a signal.
 */
#include "app/ChildProcessWait.h"

#include <cerrno>

#include <signal.h>
#include <sys/wait.h>

ChildProcessEnd WaitForChildProcess (pid_t child, juce::uint32 timeoutMs)
{
    ChildProcessEnd end;
    int status = 0;
    const auto until = juce::Time::getMillisecondCounter() + timeoutMs;
    for (;;)
    {
        const auto done = ::waitpid (child, &status, WNOHANG);
        if (done == child)
        {
            end.finished = true;
            break;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
        {
            end.lost = true; // reaped elsewhere (SIGCHLD ignored)
            return end;
        }
        // The clock is read after waitpid, so a timeout of 0 still polls once.
        if (juce::Time::getMillisecondCounter() >= until)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            return end;
        }
        juce::Thread::sleep (2);
    }
    end.exited = WIFEXITED (status);
    end.exitCode = end.exited ? WEXITSTATUS (status) : -1;
    end.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return end;
}
