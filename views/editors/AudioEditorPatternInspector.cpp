/*
 * Keeps three header controls in step with the server: a notification reaches each of them first,
 * and a select or loop change on a pattern then re-reads the current pattern's name and kind.
 * Layout runs left to right, each control placed from the right edge of the one before.
 */
#include "views/editors/AudioEditorPatternInspector.h"

#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

AudioEditorPatternInspector::AudioEditorPatternInspector() : curveButton (DT_PATTERN_AUTOMATION_CURVE)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto* c : std::initializer_list<juce::Component*> { &menuButton, &curveButton, &patternName })
        addAndMakeVisible (c);
}

void AudioEditorPatternInspector::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    menuButton.ServerValueChanged (n);
    curveButton.UpdateGui (n);
    patternName.ServerValueChanged (n);
    if ((n.target == DT_PATTERN || n.target == DT_CLIP_PATTERN) && (n.function == DF_SELECT || n.function == DF_LOOP))
        Refresh();
}

void AudioEditorPatternInspector::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    patternName.UpdateName();
    curveButton.SetDataType (GetCurrentPatternKind());
}

void AudioEditorPatternInspector::resized()
{
    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, H = m.controlHeight, i = m.borderUnit, d = 2 * i;
    menuButton.setBounds (d, i, U, H);
    curveButton.setBounds (menuButton.getRight() + d, i, U, H);
    // Only the position is set, so the name control keeps its own size.
    patternName.setTopLeftPosition (curveButton.getRight() + d, i);
}
