/*
 * Animates a frame and the dialog's alpha from a single timer. ZoomIn or ZoomOut records the
 * dialog's bounds and starts a first phase; Step then moves or fades whatever that phase is about,
 * and at full progress starts the second phase or ends the zoom. Progress comes from the clock and
 * not from counted ticks, so a late tick skips ahead and does not slow the motion. The dialog is
 * held by reference and must outlive a running zoom.
 */
#include "ui/DialogAnimator.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "ui/UiClock.h"

DialogAnimator::DialogAnimator (juce::Component& dialog) : target (dialog)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

DialogAnimator::~DialogAnimator()
{
    stopTimer();
    TakeFrameAway();
}

void DialogAnimator::ZoomIn()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Taken once for the whole zoom. The end of growFrame writes these bounds back, so a move of
    // the dialog during that phase is undone.
    targetBounds = target.getBounds();
    target.setVisible (false);
    PlaceFrame (CentrePoint());
    // A zoom out leaves this frame at alpha 0, so it has to be made opaque again.
    setAlpha (1.0f);
    StartPhase (Phase::growFrame);
}

void DialogAnimator::ZoomOut()
{
    TB_ASSERT_MESSAGE_THREAD;
    targetBounds = target.getBounds();
    target.setAlpha (1.0f);
    StartPhase (Phase::fadeDialogOut);
}

void DialogAnimator::StartPhase (Phase next)
{
    phase = next;
    phaseStart = GetUiMilliseconds();
    startTimer (frameIntervalMs);
}

juce::Rectangle<int> DialogAnimator::CentrePoint() const
{
    return { targetBounds.getCentreX(), targetBounds.getCentreY(), 1, 1 };
}

void DialogAnimator::PlaceFrame (juce::Rectangle<int> bounds)
{
    if (auto* parent = target.getParentComponent())
    {
        if (getParentComponent() != parent)
            parent->addChildComponent (this);
        setBounds (bounds);
        toFront (false);
    }
    else
    {
        // Without a parent the dialog's bounds are screen coordinates, which is what a desktop
        // window needs too.
        setBounds (bounds);
        if (! isOnDesktop())
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
    }
    setVisible (true);
}

void DialogAnimator::TakeFrameAway()
{
    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void DialogAnimator::Step()
{
    if (phase == Phase::idle)
    {
        stopTimer();
        return;
    }
    const float t = juce::jlimit (0.0f, 1.0f, (float) ElapsedSince (phaseStart, GetUiMilliseconds())
                                                  / (float) SchemeMetrics::dialogAnimationTimeMs);
    const auto between = [t] (juce::Rectangle<int> from, juce::Rectangle<int> to) {
        // Going from a width of 1 to 401, t = 0.25 gives 1 + 400 * 0.25 = 101.
        const auto mix = [t] (int a, int b) { return juce::roundToInt (a + (b - a) * t); };
        return juce::Rectangle<int> (mix (from.getX(), to.getX()), mix (from.getY(), to.getY()),
                                     mix (from.getWidth(), to.getWidth()), mix (from.getHeight(), to.getHeight()));
    };
    switch (phase)
    {
        case Phase::growFrame:
            PlaceFrame (between (CentrePoint(), targetBounds));
            if (t >= 1.0f)
            {
                target.setBounds (targetBounds);
                // Alpha drops to 0 before the dialog turns visible, or it would show at its old
                // alpha until the next step.
                target.setAlpha (0.0f);
                target.setVisible (true);
                StartPhase (Phase::fadeDialogIn);
            }
            break;
        case Phase::fadeDialogIn:
            target.setAlpha (t);
            if (t >= 1.0f)
            {
                TakeFrameAway();
                Finish();
            }
            break;
        case Phase::fadeDialogOut:
            target.setAlpha (1.0f - t);
            if (t >= 1.0f)
            {
                PlaceFrame (targetBounds);
                StartPhase (Phase::shrinkFrame);
            }
            break;
        case Phase::shrinkFrame:
            PlaceFrame (between (targetBounds, CentrePoint()));
            setAlpha (1.0f - t);
            if (t >= 1.0f)
            {
                // The dialog stays at alpha 0 after this. Showing it again without ZoomIn needs
                // its alpha raised first.
                target.setVisible (false);
                TakeFrameAway();
                Finish();
            }
            break;
        case Phase::idle:
        default:
            break;
    }
}

void DialogAnimator::Finish()
{
    // Set before the broadcast, which is delivered later from the message loop, so a listener
    // asking GetPhase finds the zoom over unless a new one has begun.
    phase = Phase::idle;
    stopTimer();
    sendChangeMessage();
}

void DialogAnimator::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    const auto area = getLocalBounds().toFloat().reduced ((float) m.dialogMargin);
    // While the frame is no larger than twice the margin, nothing is left to draw.
    if (area.isEmpty())
        return;
    const float corner = GetCornerBorder().getTop();
    g.setColour (r.message);
    g.fillRoundedRectangle (area, corner);
    g.setColour (r.dialogFrame);
    g.drawRoundedRectangle (area, corner, 1.5f);
}
