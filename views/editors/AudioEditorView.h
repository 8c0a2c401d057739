#pragma once

#include "ui/ButtonControl.h"
#include "ui/ScrollBarControl.h"
#include "views/editors/AudioEditorControl.h"
#include "views/editors/AudioEditorPatternInspector.h"
#include "views/song/LoopMarkerControl.h"

/** The audio pattern editor in the song view's editor area: the header, a loop-marker bar, the
    waveform area, the time scroll bar below and the close button. The owner forwards every
    notification. Message thread. */
class AudioEditorView : public juce::Component
{
public:
    AudioEditorView();
    ~AudioEditorView() override;

    void SetPatternIndex (int index);
    void UpdateGui (const ServerNotification& notification);
    void resized() override;
    void paint (juce::Graphics& g) override;

    AudioEditorControl& GetWaveform() noexcept { return waveform; }
    AudioEditorPatternInspector& GetPatternInspector() noexcept { return header; }
    LoopMarkerControl& GetLoopMarker() noexcept { return *loopMarker; }
    PatternScrollBar& GetScrollBar() noexcept { return *scrollBar; }

private:
    std::unique_ptr<CloseEditorButton> closeButton;
    AudioEditorPatternInspector header;
    std::unique_ptr<LoopMarkerControl> loopMarker;
    AudioEditorControl waveform;
    std::unique_ptr<PatternScrollBar> scrollBar;
};
