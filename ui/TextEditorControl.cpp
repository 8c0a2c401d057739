/*
 * Provides the text field and the on/off switch that dialogs build on. Text passes through an
 * input filter on its way into the inner editor, while the outer control draws the panel, sizes
 * the font and listens to the editor's mouse events for the lesson menu. The switch clicks on the
 * press instead of the release, asks the server first when it is bound to one, and follows later
 * changes through ServerValueChanged.
 */
#include "ui/TextEditorControl.h"

#include "app/AppState.h"
#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"

namespace
{
bool IsEditingLessons()
{
    return GetOptions().lesson_editor_mode.load();
}
}

//==================================================================================================
juce::String NoBackslashInputFiler::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Backslashes go before the measuring, so they use up no room. With a maximum of 63, 60
    // characters present and 10 of them selected, 50 are kept and 13 of the new ones fit. A
    // maximum of 0 or less means no limit.
    const auto input = newInput.removeCharacters ("\\");
    if (maximum <= 0)
        return input;
    // The selection is replaced, so it does not count against the maximum.
    const int kept = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
    const int room = maximum - kept;
    return room <= 0 ? juce::String() : input.substring (0, room);
}

//==================================================================================================
TextEditorEx::TextEditorEx() : juce::TextEditor ({}, 0)
{
    // The editor owns the filter and deletes it, also when another one replaces it.
    setInputFilter (new NoBackslashInputFiler(), true);
    setPopupMenuEnabled (! IsEditingLessons());
}

void TextEditorEx::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    ShowTouchKeyboard();
}

void TextEditorEx::resized()
{
    const int indent = juce::roundToInt (4.0 * GetInterfaceScale());
    // A single line is centred through its top indent: a height of 24 and a text of 14 give 5.
    // Text taller than the field starts at 0. The indents are set before the base class lays out
    // with them.
    const int top = isMultiLine() ? indent : juce::jmax (0, (getHeight() - juce::roundToInt (getTextHeight())) / 2);
    setIndents (indent, top);
    juce::TextEditor::resized();
}

void TextEditorEx::mouseDown (const juce::MouseEvent& event)
{
    // While lessons are edited the right click belongs to the control's lesson menu.
    if (IsEditingLessons() && IsRightClick (event))
        return;
    juce::TextEditor::mouseDown (event);
}

//==================================================================================================
TextEditorControl::TextEditorControl() : fillColour (GetDrawingPalette().GetRoles().textField)
{
    SetOwnerComponent (this);
    SetMidiLearn (false, true);
    addAndMakeVisible (editor);
    editor.setFont (GetSchemeFont (4));
    editor.setMultiLine (false);
    editor.setReadOnly (false);
    editor.setSelectAllWhenFocused (true);
    editor.setScrollbarsShown (false);
    editor.setWantsKeyboardFocus (true);

    const auto& r = GetDrawingPalette().GetRoles();
    editor.setColour (juce::TextEditor::backgroundColourId, r.textField);
    editor.setColour (juce::TextEditor::textColourId, r.text);
    editor.setColour (juce::TextEditor::outlineColourId, r.textFieldOutline);
    editor.setColour (juce::TextEditor::highlightColourId, r.text);
    editor.setColour (juce::TextEditor::highlightedTextColourId, r.text.contrasting (0.7f));
    // Presses land on the inner editor, so this control listens to it and its children; mouseDown
    // gets them that way.
    editor.addMouseListener (this, true);
}

void TextEditorControl::SetText (const juce::String& text, bool sendChange, bool selectAllWhenFocused)
{
    editor.setText (text, sendChange);
    // Multi-line fields and texts with line breaks keep the select-all setting they had.
    if (! text.contains ("\r\n") && ! editor.isMultiLine())
        editor.setSelectAllWhenFocused (selectAllWhenFocused);
}

void TextEditorControl::CopySelection()
{
    // A password field leaves the clipboard as it is.
    if (editor.getPasswordCharacter() == 0)
        editor.copy();
}

void TextEditorControl::SetMultiLine (bool multiLine)
{
    editor.setMultiLine (multiLine, true);
    editor.setReturnKeyStartsNewLine (multiLine);
}

void TextEditorControl::SetEmptyText (const juce::String& text)
{
    editor.setTextToShowWhenEmpty (TRANS (text), GetDrawingPalette().GetRoles().text.withAlpha (0.3f));
}

// Read-only text is drawn at half strength, without caret, selection or prompt. The prompt does
// not come back when the field turns writable, so a caller who wants it sets it again.
void TextEditorControl::SetReadOnly (bool readOnly, bool selectAllWhenFocused)
{
    editor.setReadOnly (readOnly);
    editor.setCaretVisible (! readOnly);
    SetTextColour (GetDrawingPalette().GetRoles().text.withAlpha (readOnly ? 0.5f : 1.0f));
    if (readOnly)
    {
        editor.setHighlightedRegion ({});
        editor.setTextToShowWhenEmpty ({}, GetDrawingPalette().GetRoles().text.withAlpha (0.5f));
    }
    editor.setSelectAllWhenFocused (! readOnly && selectAllWhenFocused);
}

