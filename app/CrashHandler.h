#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The program's last resort on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
    where std::terminate ends): it writes a dump (registers, a backtrace and the process's memory
    map) into the library's "DumpFiles" folder as "Tinderbolt_<n>.dmp" with the first free n
    from 0 to 999, packs it into "Tinderbolt_<n>.zip", starts the reporter ("Tinderbolt
    Reporter" beside the program) with one argument, the crash query, starts a new process of
    the program that shows the user what happened, and lets the process die by the signal.

    The handler is async-signal-safe: it runs on an alternate signal stack, uses only system
    calls and buffers prepared beforehand, allocates nothing and calls into no framework. Every
    path and text it needs is prepared by the setters below (any thread, before a crash). A
    second thread that crashes while the handler runs waits for the first to end the process. */
namespace CrashHandler
{
/** Installs the handlers with an alternate stack for the calling thread, prepares the reporter's
    path and warms up the backtrace. Idempotent. */
void Install();

/** Gives the calling thread its own alternate signal stack, so that a stack overflow on it is
    handled too. Project threads call it at the top of their run. */
void PrepareThread();

/** The dump folder (the library root's "DumpFiles"); empty: no dump is written. */
void SetDumpFolder (const juce::String& folder);
/** The reporter program; by default "Tinderbolt Reporter" in the running program's folder. */
void SetReporterPath (const juce::String& path);
/** The program started with the message switch and the zip's path (empty on failure);
    empty: none is started. */
void SetMessageProgram (const juce::String& path);
void SetSessionId (int sessionId) noexcept;
void SetUseDevServer (bool useDevServer) noexcept;

/** True from the moment the handler starts (tests of its safety watch this). */
bool IsHandling() noexcept;

/** The internal switch of the message process. */
inline constexpr const char* messageSwitch = "-ShowCrashMessage";

/** The user's messages. */
juce::String GetSuccessMessage (const juce::String& zipPath);
inline constexpr const char* firstMessage =
    "Tinderbolt has encountered a problem. Press Ok to have a diagnostic file generated.\n\n"
    "This may take a few minutes. You will see another message after the diagnostic file has been generated.";
inline constexpr const char* failureMessage = "Tinderbolt has encountered a problem, but a diagnostic file could not be generated.";
inline constexpr const char* messageTitle = "Tinderbolt error";

/** The reporter's query for a crash, every value percent-encoded (unreserved characters stay),
    into a fixed buffer; the length written (without the terminating zero), 0 when it does not
    fit. Async-signal-safe. */
size_t FormatQuery (char* out, size_t size, int signal, int code, const void* address, const char* zipPath, int sessionId,
                    bool useDevServer) noexcept;

/** The CRC-32 of the zip format, from a fixed table. Async-signal-safe. */
juce::uint32 UpdateCrc (juce::uint32 crc, const void* data, size_t size) noexcept;
}
