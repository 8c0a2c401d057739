#pragma once

#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Asks whether purchased content downloads automatically or only when the user asks for it in
    My Stuff, and keeps the answer in the option download_content_method (1 automatic, 2
    manual; 0 not asked yet). Message thread. */
class StoreContentDownloadOptionsDialog : public CommonDialog
{
public:
    /** What the answer sets off; each defaults to the program's own. */
    struct Environment
    {
        std::function<void()> queueAndWake;      // queue every purchased download, wake the thread
        std::function<void()> openMyStuff;       // the store's My Stuff page, or the store on it
    };

    explicit StoreContentDownloadOptionsDialog (const juce::String& title = "Content Download", Environment environment = {});

    juce::ToggleButton& GetAutomaticToggle() noexcept { return automatic; }
    juce::ToggleButton& GetManualToggle() noexcept { return manual; }
    ButtonControl& GetMyStuffButton() noexcept { return myStuff; }

    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int radioGroup = 171;

private:
    void StoreAnswer();

    Environment env;
    juce::Label first, second, third;
    juce::ToggleButton automatic { "Automatically (anytime content is available)" };
    juce::ToggleButton manual { "Manually (I'll decide which items to download in My Stuff)" };
    ButtonControl myStuff { "Go to My Stuff now" };
};
