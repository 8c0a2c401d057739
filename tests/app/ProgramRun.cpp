#include "tests/app/ProgramRun.h"

#include "tests/common/TestSupport.h"

#include <csignal>

namespace
{
const juce::String pidMark = "program pid ", statusMark = "program exit status ";

juce::String FindNumberAfter (const juce::String& text, const juce::String& mark)
{
    if (! text.contains (mark))
        return {};
    return text.fromFirstOccurrenceOf (mark, false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
}
} // namespace

juce::File GetProgramFile() { return GetBinaryDirectory().getChildFile ("bin/Tinderbolt"); }

ProgramRun::ProgramRun (const juce::StringArray& arguments)
{
    // The program gets the shell's arguments "$@"; the shell waits for it and says how it ended.
    juce::StringArray command { "/bin/sh", "-c",
                                "\"$@\" & child=$!; echo \"" + pidMark + "$child\"; wait $child; echo \"" + statusMark + "$?\"",
                                "sh" };
    command.addArray (arguments);
    started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (! started)
        return;

    // The pipe is read a byte at a time on its own thread: a read blocks until output comes.
    reader = std::thread ([this]
    {
        char c;
        while (process.readProcessOutput (&c, 1) == 1)
        {
            const juce::ScopedLock sl (lock);
            output += c;
        }
    });

    if (WaitForOutput (pidMark, 10000))
        pid = FindNumberAfter (GetOutput(), pidMark).getIntValue();
}

ProgramRun::~ProgramRun()
{
    if (pid > 0 && IsRunning())
        ::kill (pid, SIGKILL);
    if (reader.joinable())
    {
        process.waitForProcessToFinish (10000);
        reader.join();
    }
}

bool ProgramRun::WaitForOutput (const juce::String& text, int timeoutMs) const
{
    return WaitUntil ([&] { return GetOutput().contains (text); }, timeoutMs);
}

juce::String ProgramRun::GetOutput() const
{
    const juce::ScopedLock sl (lock);
    return output;
}

bool ProgramRun::IsRunning() const { return started && ! GetOutput().contains (statusMark); }

int ProgramRun::ExitStatus() const
{
    const auto status = FindNumberAfter (GetOutput(), statusMark);
    return status.isEmpty() ? -1 : status.getIntValue();
}

int ProgramRun::Terminate (int timeoutMs)
{
    if (pid > 0 && IsRunning())
        ::kill (pid, SIGTERM);
    return WaitForExit (timeoutMs);
}

bool ProgramRun::Signal (int signal) const { return pid > 0 && IsRunning() && ::kill (pid, signal) == 0; }

int ProgramRun::WaitForExit (int timeoutMs) const
{
    if (! started || ! WaitForOutput (statusMark, timeoutMs))
        return -1;
    // The status line ends with its newline once it is whole.
    WaitUntil ([&] { return GetOutput().fromFirstOccurrenceOf (statusMark, false, false).contains ("\n"); }, 5000);
    return ExitStatus();
}

std::unique_ptr<ProgramRun> StartProgramAlone (const juce::StringArray& arguments, int timeoutMs)
{
    // The start-up's first lines; a program that gives way to another instance only shuts down.
    const juce::String began = "TINDERBOLT : System stats";
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        auto run = std::make_unique<ProgramRun> (arguments);
        if (! run->Started())
            return run;
        WaitUntil ([&] { return run->GetOutput().contains (began) || ! run->IsRunning(); }, 60000);
        if (run->GetOutput().contains (began) || juce::Time::getMillisecondCounter() > deadline)
            return run;
        juce::Thread::sleep (1000);   // another instance runs; its end frees the machine's lock
    }
}
