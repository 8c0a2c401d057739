#pragma once

#include "ui/ButtonControl.h"
#include "ui/DialogAnimator.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class ModalView;

/** The base of every dialog: a title, "Ok" and "Cancel", Escape and Return, and a result that
    goes once to a ModalDialogListener and to the server. No modal loop runs: the dialog is
    handed to ShowDialog, which wraps it in a ModalView over the main window's content, and
    closing makes the content delete the wrapper and the dialog later, on its message queue.
    Message thread. */
class CommonDialog : public juce::Component,
                     public juce::Button::Listener,
                     public juce::ChangeListener,
                     public juce::ComponentBoundsConstrainer,
                     public juce::ReferenceCountedObject
{
public:
    explicit CommonDialog (const juce::String& title);
    ~CommonDialog() override;

    /** Closes once: a second call does nothing. The dialog's own wrapper goes, wherever it
        stands in the stack; the listener is told, then (DT_DIALOG, DF_CLOSE) is sent. */
    virtual void CloseDialog (int result);
    virtual void LayoutContent() {}
    /** Focuses the dialog, or its text field when it has one. */
    virtual void TakeFocus();

    void SetTitle (const juce::String& text);
    const juce::String& GetTitle() const noexcept { return title; }
    void SetDialogListener (ModalDialogListener* newListener) noexcept { listener = newListener; }
    void SetHasTextInput (bool has) noexcept { hasTextInput = has; }
    bool HasTextInput() const noexcept { return hasTextInput; }
    void SetClosable (bool canClose) noexcept { closable = canClose; }
    bool IsClosable() const noexcept { return closable; }
    void BringToFront();

    bool IsFinished() const noexcept { return finished; }
    int GetResult() const noexcept { return result; }
    ButtonControl& GetOkButton() noexcept { return *okButton; }
    ButtonControl& GetCancelButton() noexcept { return *cancelButton; }
    ModalView* GetWrapper() const noexcept { return wrapper; }
    /** Where the wrapper puts the dialog's top left, in screen coordinates and kept inside the
        wrapper; without one it is centred. */
    void SetScreenPlacement (juce::Point<int> topLeft) noexcept { placement = topLeft; }
    std::optional<juce::Point<int>> GetScreenPlacement() const noexcept { return placement; }
    void SetWrapper (ModalView* view) noexcept { wrapper = view; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;
    /** The animator's zoom ended: the result was told when the dialog closed, and no modal
        loop runs to leave, so nothing is left to do. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    DialogAnimator& GetAnimator() noexcept { return *animator; }

protected:
    /** Focus for a text field of the subclass, or null. */
    virtual juce::Component* GetTextInput() { return nullptr; }

    int margin;

private:
    bool hasTextInput = false;
    std::unique_ptr<DialogAnimator> animator;
    bool finished = false;
    int result = 0;
    std::unique_ptr<ButtonControl> okButton, cancelButton;
    juce::String title;
    ModalDialogListener* listener = nullptr;
    juce::ComponentDragger dragger;
    juce::DropShadowEffect shadow;
    juce::Font titleFont;
    bool closable = true;
    ModalView* wrapper = nullptr;
    std::optional<juce::Point<int>> placement;

    JUCE_DECLARE_NON_COPYABLE (CommonDialog)
};

/** A dialog with a centred, word-wrapped message; its height grows by a menu item height for
    every line past the first. */
class OkCancelDialog : public CommonDialog
{
public:
    OkCancelDialog (const juce::String& message, const juce::String& title);

    void SetMessageFontHeight (float height);
    void SetOkText (const juce::String& text);
    void SetCancelText (const juce::String& text);
    juce::Label& GetMessageLabel() noexcept { return messageLabel; }
    void LayoutContent() override;

private:
    juce::Label messageLabel;
    juce::Font messageFont;
};

/** An OkCancelDialog with one button, in Cancel's place. */
class OkDialog : public OkCancelDialog
{
public:
    OkDialog (const juce::String& message, const juce::String& title);
};

/** The circular close button of a wrapper. */
class CloseDialogButton : public juce::Component
{
public:
    CloseDialogButton();
    void paint (juce::Graphics& g) override;
};

/** The dimmed full-window wrapper that shows one dialog and owns it. */
class ModalView : public juce::Component
{
public:
    ModalView (CommonDialog* dialog, bool hasTextInput);
    ~ModalView() override;

    CommonDialog& GetDialog() const noexcept { return *dialog; }
    CloseDialogButton& GetCloseButton() const noexcept { return *closeButton; }
    void SetPaintsButtonColour (bool paints) { paintsButtonColour = paints; repaint(); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    std::unique_ptr<CommonDialog> dialog;
    std::unique_ptr<CloseDialogButton> closeButton;
    bool paintsButtonColour = false;
    bool hasTextInput = false;
};

/** The lines the text takes word-wrapped to the width in the font, a newline starting a new
    line; at least 1. */
int LayoutDialogText (const juce::String& text, const juce::Font& font, int width);

/** The inset of a dialog's panel inside its bounds, room for its shadow. */
int GetDialogInset();

/** Hands a dialog made with new to the main window content's dialog stack, which shows it when
    its message arrives. Without a stack the dialog is deleted. */
void ShowDialog (CommonDialog* dialog);
/** Closes the top wrapper of the stack (hidden now, deleted on the stack's message). */
void CloseCurrentDialog();
/** An OkDialog titled "Alert". */
void ShowAlert (const juce::String& message);
