// A program that installs the crash handler and crashes as asked:
//   tb_crash_victim <mode> <dump folder> [message program]
// with mode "main" (a null write on the main thread), "thread" (the same on a project thread),
// "overflow" (a stack overflow on a project thread) or "abort". The allocator is interposed: an
// allocation once the handler runs ends the process with status 86, so a handler that allocates
// shows itself as that status instead of the signal's death.
#include "app/CrashHandler.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);

static void CheckNotHandling()
{
    if (CrashHandler::IsHandling())
        ::_exit (86);
}

void* malloc (size_t size)
{
    CheckNotHandling();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    CheckNotHandling();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    CheckNotHandling();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr)
        CheckNotHandling();
    __libc_free (p);
}

// Named in the dump's backtrace (the program exports its symbols).
__attribute__ ((noinline)) void CrashVictimWriteThroughNull (volatile int* target)
{
    *target = 0x7b;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__ ((noinline)) int CrashVictimRecurse (int depth)
{
    volatile char frame[4096];
    frame[0] = (char) depth;
    frame[sizeof (frame) - 1] = (char) depth;
    return CrashVictimRecurse (depth + 1) + frame[0] + frame[sizeof (frame) - 1];
}
#pragma GCC diagnostic pop
}

namespace
{
class CrashingThread final : public juce::Thread
{
public:
    explicit CrashingThread (bool overflowIn) : juce::Thread ("crash victim"), overflow (overflowIn) {}

    void run() override
    {
        CrashHandler::PrepareThread();
        if (overflow)
            std::printf ("recursion %d\n", CrashVictimRecurse (0));
        else
            CrashVictimWriteThroughNull (target);
    }

private:
    bool overflow;
    volatile int* target = nullptr;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: tb_crash_victim main|thread|overflow|abort <dump folder> [message program]\n");
        return 2;
    }
    const juce::String mode (argv[1]);

    CrashHandler::Install();
    CrashHandler::SetDumpFolder (juce::String::fromUTF8 (argv[2]));
    CrashHandler::SetMessageProgram (argc > 3 ? juce::String::fromUTF8 (argv[3]) : juce::String());
    CrashHandler::SetSessionId (4321);
    CrashHandler::SetUseDevServer (true);
    std::printf ("victim ready\n");
    std::fflush (stdout);

    if (mode == "main")
    {
        volatile int* target = nullptr;
        CrashVictimWriteThroughNull (target);
    }
    else if (mode == "thread" || mode == "overflow")
    {
        CrashingThread thread (mode == "overflow");
        thread.startThread();
        thread.waitForThreadToExit (-1);
    }
    else if (mode == "abort")
    {
        std::abort();
    }
    return 3;   // no crash happened
}
