/*
 * Shows the song's tempo and changes it by vertical dragging. A press sets the anchor, drag events
 * turn pixels into whole tempo steps in the local value, and the release sends that value to the
 * server. Notifications about the song make it read the tempo again, so the server's value
 * replaces the local one.
 */
#include "views/song/BpmDragEditor.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"
#include "ui/ClickTests.h"

BpmDragEditor::BpmDragEditor()
{
    SetOwnerComponent (this);
    SetTarget (DT_SONG, DF_BPM, -1);
    const auto& m = GetDrawingMetrics();
    setSize (m.wideControlWidth, m.labelHeight + m.rowHeight);
    ReadTempo();
}

void BpmDragEditor::ReadTempo()
{
    const auto value = CallServerDirect (DT_SONG, DF_BPM);
    // An empty answer keeps the tempo shown so far, at first the default of 120.
    if (! value.IsEmpty())
        tempo = value.GetDouble();
}

void BpmDragEditor::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (HandleMenuOrLearnPress (event))
        return;
    if (! isEnabled() || ! event.mods.isLeftButtonDown() || IsRightClick (event))
        return;
    anchorY = event.y;
    carry = 0;
}

void BpmDragEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled() || ! event.mods.isLeftButtonDown() || IsRightClick (event))
        return;
    // Pixels short of a whole step wait for the next event: the anchor stays until a step is made.
    const int moved = anchorY - event.y + carry;
    // Upward movement is positive. 27 pixels make 2 steps, so +0.2 BPM, with 7 left in carry; 3
    // more pixels then complete the next step. Division truncates toward zero, so -27 gives -2
    // steps and carry -7.
    const int steps = moved / pixelsPerStep;
    if (steps != 0)
    {
        anchorY = event.y;
        carry = moved - steps * pixelsPerStep;
        const double change = steps * step * (event.mods.isAltDown() ? 0.1 : 1.0);
        // Movement beyond a limit is not stored up, so dragging back takes effect at once.
        tempo = juce::jlimit (minimumTempo, maximumTempo, tempo + change);
    }
    repaint();
}

void BpmDragEditor::mouseUp (const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isEnabled())
        return;
    const auto result = CallServer (DT_SONG, DF_BPM, {}, ServerValue::FromDouble (tempo));
    // The server's answer wins over the dragged value; an empty one leaves the dragged value
    // standing.
    if (! result.IsEmpty())
        tempo = result.GetDouble();
    repaint();
}

void BpmDragEditor::ServerValueChanged (const ServerNotification& n)
{
    if ((n.target == DT_SONG || n.target == DT_AUTOSAVE_SONG) && (n.function == DF_LOAD || n.function == DF_SELECT || n.function == DF_BPM))
    {
        ReadTempo();
        repaint();
    }
}

void BpmDragEditor::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int captionHeight = m.labelHeight;
    g.setColour (roles.text);
    g.setFont (juce::Font (GetDefaultFontName(), m.buttonFontHeight, juce::Font::bold));
    g.drawText ("BPM", 0, 0, getWidth(), captionHeight, juce::Justification::centred, false);
    const auto body = getLocalBounds().withTrimmedTop (captionHeight);
    DrawPanelInRect (g, body.reduced (m.border), roles.button, roles.outline);
    g.setColour (roles.text);
    g.setFont (juce::Font (GetDefaultFontName(), m.circularButtonFontHeight, juce::Font::bold));
    // Two decimals, so that the 0.01 steps made with alt stay visible.
    g.drawText (juce::String (tempo, 2), body, juce::Justification::centred, false);
}
