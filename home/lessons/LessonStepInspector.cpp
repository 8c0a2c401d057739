/*
 * Shows the current lesson step in editable controls and sends each edit back to the command
 * server. LoadStep pulls the step's values into the controls with the loading flag raised, and the
 * listener callbacks do nothing while it is up, so filling the panel is not taken for editing. The
 * callbacks keep no copy of the step: they send a value to the server, which applies it to
 * whichever step is current. The preferred height and resized use the same metrics and must be
 * changed together.
 */
#include "home/lessons/LessonStepInspector.h"

#include "app/DrawingHelpers.h"
#include "home/lessons/LessonMetrics.h"
#include "home/lessons/LessonStepData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNames.h"

namespace
{
int NameEditorHeight (const LessonMetrics& m) { return 2 * m.spacing + juce::roundToInt (m.fontHeight) + 2 * (int) m.cornerSize; }
// Six lines of text plus padding, rounded after multiplying: with a spacing of 4 and a font height
// of 14.6 it is 8 + 88 = 96, where rounding each line first would give 98.
int DescriptionEditorHeight (const LessonMetrics& m) { return 2 * m.spacing + juce::roundToInt (6 * m.fontHeight); }

// Both halves must hold: a sound or plugin target with any other function has no search text to
// edit, and the index plays no part.
bool HasSearch (int target, int function)
{
    return (target == DT_AUDIO_FILE_SOUND || target == DT_DRUM_AUDIO_FILE_SOUND || target == DT_PLUGIN)
           && (function == DF_SELECT || function == DF_SELECT_ALL);
}
} // namespace

LessonStepInspector::LessonStepInspector() : justification (TRANS ("Justification")), waitToggle (TRANS ("Wait for Input"))
{
    setName ("LessonStepInspector");
    const auto colour = LessonMetrics::Current().text;
    nameLabel.setText (TRANS ("Name"), juce::dontSendNotification);
    descriptionLabel.setText (TRANS ("Description"), juce::dontSendNotification);
    searchLabel.setText (TRANS ("Search"), juce::dontSendNotification);
    searchLabel.setJustificationType (juce::Justification::centred);
    for (auto* label : { &nameLabel, &descriptionLabel, &searchLabel, &targetLabel, &functionLabel, &indexLabel })
    {
        label->setColour (juce::Label::textColourId, colour);
        addAndMakeVisible (*label);
    }
    descriptionEditor.SetMultiLine (true);
    for (auto* editor : { &nameEditor, &descriptionEditor, &searchEditor })
    {
        addAndMakeVisible (*editor);
        editor->AddListener (this);
    }

    justification.SetTransparentBackground();
    justification.SetShowArrows (false);
    // The numbers are the values of LessonStepData::Justification and are what gets stored, so the
    // list order is free: Right (5) stands before Left (4) here.
    const std::pair<const char*, int> sides[] = { { "Auto", 1 }, { "Bottom", 2 }, { "Top", 3 }, { "Right", 5 }, { "Left", 4 }, { "Center", 6 } };
    for (const auto& [text, value] : sides)
        justification.AddItemWithValue (TRANS (text), ServerValue::FromInt (value));
    justification.AddListener (this);
    addAndMakeVisible (justification);

    addAndMakeVisible (waitToggle);
    // The element type is spelled out because the toggle and the push buttons are different
    // classes, from which a plain braced list could not deduce a common pointer type.
    for (auto* button : std::initializer_list<juce::Button*> { &waitToggle, &moveUp, &moveDown, &remove })
        button->addListener (this);
    for (auto* button : { &moveUp, &moveDown, &remove })
        addAndMakeVisible (*button);
}

LessonStepInspector::~LessonStepInspector()
{
    for (auto* button : std::initializer_list<juce::Button*> { &waitToggle, &moveUp, &moveDown, &remove })
        button->removeListener (this);
}

int LessonStepInspector::GetPreferredHeight()
{
    const auto m = LessonMetrics::Current();
    // Labels are 20 high at a unit width of 65 and scale with it, so 130 gives 40. resized repeats
    // this formula.
    const int labelHeight = juce::roundToInt (20 * (m.unitWidth / 65.0));
    // The left column and the bottom button row in resized take 16 spacings, 6 labels and 2 button
    // heights besides the two editors, so this sum leaves two labels and one button height to
    // spare.
    return NameEditorHeight (m) + DescriptionEditorHeight (m) + 8 * labelHeight + 8 * (2 * m.spacing) + 3 * m.buttonHeight;
}

