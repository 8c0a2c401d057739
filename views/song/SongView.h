#pragma once

#include "engine/gui/OnscreenMidiInputControl.h"
#include "engine/gui/ShowOnscreenMidiInputButton.h"
#include "ui/ButtonControl.h"
#include "views/song/EditorView.h"
#include "views/song/InspectorView.h"
#include "views/song/NotificationFanOut.h"
#include "views/song/ToggleInspectorButton.h"
#include "views/song/TransportView.h"
#include "views/song/MixerView.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The song screen: the transport bar on top, the inspector strip and column at the left, the
    editor area filling the rest, the mixer that slides up over it and the on-screen MIDI input
    at the bottom. It decides only geometry, visibility and the slides; every flag comes from
    the server at each relayout, and only its own buttons change server state. On a save it
    writes the song's thumbnail beside the song file. Message thread. */
class SongView : public juce::Component,
                 public juce::DragAndDropContainer,
                 private juce::ChangeListener
{
public:
    SongView();
    ~SongView() override;

    /** Passes the notification to the children in a fixed order, then relayouts as it asks. */
    void UpdateGui (const ServerNotification& notification);
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Writes song.png beside the song's file: to a temporary sibling first, renamed over the
        old picture only once it is complete. False when nothing was written. */
    bool WriteThumbnail();

    TransportView transportView;
    ToggleInspectorButton inspectorToggle;
    EditorView editorView;
    InspectorView inspectorView;
    MixerView mixerView;
    ButtonControl mixerButton;
    ShowOnscreenMidiInputButton onscreenInputButton;
    OnscreenMidiInputControl onscreenInput;

    juce::ComponentAnimator inspectorAnimator, mixerAnimator, onscreenInputAnimator;

    /** The children that hear every notification, in their order. */
    NotificationFanOut fanOut;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void PlaceInspector();
    void UpdateOnscreenInputVisibility();
    /** Whether the selected track may show the on-screen input at all. */
    bool OnscreenInputMayShow() const;
    void LayoutOnscreenInput (bool animate);
    void ApplyMixerState (bool mixerMode);
    void AnimateInspector();
    void ShowMixer (bool show);
};
