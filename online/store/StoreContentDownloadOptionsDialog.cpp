/*
 * Turns the user's choice into the stored option and, when it is automatic, starts the downloads.
 * A click on a toggle stores nothing; StoreAnswer writes the option when OK or the My Stuff button
 * is pressed, before the dialog closes. The constructor fills the empty Environment callbacks with
 * defaults, so the later code calls them without a test.
 */
#include "online/store/StoreContentDownloadOptionsDialog.h"

#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "online/client/ClientTargets.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackageList.h"
#include "platform/Threading.h"

StoreContentDownloadOptionsDialog::StoreContentDownloadOptionsDialog (const juce::String& title, Environment environment)
    : CommonDialog (title), env (std::move (environment))
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("StoreContentDownloadOptionsDialog");
    if (! env.queueAndWake)
        env.queueAndWake = [] {
            if (auto* list = StorePackageList::GetInstance())
            {
                list->QueuePurchasedDownloads();
                list->WakeStorePackageThread();
            }
        };
    if (! env.openMyStuff)
        env.openMyStuff = [] {
            // An open store window is sent the page number, 8 for My Stuff; otherwise the main
            // window is asked for the page by name.
            if (ClientTargets::IsOpen (ClientTargets::Window::store))
                ClientTargets::Post (ClientTargets::Window::store, 39, 8, {});
            else
                PostMainWindowMessage (26, 0, "My Stuff");
        };

    auto setUp = [this] (juce::Label& label, const juce::String& text) {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), false));
        label.setColour (juce::Label::textColourId, StoreLook::Text());
        addAndMakeVisible (label);
    };
    setUp (first, "You have Tinderbolt store content available for download.");
    setUp (second, "How do you want this content downloaded?");
    // Read once, so that both toggles follow the same value. A value of 0 preselects Manual, but
    // the option stays 0 until StoreAnswer runs.
    const int method = GetOptions().download_content_method.load();
    for (auto* toggle : { &automatic, &manual })
    {
        toggle->setRadioGroupId (radioGroup, juce::dontSendNotification);
        toggle->setColour (juce::ToggleButton::textColourId, StoreLook::Text());
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }
    // The toggles already have their listener here, so a notification would run buttonClicked
    // inside the constructor.
    automatic.setToggleState (method == 1, juce::dontSendNotification);
    manual.setToggleState (method == 0 || method == 2, juce::dontSendNotification);
    setUp (third, "This setting can be changed in Tinderbolt Options.");
    myStuff.addListener (this);
    addAndMakeVisible (myStuff);

    const auto& m = StoreLook::Metrics();
    setSize (juce::roundToInt (600 * m.scale), 9 * m.rowHeight + 2 * m.dialogMargin);
}

void StoreContentDownloadOptionsDialog::LayoutContent()
{
    const auto& metrics = StoreLook::Metrics();
    const int margin = metrics.dialogMargin, row = metrics.rowHeight, gap = StoreLook::Margin();
    const int small = juce::roundToInt (4 * metrics.scale);
    const int w = getWidth();
    // Below the dialog's title.
    first.setBounds (margin, 10 * StoreLook::Margin() + 4 * gap, w - 2 * margin, row);
    second.setBounds (margin, first.getBottom() + gap, w - 2 * margin, row);
    // The toggles are indented by a second margin but end where the labels do: with a width of 600
    // and a margin of 20 they start at 40, are 540 wide and end at 580.
    automatic.setBounds (2 * margin, second.getBottom() + small, w - 3 * margin, row);
    manual.setBounds (2 * margin, automatic.getBottom() + small, w - 3 * margin, row);
    third.setBounds (margin, manual.getBottom() + gap, w - 2 * margin, row);
    myStuff.setBounds (margin, third.getBottom() + 4 * gap, w / 2 - margin, 2 * row);
}

void StoreContentDownloadOptionsDialog::StoreAnswer()
{
    auto& method = GetOptions().download_content_method;
    if (automatic.getToggleState())
    {
        // Written before the callback, so that whatever reads the option during queueAndWake
        // already sees 1.
        method = 1;
        env.queueAndWake();
    }
    else if (manual.getToggleState())
        method = 2;
    else if (method.load() == 1)
        env.queueAndWake();
}

void StoreContentDownloadOptionsDialog::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == &automatic || button == &manual)
    {
        myStuff.setEnabled (true);
        GetOkButton().setEnabled (true);
        return;
    }
    if (button == &myStuff)
    {
        // Going to My Stuff counts as an answer. It is stored first because the toggles may not
        // outlive the close below.
        StoreAnswer();
        // The close may end the dialog; the hand-over is kept apart from it.
        auto open = env.openMyStuff;
        CloseDialog (1);
        open();
        // Returning here keeps the base handler from running on a dialog that may be gone.
        return;
    }
    // OK stores the answer and then goes on to the base handler; the remaining buttons reach that
    // handler with nothing stored.
    if (button == &GetOkButton())
        StoreAnswer();
    CommonDialog::buttonClicked (button);
}
