/*
 * Places a header's four controls from left to right and passes each notification on to them. The
 * name control sets its own width, so this component listens to it and repeats the layout when
 * that width changes.
 */
#include "views/editors/MidiEditorPatternInspector.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"

MidiEditorPatternInspector::MidiEditorPatternInspector()
    : curveButton (DT_PATTERN_AUTOMATION_CURVE), toolboxButton (DT_PATTERN, &toolboxWindow)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto* c : std::initializer_list<juce::Component*> { &menuButton, &curveButton, &patternName, &toolboxButton })
        addAndMakeVisible (c);
    patternName.addComponentListener (this);
}

MidiEditorPatternInspector::~MidiEditorPatternInspector()
{
    TB_ASSERT_MESSAGE_THREAD;
    patternName.removeComponentListener (this);
}

void MidiEditorPatternInspector::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Moves are ignored because resized() moves the name itself; reacting to them would start a
    // second layout inside the first.
    if (wasResized)
        resized();
}

void MidiEditorPatternInspector::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    menuButton.UpdateGui (n);
    toolboxButton.UpdateGui (n);
    patternName.ServerValueChanged (n);
    curveButton.UpdateGui (n);
}

void MidiEditorPatternInspector::resized()
{
    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, H = m.controlHeight, B = m.borderUnit;
    int x = B;
    menuButton.setBounds (x, B, U, H);
    x += U + B;
    curveButton.setBounds (x, B, U, H);
    x += U + B;
    // Only the position is set, as the width belongs to the name control; the tool button is then
    // placed after whatever width it has.
    patternName.setTopLeftPosition (x, B);
    x += patternName.getWidth() + B;
    toolboxButton.setBounds (x, B, U, H);
}
