#pragma once

#include "ui/ButtonControl.h"
#include "views/editors/DrumSoundMenuButton.h"

/** The header of one drum row: names its pad, selects the pad's drum sound on a press and plays
    the pad while held. The release goes to the track and pitch the press played, so a held pad
    is let go even when the selection changes, the header is given another row, is hidden or
    goes away. A right click opens the drum sound menu, whose result a hidden menu button of the
    header's own receives with the row's pitch (the lesson menu while lesson editing is on).
    Message thread. */
class StepSequencerHeaderButton : public ButtonControl
{
public:
    StepSequencerHeaderButton();
    ~StepSequencerHeaderButton() override;

    void SetNote (int pitch);
    int GetNote() const noexcept { return note; }
    void SetRowIndex (int rowIndex);
    int GetRowIndex() const noexcept { return row; }
    void SetRowColour (juce::Colour colour);
    void SetLabel (const juce::String& text);

    /** Whether a pad the header played is still sounding. */
    bool IsHolding() const noexcept { return heldTrack >= 0; }
    /** The receiver of the drum sound menu opened from this header. */
    DrumSoundMenuButton& GetMenuSource() noexcept { return menuSource; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

private:
    void Release();

    DrumSoundMenuButton menuSource;
    int note = -1, row = 0;
    int heldTrack = -1, heldPitch = -1;
};
