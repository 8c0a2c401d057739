#pragma once

#include "ui/ButtonControl.h"
#include "ui/DropDownListBox.h"
#include "ui/FloatingWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The small floating window that switches the song's scale lock and picks its key and mode.
    It reads and writes them only through the server, on its target type (the song). Its
    contents follow the song before every show and on every change of the lock's state.
    Message thread. */
class ScaleLockWindow : public FloatingWindow,
                        public juce::Button::Listener,
                        public DropDownListBoxListener
{
public:
    static constexpr int numKeys = 12, numModes = 17;

    ScaleLockWindow();
    ~ScaleLockWindow() override;

    /** Enables the key and mode rows by the lock's state and selects the song's key and mode,
        telling no listener. */
    void Refresh();
    void AboutToShow() override { Refresh(); }

    void UpdateGui (const ServerNotification& notification) override;
    void buttonClicked (juce::Button*) override {}
    void DropDownSelectionChanged (DropDownListBox* box) override;

    ButtonControl& GetActiveButton() noexcept { return *activeButton; }
    DropDownListBox& GetKeyBox() noexcept { return *keyBox; }
    DropDownListBox& GetModeBox() noexcept { return *modeBox; }
    juce::Label& GetKeyLabel() noexcept { return keyLabel; }
    juce::Label& GetModeLabel() noexcept { return modeLabel; }

private:
    juce::Label keyLockLabel;
    std::unique_ptr<ButtonControl> activeButton;
    juce::Label keyLabel;
    std::unique_ptr<DropDownListBox> keyBox;
    juce::Label modeLabel;
    std::unique_ptr<DropDownListBox> modeBox;
    int targetType;
};
