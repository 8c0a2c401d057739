#pragma once

#include "engine/gui/OnscreenMidiKeyboardUpDownButton.h"
#include "ui/BaseGuiControl.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <bitset>
#include <memory>
#include <vector>

/** The piano keyboard played with the mouse, touch or the computer keyboard. It switches notes
    on and off in a MidiKeyboardState; whoever listens to the state turns them into MIDI. Keys
    may be fewer than seven per octave (the scale lock's degrees), all twelve of equal width, and
    the velocity follows how far down the key the press lands. Message thread. */
class OnscreenMidiKeyboard : public juce::Component,
                             public juce::MidiKeyboardState::Listener,
                             public juce::ChangeBroadcaster,
                             public juce::Timer,
                             public BaseGuiControl
{
public:
    enum Orientation { horizontal = 0, verticalLowAtTop = 1, verticalLowAtBottom = 2 };
    static constexpr int minimumPointers = 11;
    static constexpr int timerMs = 50;

    OnscreenMidiKeyboard();
    explicit OnscreenMidiKeyboard (juce::MidiKeyboardState& state);
    ~OnscreenMidiKeyboard() override;

    void SetState (juce::MidiKeyboardState* state);
    void SetKeyboardState (juce::MidiKeyboardState& state) { SetState (&state); }
    void SetKeyWidthAndMode (float keyWidth, bool equalKeys);
    /** The MIDI editor's name for SetKeyWidthAndMode. */
    void SetKeyWidth (float keyWidth, bool equalKeys) { SetKeyWidthAndMode (keyWidth, equalKeys); }
    void SetKeysPerOctave (int keysPerOctave);
    void SetScaleMode (bool on);
    void SetBlackKeyLengthRatio (double ratio);
    void SetOrientation (int orientation);
    void SetLowestVisibleKey (float note);
    void DisableScrollButtons();
    void SetMiddleCLabelOctave() { middleCOctave = 5; repaint(); }
    void ClearKeyMappings();
    void UseTargetPattern();
    void SetVelocity (float v) noexcept { velocity = v; }
    void SetVelocityFromPosition (bool on) noexcept { velocityFromPosition = on; }
    /** Reads the scale lock of the target kind: scale mode and the keys per octave. */
    void UpdateScaleLock();
    void RefreshScaleLock() { UpdateScaleLock(); }
    /** Switches off every note the pointers and computer keys hold. */
    void ReleaseAllHeldNotes();

    float GetLowestVisibleKey() const noexcept { return lowestVisibleKey; }
    int GetKeysPerOctave() const noexcept { return keysPerOctave; }
    bool IsScaleMode() const noexcept { return scaleMode; }
    bool IsEqualKeyMode() const noexcept { return equalKeyMode; }
    float GetKeyWidth() const noexcept { return keyWidth; }
    int GetTargetKind() const noexcept { return targetKind; }
    int GetBlackKeyLength() const noexcept { return blackKeyLength; }
    bool AreScrollButtonsShown() const;

    /** The key's start and width along the keyboard, before the scroll offset. */
    juce::Range<int> GetKeyPosition (int note, float width) const;
    /** The key's start and width along the keyboard as drawn. */
    juce::Range<int> GetDrawnKeyPosition (int note) const;
    /** The note under a point of the component and its velocity (0.1..1); -1 when none. */
    int PositionToNote (juce::Point<float> position, float& noteVelocity) const;
    /** Whether the key shows a label at this key width. */
    bool ShowsLabelFor (int note) const;
    juce::String GetLabelFor (int note) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void visibilityChanged() override;
    void timerCallback() override;
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float noteVelocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float noteVelocity) override;

private:
    void Construct();
    int AlongLength() const noexcept;
    int AcrossLength() const noexcept;
    /** A point of the component in keyboard space: along and across the keys. */
    juce::Point<float> ToKeySpace (juce::Point<float> p) const noexcept;
    juce::AffineTransform KeySpaceToComponent() const noexcept;
    void UpdateNoteUnderPointer (const juce::MouseEvent& e, bool isDown);
    void ReleasePointer (int source);
    int PointerSlot (const juce::MouseEvent& e);
    void RepaintNote (int note);
    bool IsNoteDown (int note) const;
    bool IsNoteUnderPointer (int note) const;
    void DrawWhiteKey (juce::Graphics& g, int note, juce::Rectangle<float> area, bool down, bool over);
    void DrawBlackKey (juce::Graphics& g, juce::Rectangle<float> area, bool down);

    juce::MidiKeyboardState* state = nullptr;
    bool scaleMode = false;
    int targetKind;
    int xOffset = 0, blackKeyLength = 0;
    double blackKeyLengthRatio = 0.6;
    float keyWidth = 16.0f;
    int keysPerOctave = 7;
    bool keyWidthSet = false, equalKeyMode = false;
    int orientation = horizontal;
    int midiChannel = 1, midiInChannelMask = 0xFFFF;
    float velocity = 1.0f;
    std::vector<int> notesUnderPointer, notesHeldByPointer;
    std::bitset<128> keysPressed, keysDrawnDown;
    std::atomic<bool> checkState { false };
    int rangeStart = 0, rangeEnd = 127;
    float lowestVisibleKey = 48.0f;
    bool scrollButtonsAllowed = true, velocityFromPosition = true;
    std::unique_ptr<OnscreenMidiKeyboardUpDownButton> downButton, upButton;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    int keyMappingOctave = 6, middleCOctave = 3;
};
