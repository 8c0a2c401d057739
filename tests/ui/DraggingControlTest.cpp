// The drag image following real drags through the peer: the offset of every drag, the copy
// modifier, vertical-only moves and a null snapshot.

#include "tests/ui/UiHarness.h"

#include "ui/DraggingControl.h"

namespace
{
/** Drags a snapshot of itself over its parent, the way the track list drags a header. */
class Source : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent& e) override
    {
        image = std::make_unique<DraggingControl> (createComponentSnapshot (getLocalBounds()));
        getParentComponent()->addAndMakeVisible (*image);
        image->setTopLeftPosition (getPosition());
        image->StartDrag (e.getEventRelativeTo (getParentComponent()));
    }
    void mouseDrag (const juce::MouseEvent& e) override { image->DragTo (e.getEventRelativeTo (getParentComponent())); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }

    std::unique_ptr<DraggingControl> image;
};
}

TEST (DraggingControl, TheImageFollowsTheMouseOffset)
{
    UiHarness ui;
    auto source = ui.Make<Source>();
    ui.Show (*source, { 200, 150, 120, 40 });
    ui.Press (*source, { 30, 20 }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (*source, { 40, 15 });
    ui.Run ([&] {
        ASSERT_NE (source->image, nullptr);
        EXPECT_EQ (source->image->getBounds(), juce::Rectangle<int> (210, 145, 120, 40));
        EXPECT_FALSE (source->image->IsCopying());
    });
    ui.Drag (*source, { 25, 45 }, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                                      | juce::ModifierKeys::ctrlModifier);
    ui.Run ([&] {
        EXPECT_EQ (source->image->getPosition(), juce::Point<int> (195, 175));
        EXPECT_TRUE (source->image->IsCopying());

        // Only y follows, from the last mouse y (195 in the parent): x stays where it is.
        source->image->MoveVertically (210);
        EXPECT_EQ (source->image->getPosition(), juce::Point<int> (195, 190));
    });
    ui.Release (*source, { 25, 45 }, {});
    ui.Run ([&] { source->image.reset(); });

    ui.Run ([] {
        DraggingControl empty ({});
        EXPECT_EQ (empty.getWidth(), 0);
        EXPECT_EQ (empty.getHeight(), 0);
        bool clicks = true, childClicks = true;
        empty.getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
    });
}
