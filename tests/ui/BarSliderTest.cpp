// The bar slider on a real parameter through the window's peer: presses and drags set the
// parameter with its skew removed (worked out here as p ^ (1 / skew)), the wide bar follows x
// only and the tall one y only, a quantised parameter snaps, a touch's right press does nothing,
// the bar follows the parameter, and its look in a golden.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "plugins/ParameterNotifier.h"
#include "server/DataTypes.h"
#include "ui/BarSlider.h"
#include "ui/CustomKnob.h"
#include "ui/PopupWindow.h"

#include <cmath>

namespace
{
/** An editor page in the window's background colour, as the editors place the bars. */
class Page : public juce::Component
{
public:
    // The opaque page matters for the pixel test below, where the bar's translucent fill is judged
    // by how it changes the colour beneath.
    void paint (juce::Graphics& g) override { g.fillAll (GetDrawingPalette().GetRoles().background); }
};

// Fixture that builds parameters and bars on the interface's thread and keeps the bars alive for
// the length of a test.
class BarSliders : public ::testing::Test
{
protected:
    void SetUp() override { ui.AddTestHandlers ({ DF_FORCE_RIGHT_CLICK, DF_SHOW_MENU }); }
    void TearDown() override
    {
        // The popup is shared by the whole process, so one left open by a test would still be
        // visible to the next.
        ui.Run ([] { PopupWindow::GetShared()->Hide(); });
        sliders.clear();
    }

    // Creates the parameter on the interface's thread. The index 7 has no effect on the values; a
    // later test reads it back as part of the bar's address.
    ParameterValueObject::Ptr MakeParameter (const juce::String& name, double minimum, double maximum, double skew)
    {
        ParameterValueObject::Ptr p;
        ui.Run ([&] {
            p = new ParameterValueObject (name);
            p->SetRange (minimum, maximum);
            p->SetSkew (skew);
            p->SetIndex (7);
        });
        return p;
    }

    // The vector holds shared pointers, so the returned reference stays valid when a second bar
    // makes the vector grow.
    BarSlider& Make (const juce::String& name, ParameterValueObject* parameter, juce::Rectangle<int> bounds)
    {
        sliders.push_back (ui.Make<BarSlider> (name, parameter));
        ui.Show (*sliders.back(), bounds);
        return *sliders.back();
    }

    double Normalised (const ParameterValueObject& p)
    {
        double v = 0.0;
        ui.Run ([&] { v = p.GetNormalisedValue(); });
        return v;
    }

    UiHarness ui;
    std::vector<std::shared_ptr<BarSlider>> sliders;
};
}

TEST_F (BarSliders, PressesSetTheValueWithTheSkewRemovedAlongTheBarsLongSideOnly)
{
    const double skew = 0.5;
    auto tallParameter = MakeParameter ("Tall", 0.0, 1.0, skew), wideParameter = MakeParameter ("Wide", 0.0, 1.0, skew);
    auto& tall = Make ("Tall", tallParameter.get(), { 20, 20, 40, 200 });
    auto& wide = Make ("Wide", wideParameter.get(), { 100, 20, 200, 40 });
    // The expected value for a position along the bar: with a skew of 0.5 a quarter gives 0.25 ^ 2
    // = 0.0625, and three quarters give 0.5625.
    const auto unskewed = [skew] (double along) { return std::pow (along, 1.0 / skew); };
    const auto left = juce::ModifierKeys::leftButtonModifier;

    // Positions are in the bar's own coordinates, and along is the share of its long side. On the
    // 200 high bar y runs downwards, so y 150 gives (200 - 150) / 200 = 0.25.
    struct Step { const char* what; bool tallBar; juce::Point<int> at; bool press; double along; };
    const Step steps[] = {
        { "the top of a tall bar", true, { 20, 0 }, true, 1.0 },
        { "a quarter up", true, { 20, 150 }, true, 0.25 },
        { "sideways on a tall bar changes nothing", true, { 2, 150 }, false, 0.25 },
        { "half way up by a drag", true, { 2, 100 }, false, 0.5 },
        { "below the bottom clamps to 0", true, { 20, 260 }, false, 0.0 },
        { "a quarter across a wide bar", false, { 50, 5 }, true, 0.25 },
        { "up and down on a wide bar changes nothing", false, { 50, 35 }, false, 0.25 },
        { "three quarters across by a drag", false, { 150, 35 }, false, 0.75 },
    };
    // The rows depend on their order: a drag row needs the button held down by the row before it.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        auto& slider = s.tallBar ? tall : wide;
        if (s.press)
            ui.Press (slider, s.at, left);
        else
            ui.Drag (slider, s.at, left);
        EXPECT_NEAR (Normalised (s.tallBar ? *tallParameter : *wideParameter), unskewed (s.along), 1e-6);
        ui.Run ([&] { EXPECT_NEAR (slider.getValue(), slider.GetParameter()->GetValueAsDouble(), 1e-12) << "the bar shows it"; });
        if (s.press)
            continue;
        // After a drag the button is released and pressed again at the same spot, which keeps the
        // value and leaves a fresh press for the next drag. The last row therefore ends with the
        // button down, and the release after the loop lifts it.
        ui.Release (slider, s.at, left);
        ui.Press (slider, s.at, left);
    }
    ui.Release (wide, { 150, 35 }, left);
}

