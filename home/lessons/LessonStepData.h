#pragma once

#include "server/ServerValue.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

/** One step of a lesson: the control it points at, by the (data type, function, index) address
    through which controls talk to the command server; the title, text and side of its bubble;
    whether the user's own action on the control completes it; and a snapshot of the interface
    that is restored before the step is shown.

    Steps are edited on the message thread inside command server calls. The lesson thread holds
    a counted reference to the step it restores, and the step's message 64 (the restore is done)
    arrives on the message thread. The applying flag is written by both threads. */
class LessonStepData : public juce::ReferenceCountedObject,
                       public juce::MessageListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LessonStepData>;

    static constexpr int restoredMessageId = 64;

    enum Justification
    {
        justificationAuto = 1,
        justificationBottom = 2,
        justificationTop = 3,
        justificationLeft = 4,
        justificationRight = 5,
        justificationCenter = 6
    };

    LessonStepData() = default;
    ~LessonStepData() override = default;

    // The setters only store; none notifies.
    void SetName (const juce::String& text) { name = text; }
    const juce::String& GetName() const noexcept { return name; }
    void SetDescription (const juce::String& text) { description = text; }
    const juce::String& GetDescription() const noexcept { return description; }
    void SetSearch (const juce::String& text) { search = text; }
    const juce::String& GetSearch() const noexcept { return search; }
    void SetJustification (int side) noexcept { justification = side; }
    int GetJustification() const noexcept { return justification; }
    void SetWaitForInput (bool wait) noexcept { waitForInput = wait; }
    bool GetWaitForInput() const noexcept { return waitForInput; }
    /** Both values are kept as they are; only doubles reach the file. */
    void SetData (const ServerValue& value1, const ServerValue& value2);
    const ServerValue& GetData1() const noexcept { return data1; }
    const ServerValue& GetData2() const noexcept { return data2; }
    void SetImage (const juce::Image& newImage) { image = newImage; }
    const juce::Image& GetImage() const noexcept { return image; }

    /** Stores the address and derives the notification that completes the step. */
    void SetTarget (int dataType, int dataFunction, int objectIndex);
    int GetTarget() const noexcept { return target; }
    int GetFunction() const noexcept { return function; }
    int GetIndex() const noexcept { return index; }
    int GetInputTarget() const noexcept { return inputTarget; }
    int GetInputFunction() const noexcept { return inputFunction; }

    void SetFirstStep (bool first) noexcept { firstStep = first; }
    bool IsFirstStep() const noexcept { return firstStep; }
    void SetLastStep (bool last) noexcept { lastStep = last; }
    bool IsLastStep() const noexcept { return lastStep; }

    /** True from construction and while the snapshot is being restored, until the step's
        message 64 has been handled. */
    bool IsApplying() const noexcept { return applying.load(); }
    /** Closing a lesson clears it, so that no later step waits for a restore that is dropped. */
    void SetApplying (bool on) noexcept { applying.store (on); }

    /** Names the step after its function: DF_SHOW_MIXER_VIEW gives "show mixer view". Nothing
        unless target and function are both set. */
    void SetDefaultName();

    /** Reads a "step" element (the lesson file's rules: missing attributes give the initial
        values, unknown names give 0) and appends one to the "lesson" element. */
    void ReadXml (const juce::XmlElement& stepElement);
    void WriteXml (juce::XmlElement& lessonElement) const;

    /** Records the current interface into the step (message thread, inside the server call
        that adds the step). */
    void CaptureUiState();
    /** Restores the step's interface, then posts message 64 to the step. Lesson thread. */
    void ApplyUiState();
    /** Message 64: the restore is done; the applying flag clears and the step is offered to
        the lesson-aware controls. Message thread. */
    void ShowHighlight();

    /** The lesson-aware controls live above the lessons' model: the program registers the
        function that offers a step to them (null: nobody is asked). Message thread. */
    using HighlightHandler = std::function<bool (const LessonStepData& step)>;
    static void SetHighlightHandler (HighlightHandler handler);

    /** The pause after a restore, in which the views animate into the restored state before the
        step is pointed at: 1.5 times the scheme's animation time (450 ms). Tests set 0. */
    static void SetRestoreSettleTime (int milliseconds);

    void handleMessage (const juce::Message& message) override;

private:
    static std::atomic<int> settleMilliseconds;

    void UpdateInputTarget();
    void UpdatePanelFlags();

    int target = 0;
    int function = 0;
    int index = -1;
    int inputTarget = 0, inputFunction = 0;
    ServerValue data1, data2;
    juce::String name, description, search;
    int justification = justificationAuto;
    bool waitForInput = false;
    bool drumTrack = false, midiTrack = false;
    bool showInspector = false;
    bool opensChannelStrip = false, opensSignalChain = false, opensSendsInspector = false;
    bool showStepSequencer = false, showPatternEditor = false, showPluginEditor = false;
    bool showTimelineView = false, showClipView = false, showMixerView = false;
    bool showTransportOptionsWindow = false, showMetronomeWindow = false, showBpmWindow = false,
         showGridWindow = false, showScaleLockWindow = false, showSwingWindow = false;
    bool showFreezeWindow = false; // recorded and restored, not stored in the file
    bool showToolboxWindow = false, showPatternMenu = false, showAddTrackWindow = false;
    int showClipSceneMenuIndex = -1;
    int showAddSendMenuTrackIndex = -1;
    int browserType = 0;
    bool showPluginBrowser = false, showAudioFileBrowser = false, showDrumSoundBrowser = false;
    bool showTrackHeaderWide = false, showOnscreenMidiInput = false;
    int trackIndex = -1, patternIndex = -1, streamProcessorIndex = -1, drumSoundStreamProcessorIndex = -1,
        drumSoundIndex = -1;
    bool showNoteVelocityEditor = false, showNotePanEditor = false;
    double firstVisibleTrack = 0.0;
    double viewportStart = 0.0, viewportEnd = 0.0;
    int highNote = 127, lowNote = 0;
    int noteSemitone = -1;
    double noteStart = -1.0;
    bool firstStep = false, lastStep = false;
    std::atomic<bool> applying { true };
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LessonStepData)
};
