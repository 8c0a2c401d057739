/*
 * Implements the dialog base, the message dialogs built on it and the wrapper that shows a dialog
 * over the main window. The buttons, Escape and the wrapper's close circle all end in CloseDialog,
 * which asks the stack to remove the wrapper, tells the listener and then notifies the server.
 * Layout runs from setSize through CommonDialog::resized, which places the buttons, to the
 * subclass's LayoutContent. A subclass therefore sets its size at the end of its constructor, once
 * its own children exist.
 */
#include "ui/CommonDialog.h"

#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ShadowDrawing.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/DialogStack.h"
#include "ui/MainWindowContent.h"
#include "ui/UiScheme.h"

namespace
{
// Null while there is no main window content, so each caller has to handle having no stack.
DialogStack* GetDialogStack()
{
    auto* content = GetMainWindowContent();
    return content != nullptr ? content->GetDialogStack() : nullptr;
}

std::unique_ptr<ButtonControl> MakeDialogButton (const juce::String& text, juce::Button::Listener& listener)
{
    auto button = std::make_unique<ButtonControl> (text);
    // A dialog's buttons send nothing back, so they have nothing to poll.
    button->stopTimer();
    button->addListener (&listener);
    button->SetTarget (0, DF_CLOSE, -1);
    // CommonDialog::keyPressed handles Return and Escape for the whole dialog, so the buttons keep
    // no shortcuts of their own.
    button->clearShortcuts();
    button->ClearBorderColours();
    return button;
}
}

// The panel, the close circle's size and its position are all worked out from this one value, so
// they stay aligned when the shadow radius changes.
int GetDialogInset()
{
    return GetDrawingMetrics().shadowRadius;
}

int LayoutDialogText (const juce::String& text, const juce::Font& font, int width)
{
    juce::AttributedString string;
    string.setWordWrap (juce::AttributedString::byWord);
    string.append (text, font);
    juce::TextLayout layout;
    // A zero or negative width, possible when margins exceed the dialog, is laid out as 1.
    layout.createLayout (string, (float) juce::jmax (1, width));
    return juce::jmax (1, layout.getNumLines());
}

//==================================================================================================
CommonDialog::CommonDialog (const juce::String& newTitle)
    : margin (GetDrawingMetrics().dialogMargin), titleFont (GetSchemeFont (4).boldened())
{
    // The component name keeps the untranslated text; SetTitle translates what is painted.
    setName (newTitle);
    okButton = MakeDialogButton (TRANS ("Ok"), *this);
    addAndMakeVisible (okButton.get());
    cancelButton = MakeDialogButton (TRANS ("Cancel"), *this);
    addAndMakeVisible (cancelButton.get());
    animator = std::make_unique<DialogAnimator> (*this);
    animator->addChangeListener (this);
    SetTitle (newTitle);
    // The panel is drawn inset from the bounds, so what lies behind must show through the margin
    // around it.
    setOpaque (false);
    setWantsKeyboardFocus (true);
}

CommonDialog::~CommonDialog()
{
    // The animator was given this dialog, so it goes first, while the buttons and the component
    // base still exist.
    animator->removeChangeListener (this);
    animator.reset();
    HideTouchKeyboard();
}

void CommonDialog::SetTitle (const juce::String& text)
{
    title = TRANS (text);
    repaint();
}

void CommonDialog::TakeFocus()
{
    if (auto* field = GetTextInput())
        field->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void CommonDialog::BringToFront()
{
    // Once wrapped, the dialog is a child of its wrapper, and raising it alone would only reorder
    // it inside that wrapper.
    if (wrapper != nullptr)
        wrapper->toFront (true);
    else
        toFront (true);
    // Raising may put the focus on the component raised, so the text field gets it back
    // afterwards.
    TakeFocus();
}

void CommonDialog::CloseDialog (int newResult)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (finished)
        return;
    // Set before anything outside is called, so a listener that closes the dialog again from its
    // callback returns at the check above.
    finished = true;
    result = newResult;
    // A dialog that was never wrapped has nothing to remove. The close is posted, so this object
    // is still there for the calls below.
    if (auto* stack = GetDialogStack(); stack != nullptr && wrapper != nullptr)
        stack->PostCloseDialog (wrapper);
    // The pointer is cleared before the call, so the listener cannot be told twice.
    if (auto* told = std::exchange (listener, nullptr))
        told->DialogFinished (this, result);
    NotifyGui (DT_DIALOG, DF_CLOSE);
}

