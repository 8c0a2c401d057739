#pragma once

#include "online/updater/ContentInstaller.h"
#include "online/updater/UpdateDownloadProgress.h"
#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The content updater's panel: a status line, the progress bar, a warning and Cancel; its
    thread "Content Updater" runs the install and reports here by posted messages. On success it
    asks its owner to continue the start-up; Cancel (or Quit after a failure) ends the transfer
    at once, waits for the thread and asks the owner to quit. Message thread. */
class ContentUpdaterControl : public juce::Component,
                              private juce::Thread,
                              private juce::Button::Listener,
                              private juce::MessageListener
{
public:
    struct Callbacks
    {
        std::function<void()> installed;   // continue the start-up with the content installed
        std::function<void()> quit;        // the user gave up: quit the program
    };

    ContentUpdaterControl (juce::File libraryFolder, juce::String productionBase, Callbacks callbacks);
    ~ContentUpdaterControl() override;

    void resized() override;

    /** For tests: the controls as the user sees them. */
    juce::Label& GetStatusLabel() noexcept { return status; }
    juce::Label& GetWarningLabel() noexcept { return warning; }
    juce::Label& GetErrorLabel() noexcept { return error; }
    UpdateDownloadProgress& GetProgress() noexcept { return progress; }
    ButtonControl& GetButton() noexcept { return button; }
    bool IsWorking() const { return isThreadRunning(); }

private:
    void run() override;
    void buttonClicked (juce::Button*) override;
    void handleMessage (const juce::Message&) override;
    void StopWork();

    juce::Label status, warning, error;
    ContentInstaller installer;
    UpdateDownloadProgress progress;
    ButtonControl button { "Cancel" };
    std::atomic<bool> cancelled { false };
    Callbacks callbacks;
    bool finished = false;
};
