/*
 * Builds short question and waiting boxes on the shared Ok and Ok/Cancel dialogs. Several act by
 * overriding CloseDialog: the accepting result sends a server call there, and IsFinished is read
 * before the base class closes so that a second close does not send it again. The store-refresh
 * box is driven by posted messages instead: a file-level pointer names the current box,
 * handleMessage reacts to each message, and the hooks supply the banner counts and open the store.
 */
#include "ui/SmallDialogs.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "online/client/ClientTargets.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiScheme.h"

#include <cmath>

namespace
{
bool showLearnInformation = true;
// Not an owner: the constructor of the newest box sets it and that box's destructor clears it.
// Message thread only, as nothing locks it.
StoreUpdatingDialog* currentStoreRefreshDialog = nullptr;

// Built on first use, so the hooks can be set before any box exists. Both functions start empty,
// which is why callers test each one before the call.
StoreUpdatingDialog::StoreHooks& Hooks()
{
    static StoreUpdatingDialog::StoreHooks hooks;
    return hooks;
}

}

//==================================================================================================
LearnHardwareControllerDialog::LearnHardwareControllerDialog()
    : OkDialog (TRANS ("Move a knob or button on your MIDI controller to learn"), "Learn")
{
    // The learn ends the box by itself, so the one button left to the user gives up.
    GetOkButton().setButtonText (TRANS ("Cancel"));
}

void LearnHardwareControllerDialog::CloseDialog (int result)
{
    // There is no IsFinished test here, so the stop goes out whichever way the box closes, also
    // when the model's own report closes it.
    CallServer (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, {}, ServerValue::FromBool (false));
    OkDialog::CloseDialog (result);
}

void LearnHardwareControllerDialog::UpdateGui (const ServerNotification& notification)
{
    // Closing the top dialog instead would answer whatever dialog opened above this one.
    if (notification.function == DF_LEARN_HARDWARE && ! notification.a1.GetBool() && ! IsFinished())
        CloseDialog (0);
}

//==================================================================================================
bool GetShowLearnInformation() noexcept { return showLearnInformation; }
void SetShowLearnInformation (bool show) noexcept { showLearnInformation = show; }

// The tick box joins after the base constructor has run, and virtual calls made there cannot reach
// this class's LayoutContent, so the constructor ends with another layout.
LearnModeInfoDialog::LearnModeInfoDialog()
    : OkCancelDialog (TRANS ("To MIDI learn, touch a control then move the hardware control you want to latch."), "Learn"),
      dontShowAgain (TRANS ("Don't show again"))
{
    dontShowAgain.addListener (this);
    addAndMakeVisible (dontShowAgain);
    resized();
}

void LearnModeInfoDialog::LayoutContent()
{
    // The base goes first because the tick box is placed from the Ok button: it fills the row from
    // the margin to Ok's left edge. With a margin of 20 and Ok at x 200 it is 180 wide.
    OkCancelDialog::LayoutContent();
    const auto& m = GetDrawingMetrics();
    const auto& ok = GetOkButton();
    dontShowAgain.setBounds (m.dialogMargin, ok.getY(), ok.getX() - m.dialogMargin, m.buttonHeight);
}

void LearnModeInfoDialog::buttonClicked (juce::Button* button)
{
    OkCancelDialog::buttonClicked (button);
    // On the click, so that a Cancel afterwards keeps the choice.
    if (button == &dontShowAgain)
        SetShowLearnInformation (! dontShowAgain.getToggleState());
}

void LearnModeInfoDialog::CloseDialog (int result)
{
    // Only Ok, result 1, starts the learn mode, and only on the first close.
    if (! IsFinished() && result == 1)
        CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, ServerValue::FromBool (true));
    OkCancelDialog::CloseDialog (result);
}

//==================================================================================================
LoadAutoSaveDialog::LoadAutoSaveDialog()
    : OkCancelDialog (TRANS ("Do you want to recover the last song you were working on?"), {})
{
    SetOkText (TRANS ("Yes"));
    SetCancelText (TRANS ("No"));
}

