#pragma once

#include "tests/ui/KnobDials.h"
#include "tests/ui/UiHarness.h"

#include "plugins/ParameterNotifier.h"
#include "tests/common/TestSupport.h"
#include "ui/CustomKnob.h"

/** The editors' controls in the real window: goldens in this folder's golden/, drags through
    the peer, and the timers of displays stopped so that the tests tick them. */
class ControlsFixture : public ::testing::Test
{
public:
    /** Every visible control lies inside its parent, every knob's name is drawn whole (the width
        of the full name in the label's font, narrowed as far as the label narrows a text, is
        within the label), and every rotary knob draws its dial above its name at least three
        quarters of the scheme's knob size across (30 px at scale 1), not squeezed by the name
        into the room the name leaves. Message thread. */
    static void ExpectEverythingFits (juce::Component& component)
    {
        KnobDials::ExpectWhole (component);
        ExpectEverythingInside (component);
    }

    /** The bounds and names part of ExpectEverythingFits. Message thread. */
    static void ExpectEverythingInside (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible())
                continue;
            EXPECT_TRUE (component.getLocalBounds().contains (child->getBounds()))
                << child->getName() << " at " << child->getBounds().toString() << " in " << component.getName() << " "
                << component.getLocalBounds().toString();
            if (auto* label = dynamic_cast<NameAndValueLabel*> (child))
                EXPECT_LE (label->getFont().getStringWidthFloat (label->GetNameText()) * NameAndValueLabel::minimumHorizontalScale,
                           (float) label->getWidth())
                    << "\"" << label->GetNameText() << "\" in " << label->getWidth() << " px";
            ExpectEverythingInside (*child);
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