void CommonDialog::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int inset = GetDialogInset();
    const auto area = getLocalBounds().reduced (inset);
    DrawWindowPanel (g, area);
    auto style = MakePanelStyle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), GetDrawingPalette().GetRoles().menuBackground,
                                 GetDrawingPalette().GetRoles().menuOutline);
    style.innerGlow = true;
    DrawPanel (g, style);
    if (title.isNotEmpty())
    {
        g.setColour (GetDrawingPalette().GetRoles().text);
        g.setFont (titleFont);
        const int side = m.dialogSpacing + m.border;
        g.drawText (title, side, inset, getWidth() - 2 * side, m.menuRowHeight, juce::Justification::centred, false);
    }
}

void CommonDialog::resized()
{
    const auto& m = GetDrawingMetrics();
    // Ok stands one unit left of Cancel: with width 400, unit 80 and spacing 10, Ok starts at 230
    // and Cancel at 310. When Cancel is hidden, Ok moves to 310.
    okButton->setBounds (getWidth() - 2 * m.unitSize - m.dialogSpacing, getHeight() - m.menuRowHeight - m.dialogSpacing,
                         m.unitSize, m.buttonHeight);
    cancelButton->setBounds (okButton->getBounds().translated (m.unitSize, 0));
    okButton->toFront (false);
    cancelButton->toFront (false);
    if (! cancelButton->isVisible())
        okButton->setBounds (cancelButton->getBounds());
    // Requiring the full width and height on every side keeps a drag from moving any part of the
    // dialog out of its parent. The amounts depend on the size, so they are renewed here.
    setMinimumOnscreenAmounts (getHeight(), getWidth(), getHeight(), getWidth());
    // Last, because subclasses lay out against the buttons: OkCancelDialog ends its message above
    // Ok's top.
    LayoutContent();
}

bool CommonDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Returning false passes Escape on to the parent instead of swallowing it.
        if (! closable)
            return false;
        CloseDialog (0);
        return true;
    }
    if (key == juce::KeyPress::returnKey && okButton->isVisible())
    {
        // The click arrives later through buttonClicked, so a subclass that overrides
        // buttonClicked also sees Return.
        okButton->triggerClick();
        return true;
    }
    return false;
}

void CommonDialog::mouseDown (const juce::MouseEvent& event)
{
    // Presses on a child the dialog listens to, such as the message label, arrive here too and
    // must not start a drag.
    if (event.eventComponent == this)
        dragger.startDraggingComponent (this, event);
}

void CommonDialog::mouseDrag (const juce::MouseEvent& event)
{
    // The dialog is its own constrainer, using the amounts set in resized.
    if (event.eventComponent == this)
        dragger.dragComponent (this, event, this);
}

void CommonDialog::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
        CloseDialog (1);
    else if (button == cancelButton.get())
        CloseDialog (0);
}

//==================================================================================================
OkCancelDialog::OkCancelDialog (const juce::String& message, const juce::String& newTitle)
    : CommonDialog (newTitle), messageFont (GetSchemeFont (4))
{
    const auto& m = GetDrawingMetrics();
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setMinimumHorizontalScale (1.0f);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.addMouseListener (this, true);
    // A contrast of 1 gives plain black or white, whichever stands out against the message colour.
    messageLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().message.contrasting (1.0f));
    messageLabel.setFont (messageFont);
    addAndMakeVisible (messageLabel);

    // The measured width leaves out both margins on each side. With a dialog height of 120 and a
    // row of 24, three lines give 2 * 24 + 120 = 168.
    const int lines = LayoutDialogText (message, messageFont, m.dialogWidth - 2 * (m.textMargin + margin));
    setSize (m.dialogWidth, lines < 2 ? m.dialogHeight : (lines - 1) * m.menuRowHeight + m.dialogHeight);
}

void OkCancelDialog::SetMessageFontHeight (float height)
{
    // Only the label changes; the dialog keeps the height worked out in the constructor from the
    // earlier font.
    messageFont = juce::Font (GetDefaultFontName(), height, juce::Font::plain);
    messageLabel.setFont (messageFont);
}

void OkCancelDialog::SetOkText (const juce::String& text)
{
    GetOkButton().setButtonText (text);
}

void OkCancelDialog::SetCancelText (const juce::String& text)
{
    GetCancelButton().setButtonText (text);
}

void OkCancelDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int top = m.dialogSpacing + (GetTitle().isNotEmpty() ? m.menuRowHeight : 0);
    messageLabel.setBounds (m.dialogSpacing, top, getWidth() - 2 * m.dialogSpacing,
                            GetOkButton().getY() - m.textMargin - top);
}

OkDialog::OkDialog (const juce::String& message, const juce::String& newTitle) : OkCancelDialog (message, newTitle)
{
    GetCancelButton().setVisible (false);
    // The base constructor placed Ok while Cancel was still visible, and hiding Cancel does not
    // lay out again by itself.
    resized();
}

//==================================================================================================
CloseDialogButton::CloseDialogButton()
{
    // Leaves room for the shadow all round: a circle of 24 with an inset of 8 gives a side of 40,
    // and paint gets the 8 back as (40 - 24) / 2.
    const int side = GetDrawingMetrics().closeCircleSize + 2 * GetDialogInset();
    setSize (side, side);
}

