/*
 * Shows the current pattern's name in a label that grows with its text, and opens a rename dialog
 * on a click. The dialog writes to the server, and the resulting name notification brings the
 * control back to UpdateName, which reads the name again. The pattern kind is looked up at each
 * use, not stored.
 */
#include "ui/PatternNameControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/UiScheme.h"

PatternNameControl::PatternNameControl()
{
    SetTarget (DT_PATTERN, DF_NAME, -1);
    SetOwnerComponent (this);
    label.setFont (GetSchemeFont (3));
    label.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    label.setJustificationType (juce::Justification::centred);
    // Lets clicks pass through the label to this component, whose mouseDown handles them.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void PatternNameControl::UpdateName()
{
    const int kind = GetCurrentPatternKind();
    auto name = CallServerDirect (kind, DF_NAME).GetString();
    if (name.isEmpty())
        name = TRANS ("Untitled");
    label.setText (name, juce::dontSendNotification);
    const auto& m = GetDrawingMetrics();
    // Rounded up so the last letter is not cut: a text 80.3 wide with borders of 10 needs 91, and
    // a nameWidth of 120 would still win.
    const int textWidth = juce::roundToInt (std::ceil (label.getFont().getStringWidthFloat (name))) + label.getBorderSize().getLeftAndRight();
    setSize (juce::jmax (m.nameWidth, textWidth), m.buttonHeight);
}

void PatternNameControl::ServerValueChanged (const ServerNotification& notification)
{
    if (notification.function == DF_NAME && (notification.target == DT_PATTERN || notification.target == DT_CLIP_PATTERN))
        UpdateName();
}

void PatternNameControl::paint (juce::Graphics& g)
{
    // The hover state is read while painting, so mouseEnter and mouseExit must each ask for a
    // repaint.
    if (isMouseOver (true))
        DrawPanelInRect (g, getLocalBounds().reduced (GetDrawingMetrics().skinUnit),
                         GetDrawingPalette().GetRoles().menuBackground.contrasting (SchemeMetrics::hoverAmount), juce::Colours::transparentBlack);
}

void PatternNameControl::resized()
{
    label.setBounds (getLocalBounds());
}

void PatternNameControl::mouseDown (const juce::MouseEvent& event)
{
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    // The dialog sends the new name itself; the notification then updates the label.
    ShowDialog (new RenameDialog (label.getText(), TRANS ("Rename"), GetCurrentPatternKind(), DF_NAME, -1));
}

void PatternNameControl::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PatternNameControl::mouseExit (const juce::MouseEvent&)
{
    repaint();
}
