/*
 * Shows one lesson step on top of the main content. ShowHighlight sizes the view, draws the dim
 * overlay with a hole at the target, has the window place its bubble and then starts the pulse.
 * hitTest leaves the stored target area out of the view, which lets clicks there reach the control
 * below. HighlightLessonStep takes the same path with a target that has no size.
 */
#include "home/lessons/LessonView.h"

#include "app/DrawingHelpers.h"
#include "home/lessons/LessonMetrics.h"
#include "server/DataTypes.h"

LessonView::LessonView()
{
    setName ("LessonView");
    overlay.setInterceptsMouseClicks (false, false);
    overlay.setImagePlacement (juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (overlay);
    addChildComponent (window);
    AddLessonStepCallback (this);
}

LessonView::~LessonView()
{
    RemoveLessonStepCallback (this);
    if (pulse != nullptr)
        juce::Desktop::getInstance().getAnimator().cancelAnimation (pulse.get(), false);
}

bool LessonView::hitTest (int x, int y)
{
    // The bubble and the close button win where they overlap the target; the point is first moved
    // into the window's own coordinates.
    if (window.isVisible() && window.hitTest (x - window.getX(), y - window.getY()))
        return true;
    return ! targetArea.contains (x, y);
}

bool LessonView::HighlightLessonStep (const LessonStepAddress& step)
{
    auto* content = getParentComponent();
    if (step.dataType != DT_GLOBAL || step.function != DF_PROPERTIES || content == nullptr || ! content->isShowing())
        return false;
    const auto centre = content->getLocalBounds().getCentre();
    // With a target of no size the whole view is dimmed and nothing pulses; the bubble is placed
    // from the centre point.
    ShowHighlight ({ centre.x, centre.y, 0, 0 }, centre);
    return true;
}

void LessonView::ShowHighlight (juce::Rectangle<int> target, juce::Point<int> point)
{
    const auto* parent = getParentComponent();
    ShowHighlight (parent != nullptr ? parent->getLocalBounds() : getBounds(), target, point);
}

void LessonView::ShowHighlight (juce::Rectangle<int> bounds, juce::Rectangle<int> target, juce::Point<int> point)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
    {
        HideHighlight();
        return;
    }
    // The size must be set before the calls below: the overlay image, the bubble's placement and
    // the trimming of the pulse panel are computed from it.
    setBounds (0, 0, bounds.getWidth(), bounds.getHeight());
    targetArea = target;
    UpdateDimOverlay (target);
    toFront (false);
    setVisible (true);
    window.setBounds (getLocalBounds());
    window.Place (target, point);
    PulseTarget (target);
    repaint();
}

void LessonView::HideHighlight()
{
    window.FadeOut();
    if (pulse != nullptr)
        FadeLessonComponent (*pulse, false);
    // An empty hole makes the bottom strip cover the whole view: with r at 0 and a height of 600
    // it runs from 0 to 600.
    UpdateDimOverlay ({});
    toFront (false);
    repaint();
}

void LessonView::UpdateDimOverlay (juce::Rectangle<int> r)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
    {
        overlay.setVisible (false);
        return;
    }
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black.withAlpha (0.65f));

        // The hole's rounded corners: the region between each corner point and its quarter arc.
        const float c = (float) (int) LessonMetrics::Current().cornerSize;
        if (c > 0.0f && ! r.isEmpty())
        {
            const auto f = r.toFloat();
            struct Corner { float x, y, arcX, arcY, from; };
            const Corner corners[] = {
                { f.getX(), f.getY(), f.getX(), f.getY(), 1.5f },
                { f.getRight(), f.getY(), f.getRight() - c, f.getY(), 0.0f },
                { f.getRight(), f.getBottom(), f.getRight() - c, f.getBottom() - c, 0.5f },
                { f.getX(), f.getBottom(), f.getX(), f.getBottom() - c, 1.0f },
            };
            // Each path goes from the corner point along a quarter circle of radius c / 2. With c
            // = 10 and the hole's top left at (100, 50), the first circle has its centre at (105,
            // 55) and its arc runs clockwise from (100, 55) to (105, 50).
            for (const auto& k : corners)
            {
                juce::Path path;
                path.startNewSubPath (k.x, k.y);
                path.addCentredArc (k.arcX + c / 2, k.arcY + c / 2, c / 2, c / 2, 0.0f, k.from * juce::MathConstants<float>::pi,
                                    (k.from + 0.5f) * juce::MathConstants<float>::pi);
                path.closeSubPath();
                g.fillPath (path);
            }
        }
        // The four strips meet without overlapping, since translucent black painted twice would
        // show darker.
        g.fillRect (0, 0, w, r.getY());
        g.fillRect (0, r.getBottom(), w, h - r.getBottom());
        g.fillRect (0, r.getY(), r.getX(), r.getHeight());
        g.fillRect (r.getRight(), r.getY(), w - r.getRight(), r.getHeight());
    }
    overlay.setImage (image);
    overlay.setBounds (getLocalBounds());
    overlay.setVisible (true);
}

void LessonView::PulseTarget (juce::Rectangle<int> r)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (pulse != nullptr)
        animator.cancelAnimation (pulse.get(), true);
    if (r.isEmpty())
    {
        if (pulse != nullptr)
            FadeLessonComponent (*pulse, false);
        return;
    }

    const auto m = LessonMetrics::Current();
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    {
        juce::Graphics g (image);
        juce::Rectangle<int> q (0, 0, r.getWidth(), r.getHeight());
        if (r.getX() < m.spacing)
        {
            q.setX (2 * m.spacing);
            q.setWidth (juce::jmax (0, r.getWidth() - 2 * m.spacing));
        }
        // Keeps the panel off the right edge: in a view 800 wide with a spacing of 8, a target
        // from 700 to 800 gets a panel 92 wide.
        if (getWidth() - m.spacing < r.getRight())
            q.setWidth (getWidth() - r.getX() - m.spacing);
        if (getHeight() - m.spacing < r.getBottom())
            q.setHeight (getHeight() - r.getY() - m.spacing);
        DrawPanelInRect (g, q, juce::Colours::white.withAlpha (0.15f), juce::Colours::transparentBlack);
    }

    if (pulse != nullptr)
        animator.cancelAnimation (pulse.get(), false);
    pulse = std::make_unique<PulseControl>();
    pulse->setName ("LessonPulse");
    pulse->setBounds (r);
    pulse->SetImage (image);
    pulse->StartPulse();
    pulse->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*pulse);
    // Behind the overlay, whose hole is transparent, so the panel shows through it.
    pulse->toBack();
    // JUCE's fadeIn does nothing for a component already visible at full alpha, so the control is
    // hidden first.
    pulse->setVisible (false);
    FadeLessonComponent (*pulse, true);
}
