/*
 * Dresses the controls of the editors' panels with the current scheme's pictures, font and
 * colours, and points the loop row's buttons at pattern functions on the server.
 * MakeLoopAndSnapButtons sets up three of its buttons itself and leaves the fourth to
 * MakeSnapButton, so a panel that needs only the snap toggle gets the same one. Nothing is kept
 * here: scheme, metrics and palette are read again on each call.
 */
#include "views/editors/EditorSkin.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "ui/ButtonControl.h"

juce::Image GetEditorImage (const juce::String& fileName)
{
    // Without a scheme the result is an invalid image, so a caller must test isValid() before
    // using its size.
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetImage (fileName) : juce::Image();
}

void MakeEditorLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (GetDefaultFontName(), GetDrawingMetrics().buttonFontHeight, juce::Font::plain));
    label.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
}

void MakeLoopAndSnapButtons (ButtonControl& left, ButtonControl& loop, ButtonControl& right, ButtonControl& snap)
{
    left.SetImage (GetEditorImage ("left_arrow_icon.svg"), 0, 0);
    left.SetTarget (DT_PATTERN, DF_MOVE_REGION_LEFT, -1);
    right.SetImage (GetEditorImage ("right_arrow_icon.svg"), 0, 0);
    right.SetTarget (DT_PATTERN, DF_MOVE_REGION_RIGHT, -1);
    loop.SetToggleImages (GetEditorImage ("loop_icon.svg"), GetEditorImage ("loop_icon.svg"), 0);
    loop.setClickingTogglesState (true);
    loop.SetTarget (DT_PATTERN, DF_LOOP, -1);
    MakeSnapButton (snap);
    for (auto* b : { &left, &right })
        b->SetMidiLearnRelativeOnly();
    for (auto* b : { &left, &loop, &right })
        b->SetSendsServerValue (true);
}

void MakeSnapButton (ButtonControl& snap)
{
    snap.SetToggleTexts (TRANS ("On"), TRANS ("Off"));
    snap.setClickingTogglesState (true);
    snap.setColour (juce::TextButton::buttonOnColourId, GetDrawingPalette().GetRoles().accent);
    snap.SetTarget (DT_PATTERN, DF_SNAP_TO_GRID, -1);
    snap.SetMidiLearnRelativeOnly();
    snap.SetSendsServerValue (true);
}
