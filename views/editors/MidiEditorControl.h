#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ClickAndHoldWatcher.h"
#include "ui/ClickTests.h"
#include "ui/MultiTouchHandler.h"
#include "views/editors/NoteBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <set>
#include <vector>

class AutomationCurveEditor;
class NoteData;
class PatternData;
class PlayMarkerControl;

/** The note grid of the piano roll: one row per visible pitch, time across the pattern's editor
    viewport. Mouse and key gestures are previewed here and sent to the command server once, on
    release or when a burst of nudges has settled, so that each gesture is one undo step; the
    grid reads the pattern only to draw and to hit-test. The step sequencer embeds a second
    instance as its drum lane and reconfigures it right after construction.
    Everything runs on the message thread; the grid holds no lock of its own. */
class MidiEditorControl : public juce::Component,
                          public juce::KeyListener,
                          public BaseGuiControl,
                          public MultiTouchHandler,
                          public juce::MultiTimer,
                          public ClickAndHoldWatcher::Listener
{
public:
    enum TimerIds { changePollTimer = 1, nudgeCommitTimer = 2 };
    static constexpr int changePollMs = 200;
    static constexpr int nudgeCommitMs = 1000;

    enum HitZone { noZone = 0, bodyZone = 1, leftGrabZone = 2, rightGrabZone = 3 };
    enum DragMode
    {
        noDrag = 0, lassoDrag = 1, moveDrag = 2, resizeStartDrag = 4, resizeEndDrag = 5, rollDrag = 6,
        splitDrag = 14, velocityDrag = 15
    };

    /** The menu ids of the context menu. */
    enum MenuItems
    {
        snapItem = 1839, selectAllItem = 1783, pasteItem = 1781, cutItem = 1779, copyItem = 1780, deleteItem = 1777,
        lessonRowItem = 1899, lessonNoteItem = 1900
    };

    MidiEditorControl();
    ~MidiEditorControl() override;

    void SetPatternIndex (int index);
    int GetPatternIndex() const noexcept { return patternIndex; }

    void SetPianoOrientation (bool on) noexcept { pianoOrientation = on; }
    void SetAlwaysPaint (bool on) noexcept { alwaysPaint = on; }
    void SetRollAllowed (bool on) noexcept { rollAllowed = on; }
    void SetStepSequencerMode (bool on) noexcept { stepSequencerMode = on; }
    void SetRowColour (int pitch, juce::Colour colour);

    /** Adds to the pending move of the selection and shows it as the drag preview; the caller
        starts its commit timer. */
    void NudgeSelection (double beats, int rows);
    struct Nudge
    {
        double beats = 0.0;
        int rows = 0;
        const PatternData* pattern = nullptr;   // the selected pattern when the nudge began
    };
    /** The pending move, cleared together with its preview. */
    Nudge TakePendingNudge();
    bool HasPendingNudge() const noexcept;
    /** Sends a pending nudge now, when its pattern is still the selected one. */
    void CommitPendingNudge();

    void ServerValueChanged (const ServerNotification& notification) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

    // Framework entries.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyPressed (const juce::KeyPress& key) override { return keyPressed (key, this); }
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    void timerCallback (int timerId) override;
    void ClickAndHold() override;
    /** A scroll click or a two-finger drag moves the pitch rows with the first finger. */
    void ScrollDragged (const juce::MouseEvent& e) override;

    // Geometry, in control pixels, of the control's pattern.
    int PitchAtY (int y) const;
    juce::Rectangle<int> GetNoteRect (const NoteData& note, bool withPendingDrag) const;
    int RowTop (int pitch) const;
    double GetRowHeight() const;
    /** The zone and note under a point; zone 0 when nothing is hit. */
    struct Hit
    {
        int zone = noZone, pitch = -1, index = -1;
    };
    Hit HitTestNote (juce::Point<int> at) const;
    /** The run spacing of a sideways roll drag of dx pixels: 0 for none. */
    static double RollLength (int dx, double barLength);
    /** The spacing of a run laid by a drag of the given whole units (the step cells' repeat). */
    static double RepeatSpacingOfUnits (int units, double barLength);

    /** Drops the per-pitch search hints of the painted rows: the next paint searches each row
        from its start. */
    void ForgetFirstVisibleNotes() noexcept { firstVisible.fill (-1); }

    // What the gestures and the drawing leave behind, for the tests.
    int GetDragMode() const noexcept { return dragMode; }
    juce::Rectangle<int> GetLassoRectangle() const noexcept { return lasso; }
    int GetPreviewCount() const noexcept { return (int) preview.size(); }
    NoteBroadcaster& GetNoteBroadcaster() noexcept { return broadcaster; }
    AutomationCurveEditor& GetAutomationEditor() noexcept { return *automationEditor; }

    /** The sizes of the grid at the current interface scale. */
    struct Sizes
    {
        int U, B, G, S, E, e, Wmin, V, tabWidth, tallNoteLimit;
    };
    static Sizes GetSizes();

private:
    juce::ReferenceCountedObjectPtr<PatternData> Pattern() const;
    int Kind() const;
    double BeatOfX (int x, bool relative, bool snap, bool nearest, double* grid = nullptr) const;
    double PixelsPerBeat (const PatternData& pattern) const;

    void AddNoteAt (int x, int y);
    void AddNoteLessonStep();
    void UpdateDragPreview();
    void ClearDragPreview();
    void RepaintSelectedNotes();
    void UpdateLasso (const juce::MouseEvent& e);
    void UpdateRoll (int dx, int dy);
    void EndGesture();
    void SelectDrumSoundAtY (int y);
    void StartNudgeTimer();
    void UpdateCursor (const juce::MouseEvent& e);

    void DrawBackground (juce::Graphics& g, PatternData& pattern);
    void DrawRows (juce::Graphics& g, PatternData& pattern);
    void DrawRowBackground (juce::Graphics& g, PatternData& pattern, juce::Colour c, juce::Rectangle<int> r, double a,
                            double ppb);
    void DrawNote (juce::Graphics& g, PatternData& pattern, const NoteData& note, double ppb);
    void DrawLasso (juce::Graphics& g);
    void DrawDragPreview (juce::Graphics& g);
    void DrawRollPreview (juce::Graphics& g, PatternData& pattern);
    void DrawGrabTabs (juce::Graphics& g, juce::Rectangle<int> r);

    int patternIndex = -1;
    bool pianoOrientation = true, alwaysPaint = false, rollAllowed = false, stepSequencerMode = false;

    std::set<int> heldKeys;
    std::unique_ptr<AutomationCurveEditor> automationEditor;
    std::unique_ptr<PlayMarkerControl> playMarker;
    ClickAndHoldWatcher holdWatcher { this, this };

    int hitPitch = -1, hitIndex = -1, hitZone = noZone;
    juce::uint32 deleteGuardTime = 0;
    bool moved = false;
    int lowNote = 0, highNote = 127;
    int dragMode = noDrag;
    int pendingRows = 0;
    double velocityAtPress = 0.0, beatAtPress = 0.0, snappedBeatAtPress = 0.0;
    double viewStartAtPress = 0.0, viewEndAtPress = 0.0;
    double pendingBeats = 0.0, noteStartAtPress = 0.0;
    int pitchAtPress = 0, viewLowAtPress = 0, viewHighAtPress = 127;
    juce::Point<int> pressPoint;
    bool rightPress = false, mouseIsDown = false;
    LastClickRecord clickRecord;
    NoteBroadcaster broadcaster;

    juce::Rectangle<int> lasso;
    int splitLineX = 0;
    std::array<int, 128> firstVisible;
    struct PreviewEntry
    {
        juce::Colour colour;
        juce::Rectangle<int> area;
    };
    std::vector<PreviewEntry> preview;
    std::array<juce::Colour, 128> rowColours;
    double lassoStartBeat = 0.0, lassoEndBeat = 0.0;
    int lassoStartPitch = 0, lassoEndPitch = 0;
    double rollStart = 0.0, rollLength = 0.0, rollVelocity = 1.0;
    int rollPitch = 0;
    int lastChangeCount = -1;

    // The pattern and edit count a key or inspector nudge was started on, and when it was last added to.
    const PatternData* nudgePattern = nullptr;
    juce::uint32 lastNudgeTime = 0;

    JUCE_DECLARE_NON_COPYABLE (MidiEditorControl)
};
