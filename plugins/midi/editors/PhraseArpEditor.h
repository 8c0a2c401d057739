#pragma once

#include "plugins/midi/PhraseArpPlugin.h"
#include "ui/ButtonControl.h"
#include "ui/DropDownListBox.h"

/** The phrase's lanes, rank 0 at the bottom: a press on an empty place adds a cell one grid
    step long, a press on a cell edits it; a horizontal drag moves the nearer edge, a vertical
    one the velocity (with Ctrl the degree offset); a click on a cell removes it. */
class ArpeggiatorNoteEditor : public juce::Component
{
public:
    static constexpr int dragStart = 20;

    explicit ArpeggiatorNoteEditor (PhraseArpPlugin& plugin);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    int GetLabelWidth() const;
    /** The row's rank at a height, -1 outside the rows. */
    int RankAt (int y) const;
    double PositionAt (int x) const;

private:
    enum class Drag { none, edge, value };

    PhraseArpPlugin& effect;
    int rank = -1, index = -1;
    ArpCell remembered;
    bool created = false, endEdge = true, edgeChosen = false;
    Drag drag = Drag::none;
};

/** "Phrase Arpeggiator": the note editor above the phrase's length, grid, snap, chord size,
    clear and key lock controls. A 500 ms timer follows playback through the effect's changed
    flag and enables Key Lock only while the song's scale lock is on. */
class PhraseArpEditor : public juce::AudioProcessorEditor,
                        public DropDownListBoxListener,
                        public juce::Button::Listener,
                        public juce::Timer
{
public:
    explicit PhraseArpEditor (PhraseArpPlugin& plugin);
    ~PhraseArpEditor() override;

    void DropDownSelectionChanged (DropDownListBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Every control from the effect, and the note editor repainted. */
    void Refresh();

    ArpeggiatorNoteEditor& GetNoteEditor() noexcept { return noteEditor; }
    DropDownListBox& GetLengthList() noexcept { return length; }
    DropDownListBox& GetGridList() noexcept { return grid; }
    DropDownListBox& GetChordSizeList() noexcept { return chordSize; }
    ButtonControl& GetSpeedHalf() noexcept { return speedHalf; }
    ButtonControl& GetSpeedDouble() noexcept { return speedDouble; }
    ButtonControl& GetGridHalf() noexcept { return gridHalf; }
    ButtonControl& GetGridDouble() noexcept { return gridDouble; }
    ButtonControl& GetSnap() noexcept { return snap; }
    ButtonControl& GetClear() noexcept { return clear; }
    ButtonControl& GetKeyLock() noexcept { return keyLock; }

private:
    PhraseArpPlugin& effect;
    ArpeggiatorNoteEditor noteEditor;
    DropDownListBox length { "Phrase Length", true, true }, grid { "Grid", true, true }, chordSize { "Chord Size", true, true };
    juce::Label speedLabel { {}, "Speed" }, gridSizeLabel { {}, "Grid Size" };
    ButtonControl speedHalf { "x1/2" }, speedDouble { "x2" }, gridHalf { "x1/2" }, gridDouble { "x2" };
    ButtonControl snap { "Snap" }, clear { "Clear" }, keyLock { "Key Lock" };
};
