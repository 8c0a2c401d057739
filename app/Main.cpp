// The program's entry: the crash handler first, then the framework runs the application object's
// start-up and message loop. With the crash handler's message switch the process only shows the
// message of a crash that has just happened.

#include "app/CrashHandler.h"
#include "app/CrashMessageApplication.h"
#include "app/HostApplication.h"

#include <cstring>

namespace
{
juce::JUCEApplicationBase* CreateHostApplication() { return new HostApplication(); }
juce::JUCEApplicationBase* CreateCrashMessageApplication() { return new CrashMessageApplication(); }
} // namespace

int main (int argc, char* argv[])
{
    bool crashMessage = false;
    for (int i = 1; i < argc; ++i)
        crashMessage = crashMessage || std::strcmp (argv[i], CrashHandler::messageSwitch) == 0;

    if (! crashMessage)
        CrashHandler::Install();
    juce::JUCEApplicationBase::createInstance = crashMessage ? &CreateCrashMessageApplication : &CreateHostApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