void LoadAutoSaveDialog::CloseDialog (int result)
{
    // Read before the base closes the box, since afterwards it could no longer tell a first close
    // from a repeated one. The song is loaded after the close.
    const bool first = ! IsFinished();
    OkCancelDialog::CloseDialog (result);
    if (first && result > 0)
        CallServer (DT_AUTOSAVE_SONG, DF_LOAD);
}

//==================================================================================================
ClaimRewardButton::ClaimRewardButton()
    : ButtonControl (TRANS ("Claim reward credits")), caption (TRANS ("Claim reward credits")),
      captionFont (juce::Font (GetDefaultFontName(), GetDrawingMetrics().listFontHeight, juce::Font::bold)),
      icon (GetSchemeImage ("store_rewards_icon.svg"))
{
    stopTimer();
    SetTarget (0, DF_CLOSE, -1);
    ClearBorderColours();
}

void ClaimRewardButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    const int edge = m.border, gap = m.smallGap;
    if (auto* lf = GetCustomLookAndFeel())
        lf->DrawControlPanel (g, true, edge, edge, getWidth() - 2 * edge, getHeight() - 2 * edge, r.accent, r.accent,
                              mouseOver, buttonDown, 1.0f);
    else
        DrawPanelInRect (g, getLocalBounds().reduced (edge), r.accent, r.accent);

    // The caption gives up three gaps and the icon's width: one gap at the left, one before the
    // icon and one after it. With a width of 200, a gap of 5 and an icon of 30, the caption spans
    // 5 to 160 and the icon 165 to 195. Without a valid icon its width counts as 0.
    const int iconWidth = icon.isValid() ? icon.getWidth() : 0;
    const juce::Rectangle<int> captionArea (gap, 0, juce::jmax (0, getWidth() - 3 * gap - iconWidth), getHeight());
    g.setColour (r.text);
    g.setFont (captionFont);
    g.drawFittedText (caption, captionArea, juce::Justification::centred, 2, 1.0f);
    if (icon.isValid())
        g.drawImageAt (icon, captionArea.getRight() + gap, (getHeight() - icon.getHeight()) / 2);
}

ClaimRewardDialog::ClaimRewardDialog()
    : OkCancelDialog (TRANS ("Thanks for playing!") + "\n" + TRANS ("You earned a reward credit."), {})
{
    // The claim button stands in for Ok, which is hidden but still part of the base class.
    GetOkButton().setVisible (false);
    SetCancelText (TRANS ("No Thanks"));
    claimButton.addListener (this);
    addAndMakeVisible (claimButton);
    resized();
}

void ClaimRewardDialog::LayoutContent()
{
    OkCancelDialog::LayoutContent();
    const auto& m = GetDrawingMetrics();
    // The height comes from the base layout, so that has to run first. The two buttons are equally
    // wide and meet at the centre: with a wide button of 80 each is 120, so in a dialog of 400
    // they span 80 to 200 and 200 to 320.
    const int width = juce::roundToInt (1.5 * m.wideButtonWidth), y = GetCancelButton().getY();
    claimButton.setBounds (getWidth() / 2 - width, y, width, m.buttonHeight);
    GetCancelButton().setBounds (getWidth() / 2, y, width, m.buttonHeight);
}

void ClaimRewardDialog::buttonClicked (juce::Button* button)
{
    OkCancelDialog::buttonClicked (button);
    if (button == &claimButton)
        CloseDialog (1);
}

//==================================================================================================
RecordClipsToTimelineUnfreezeDialog::RecordClipsToTimelineUnfreezeDialog()
    : OkCancelDialog (TRANS ("You must unfreeze all tracks before being able to record into the timeline."), {})
{
}

void RecordClipsToTimelineUnfreezeDialog::CloseDialog (int result)
{
    if (! IsFinished() && result == 1)
    {
        // The order matters: recording into the timeline needs the tracks unfrozen, so the
        // unfreeze is sent first.
        CallServer (DT_SONG, DF_UNFREEZE, {}, ServerValue::FromBool (true));
        CallServer (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE, {}, ServerValue::FromBool (true));
    }
    OkCancelDialog::CloseDialog (result);
}

UnfreezeDialog::UnfreezeDialog (int track)
    : OkCancelDialog (TRANS ("Do you want to unfreeze this track?"), {}), trackIndex (track)
{
    SetOkText (TRANS ("Unfreeze"));
}

