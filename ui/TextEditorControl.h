#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Drops backslashes and, with a maximum, keeps the text within that many characters. */
class NoBackslashInputFiler : public juce::TextEditor::InputFilter
{
public:
    explicit NoBackslashInputFiler (int maximumLength = 0) noexcept : maximum (maximumLength) {}
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

private:
    int maximum;
};

/** The framework's text editor without backslashes, whose own menu gives way to the lesson
    menu while lessons are edited. */
class TextEditorEx : public juce::TextEditor
{
public:
    TextEditorEx();

    void focusGained (FocusChangeType cause) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
};

/** The text field of every dialog and inspector: a rounded panel holding a TextEditorEx.
    Message thread. */
class TextEditorControl : public juce::Component,
                          public BaseGuiControl
{
public:
    TextEditorControl();

    void SetText (const juce::String& text, bool sendChange = false, bool selectAllWhenFocused = true);
    juce::String GetText() const { return editor.getText(); }
    void InsertText (const juce::String& text) { editor.insertTextAtCaret (text); }
    void SelectAll() { editor.selectAll(); }
    void CopySelection();
    void AddListener (juce::TextEditor::Listener* listener) { editor.addListener (listener); }
    TextEditorEx& GetEditor() noexcept { return editor; }
    bool ForwardKey (const juce::KeyPress& key) { return editor.keyPressed (key); }

    void SetMultiLine (bool multiLine);
    void SetEmptyText (const juce::String& text);
    void SetReadOnly (bool readOnly, bool selectAllWhenFocused = true);
    void SetTextColour (juce::Colour colour);
    /** The panel's outline (transparent: none). */
    void SetOutlineColour (juce::Colour colour) { outlineColour = colour; repaint(); }
    juce::Colour GetOutlineColour() const noexcept { return outlineColour; }
    void SetPasswordMode();
    void LimitToTwoCharacters (const juce::String& allowedCharacters);
    void LimitNameInput();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    TextEditorEx editor;
    juce::Colour outlineColour = juce::Colours::transparentBlack, fillColour;
    float outlineThickness = 1.0f;
};

/** The program's on/off switch, optionally bound to a server address whose answer it follows. */
class ToggleButtonControl : public juce::ToggleButton,
                            public BaseGuiControl
{
public:
    explicit ToggleButtonControl (const juce::String& text);

    virtual void ApplyTextColour();
    void SetServerBound (bool bound) noexcept { serverBound = bound; }
    void SetOwnTextColour (bool own) noexcept { ownTextColour = own; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    bool serverBound = false, ownTextColour = false;
    bool pressForwarded = false;
};
