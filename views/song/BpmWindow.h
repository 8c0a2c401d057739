#pragma once

#include "ui/ButtonControl.h"
#include "ui/DropDownListBox.h"
#include "ui/FloatingWindow.h"
#include "views/song/BpmDragEditor.h"
#include "views/song/BpmTapButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The transport bar's tempo panel: the dragged tempo, tap tempo, one BPM up or down, a keypad
    whose typed tempo is sent by "Enter" (and dropped 3 seconds after the last key), and the
    song's time signature. All values live in the song. Message thread. */
class BpmWindow : public FloatingWindow,
                  private juce::Timer,
                  private juce::Button::Listener,
                  private DropDownListBoxListener
{
public:
    static constexpr int entryTimeoutMs = 3000;

    BpmWindow();
    ~BpmWindow() override;

    void UpdateGui (const ServerNotification& notification) override;
    void ContentResized() override;
    void timerCallback() override;

    BpmDragEditor& GetDragEditor() noexcept { return dragEditor; }
    /** "0" .. "9" are keys 0 .. 9 and "." is key 10. */
    ButtonControl& GetKey (int key) noexcept { return keys[(size_t) key]; }
    ButtonControl& GetEnterButton() noexcept { return enter; }
    BpmTapButton& GetTapButton() noexcept { return tap; }
    ButtonControl& GetPlusButton() noexcept { return plus; }
    ButtonControl& GetMinusButton() noexcept { return minus; }
    DropDownListBox& GetNumeratorBox() noexcept { return numerator; }
    DropDownListBox& GetDenominatorBox() noexcept { return denominator; }
    double GetEnteredValue() const noexcept { return entered; }

private:
    static constexpr int pointKey = 10;

    void buttonClicked (juce::Button* button) override;
    void DropDownSelectionChanged (DropDownListBox* box) override;
    void ResetEntry();
    void ShowEntry();

    BpmDragEditor dragEditor;
    juce::Label signatureLabel, slash;
    DropDownListBox numerator, denominator;
    std::array<ButtonControl, 11> keys;
    ButtonControl plus { "BPM+1" }, minus { "BPM-1" };
    BpmTapButton tap;
    ButtonControl enter { "Enter" };
    double entered = 0.0, factor = 1.0;
};
