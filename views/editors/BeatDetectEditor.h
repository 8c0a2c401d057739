#pragma once

#include "server/ServerNotification.h"
#include "ui/ButtonFamily.h"
#include "ui/CommonDialog.h"
#include "ui/ClickTests.h"
#include "ui/MenuResult.h"
#include "ui/ModalDialogListener.h"
#include "ui/MultiTouchHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SwingPreset;

/** The overlay of the audio editor that turns a loop's onsets into a groove: it keeps the
    strong beats the model detects as markers, lets the user add, remove and move them, and
    applies them to the song as its swing or saves them as a ".swing" preset on a sixteenth
    grid. Positions are beats of the selected pattern. Message thread; the song's swing is
    rewritten under the server lock, since the block step reads it. */
class BeatDetectEditor : public juce::Component,
                         public MultiTouchHandler,
                         public juce::Button::Listener,
                         public MenuResultCallback,
                         public ModalDialogListener
{
public:
    static constexpr int applySwingItem = 1883;
    static constexpr int exportPresetItem = 1795;
    static constexpr int clearMarkersItem = 1843;
    static constexpr int editPresetBase = 65000;
    static constexpr int removePresetBase = 66000;

    struct Marker
    {
        double beat = 0.0, strength = 0.0;
    };

    BeatDetectEditor();
    ~BeatDetectEditor() override;

    /** Opens (and detects) or hides on DF_SHOW_BEAT_DETECT_EDITOR of the pattern kinds. */
    void UpdateGui (const ServerNotification& notification);

    /** Asks the model to analyse the selected pattern and keeps its strong beats. */
    void DetectBeats();
    /** Keeps one detected beat when it is strong enough; a negative one is kept at beat 0. */
    void AddDetectedBeat (double beat, double strength);
    /** The index of the first marker within twice the inset of x, or -1. */
    int HitTest (int x) const;
    void AddMarkerAt (int x);
    void SetPasteMarkerAt (int x);
    void ShowMenu();
    void LoadPresetMarkers (int index);
    /** Builds the preset of the markers and applies or saves it, as the last menu item asked. */
    void MakeSwingPreset (const juce::String& name);

    const std::vector<Marker>& GetMarkers() const noexcept { return markers; }
    int GetSelectedMarker() const noexcept { return selected; }
    double GetDragBeat() const noexcept { return dragBeat; }
    ButtonControl& GetCloseButton() noexcept { return closeButton; }
    const juce::StringArray& GetPresetNames() const noexcept { return presetNames; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;
    void modalStateFinished (int result) override;
    void DialogFinished (CommonDialog* dialog, int result) override;

    static constexpr double gridSize = 0.25;
    static constexpr double strengthThreshold = 1.05;

private:
    struct Geometry
    {
        double start = 0.0, pixelsPerBeat = 0.0;
        bool valid = false;
    };
    Geometry GetGeometry() const;
    double BeatAt (const Geometry& g, int x) const noexcept { return x / g.pixelsPerBeat + g.start; }
    void AddMarker (Marker marker);

    std::vector<Marker> markers;
    int selected = -1;
    double dragStartBeat = -1.0, dragBeat = -1.0;
    LastClickRecord lastClick;
    int lastMenuItem = 0;
    juce::StringArray presetNames;
    // The dialog deletes itself after closing; the pointer clears with it.
    juce::Component::SafePointer<CommonDialog> nameDialog;
    CloseViewButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (BeatDetectEditor)
};
