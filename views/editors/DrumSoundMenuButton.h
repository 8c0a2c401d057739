#pragma once

#include "ui/ButtonControl.h"
#include "ui/MenuResult.h"

/** The button at the top of the drum sound inspector: the selected drum sound's name beside the
    options icon, opening the drum sound menu (change, rename, duplicate, move, clear the row,
    save the kit, delete). A row header keeps a hidden one as the receiver of the same menu and
    tells it the row's pitch. Message thread. */
class DrumSoundMenuButton : public ButtonControl
{
public:
    enum MenuItems
    {
        changeSoundItem = 1799,
        renameItem = 1774,
        duplicateItem = 1778,
        moveUpItem = 1841,
        moveDownItem = 1842,
        clearRowItem = 1843,
        saveKitItem = 1820,
        deleteItem = 1777
    };

    DrumSoundMenuButton();

    /** Shown through the translation that keeps a trailing number; repaints only on a change. */
    void SetName (const juce::String& name);
    const juce::String& GetShownName() const noexcept { return shownName; }
    void RefreshName();

    /** The pitch whose notes "Clear Row of Notes" removes, from a row header; -1 (the default)
        takes the selected pad's. */
    void SetRowPitch (int pitch) noexcept { rowPitch = pitch; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void modalStateFinished (int result) override;

private:
    juce::String shownName;
    int rowPitch = -1;
};

/** The drum sound menu for the selected drum sound, as the server describes it now. */
juce::PopupMenu BuildDrumSoundMenu();

/** Builds the drum sound menu and shows it at the anchor; the chosen item goes to the receiver. */
void ShowDrumSoundMenu (DrumSoundMenuButton& receiver, juce::Component* anchor, int placement);
