/*
 * Shows a single asynchronous alert whose text depends on the argument after the message switch,
 * and quits the application from the alert's callback.
 */
#include "app/CrashMessageApplication.h"

#include "app/CrashHandler.h"

juce::String CrashMessageApplication::GetMessage (const juce::String& zipPath)
{
    return zipPath.isEmpty() ? juce::String (CrashHandler::failureMessage) : CrashHandler::GetSuccessMessage (zipPath);
}

void CrashMessageApplication::initialise (const juce::String&)
{
    const auto arguments = getCommandLineParameterArray();
    const int at = arguments.indexOf (CrashHandler::messageSwitch);
    // A switch that comes last makes the index run past the end, where juce::StringArray gives an
    // empty string, so the failure text is shown.
    const auto zip = at >= 0 ? arguments[at + 1] : juce::String();
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (CrashHandler::messageTitle)
                                      .withMessage (GetMessage (zip))
                                      .withButton ("OK"),
                                  [] (int) { juce::JUCEApplication::quit(); });
}
