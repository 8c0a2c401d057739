/*
 * Passes a quit through two replaceable steps: the request handler, if set, decides first;
 * otherwise control falls to QuitApplication and its own handler or the framework.
 */
#include "app/ShellQuit.h"

#include <juce_events/juce_events.h>

namespace
{
// An empty function restores the default path.
std::function<void()> quitRequestHandler, applicationQuitHandler;
}

void SetQuitRequestHandler (std::function<void()> handler) { quitRequestHandler = std::move (handler); }

void RequestShellQuit()
{
    if (quitRequestHandler)
        quitRequestHandler();
    else
        QuitApplication();
}

void SetApplicationQuitHandler (std::function<void()> handler) { applicationQuitHandler = std::move (handler); }

void QuitApplication()
{
    if (applicationQuitHandler)
        applicationQuitHandler();
    else
        juce::JUCEApplicationBase::quit();
}
