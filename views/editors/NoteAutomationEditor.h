#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class PatternData;

/** The velocity or pan lane below the step grid: one bar per note of the selected drum sound's
    row. A click sets the note under it through the server at once; a drag paints values across
    several notes, shows them here only and hands them to the server on release, note by note in
    one go, so the audio thread never reads a half-written note and the whole stroke is one undo
    step. It keeps no note data between turns of the message loop but the painted values, by
    the notes' places in the row. Message thread. */
class NoteAutomationEditor : public juce::Component,
                             public BaseGuiControl
{
public:
    static constexpr double stepLength = 0.25;
    static constexpr int basePitch = 36;

    NoteAutomationEditor();
    ~NoteAutomationEditor() override;

    /** DF_VELOCITY or DF_PAN_LOGARITHMIC; any other function draws neutral bars and sends nothing. */
    void SetFunction (int newFunction);
    bool IsPanMode() const noexcept { return panMode; }
    int GetRowPitch() const noexcept { return rowPitch; }
    void UpdateRow();
    void UpdateGui (const ServerNotification& notification);
    void ServerValueChanged (const ServerNotification& notification) override { UpdateGui (notification); }

    /** The lane's value at a height: velocity 1 at the top to 0 at the bottom, pan -1 (left) at
        the top to +1 (right) at the bottom. */
    double ValueAtY (int y) const noexcept;
    /** The note of the row under x (its index in the row), or -1. */
    int NoteIndexAtX (int x) const;
    /** Whether a drag has painted values that the server has not been given yet. */
    bool HasPaintedValues() const noexcept { return ! painted.empty(); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    bool IsLaneFunction() const noexcept;
    bool GetBeatRange (const PatternData& pattern, double& start, double& end) const;
    double BeatAtX (const PatternData& pattern, int x) const;
    double NoteValue (const PatternData& pattern, int index) const;
    void CommitPaintedValues();

    int rowPitch = basePitch;
    bool panMode = false;
    int lastX = 0, lastY = 0;
    /** The values a drag painted, by the note's index in the row. */
    std::map<int, double> painted;
};
