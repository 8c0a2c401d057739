#pragma once

#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel with a long job's text and progress bar, whose Cancel stops the jobs of the
    "WorkerThreadPool" pool (waiting up to 2000 ms for a running one). Hidden until Show.
    Message thread. */
class ProgressDialog : public juce::Component,
                       public juce::Button::Listener
{
public:
    ProgressDialog();
    ~ProgressDialog() override;

    void Show();
    void SetText (const juce::String& newText);
    void SetProgress (double value);
    void ShowCancelButton (bool show);

    const juce::String& GetText() const noexcept { return text; }
    double GetProgress() const noexcept { return progress; }
    ButtonControl& GetCancelButton() noexcept { return *cancelButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

private:
    void Centre (int width, int height);

    juce::String text;
    int minimumWidth = 0;
    double progress = 0.0;
    std::unique_ptr<ButtonControl> cancelButton;
};

/** The full-size layer that dims what lies under it and keeps one ProgressDialog centred.
    The main window's content drives it from the worker pool's messages. Message thread. */
class ProgressWindow : public juce::Component
{
public:
    ProgressWindow();

    void Show();
    void SetDialogHidden (bool hidden);
    void SetText (const juce::String& text) { dialog.SetText (text); }
    void SetProgress (double value) { dialog.SetProgress (value); }
    void ShowCancelButton (bool show) { dialog.ShowCancelButton (show); }
    ProgressDialog& GetDialog() noexcept { return dialog; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    ProgressDialog dialog;
    bool dialogHidden = false;
};