void CloseDialogButton::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const float inset = (float) (getWidth() - m.closeCircleSize) * 0.5f;
    const auto circle = getLocalBounds().toFloat().reduced (inset);
    juce::Path shadowPath;
    shadowPath.addEllipse (circle.reduced ((float) m.border));
    DrawPathShadow (g, shadowPath, GetDialogInset(), {}, juce::Colours::black);
    g.setColour (GetDrawingPalette().GetRoles().menuBackground);
    g.fillEllipse (circle);
    g.setColour (GetDrawingPalette().GetRoles().menuOutline);
    g.drawEllipse (circle, 1.5f * m.defaultLineThickness);
    const auto cross = circle.reduced (3.0f * (float) m.border);
    g.setColour (GetDrawingPalette().GetRoles().text);
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 3.0f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 3.0f);
}

//==================================================================================================
ModalView::ModalView (CommonDialog* shown, bool textInput) : dialog (shown), hasTextInput (textInput)
{
    addAndMakeVisible (dialog.get());
    closeButton = std::make_unique<CloseDialogButton>();
    addChildComponent (closeButton.get());
    // The circle has no click handling of its own; the wrapper listens to it and acts in its
    // mouseDown.
    closeButton->addMouseListener (this, false);
    // Read once, here: SetClosable must be called before the dialog is wrapped for the circle to
    // follow it.
    closeButton->setVisible (dialog->IsClosable());
    dialog->SetWrapper (this);
    setVisible (true);
}

ModalView::~ModalView()
{
    // Both children go while the wrapper is still a whole component, since each detaches from its
    // parent as it is deleted.
    closeButton.reset();
    dialog.reset();
}

void ModalView::resized()
{
    const auto& m = GetDrawingMetrics();
    const bool onScreenKeyboard = CallServer (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE).GetBool();
    // A dialog taller than the wrapper starts at 0 so its title stays visible. With a height of
    // 600 and a dialog of 200, y is 200; a text field with the on-screen keyboard lowers that to
    // at most one menu row, keeping the field near the top.
    int y = juce::jmax (0, getHeight() / 2 - dialog->getHeight() / 2);
    if (onScreenKeyboard && hasTextInput)
        y = juce::jmin (y, m.menuRowHeight);
    if (const auto placement = dialog->GetScreenPlacement())
    {
        // A requested placement overrides the keyboard adjustment too. The inner jmax keeps the
        // upper limit from going negative when the dialog is larger than the wrapper, which then
        // puts it at 0.
        const auto at = getLocalPoint (nullptr, *placement);
        dialog->setTopLeftPosition (juce::jlimit (0, juce::jmax (0, getWidth() - dialog->getWidth()), at.x),
                                    juce::jlimit (0, juce::jmax (0, getHeight() - dialog->getHeight()), at.y));
    }
    else
        dialog->setTopLeftPosition (getWidth() / 2 - dialog->getWidth() / 2, y);
    const int inset = GetDialogInset();
    // The dialog's bounds include the shadow margin, so stepping in by the inset centres the
    // circle on the panel's visible corner.
    closeButton->setCentrePosition (dialog->getRight() - inset, dialog->getY() + inset);
    closeButton->toFront (false);
}

void ModalView::paint (juce::Graphics& g)
{
    g.fillAll (paintsButtonColour ? GetDrawingPalette().GetRoles().button : GetDrawingPalette().GetRoles().overlay);
}

bool ModalView::keyPressed (const juce::KeyPress& key)
{
    // Keys come here when the wrapper has the focus, or when the dialog declined them and JUCE
    // tries its parent; a declined key is then declined again.
    return dialog->keyPressed (key);
}

void ModalView::mouseDown (const juce::MouseEvent& event)
{
    // A press on the dimmed area itself does not close the dialog.
    if (event.eventComponent == closeButton.get())
        dialog->CloseDialog (0);
}

//==================================================================================================
void ShowDialog (CommonDialog* dialog)
{
    // Takes ownership in every case, so the caller must not delete the dialog. Without a stack it
    // is deleted before this returns, and its listener hears nothing.
    JUCE_ASSERT_MESSAGE_THREAD
    if (dialog == nullptr)
        return;
    if (auto* stack = GetDialogStack())
        stack->PostShowDialog (dialog);
    else
        delete dialog;
}

void CloseCurrentDialog()
{
    if (auto* stack = GetDialogStack())
        stack->PostCloseDialog();
}

void ShowAlert (const juce::String& message)
{
    // The title is translated by SetTitle; the message is shown as given, so callers translate it
    // themselves.
    ShowDialog (new OkDialog (message, "Alert"));
}
