/*
 * Places the lesson bubble beside a target and fades lesson components in and out. Place reads the
 * current step from the server, measures and fills the bubble, picks a side, then fits bubble and
 * arrow into the window; the close button comes last, from the bubble's final bounds. Place works
 * with the window's own width and height, so these must be set beforehand. Showing and hiding both
 * go through FadeLessonComponent, which first ends a fade still running on the same component.
 */
#include "home/lessons/LessonWindow.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "home/lessons/LessonMetrics.h"
#include "home/lessons/LessonStepData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"

int GetLessonFadeTime()
{
    return juce::jlimit (0, 1000, GetOptions().animation_fade_in_out_time.load());
}

void FadeLessonComponent (juce::Component& component, bool in)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    const int ms = GetLessonFadeTime();
    animator.cancelAnimation (&component, false);
    if (ms <= 0)
    {
        // An interrupted or earlier fade may have left the alpha below 1.
        component.setAlpha (1.0f);
        component.setVisible (in);
        return;
    }
    if (in)
        animator.fadeIn (&component, ms);
    else
        animator.fadeOut (&component, ms);
}

LessonWindow::LessonWindow()
{
    setName ("LessonWindow");
    // Children added later lie on top: the bubble covers the arrow's end, and the close button
    // covers the bubble.
    addAndMakeVisible (arrow);
    addAndMakeVisible (bubble);
    addAndMakeVisible (closeButton);
    closeButton.addMouseListener (this, false);
}

LessonWindow::~LessonWindow()
{
    closeButton.removeMouseListener (this);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
}

bool LessonWindow::hitTest (int x, int y)
{
    return bubble.getBounds().contains (x, y) || closeButton.getBounds().contains (x, y);
}

void LessonWindow::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &closeButton)
        bubble.RequestClose();
}

void LessonWindow::FadeOut()
{
    FadeLessonComponent (*this, false);
}