void LessonStepInspector::LoadStep()
{
    // Stays raised until every return path has left the method, then goes back to its former
    // value.
    const juce::ScopedValueSetter<bool> quiet (loading, true);
    // Index -1 asks for the current step; the counted pointer keeps it alive while the controls
    // are filled.
    const LessonStepData::Ptr step (GetLessonStep (-1));
    if (step == nullptr)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &nameEditor, &descriptionEditor, &remove, &justification })
            c->setEnabled (false);
        functionLabel.setText ({}, juce::dontSendNotification);
        indexLabel.setText ({}, juce::dontSendNotification);
        searchLabel.setVisible (false);
        searchEditor.setVisible (false);
        return;
    }

    const int current = CallServerDirect (DT_LESSON_STEP, DF_SELECT).GetInt();
    setVisible (current >= 0);
    // The first and last steps keep their places: they can be neither moved nor removed.
    const bool fixed = step->IsFirstStep() || step->IsLastStep();
    for (auto* button : { &remove, &moveUp, &moveDown })
        button->setEnabled (! fixed);
    // Enabled again here because an earlier load without a step may have disabled them.
    nameEditor.setEnabled (true);
    descriptionEditor.setEnabled (true);
    nameEditor.SetText (step->GetName());
    descriptionEditor.SetText (step->GetDescription());
    waitToggle.setToggleState (step->GetWaitForInput(), juce::dontSendNotification);
    justification.SelectValue (ServerValue::FromInt (step->GetJustification()));
    justification.setEnabled (true);
    targetLabel.setText (GetDataTypeName (step->GetTarget()), juce::dontSendNotification);
    functionLabel.setText (GetDataFunctionName (step->GetFunction()), juce::dontSendNotification);
    // Index 0 is a real index and is shown; a negative one leaves the label blank.
    indexLabel.setText (step->GetIndex() >= 0 ? TRANS ("Index") + " : " + juce::String (step->GetIndex()) : juce::String(),
                        juce::dontSendNotification);
    const bool search = HasSearch (step->GetTarget(), step->GetFunction());
    searchLabel.setVisible (search);
    searchEditor.setVisible (search);
    if (search)
        searchEditor.SetText (step->GetSearch());
}

// All three texts are sent whichever editor changed, as the callback does not look at its
// argument.
void LessonStepInspector::textEditorTextChanged (juce::TextEditor&)
{
    if (loading)
        return;
    CallServer (DT_LESSON_STEP, DF_NAME, {}, ServerValue::FromString (nameEditor.GetText()));
    CallServer (DT_LESSON_STEP, DF_DESCRIPTION, {}, ServerValue::FromString (descriptionEditor.GetText()));
    CallServer (DT_LESSON_STEP, DF_BUILD_SEARCH_QUERY, {}, ServerValue::FromString (searchEditor.GetText()));
}

void LessonStepInspector::buttonClicked (juce::Button* button)
{
    if (loading)
        return;
    if (button == &waitToggle)
    {
        CallServer (DT_LESSON_STEP, DF_WAIT_FOR_INPUT, {}, ServerValue::FromBool (waitToggle.getToggleState()));
    }
    else if (button == &moveUp || button == &moveDown)
    {
        const int c = CallServerDirect (DT_LESSON_STEP, DF_SELECT).GetInt();
        // The arguments are the old and the new position: with step 3 current, Move Up sends (3,
        // 2) and Move Down sends (3, 4).
        CallServer (DT_LESSON_STEP, DF_LIST_INDEX, ServerValue::FromInt (c), ServerValue::FromInt (button == &moveUp ? c - 1 : c + 1));
    }
    else if (button == &remove)
    {
        CallServer (DT_LESSON_STEP, DF_REMOVE);
    }
}

void LessonStepInspector::DropDownSelectionChanged (DropDownListBox* box)
{
    if (! loading)
        CallServer (DT_LESSON_STEP, DF_JUSTIFICATION, {}, box->GetSelectedValue());
}

// With a width of 300 and a spacing of 5, the margin is 10 and the content 280 wide: the left
// column runs from 10 to 150, the right one from 150 to 290.
void LessonStepInspector::resized()
{
    const auto m = LessonMetrics::Current();
    const int labelHeight = juce::roundToInt (20 * (m.unitWidth / 65.0));
    const int w = getWidth(), h = getHeight(), c = 2 * m.spacing, d = w - 2 * c;
    nameLabel.setBounds (c, 4 * m.spacing, d, labelHeight);
    nameEditor.setBounds (c, nameLabel.getBottom(), d, NameEditorHeight (m));
    descriptionLabel.setBounds (c, nameEditor.getBottom() + 2 * m.spacing, d, labelHeight);
    descriptionEditor.setBounds (c, descriptionLabel.getBottom(), d, DescriptionEditorHeight (m));
    const int y = descriptionEditor.getBottom() + 2 * m.spacing + labelHeight;
    waitToggle.setBounds (c, y, d / 2, m.buttonHeight);
    justification.setBounds (w / 2, y, d / 2, m.buttonHeight);
    searchLabel.setBounds (w / 2, justification.getBottom() + 2 * m.spacing + labelHeight, d / 2, labelHeight);
    searchEditor.setBounds (w / 2, searchLabel.getBottom(), d / 2, m.buttonHeight);
    int top = waitToggle.getBottom();
    for (auto* label : { &targetLabel, &functionLabel, &indexLabel })
    {
        label->setBounds (c, top + 2 * m.spacing, d / 2, labelHeight);
        top = label->getBottom();
    }
    // This row hangs from the bottom edge while the rest stacks from the top, so a panel much
    // lower than the preferred height makes them overlap.
    const int by = h - 2 * m.spacing - m.buttonHeight;
    moveUp.setBounds (c, by, m.unitWidth, m.buttonHeight);
    moveDown.setBounds (moveUp.getRight(), by, m.unitWidth, m.buttonHeight);
    remove.setBounds (w - m.unitWidth - c, by, m.unitWidth, m.buttonHeight);
}

void LessonStepInspector::paint (juce::Graphics& g)
{
    const auto m = LessonMetrics::Current();
    // The panel is inset by one spacing and the controls by two, which leaves one spacing of fill
    // around them.
    DrawPanelInRect (g, getLocalBounds().reduced (m.spacing), m.bubbleFill, juce::Colours::transparentBlack);
}
