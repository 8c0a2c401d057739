/*
 * Shows one lesson step and turns clicks and keys into server commands. The setters store what is
 * to be shown, resized() places the buttons, title and picture and derives the text area from
 * them, and paint() draws the panel, the text and then the progress bar between Back and Next.
 * Moving to another step only sends a command: the bubble's own position changes solely through
 * SetStepPosition. Leaving a lesson early goes through a dialog whose answer comes back in
 * DialogFinished.
 */
#include "home/lessons/LessonBubble.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "home/lessons/LessonMetrics.h"
#include "home/lessons/LessonStepData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"

LessonBubble::LessonBubble()
{
    setName ("LessonBubble");
    const auto m = LessonMetrics::Current();
    title.setLookAndFeel (&titleLook);
    title.setJustificationType (juce::Justification::centred);
    // A scale of 1 stops the label from squeezing a long title horizontally.
    title.setMinimumHorizontalScale (1.0f);
    title.setFont (juce::Font (GetDefaultFontName(), m.fontHeight, juce::Font::bold));
    title.setColour (juce::Label::textColourId, m.text);
    title.setInterceptsMouseClicks (false, false);
    addChildComponent (title);

    // All four buttons are added hidden; only Next is switched on here, and the Show methods
    // decide about the rest.
    for (auto* button : { &back, &next, &restart, &moreLessons })
    {
        addChildComponent (*button);
        button->addListener (this);
    }
    next.setVisible (true);
    next.SetButtonColour (m.nextButton);
    next.setColour (juce::TextButton::buttonOnColourId, m.nextButton);
    next.setColour (juce::TextButton::textColourOffId, m.nextButtonText);
    next.setColour (juce::TextButton::textColourOnId, m.nextButtonText);

    // Without keyboard focus the component would not receive the keys that keyPressed() handles.
    setWantsKeyboardFocus (true);
}

LessonBubble::~LessonBubble()
{
    // The title refers to a look-and-feel that is a member of this object, so the link is cut
    // before either is destroyed.
    title.setLookAndFeel (nullptr);
    for (auto* button : { &back, &next, &restart, &moreLessons })
        button->removeListener (this);
}

void LessonBubble::SetTitle (const juce::String& newTitle)
{
    title.setText (newTitle, juce::dontSendNotification);
    title.setVisible (newTitle.isNotEmpty());
}

void LessonBubble::SetText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void LessonBubble::SetImage (const juce::Image& newImage)
{
    // Deleting the image component also takes it out of the bubble; the new layout then gives its
    // space back to the text.
    if (! newImage.isValid())
    {
        image.reset();
        resized();
        return;
    }
    image = std::make_unique<juce::ImageComponent> ("LessonImage");
    image->setImage (newImage, juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    // The size must be set before resized() runs, because the layout reads the picture's height
    // from the component and keeps it at every later resize.
    image->setSize (newImage.getWidth(), newImage.getHeight());
    image->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*image);
    resized();
}

void LessonBubble::SetStepPosition (int index, int count)
{
    stepIndex = index;
    stepCount = count;
    repaint();
}

// The finish buttons share the bottom corners with Back and Next, so they are hidden whichever way
// Back is switched.
void LessonBubble::ShowBackButton (bool show)
{
    back.setVisible (show);
    restart.setVisible (false);
    moreLessons.setVisible (false);
}

void LessonBubble::ShowNextButton (bool show)
{
    next.setVisible (show);
    restart.setVisible (false);
    moreLessons.setVisible (false);
}

// The last call wins: passing false makes both Back and Next visible, so a step that should lack
// one of them needs ShowBackButton or ShowNextButton called afterwards.
void LessonBubble::ShowFinishButtons (bool show)
{
    restart.setVisible (show);
    moreLessons.setVisible (show);
    next.setVisible (! show);
    back.setVisible (! show);
}

void LessonBubble::resized()
{
    const auto m = LessonMetrics::Current();
    const int w = getWidth(), h = getHeight();
    const int y = h - m.buttonHeight - m.margin;
    back.setBounds (m.margin, y, m.unitWidth, m.buttonHeight);
    restart.setBounds (m.margin, y, m.wideButtonWidth, m.buttonHeight);
    next.setBounds (w - m.unitWidth - m.margin, y, m.unitWidth, m.buttonHeight);
    moreLessons.setBounds (w - m.wideButtonWidth - m.margin, y, m.wideButtonWidth, m.buttonHeight);
    title.setBounds (m.margin, m.margin, w - 2 * m.margin, m.buttonHeight);

    const int ty = m.margin + m.buttonHeight + m.paragraphGap;
    if (image == nullptr)
    {
        // With height 200, margin 10, button height 30 and paragraph gap 5, ty is 45 and the
        // height is 200 - 20 - 30 - 45 - 10 = 95. The area ends at 140, two margins above the
        // buttons at 160, before the spacing is taken off each side.
        textArea = juce::Rectangle<int> (m.margin, ty, w - 2 * m.margin, h - 2 * m.margin - m.buttonHeight - ty - m.margin)
                       .reduced (m.spacing);
    }
    else
    {
        const int ih = image->getHeight();
        image->setBounds (m.margin, ty, w - 2 * m.margin, ih);
        // A tall picture can use up all the room, so width and height are held at zero or more.
        textArea = { m.margin + m.spacing, ty + ih + m.margin, juce::jmax (0, w - 2 * m.margin - 2 * m.spacing),
                     juce::jmax (0, h - 2 * m.margin - m.buttonHeight - ty - m.margin - ih - m.margin) };
    }
}

