#pragma once

#include "views/editors/AudioEditorInspector.h"
#include "views/editors/DrumSoundInspector.h"
#include "views/editors/MidiEditorNoteInspector.h"
#include "views/song/NotificationFanOut.h"
#include "views/song/TrackInspector.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The song view's inspector column: the track inspector beside the track list, or the
    pattern editor's inspector (notes, audio or drum sound) beside a pattern editor. It keeps
    only the column's desired width; 0 means no column. Message thread. */
class InspectorView : public juce::Component
{
public:
    /** The note inspector works on the piano roll's grid. */
    explicit InspectorView (MidiEditorControl& pianoRollGrid);

    void UpdateGui (const ServerNotification& notification);
    /** Decides which inspector shows and the column's width, from the server's flags. */
    void UpdateLayout();
    int GetDesiredWidth() const noexcept { return desiredWidth; }

    void resized() override;

    TrackInspector trackInspector;
    AudioEditorInspector audioInspector;
    MidiEditorNoteInspector noteInspector;
    DrumSoundInspector drumSoundInspector;

    /** The inspectors that hear every notification, in their order. */
    NotificationFanOut fanOut;

private:
    int desiredWidth = 0;
};
