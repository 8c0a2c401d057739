#pragma once

#include "online/updater/UpdateDownloadProgress.h"
#include "online/updater/UpdateOffer.h"
#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The update offer's window: the message, the change log and Yes/No (Ok alone when forced);
    Yes downloads the installer on the thread "Auto Update" with a progress bar and Cancel, and
    starts it only when its signature verifies. A failed or refused download opens the problem
    dialog. The outcome goes to the owner as the main window's message: 28 the installer started,
    29 the problem dialog was closed, 31 declined or cancelled, each with the forced flag.
    Message thread. */
class AutoUpdateWindow : public juce::DocumentWindow
{
public:
    using Finished = std::function<void (int messageId, int forced)>;

    AutoUpdateWindow (UpdateOffer offer, juce::File installerFolder, juce::String signingKey, double scale, Finished finished);
    ~AutoUpdateWindow() override;

    void closeButtonPressed() override {}

    class Content;
    Content& GetContent() noexcept { return *content; }

    /** The problem dialog while it is open, else null. */
    juce::DocumentWindow* GetProblemDialog() noexcept;

private:
    std::unique_ptr<Content> content;
};

class AutoUpdateWindow::Content : public juce::Component,
                                  private juce::Thread,
                                  private juce::Button::Listener,
                                  private juce::MessageListener
{
public:
    Content (AutoUpdateWindow& owner, UpdateOffer offer, juce::File folder, juce::String key, double scale, Finished finished);
    ~Content() override;

    void resized() override;

    juce::Label& GetMessageLabel() noexcept { return message; }
    juce::TextEditor& GetChangeLog() noexcept { return changeLog; }
    ButtonControl& GetYesButton() noexcept { return yes; }
    ButtonControl& GetNoButton() noexcept { return no; }
    ButtonControl& GetCancelButton() noexcept { return cancel; }
    UpdateDownloadProgress& GetProgress() noexcept { return progress; }
    juce::DocumentWindow* GetProblemDialog() noexcept { return problem.get(); }
    bool IsDownloading() const noexcept { return downloading; }

private:
    void run() override;
    void buttonClicked (juce::Button*) override;
    void handleMessage (const juce::Message&) override;
    void ShowProblem();
    void StopDownload();

    AutoUpdateWindow& window;
    UpdateOffer offer;
    juce::File folder, installer;
    juce::String key;
    double scale;
    Finished finished;
    juce::Label message;
    ButtonControl yes { "Yes" }, no { "No" }, cancel { "Cancel" };
    UpdateDownloadProgress progress;
    juce::TextEditor changeLog;
    std::unique_ptr<juce::DocumentWindow> problem;
    std::atomic<bool> cancelled { false };
    bool downloading = false;
};