void LessonBubble::paint (juce::Graphics& g)
{
    const auto m = LessonMetrics::Current();
    auto style = MakePanelStyle (m.inset, m.inset, getWidth() - 2 * m.inset, getHeight() - 2 * m.inset, m.bubbleFill, m.outline);
    style.cornerRadii = GetCornerBorder();
    DrawPanel (g, style);

    g.setColour (m.text);
    g.setFont (m.textFont);
    // The y passed here is the first line's baseline, not its top, hence the added font height.
    g.drawMultiLineText (text, textArea.getX(), textArea.getY() + juce::roundToInt (m.fontHeight), textArea.getWidth());

    PaintProgress (g);
}

void LessonBubble::PaintProgress (juce::Graphics& g)
{
    // No bar is drawn for an unknown step, for the last step or for a position outside the count.
    // The count test also protects the divisions by stepCount below.
    const LessonStepData::Ptr step (GetLessonStep (stepIndex));
    if (step == nullptr || step->IsLastStep() || stepIndex >= stepCount || stepCount <= 0)
        return;
    const auto m = LessonMetrics::Current();
    // The bar's ends come from the bounds of Back and Next, which resized() sets even while those
    // buttons are hidden.
    const int x0 = back.getRight() + m.arrowGap;
    const int y0 = next.getY() + m.spacing;
    const int length = next.getX() - m.arrowGap - x0;
    const int thickness = m.buttonHeight - 2 * m.spacing;
    // The current step counts as done: index 1 of 4 on a length of 200 fills 200 * 2 / 4 = 100.
    const int filled = juce::roundToInt (length * (stepIndex + 1) / (double) stepCount);
    if (filled <= 0)
        return;

    DrawPanelInRect (g, { x0, y0, length, thickness }, m.progressTrack, juce::Colours::transparentBlack);
    const float c = m.cornerSize;
    auto fill = MakePanelStyle (x0 + 1, y0 + 1, filled - 2, thickness - 2, m.progressFill, juce::Colours::transparentBlack);
    // The fill reaches the full length only at index stepCount - 1, and only then are all four
    // corners rounded; a shorter fill has two corners with radius zero.
    fill.cornerRadii = stepIndex == stepCount - 1 ? MakeCornerRadii (c, c, c, c) : MakeCornerRadii (c, 0.0f, c, 0.0f);
    DrawPanel (g, fill);

    // Dividers in the bubble's own colour are drawn last, so they look like cuts through track and
    // fill. Four steps give lines at 1/4, 2/4 and 3/4; the limit just below 1 leaves out the one
    // at the bar's end.
    g.setColour (m.bubbleFill);
    for (int k = 1; (double) k / stepCount < 0.99; ++k)
    {
        const float x = (float) (x0 - 1 + juce::roundToInt (length * k / (double) stepCount));
        g.drawLine (x, (float) y0, x, (float) (y0 + thickness));
    }
}

bool LessonBubble::keyPressed (const juce::KeyPress& key)
{
    // The key counts as handled even while Next is hidden, so it is not passed on to a parent
    // component.
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::rightKey)
    {
        if (next.isVisible())
            Next();
        return true;
    }
    if (key == juce::KeyPress::leftKey)
    {
        Back();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        RequestClose();
        return true;
    }
    return false;
}

void LessonBubble::Next()
{
    CallServer (DT_LESSON_STEP, DF_NEXT_ITEM, {}, ServerValue::FromBool (true));
}

void LessonBubble::Back()
{
    CallServer (DT_LESSON_STEP, DF_PREVIOUS_ITEM, {}, ServerValue::FromBool (true));
}

void LessonBubble::buttonClicked (juce::Button* button)
{
    if (! button->isVisible())
        return;
    if (button == &next)
    {
        Next();
    }
    else if (button == &back)
    {
        Back();
    }
    else if (button == &restart)
    {
        // Restarting means loading the current song's file again, so its name has to be fetched
        // before the load is sent.
        const auto file = CallServerDirect (DT_SONG, DF_FILENAME).GetString();
        CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (file));
    }
    else if (button == &moreLessons)
    {
        // The song is removed first, and then the lesson screen is requested.
        CallServer (DT_SONG, DF_REMOVE);
        CallServer (DT_GLOBAL, DF_SHOW_LESSON_SCREEN, ServerValue::FromBool (true));
    }
}

void LessonBubble::RequestClose()
{
    // The index counts from 0: in a lesson of 5 steps, index 3 asks (4 < 5) and index 4 closes at
    // once. Before any position is set, both values are 0 and it closes without asking.
    if (stepIndex + 1 < stepCount && ! GetOptions().lesson_editor_mode.load())
    {
        auto* dialog = new OkCancelDialog (TRANS ("Are you sure you want to exit this lesson?") + "\n\n"
                                               + TRANS ("You will need to start from the beginning if you leave."),
                                           {});
        // Nothing is closed on this path; the decision waits for DialogFinished, which needs the
        // listener set before the dialog is shown.
        dialog->SetDialogListener (this);
        ShowDialog (dialog);
        return;
    }
    CallServer (DT_LESSON, DF_CLOSE);
}

// Only a positive result closes the lesson. Otherwise the bubble takes the keyboard focus back, so
// that its keys work again after the dialog.
void LessonBubble::DialogFinished (CommonDialog*, int result)
{
    if (result > 0)
        CallServer (DT_LESSON, DF_CLOSE);
    else
        grabKeyboardFocus();
}
