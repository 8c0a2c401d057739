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

Command RunTool (const juce::StringArray& arguments, int timeoutMs)
{
    Command result;
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();
    return result;
}

bool HaveTools()
{
    return RunTool ({ "sh", "-c", "(command -v import || command -v xwd) && command -v xwininfo && command -v convert" }).exitCode == 0;
}

juce::String WhyNoClickedRun()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return "needs a display (scripts/test runs the tests under xvfb-run)";
    if (! HaveTools() || RunTool ({ "sh", "-c", "command -v xdotool" }).exitCode != 0)
        return "needs xwd, xwininfo, convert and xdotool (scripts/packages.txt)";
    return {};
}

void ClickScreen (juce::Point<int> p)
{
    RunTool ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
}

/** The window's frame on the screen, from the window system's list of windows; empty when no
    window has the name. (The framework names its windows in UTF-8, which "xwininfo -name" does
    not match; the tree shows those names.) */
juce::Rectangle<int> FindWindow (const juce::String& name)
{
    const auto frames = FindWindows (name);
    return frames.empty() ? juce::Rectangle<int>() : frames.front();
}

std::vector<juce::Rectangle<int>> FindWindows (const juce::String& name)
{
    std::vector<juce::Rectangle<int>> frames;
    const auto tree = RunTool ({ "xwininfo", "-root", "-tree" });
    for (const auto& line : juce::StringArray::fromLines (tree.output))
    {
        if (! line.contains ("\"" + name + "\":"))
            continue;
        // "0x200004 "name": ("class" "class")  367x326+777+377  +777+377": the size, then the
        // absolute position last.
        const auto fields = juce::StringArray::fromTokens (line.fromLastOccurrenceOf (")", false, false), " ", {});
        juce::StringArray values;
        for (const auto& f : fields)
            if (f.isNotEmpty())
                values.add (f);
        if (values.size() < 2)
            continue;
        const auto size = values[0].upToFirstOccurrenceOf ("+", false, false);
        const auto position = values[values.size() - 1].substring (1);
        frames.push_back ({ position.upToFirstOccurrenceOf ("+", false, false).getIntValue(),
                            position.fromFirstOccurrenceOf ("+", false, false).getIntValue(),
                            size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                            size.fromFirstOccurrenceOf ("x", false, false).getIntValue() });
    }
    return frames;
}

/** A picture of the whole screen, kept as a PNG file. */
juce::Image Screenshot (const juce::File& png)
{
    png.getParentDirectory().createDirectory();
    const auto raw = png.withFileExtension ("xwd");
    // ImageMagick's import reads a window that renders through OpenGL, on which xwd fails
    // (BadColor); xwd stays for a machine without import. A window that goes while a tool reads
    // the screen fails it too: the next try has none.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        png.deleteFile();
        if (RunTool ({ "import", "-silent", "-window", "root", "png:" + png.getFullPathName() }).exitCode != 0
            && RunTool ({ "xwd", "-root", "-silent", "-out", raw.getFullPathName() }).exitCode == 0)
        {
            RunTool ({ "convert", "xwd:" + raw.getFullPathName(), "png:" + png.getFullPathName() });
            raw.deleteFile();
        }
        auto image = juce::ImageFileFormat::loadFrom (png);
        if (image.isValid())
            return image;
        juce::Thread::sleep (500);
    }
    return {};
}

bool Near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 24 && std::abs (a.getGreen() - b.getGreen()) < 24
           && std::abs (a.getBlue() - b.getBlue()) < 24;
}

juce::Rectangle<int> ChangedArea (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> frame)
{
    int left = frame.getRight(), top = frame.getBottom(), right = frame.getX(), bottom = frame.getY();
    const auto area = frame.getIntersection (before.getBounds()).getIntersection (after.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! Near (before.getPixelAt (x, y), after.getPixelAt (x, y)))
            {
                left = std::min (left, x);
                right = std::max (right, x + 1);
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }
    return right > left && bottom > top ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

juce::Image StillScreenshot (const juce::File& png, juce::Rectangle<int> frame, int timeoutMs)
{
    auto earlier = Screenshot (png);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        auto now = Screenshot (png);
        if ((now.isValid() && earlier.isValid() && ChangedArea (earlier, now, frame).isEmpty())
            || juce::Time::getMillisecondCounter() > end)
            return now;
        earlier = now;
    }
}

juce::String FindWindowId (const juce::String& name)
{
    for (const auto& line : juce::StringArray::fromLines (RunTool ({ "xwininfo", "-root", "-tree" }).output))
        if (line.contains ("\"" + name + "\":"))
            return line.trim().upToFirstOccurrenceOf (" ", false, false);
    return {};
}