TEST_F (BarSliders, AQuantisedParameterSnapsWhileDragging)
{
    auto steps = MakeParameter ("Steps", 0.0, 10.0, 1.0);
    ui.Run ([&] { steps->ChangeUnits (4, "", 0.0, 10.0); });   // whole numbers
    auto& slider = Make ("Steps", steps.get(), { 20, 20, 200, 40 });
    const auto left = juce::ModifierKeys::leftButtonModifier;
    ui.Press (slider, { 0, 5 }, left);
    // Clear of the half steps, where the float position may round either way.
    for (int x : { 13, 29, 51, 77, 133, 199 })
    {
        ui.Drag (slider, { x, 5 }, left);
        ui.Run ([&] {
            // The position is scaled to 0..10 and rounded half up: x 29 gives 1.45 and so 1, x 51
            // gives 2.55 and so 3, x 199 gives 9.95 and so 10.
            EXPECT_DOUBLE_EQ (steps->GetValueAsDouble(), std::floor (x / 200.0 * 10.0 + 0.5)) << x;
            EXPECT_DOUBLE_EQ (slider.getValue(), steps->GetValueAsDouble()) << x;
            // Snapping applies outside a drag too, so a value set in another way also lands on a
            // whole number.
            EXPECT_DOUBLE_EQ (slider.snapValue (3.4, juce::Slider::notDragging), 3.0);
        });
    }
    ui.Release (slider, { 199, 5 }, left);
}

TEST_F (BarSliders, ATouchRightPressDoesNothingAndAMouseRightPressOpensTheMenu)
{
    auto level = MakeParameter ("Level", 0.0, 1.0, 1.0);
    ui.Run ([&] { level->SetValue (0.4, ParameterValueObject::notifyNobody); });
    auto& slider = Make ("Level", level.get(), { 20, 20, 40, 200 });
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // Had this press counted as a normal one, y 10 on the 200 high bar would have set 0.95, far
    // from the 0.4 expected to remain.
    ui.Click (slider, { 20, 10 }, right, UiHarness::Source::touch);
    ui.Run ([&] {
        EXPECT_DOUBLE_EQ (level->GetValueAsDouble(), 0.4);
        EXPECT_FALSE (PopupWindow::GetShared()->isVisible());
    });
    ui.Click (slider, { 20, 10 }, right);
    ui.Run ([&] {
        EXPECT_DOUBLE_EQ (level->GetValueAsDouble(), 0.4);
        EXPECT_TRUE (PopupWindow::GetShared()->isVisible()) << "the control menu";
    });
}

