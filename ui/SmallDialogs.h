#pragma once

#include "server/GuiCallback.h"
#include "ui/CommonDialog.h"
#include "ui/TextEditorControl.h"

#include <functional>

/** Waits for a hardware control to learn for a controller action. It ends the learn whenever it
    is closed, and closes itself (only itself, wherever it stands among the open dialogs) when
    the model reports the learn finished. Message thread. */
class LearnHardwareControllerDialog : public OkDialog,
                                      public GuiCallback
{
public:
    LearnHardwareControllerDialog();

    /** Every close sends the stop, a second one too: stopping twice is harmless. */
    void CloseDialog (int result) override;
    void UpdateGui (const ServerNotification& notification) override;
};

/** Whether the main menu shows LearnModeInfoDialog before the interface's learn mode (true until
    the user ticks "Don't show again"). Message thread. */
bool GetShowLearnInformation() noexcept;
void SetShowLearnInformation (bool show) noexcept;

/** Explains the interface's MIDI learn mode before Ok starts it. Message thread. */
class LearnModeInfoDialog : public OkCancelDialog
{
public:
    LearnModeInfoDialog();

    ToggleButtonControl& GetDontShowAgain() noexcept { return dontShowAgain; }
    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;

private:
    ToggleButtonControl dontShowAgain;
};

/** Offers the auto-saved song at start-up; Yes loads it. */
class LoadAutoSaveDialog : public OkCancelDialog
{
public:
    LoadAutoSaveDialog();
    void CloseDialog (int result) override;
};

/** The reward offer's button: a caption and the store's reward icon. */
class ClaimRewardButton : public ButtonControl
{
public:
    ClaimRewardButton();
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    juce::String caption;
    juce::Font captionFont;
    juce::Image icon;
};

/** Offers a reward credit: the claim button gives 1, "No Thanks" 0; the listener claims. */
class ClaimRewardDialog : public OkCancelDialog
{
public:
    ClaimRewardDialog();

    ClaimRewardButton& GetClaimButton() noexcept { return claimButton; }
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;

private:
    ClaimRewardButton claimButton;
};

/** Recording into the timeline needs every track unfrozen: Ok unfreezes them all and starts it. */
class RecordClipsToTimelineUnfreezeDialog : public OkCancelDialog
{
public:
    RecordClipsToTimelineUnfreezeDialog();
    void CloseDialog (int result) override;
};

/** An edit was tried on a frozen track: "Unfreeze" unfreezes it. */
class UnfreezeDialog : public OkCancelDialog
{
public:
    explicit UnfreezeDialog (int trackIndex);
    void CloseDialog (int result) override;

private:
    int trackIndex;
};

/** Shows the store's loading progress and opens the store at its page and tab once the content
    is ready (message 34); each finished banner image (message 33) moves the bar. While it exists
    it is the program's current store-refresh dialog. Message thread. */
class StoreUpdatingDialog : public OkDialog,
                            public juce::MessageListener
{
public:
    static constexpr int imageLoadedMessage = 33, contentReadyMessage = 34;

    /** The store's side, which the store and the home screen's banners will provide: the
        banner images (total, loaded) summed over the banner sets, and opening the store. */
    struct StoreHooks
    {
        std::function<void (int& total, int& loaded)> countBannerDownloads;
        std::function<void (const juce::String& page, const juce::String& tab)> showStore;
    };
    static void SetStoreHooks (StoreHooks hooks);

    StoreUpdatingDialog (const juce::String& page, const juce::String& tab);
    ~StoreUpdatingDialog() override;

    /** The percentage shown: loaded / total x 100 rounded, 0 while no banner is known. */
    int GetProgressPercent() const noexcept { return percent; }
    juce::Label& GetRefreshLabel() noexcept { return refreshLabel; }
    void LayoutContent() override;
    void handleMessage (const juce::Message& message) override;

private:
    void UpdateProgress();

    juce::String page, tab;
    juce::Label refreshLabel;
    double progress = 0.0;
    int percent = 0;
    juce::ProgressBar progressBar { progress };
};

/** The current store-refresh dialog, or null. */
StoreUpdatingDialog* GetCurrentStoreRefreshDialog() noexcept;
/** Posts the custom message (33 or 34) to the current store-refresh dialog, if there is one. */
void PostStoreRefreshMessage (int messageId);
