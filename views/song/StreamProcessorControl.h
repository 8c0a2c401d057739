#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ClickAndHoldWatcher.h"
#include "ui/CommonDialog.h"
#include "ui/ModalDialogListener.h"
#include "ui/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SignalChainData;
class StreamProcessorData;

/** The kind name of a processor type in drag descriptions: "MIDI_EFFECT" (2), "AUDIO_EFFECT"
    (3), "GENERATOR" (4), empty for any other. */
juce::String GetProcessorKindName (int processorType);

/** The drag description of the selected processor: its kind name, a line feed, its name and a
    line feed. Message thread. */
juce::String MakeProcessorDragDescription();

/** The kind name a drag description starts with; empty unless it has more than one line. */
juce::String GetDragDescriptionKind (const juce::var& description);

/** One row of a processor list: a processor of the track's chain with its name between its
    level meters. A click selects it and opens its editor, a held press or a right click opens
    its menu, a drag moves it, and a processor of the same kind dropped here moves there. It
    keeps only indices and looks the processor up on every use. Message thread. */
class StreamProcessorControl : public juce::Component,
                               public BaseGuiControl,
                               public juce::Timer,
                               public juce::DragAndDropTarget,
                               public juce::MessageListener,
                               public ClickAndHoldWatcher::Listener,
                               public ModalDialogListener
{
public:
    enum MenuItems { deleteItem = 1777, chainLessonStepItem = 1899 };
    static constexpr int openEditorMessage = 5;

    StreamProcessorControl();
    ~StreamProcessorControl() override;

    void SetProcessor (int trackIndex, int processorIndex);
    void SetInstrumentSlot() noexcept { instrumentSlot = true; }
    void SetMasterBusMode (bool on) noexcept { masterBusMode = on; }

    int GetTrackIndex() const noexcept { return trackIndex; }
    int GetProcessorIndex() const noexcept { return processorIndex; }
    bool IsInstrumentSlot() const noexcept { return instrumentSlot; }
    juce::String GetName() const { return nameLabel.getText(); }
    const VUMeter& GetMeter (int which) const noexcept { return *meters[(size_t) which]; }
    enum Meters { audioInMeter, audioOutMeter, midiInMeter, midiOutMeter };

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override {}

    void modalStateFinished (int result) override;
    void ShowContextMenu() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void handleMessage (const juce::Message& message) override;
    void ClickAndHold() override;
    /** The delete question's answer: the processor goes only while the slot's index still
        holds the processor the question named. */
    void DialogFinished (CommonDialog* dialog, int result) override;

private:
    SignalChainData* FindChain() const;
    StreamProcessorData* FindProcessor (int at) const;

    std::array<std::unique_ptr<VUMeter>, 4> meters;
    juce::Label nameLabel { "name", {} };
    ClickAndHoldWatcher holdWatcher { this, this };
    juce::Component::SafePointer<CommonDialog> deleteDialog;
    int trackIndex = -1, chainIndex = 0, processorIndex = -1;
    bool masterBusMode = false, instrumentSlot = false, pressAccepted = false, held = false;
};
