#pragma once

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "plugins/ParameterNotifier.h"
#include "tests/common/TestSupport.h"
#include "ui/CustomKnob.h"

/** The editors' controls in the real window: goldens in this folder's golden/, drags through
    the peer, and the timers of displays stopped so that the tests tick them. */
class ControlsFixture : public ::testing::Test
{
public:
    /** The painted dial of a rotary knob above its name: the larger of the width and the height
        of what is drawn there (a knob alone paints on a transparent image). Message thread. */
    static int DialExtent (CustomKnob& knob)
    {
        const auto image = UiHarness::Snapshot (knob).convertedToFormat (juce::Image::ARGB);
        auto* label = knob.GetNameLabel();
        const int rows = label != nullptr && label->isVisible() ? label->getY() : image.getHeight();
        int top = rows, bottom = -1, left = image.getWidth(), right = -1;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        return bottom < top ? 0 : juce::jmax (bottom - top + 1, right - left + 1);
    }

    /** Every visible control lies inside its parent, every knob's name is drawn whole (the width
        of the full name in the label's font, narrowed as far as the label narrows a text, is
        within the label), and every rotary knob draws its dial above its name at least three
        quarters of the scheme's knob size across (30 px at scale 1), not squeezed by the name
        into the room the name leaves. Message thread. */
    static void ExpectEverythingFits (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* knob = dynamic_cast<CustomKnob*> (child); knob != nullptr && knob->isRotary())
                EXPECT_GE (DialExtent (*knob), (int) (0.75 * GetDrawingMetrics().knobSize))
                    << knob->getName() << " at " << knob->getBounds().toString() << " in " << component.getName();
            EXPECT_TRUE (component.getLocalBounds().contains (child->getBounds()))
                << child->getName() << " at " << child->getBounds().toString() << " in " << component.getName() << " "
                << component.getLocalBounds().toString();
            if (auto* label = dynamic_cast<NameAndValueLabel*> (child))
                EXPECT_LE (label->getFont().getStringWidthFloat (label->GetNameText()) * NameAndValueLabel::minimumHorizontalScale,
                           (float) label->getWidth())
                    << "\"" << label->GetNameText() << "\" in " << label->getWidth() << " px";
            ExpectEverythingFits (*child);
        }
    }

protected:
    /** The component against golden/<name>.png (UPDATE_GOLDENS=1 rewrites it). Message thread. */
    static ::testing::AssertionResult Golden (juce::Component& c, const juce::String& name, float scale = 1.0f)
    {
        GetBinaryDirectory().getChildFile ("instruments/editors/golden").createDirectory();
        return UiHarness::MatchesGolden (c, "../../instruments/editors/golden/" + name, scale);
    }

    static void StopTimers (juce::Component& component)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (&component))
            timer->stopTimer();
        for (auto* child : component.getChildren())
            StopTimers (*child);
    }

    /** A press at the start, four drag steps to the end, and the release there. */
    void DragFromTo (juce::Component& c, juce::Point<int> from, juce::Point<int> to)
    {
        ui.Press (c, from, juce::ModifierKeys::leftButtonModifier);
        for (int step = 1; step <= 4; ++step)
            ui.Drag (c, from + (to - from) * step / 4);
        ui.Release (c, to, juce::ModifierKeys::leftButtonModifier);
        Deliver();
    }

    /** What is posted so far, then the parameters' asynchronous notifications, which their own
        timer would deliver later (the automators take a new Speed from them). */
    void Deliver()
    {
        ui.Flush();
        ui.Run ([] { ParameterNotifier::DeliverPending(); });
        ui.Flush();
    }

    /** Every knob's label shows its name again, as a second after the last change. */
    static void Settle (juce::Component& component)
    {
        if (auto* knob = dynamic_cast<CustomKnob*> (&component))
        {
            knob->RefreshFromParameter();
            if (auto* label = knob->GetNameLabel())
                label->timerCallback();
        }
        for (auto* child : component.getChildren())
            Settle (*child);
    }

    /** Each item of a selector in turn: the view's controls and names still fit. */
    void ExpectEachChoiceFits (juce::Component& view, juce::ComboBox& selector)
    {
        for (int index = 0; index < selector.getNumItems(); ++index)
            ui.Run ([&] {
                selector.setSelectedItemIndex (index, juce::sendNotificationSync);
                Settle (view);
                SCOPED_TRACE (selector.getText());
                ExpectEverythingFits (view);
            });
    }

    /** A vertical drag from the middle by dy pixels (up is negative). */
    void DragVertically (juce::Component& c, int dy)
    {
        const juce::Point<int> start { c.getWidth() / 2, c.getHeight() / 2 };
        DragFromTo (c, start, start.translated (0, dy));
    }

    static juce::Colour Pixel (juce::Component& c, int x, int y) { return UiHarness::Snapshot (c).getPixelAt (x, y); }

    UiHarness ui;
};
