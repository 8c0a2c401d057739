/*
 * Stacks the editor's parts and passes server notifications on to them. SetPatternIndex shows the
 * view and points its parts at one pattern, and later selections retarget the loop marker through
 * UpdateGui.
 */
#include "views/editors/AudioEditorView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

AudioEditorView::AudioEditorView()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("AudioEditorView");
    closeButton = std::make_unique<CloseEditorButton>();
    addAndMakeVisible (*closeButton);
    addAndMakeVisible (header);
    loopMarker = std::make_unique<LoopMarkerControl> (DT_PATTERN);
    addAndMakeVisible (*loopMarker);
    addAndMakeVisible (waveform);
    scrollBar = std::make_unique<PatternScrollBar>();
    addAndMakeVisible (*scrollBar);
    setOpaque (false);
}

AudioEditorView::~AudioEditorView() { TB_ASSERT_MESSAGE_THREAD; }

void AudioEditorView::SetPatternIndex (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A negative index leaves the view, its visibility and its present pattern untouched.
    if (index < 0)
        return;
    setVisible (true);
    waveform.SetPatternIndex (index);
    loopMarker->SetTarget (GetCurrentPatternKind());
    scrollBar->SetIndex (index);
    header.Refresh();
    resized();
}

void AudioEditorView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    loopMarker->ServerValueChanged (n);
    header.UpdateGui (n);
    waveform.ServerValueChanged (n);
    scrollBar->ServerValueChanged (n);
    closeButton->ServerValueChanged (n);
    // A hidden view can skip this, because SetPatternIndex sets the target again when it shows the
    // view.
    if (isVisible() && n.function == DF_SELECT)
        loopMarker->SetTarget (GetCurrentPatternKind());
}

void AudioEditorView::resized()
{
    const auto& m = GetDrawingMetrics();
    const int i = m.borderUnit, d = 2 * i, h = m.controlHeight;
    const int w = getWidth();

    closeButton->setTopLeftPosition (w - d - closeButton->getWidth(), i);
    header.setBounds (0, 0, juce::jmax (0, w - closeButton->getWidth() - d), h);
    loopMarker->setBounds (i, header.getBottom() + d, juce::jmax (0, w - i), h);
    const int top = loopMarker->getBottom();
    // The rest of the height, less the scroll bar and its gaps. With i = 2, h = 20 and a height of
    // 300, top is 44 and the waveform 230 high; it ends at 274 and the bar runs from 276 to 296.
    waveform.setBounds (i, top, juce::jmax (0, w - i), juce::jmax (0, getHeight() - i - d - h - top));
    scrollBar->setBounds (0, waveform.getBottom() + i, w + 2 * i, h);
}

void AudioEditorView::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int x = waveform.getX();
    // The panel's height, h + 2 * i, ends exactly where resized() starts the loop marker.
    DrawPanelInRect (g, { x, 0, getWidth() - x, m.controlHeight + 2 * m.borderUnit }, GetDrawingPalette().GetRoles().menuBackground,
                     juce::Colours::transparentBlack);
}
