#pragma once

#include "tests/common/TestSupport.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <thread>
#include <vector>

/** The real program as a child process, with its output collected as it comes. A shell starts
    it and reports its process id and, at the end, its exit status as the shell's wait gives it
    (128 + the signal's number when a signal ended it), which the framework's child process
    does not tell apart from a clean exit. The environment is the test's at construction. */
class ProgramRun
{
public:
    explicit ProgramRun (const juce::StringArray& arguments);
    ~ProgramRun();   // kills a program still running

    bool Started() const noexcept { return started; }

    /** Waits until the output holds the text; false after the time-out. */
    bool WaitForOutput (const juce::String& text, int timeoutMs) const;
    juce::String GetOutput() const;

    /** Whether the program is still running (it has not reported its end). */
    bool IsRunning() const;

    /** Sends SIGTERM and waits for the end; the exit status, or -1 after the time-out. */
    int Terminate (int timeoutMs);

    /** Sends the signal to the program (not to the shell); false when it no longer runs. */
    bool Signal (int signal) const;
    int GetPid() const noexcept { return pid; }

    /** Waits for the program's own end; the exit status, or -1 after the time-out. */
    int WaitForExit (int timeoutMs) const;

private:
    int ExitStatus() const;

    juce::ChildProcess process;
    bool started = false;
    int pid = 0;
    mutable juce::CriticalSection lock;
    juce::String output;
    std::thread reader;
};

/** Starts the program and returns once it has begun its start-up. The program allows one
    instance per machine (any other one, such as another test's, makes it end at once with
    status 0), so a start that ends before its first log line is tried again, until the time-out;
    the last run is returned either way. */
std::unique_ptr<ProgramRun> StartProgramAlone (const juce::StringArray& arguments, int timeoutMs);

/** A fresh machine for the program: an empty home folder and settings store, which a program
    started while it lives inherits. */
struct FreshMachine
{
    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome { home.Get() };

    juce::File Library() const { return home.Get().getChildFile ("Quorvale Library"); }
};

/** The program in the build tree. */
juce::File GetProgramFile();

/** A tool run to its end, with its output. */
struct Command
{
    int exitCode = -1;
    juce::String output;
};
Command RunTool (const juce::StringArray& arguments, int timeoutMs = 20000);

/** Whether the screenshot tools are installed (import or xwd, xwininfo, convert). */
bool HaveTools();

/** Why a run that is looked at and clicked cannot happen here (no display, or no screenshot
    tools or xdotool), or empty when it can. */
juce::String WhyNoClickedRun();

/** A left click at the point of the screen (xdotool). */
void ClickScreen (juce::Point<int> p);

/** The window's frame on the screen, from the window system's list of windows; empty when no
    window has the name. (The framework names its windows in UTF-8, which "xwininfo -name" does
    not match; the tree shows those names.) */
juce::Rectangle<int> FindWindow (const juce::String& name);
/** The frames of every window with the name, in that list's order. */
std::vector<juce::Rectangle<int>> FindWindows (const juce::String& name);
/** The window's id in that list ("0x200004"), or empty. */
juce::String FindWindowId (const juce::String& name);

/** A picture of the whole screen, kept as a PNG file (also of windows that render through
    OpenGL); an invalid image when no tool could take it. */
juce::Image Screenshot (const juce::File& png);
/** The part of the frame where the screen differs from the earlier picture, or empty. */
juce::Rectangle<int> ChangedArea (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> frame);
/** A picture taken once two in a row agree within the frame: the X server shows a window's
    paint piece by piece. The last picture when the frame never settles in the time. */
juce::Image StillScreenshot (const juce::File& png, juce::Rectangle<int> frame, int timeoutMs = 20000);

/** Colours within 24 per channel. */
bool Near (juce::Colour a, juce::Colour b);
