#pragma once

#include "engine/gui/DrumPadControl.h"
#include "engine/gui/OnscreenMidiKeyboard.h"
#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The on-screen MIDI input at the bottom of the song view: the keyboard with its octave
    buttons for an instrument track, the drum pads for a drum track. Notes leave it as text MIDI
    messages to the server's MIDI input, the way a hardware input's do, so recording, monitoring
    and the scale lock treat them alike. The owner sizes it from its height ratio and forwards
    the notifications. Message thread. */
class OnscreenMidiInputControl : public juce::Component,
                                 public juce::MidiKeyboardState::Listener,
                                 public juce::Button::Listener,
                                 public BaseGuiControl
{
public:
    static constexpr int drumTrackBit = 0x20;
    static constexpr int lowestOctaveStart = 0, highestOctaveStart = 103;

    OnscreenMidiInputControl();
    ~OnscreenMidiInputControl() override;

    /** Keyboard or pads, by the selected track's kind. */
    void RefreshMode();
    void UpdateGui (const ServerNotification& notification);
    /** The panel's height as a fraction of the main window's (at least 0.1). */
    double GetHeightRatio() const;
    /** Full height: the step-down button shows; normal: the resize bar shows. */
    void ShowFullHeightButton (bool on);
    void ShowResizeBar (bool on);
    bool IsFullHeight() const noexcept { return minimiseButton.isVisible(); }
    bool IsResizeBarShown() const noexcept { return sizeHandle.isVisible(); }
    bool IsShowingPads() const noexcept { return pads.isVisible(); }
    /** The key width the skin and the option width_ratio give (even). */
    static int ComputeKeyWidth();

    OnscreenMidiKeyboard& GetKeyboard() noexcept { return keyboard; }
    juce::MidiKeyboardState& GetKeyboardState() noexcept { return keyboardState; }
    DrumPadControl& GetPads() noexcept { return pads; }
    ButtonControl& GetCloseButton() noexcept { return closeButton; }
    ButtonControl& GetOctaveDownButton() noexcept { return octaveDown; }
    ButtonControl& GetOctaveUpButton() noexcept { return octaveUp; }
    ButtonControl& GetSizeHandle() noexcept { return sizeHandle; }
    ButtonControl& GetMinimiseButton() noexcept { return minimiseButton; }

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void buttonClicked (juce::Button* button) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void Close();
    void Minimise();
    void ReleaseNotes();
    int MainHeight() const;

    ButtonControl closeButton;
    juce::MidiKeyboardState keyboardState;
    OnscreenMidiKeyboard keyboard;
    DrumPadControl pads;
    ButtonControl octaveDown, octaveUp, sizeHandle, minimiseButton;
    int dragStartHeight = 0, dragBottom = 0;
    bool dragging = false;
};