void TextEditorControl::SetTextColour (juce::Colour colour)
{
    editor.setColour (juce::TextEditor::textColourId, colour);
    // The colour id alone applies to text entered later; this recolours what is already there.
    editor.applyColourToAllText (colour);
}

void TextEditorControl::SetPasswordMode()
{
    editor.setPasswordCharacter ((juce::juce_wchar) '*');
}

void TextEditorControl::LimitToTwoCharacters (const juce::String& allowedCharacters)
{
    // This installs the framework's own filter in place of the backslash one, so allowedCharacters
    // alone decides what passes.
    editor.setInputRestrictions (2, allowedCharacters);
}

void TextEditorControl::LimitNameInput()
{
    editor.setInputFilter (new NoBackslashInputFiler (63), true);
}

void TextEditorControl::resized()
{
    const double scale = GetInterfaceScale();
    editor.setBounds (getLocalBounds().reduced (juce::roundToInt (scale) + juce::roundToInt (GetDrawingMetrics().cornerSize)));
    // The font shrinks with a low field and stops growing at the scheme's size. At scale 1, with a
    // scheme size of 14, an editor 10 high gets 7 and one 30 high gets 14. The floor of 1 keeps
    // the height positive in a field that has no room yet.
    const float height = (float) juce::jmin (editor.getHeight() - juce::roundToInt (3.0 * scale),
                                             juce::roundToInt (GetDrawingMetrics().fontHeights[3]));
    editor.applyFontToAllText (editor.getFont().withHeight (juce::jmax (1.0f, height)));
}

void TextEditorControl::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (GetDrawingMetrics().border);
    auto style = MakePanelStyle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), fillColour, outlineColour);
    style.lineThickness = outlineThickness;
    DrawPanel (g, style);
}

void TextEditorControl::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &editor && IsRightClick (event) && IsEditingLessons())
        ShowContextMenu();
}

//==================================================================================================
ToggleButtonControl::ToggleButtonControl (const juce::String& text) : juce::ToggleButton (text)
{
    SetOwnerComponent (this);
    setSize (GetDrawingMetrics().unitSize, GetDrawingMetrics().menuRowHeight);
    // During construction this runs this class's version; a subclass with its own has to call it
    // itself.
    ApplyTextColour();
}

void ToggleButtonControl::ApplyTextColour()
{
    if (! ownTextColour)
        setColour (juce::ToggleButton::textColourId, GetDrawingPalette().GetRoles().text);
}

// A press takes one of three ways: functions that toggle on release go to the framework whole, a
// plain right click on a bound switch ends at the context menu, and a left click on an enabled
// switch toggles at once.
void ToggleButtonControl::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pressForwarded = false;
    if (TogglesOnRelease (function))
    {
        // The framework clicks on the release.
        pressForwarded = true;
        juce::ToggleButton::mouseDown (event);
        return;
    }
    if (serverBound && IsRightClick (event) && ! event.mods.isShiftDown() && ! event.mods.isCtrlDown()
        && ! event.mods.isAltDown())
    {
        if (function != DF_FORCE_RIGHT_CLICK || event.mods.isRightButtonDown())
            ShowContextMenu();
        return;
    }
    if (! IsLeftClick (event) || ! isEnabled())
        return;
    setState (buttonDown);
    if (serverBound)
    {
        // The server is asked for the opposite state and its answer decides. When the switch is
        // off, true is sent; an answer of false means nothing changed, so no click follows. The
        // state is read afresh after the call, so a switch that a notification has already moved
        // is not toggled twice.
        const auto answer = CallServer (dataType, function, {}, ServerValue::FromBool (! getToggleState()));
        if (answer.GetBool() == getToggleState())
            return;
        repaint();
    }
    triggerClick();
}

void ToggleButtonControl::mouseUp (const juce::MouseEvent& event)
{
    // Only a press the framework has seen gets its release. Otherwise the switch has already
    // clicked, and the framework's release handling would click once more.
    if (std::exchange (pressForwarded, false))
    {
        juce::ToggleButton::mouseUp (event);
        return;
    }
    if (event.mods.isLeftButtonDown() || ! event.mods.isAnyMouseButtonDown())
        setState (buttonNormal);
}

void ToggleButtonControl::paint (juce::Graphics& g)
{
    juce::ToggleButton::paint (g);
    if (isVisible())
        DrawLearnBadge (g, getWidth(), getHeight(), {}, 0);
}

void ToggleButtonControl::ServerValueChanged (const ServerNotification& notification)
{
    // A hidden switch skips the news and keeps its old state.
    if (notification.target == 0 || ! isVisible())
        return;
    const int fn = notification.function;
    if (fn == DF_SELECT || fn == DF_ADD || (notification.target == dataType && (fn == function || fn == DF_FOCUS)))
    {
        // A new selection can change the value behind the address, so it is read again instead of
        // taken from the notification. Setting it silently keeps listeners from mistaking it for a
        // user's click.
        const bool state = GetServerValue().GetBool();
        if (state != getToggleState())
            setToggleState (state, juce::dontSendNotification);
        repaint();
    }
    else if (fn == DF_LEARN)
    {
        // Learning changes just the badge that paint draws on top, not the state.
        repaint();
    }
}