void LessonWindow::Place (juce::Rectangle<int> r, juce::Point<int> p)
{
    targetArea = r;
    targetPoint = p;
    const int index = CallServerDirect (DT_LESSON_STEP, DF_SELECT).GetInt();
    const LessonStepData::Ptr step (GetLessonStep (-1));
    if (step == nullptr)
    {
        FadeOut();
        return;
    }
    const int count = CallServerDirect (DT_LESSON_STEP, DF_LIST_SIZE).GetInt();
    const auto m = LessonMetrics::Current();

    const juce::Font titleFont (GetDefaultFontName(), m.fontHeight, juce::Font::bold);
    int bw = juce::jmax (m.minimumBubbleWidth, juce::roundToInt (titleFont.getStringWidthFloat (step->GetName())) + 2 * (m.margin + m.unitWidth));
    const auto& picture = step->GetImage();
    const auto heightFor = [&] (int width) {
        // The text wraps at the bubble's width less six spacings: for a width of 300 and a spacing
        // of 8, at 252.
        const int lines = LayoutDialogText (step->GetDescription(), m.textFont, width - 6 * m.spacing);
        int height = (int) (m.margin + 4 * m.paragraphGap + 2 * m.buttonHeight + lines * m.fontHeight + m.margin);
        if (picture.isValid())
            height += picture.getHeight() + m.paragraphGap;
        return height;
    };
    if (picture.isValid())
        bw = juce::jmax (bw, picture.getWidth() + 2 * m.margin);
    int bh = heightFor (bw);
    // A side without room squeezes the bubble, but never past its two buttons side by side, and
    // the text is wrapped again at the width it ends with.
    const int narrowest = juce::jmin (bw, 2 * m.margin + 2 * m.wideButtonWidth + m.spacing);
    // Changes bw and bh together. With narrowest 250 and bw 400, squeeze (320) gives 320 and
    // squeeze (180) gives 250, each with the height measured anew.
    const auto squeeze = [&] (int width) {
        width = juce::jmax (narrowest, width);
        if (width != bw)
        {
            bw = width;
            bh = heightFor (bw);
        }
    };

    bubble.SetTitle (step->GetName());
    bubble.SetText (step->GetDescription());
    bubble.SetImage (picture);
    bubble.SetStepPosition (index, count);
    if (step->IsLastStep())
    {
        bubble.ShowFinishButtons (true);
    }
    else
    {
        // The index counts from 0: of 5 steps, index 4 gets no next button and index 0 no back
        // button. A step that waits for input offers no next button either.
        bubble.ShowNextButton (! step->GetWaitForInput() && index + 1 < count);
        bubble.ShowBackButton (index > 0);
    }
    bubble.setBounds (0, 0, bw, bh);

    // The window is the content: its title bar lies outside it.
    const int W = getWidth(), H = getHeight();
    const int avail = H;
    // A coordinate below 1 counts as not given and the target's centre stands in: with p.x 0 and a
    // target from 100 to 150, ax is 125.
    int ax = p.x < 1 ? r.getCentreX() : p.x;
    int ay = p.y < 1 ? r.getCentreY() : p.y;
    arrow.setVisible (true);

    int side = step->GetJustification();
    // The sides are tried in a fixed order. With a height of 600, an arrow of 30 and a bubble 150
    // high, a target ending at 400 leaves 200 below, enough for the 180 needed; one ending at 450
    // leaves 150, so top is tried, then right, then left.
    if (side == LessonStepData::justificationAuto)
    {
        if (avail - r.getBottom() >= bh + m.arrowLength)  side = LessonStepData::justificationBottom;
        else if (bh < r.getY())                           side = LessonStepData::justificationTop;
        else if (bw < W - r.getRight())                   side = LessonStepData::justificationRight;
        else if (bw < r.getX())                           side = LessonStepData::justificationLeft;
        else                                              side = LessonStepData::justificationBottom;
    }

    int L = m.arrowLength, bt = m.buttonHeight, bx = 0, by = 0;
    switch (side)
    {
        case LessonStepData::justificationBottom:
            bx = ax - bw / 2;
            by = r.getBottom() + L;
            // A bubble that would run past the bottom shortens the arrow by the excess; the limits
            // after the switch then lift the bubble itself.
            if (avail < by + bh)
                L -= by + bh - avail;
            arrow.SetDirection (4);
            arrow.setBounds (ax - bt / 2, r.getBottom(), bt, juce::jmax (0, L + m.inset));
            break;
        case LessonStepData::justificationTop:
            bx = ax - bw / 2;
            by = r.getY() - bh - L;
            if (by < 0)
            {
                L += by;
                by = 0;
            }
            arrow.SetDirection (3);
            arrow.setBounds (ax - bt / 2, r.getY() - (L + m.inset), bt, juce::jmax (0, L + m.inset));
            break;
        case LessonStepData::justificationLeft:
            bx = r.getX() - bw - L;
            if (bx < 0)
            {
                // The squeeze comes before by is worked out, because narrower text can make the
                // bubble taller.
                squeeze (bw + bx);
                bx = 0;
            }
            by = ay - bh / 2;
            arrow.SetDirection (2);
            arrow.setBounds (r.getX() - (L + m.inset), ay - bt / 2, L + m.inset, bt);
            break;
        case LessonStepData::justificationRight:
            bx = r.getRight() + L;
            if (bx + bw > W - m.spacing)
                squeeze (W - m.spacing - bx);
            by = ay - bh / 2;
            arrow.SetDirection (1);
            arrow.setBounds (r.getRight(), ay - bt / 2, L + m.inset, bt);
            break;
        case LessonStepData::justificationCenter:
            arrow.setVisible (false);
            bx = ax - bw / 2;
            by = ay - bh / 2;
            break;
        default:
            break; // the top-left corner; the arrow stays where it was
    }

    bx = juce::jmax (bx, -m.inset);
    by = juce::jmax (by, m.edgeKeepOut);
    // With W 1000, a spacing of 8 and a keep-out of 10, a bubble 300 wide at 720 would need 1030,
    // so it moves back to 682.
    if (bx + m.edgeKeepOut + bw > W)
        bx = W - m.spacing - m.edgeKeepOut - bw;
    if (by + m.edgeKeepOut + bh > H)
        by = H - m.spacing - m.edgeKeepOut - bh;
    bubble.setBounds (bx, by, bw, bh);

    closeButton.setBounds (bubble.getRight() - m.spacing - m.inset - m.closeButtonSize,
                           bubble.getY() - m.closeButtonSize + m.spacing + m.inset + m.closeButtonSize,
                           m.closeButtonSize, m.closeButtonSize);

    // The window must be showing before the bubble can take the keyboard focus.
    setVisible (true);
    toFront (true);
    bubble.grabKeyboardFocus();
    FadeLessonComponent (*this, true);
}