void UnfreezeDialog::CloseDialog (int result)
{
    // The first value names the track to unfreeze; the timeline dialog leaves it empty to mean all
    // tracks.
    if (! IsFinished() && result == 1)
        CallServer (DT_TRACK, DF_UNFREEZE, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
    OkCancelDialog::CloseDialog (result);
}

//==================================================================================================
void StoreUpdatingDialog::SetStoreHooks (StoreHooks hooks)
{
    Hooks() = std::move (hooks);
}

StoreUpdatingDialog::StoreUpdatingDialog (const juce::String& storePage, const juce::String& storeTab)
    : OkDialog ({}, {}), page (storePage), tab (storeTab)
{
    const auto& m = GetDrawingMetrics();
    GetOkButton().setButtonText (TRANS ("Close"));
    refreshLabel.setText (TRANS ("Refreshing store content"), juce::dontSendNotification);
    refreshLabel.setJustificationType (juce::Justification::centred);
    refreshLabel.setFont (GetSchemeFont (4));
    refreshLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addAndMakeVisible (refreshLabel);
    progressBar.setPercentageDisplay (true);
    addAndMakeVisible (progressBar);
    // A newer box takes over both the pointer and the client's listener from an older one that
    // still exists.
    currentStoreRefreshDialog = this;
    // The banner downloads and the session start post their news to it through the client.
    ClientTargets::SetListener (ClientTargets::Window::storeUpdating, this);
    UpdateProgress();
    // Sized last, so that the layout finds the label and the bar in place. The extra height is the
    // gap LayoutContent puts between them.
    setSize (m.dialogWidth, m.dialogHeight + m.dialogGap);
}

StoreUpdatingDialog::~StoreUpdatingDialog()
{
    // If a newer box has taken over, the pointer and the listener are its own, and clearing them
    // here would cut it off from its messages.
    if (currentStoreRefreshDialog == this)
    {
        currentStoreRefreshDialog = nullptr;
        ClientTargets::SetListener (ClientTargets::Window::storeUpdating, nullptr);
    }
}

void StoreUpdatingDialog::LayoutContent()
{
    OkDialog::LayoutContent();
    const auto& m = GetDrawingMetrics();
    const int inner = margin + GetDialogInset();
    refreshLabel.setBounds (inner, inner, getWidth() - 2 * inner, m.buttonHeight);
    progressBar.setBounds (inner, m.dialogGap + m.buttonHeight + inner, getWidth() - 2 * inner, m.buttonHeight);
}

// Both counts stay 0 without a hook. With 5 of 8 images loaded, 62.5 rounds to 63, and the bar
// gets 0.63. The bar holds a reference to progress and picks up the new value by itself, so no
// repaint is needed.
void StoreUpdatingDialog::UpdateProgress()
{
    int total = 0, loaded = 0;
    if (Hooks().countBannerDownloads)
        Hooks().countBannerDownloads (total, loaded);
    // Nothing known yet reads as nothing loaded rather than a division by zero.
    percent = total > 0 ? (int) std::lround ((double) loaded / (double) total * 100.0) : 0;
    progress = percent / 100.0;
}

void StoreUpdatingDialog::handleMessage (const juce::Message& message)
{
    const auto* refresh = dynamic_cast<const CustomMessage*> (&message);
    // Messages are delivered later than they are posted, so one may arrive after the box has
    // closed; it must not open the store then.
    if (refresh == nullptr || IsFinished())
        return;
    if (refresh->id == imageLoadedMessage)
        UpdateProgress();
    else if (refresh->id == contentReadyMessage)
    {
        CloseDialog (0);
        if (Hooks().showStore)
            Hooks().showStore (page, tab);
    }
}

StoreUpdatingDialog* GetCurrentStoreRefreshDialog() noexcept
{
    return currentStoreRefreshDialog;
}

void PostStoreRefreshMessage (int messageId)
{
    // The pointer is read without a lock, hence the thread check. The listener's queue takes
    // ownership of the new message, and the box handles it on a later turn of the message loop.
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* dialog = GetCurrentStoreRefreshDialog())
        dialog->postMessage (new CustomMessage (messageId, 0, {}));
}
