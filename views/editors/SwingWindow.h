#pragma once

#include "ui/ButtonControl.h"
#include "ui/DropDownListBox.h"
#include "ui/FloatingWindow.h"
#include "ui/KnobFamily.h"

/** The song's swing panel, opened from the transport: the song swing switch, the preset list and
    the strength. It keeps no swing state: every look is read from the server when it opens or
    is notified. Message thread. */
class SwingWindow : public FloatingWindow,
                    public DropDownListBoxListener,
                    public KnobListener
{
public:
    SwingWindow();
    ~SwingWindow() override;

    void Refresh();
    void UpdateStrengthText();
    void FillPresets();

    void AboutToShow() override { Refresh(); }
    void UpdateGui (const ServerNotification& notification) override;
    void DropDownSelectionChanged (DropDownListBox* box) override;
    void ContentResized() override;

    ButtonControl& GetSongSwing() noexcept { return songSwing; }
    DropDownListBox& GetPresets() noexcept { return presets; }
    HorizontalFillSlider& GetStrength() noexcept { return strength; }
    juce::Label& GetPresetLabel() noexcept { return presetLabel; }

private:
    juce::Label swingLabel, presetLabel, strengthLabel;
    ButtonControl songSwing;
    DropDownListBox presets;
    HorizontalFillSlider strength;
};
