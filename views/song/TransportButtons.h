#pragma once

#include "ui/ButtonControl.h"
#include "ui/ButtonFamily.h"
#include "ui/PopupWindow.h"

// The buttons of the transport bar. Each is a thin client of the server: a click sends one
// call, and the look follows the server through polling or the notifications the transport
// control forwards. Message thread.

/** Returns playback, or the play start while stopped, to beat 0. */
class ReturnTransportToZeroButton : public ButtonControl
{
public:
    ReturnTransportToZeroButton();
};

/** Toggles recording; its menu offers the recording calibration outside kiosk mode. */
class RecordButton : public ButtonControl
{
public:
    static constexpr int calibrateItem = 1867;

    RecordButton();
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
};

/** Play and pause: sends the opposite of the song's play flag, which is true during a count-in
    too. It pulses while the song counts in to record. */
class PlayButton : public PulseControl
{
public:
    static constexpr int followItem = 1862;

    PlayButton();
    void mouseDown (const juce::MouseEvent& event) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    void ServerValueChanged (const ServerNotification& notification) override;
    bool IsShowingPause() const noexcept { return showingPause; }
    bool IsPulsing() const noexcept { return isTimerRunning(); }

private:
    bool showingPause = false;
};

/** Stops the song; pulses while a stop is pending. */
class StopButton : public PulseControl
{
public:
    StopButton();
    void mouseDown (const juce::MouseEvent& event) override;
    void ServerValueChanged (const ServerNotification& notification) override;
    bool IsPulsing() const noexcept { return isTimerRunning(); }
};

/** Opens the metronome window; its image tells whether the click plays, records or is off. */
class MetronomeButton : public ButtonControl
{
public:
    MetronomeButton();
    void ServerValueChanged (const ServerNotification& notification) override;
    void UpdateImage();
};

/** The tempo as "BPM", a line break and the tempo with one decimal; disabled while playing,
    so the tempo window cannot open during playback. */
class BpmButton : public ButtonControl
{
public:
    BpmButton();
    void ServerValueChanged (const ServerNotification& notification) override;
    static juce::String FormatTempo (double bpm);
};

/** Opens the grid window; coloured while snapping to the grid. */
class GridButton : public ButtonControl
{
public:
    GridButton();
    void ServerValueChanged (const ServerNotification& notification) override;
    void UpdateImage();
};

/** Opens the scale lock window; shows the key and the mode while the scale lock is on. */
class ScaleLockButton : public ButtonControl
{
public:
    ScaleLockButton();
    void ServerValueChanged (const ServerNotification& notification) override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;
};

/** Opens the swing window; coloured while swing is on. */
class SwingButton : public ButtonControl
{
public:
    SwingButton();
    void ServerValueChanged (const ServerNotification& notification) override;
    void UpdateImage();
};

/** Opens the freeze menu. */
class FreezeButton : public ButtonControl
{
public:
    FreezeButton();
    void modalStateFinished (int result) override;
};

/** The popup the freeze menu shows in. */
class FreezeWindow : public PopupWindow
{
public:
    static constexpr int freezeAllItem = 1787, unfreezeAllItem = 1788;

    FreezeWindow();
    /** The freeze menu at its button, which hears the choice. */
    void ShowFreezeMenu (FreezeButton& anchor);
    static juce::PopupMenu BuildMenu();
    static void Perform (int itemId);
};

/** Starts or stops recording the clip grid into the timeline, from a one-item menu; with frozen
    tracks it asks to unfreeze first and sends nothing. */
class RecordClipsToTimelineButton : public ButtonControl
{
public:
    static constexpr int toggleItem = 1861;

    RecordClipsToTimelineButton();
    void clicked() override;
    void modalStateFinished (int result) override;
    static juce::PopupMenu BuildMenu();
    static void Perform (int itemId);
};
