#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "views/song/StreamProcessorControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SignalChainData;

/** One list of the signal chain section: the MIDI effects (kind 2), the audio effects (3) or
    the instrument (4) of the track's chain, in fixed slots with an add button that opens the
    plug-in browser. Processors of the list's kind dropped on it move to the row under the
    pointer. Message thread. */
class StreamProcessorListControl : public juce::DragAndDropTarget,
                                   public juce::Component,
                                   public BaseGuiControl,
                                   public juce::Button::Listener,
                                   public juce::MessageListener
{
public:
    static constexpr int addMessage = 4;

    StreamProcessorListControl (int kind, const juce::String& title);
    ~StreamProcessorListControl() override;

    void SetTrack (int trackIndex);

    int GetKind() const noexcept { return kind; }
    int GetNumRows() const noexcept { return numRows; }
    StreamProcessorControl& GetSlot (int k) const noexcept { return *slots[(size_t) k]; }
    ButtonControl& GetAddButton() noexcept { return addButton; }

    /** The chain position of the row under a point of the list, -1 for none. */
    int ChainPositionAt (juce::Point<int> point) const;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;
    void buttonClicked (juce::Button*) override;
    void handleMessage (const juce::Message& message) override;

private:
    SignalChainData* FindChain() const;
    int RowAt (int y) const;
    /** The chain position of slot row k, as SetTrack maps rows onto the chain. */
    int ChainPositionOfRow (const SignalChainData& chain, int k) const;

    const int kind;
    int trackIndex = -1, chainIndex = -1, slotCount = 8, rowHeight = 40, numRows = 0;
    bool dragging = false;
    int dragRow = -1, dropRow = -1;
    juce::Component dragProxy;
    juce::Label title;
    std::vector<std::unique_ptr<StreamProcessorControl>> slots;
    ButtonControl addButton;
};
