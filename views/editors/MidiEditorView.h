#pragma once

#include "engine/gui/OnscreenMidiKeyboard.h"
#include "ui/ButtonControl.h"
#include "ui/RowScrollBar.h"
#include "ui/ScrollBarControl.h"
#include "ui/ZoomButton.h"
#include "views/editors/MidiEditorControl.h"
#include "views/editors/MidiEditorPatternInspector.h"
#include "views/song/LoopMarkerControl.h"

/** The piano-roll editor in the song view's editor area: the header, a loop-marker bar, the
    vertical keyboard, the note grid, pitch zoom and scroll on the right, the time scroll bar
    below, and the close button. The owner forwards every notification; keys played on the
    keyboard go to the set's MIDI input. Message thread. */
class MidiEditorView : public juce::Component,
                       public RowScrollBar::Listener,
                       public juce::MidiKeyboardStateListener
{
public:
    MidiEditorView();
    ~MidiEditorView() override;

    void ShowPattern (int index);
    void UpdateGui (const ServerNotification& notification);
    void SyncPitchScroll();

    void ScrollBarMoved (double position, bool forward) override;
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    MidiEditorControl& GetGrid() noexcept { return *grid; }
    MidiEditorPatternInspector& GetPatternInspector() noexcept { return inspector; }
    OnscreenMidiKeyboard& GetKeyboard() noexcept { return *keyboard; }
    juce::MidiKeyboardState& GetKeyboardState() noexcept { return keyboardState; }
    RowScrollBar& GetPitchScrollBar() noexcept { return *pitchScroll; }

private:
    int patternIndex = -1;
    MidiEditorPatternInspector inspector;
    std::unique_ptr<LoopMarkerControl> loopMarker;
    std::unique_ptr<MidiEditorControl> grid;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<OnscreenMidiKeyboard> keyboard;
    std::unique_ptr<PatternScrollBar> timeScroll;
    std::unique_ptr<CloseEditorButton> closeButton;
    std::unique_ptr<ZoomButton> zoomIn, zoomOut;
    std::unique_ptr<RowScrollBar> pitchScroll;
};