TEST_F (BarSliders, TheBarFollowsItsParameterAndCarriesItsAddressAndName)
{
    // The parameter starts without a name and takes the bar's, less the space and the exclamation
    // mark.
    auto unnamed = MakeParameter ("", 0.0, 2.0, 1.0);
    auto& slider = Make ("Res onance!", unnamed.get(), { 20, 20, 40, 200 });
    ui.Run ([&] {
        EXPECT_EQ (slider.GetTarget(), DT_PLUGIN);
        EXPECT_EQ (slider.GetFunction(), DF_PLUGIN_PARAMETER);
        EXPECT_EQ (slider.GetIndex(), 7) << "the parameter's index";
        EXPECT_EQ (unnamed->GetName(), "Resonance");
        ASSERT_NE (slider.GetNameLabel(), nullptr);
        EXPECT_EQ (slider.GetNameLabel()->getBounds(),
                   juce::Rectangle<int> (0, 200 - GetDrawingMetrics().labelHeight, 40, GetDrawingMetrics().labelHeight));
        // Notifications are queued, so they are delivered by hand here, and the bar is read in a
        // later step after the flush.
        unnamed->SetValue (1.5, ParameterValueObject::notifyAll);
        ParameterNotifier::DeliverPending();
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_DOUBLE_EQ (slider.getValue(), 1.5); });

    // The state goes under the slider's and its parent's names.
    ui.Run ([&] {
        ui.GetContent().setName ("Filter Page");
        juce::ValueTree state ("Editor");
        slider.SaveState (state);
        // Both names lose their spaces and are joined by an underscore: "Resonance" in "Filter
        // Page" becomes Resonance_FilterPage.
        const auto child = state.getChildWithName ("Resonance_FilterPage");
        ASSERT_TRUE (child.isValid());
        EXPECT_DOUBLE_EQ ((double) child["value"], 1.5);
        slider.LoadState (state);
        EXPECT_FALSE (slider.GetNameLabel()->isVisible());
    });
}

TEST_F (BarSliders, TheBarsFillTheirShareOfTheFrame)
{
    auto half = MakeParameter ("Half", 0.0, 1.0, 1.0), quarter = MakeParameter ("Quarter", 0.0, 1.0, 1.0);
    ui.Run ([&] {
        half->SetValue (0.5, ParameterValueObject::notifyNobody);
        quarter->SetValue (0.25, ParameterValueObject::notifyNobody);
    });
    auto panel = ui.Make<Page>();
    ui.Show (*panel, { 10, 300, 260, 120 });
    auto tall = ui.Make<BarSlider> ("Half", half.get());
    auto wide = ui.Make<BarSlider> ("Quarter", quarter.get());
    ui.Run ([&] {
        panel->addAndMakeVisible (*tall);
        panel->addAndMakeVisible (*wide);
        tall->setBounds (10, 10, 40, 100);
        wide->setBounds (60, 10, 190, 40);
        const auto& m = GetDrawingMetrics();
        // The height left for the bar between the two margins and above the name label. With a
        // unit of 2 and a label of 16 it is 80, so a half-filled bar would have its edge at y 42
        // and the probes would be at 62 and 22.
        const int u = m.skinUnit, gap = 100 - 2 * u - m.labelHeight;
        // Clipping to the bar's bounds makes the probe coordinates relative to the bar instead of
        // the page.
        const auto image = UiHarness::Snapshot (*panel).getClippedImage (tall->getBounds());
        const auto fill = tall->findColour (juce::Slider::rotarySliderFillColourId).withAlpha (0.5f);
        // Inside the filled lower half the fill shows over the page; above it, not.
        const auto below = image.getPixelAt (20, u + gap * 3 / 4), above = image.getPixelAt (20, u + gap / 4);
        // A margin of 20 in blue keeps small blending differences from passing as a fill.
        EXPECT_GT (below.getBlue(), above.getBlue() + 20) << "filled " << below.toString() << " empty " << above.toString();
        EXPECT_GT (fill.getAlpha(), 0);
        EXPECT_TRUE (UiHarness::MatchesGolden (*panel, "bar_sliders"));
    });
}
