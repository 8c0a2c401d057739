// The effect editors' knob on a real parameter: the value label's musical texts, the name's
// return after a second, the automator, the 200-pixel sweep and quantised values.

#include "tests/ui/UiHarness.h"

#include "effects/ParameterAutomator.h"
#include "ui/CustomKnob.h"

// FormatValue needs no knob or window, so this test has no fixture. With "1/" the value is a note
// length: 1 / 0.25 = 4 gives "1/4 ". A triplet is two thirds of its note, 1/12 * 3/2 = 1/8, and a
// dotted note one and a half, 0.375 / 1.5 = 1/4. With ":1" the text is 1 / (1 - value): 0.75 gives
// 4.0, and 1.0 would divide by zero, so it shows the infinity sign. Empty units still leave the
// space after the number.
TEST (NameAndValueLabel, ValueTextsInMusicalNotation)
{
    struct Case { double value; const char* units; const char* secondary; const char* text; };
    const Case cases[] = {
        { 0.25, "", "1/", "1/4 " },
        { 1.0 / 12.0, "", "1/", "1/8 t " },
        { 1.0 / 6.0, "", "1/", "1/4 t " },
        { 0.375, "", "1/", "1/4 d " },
        { 0.75, "", ":1", "4.0:1 " },
        { 1.0, "", ":1", "\xe2\x88\x9e:1 " },
        { 2500.0, "Hz", "", "2.50 kHz" },
        { 1500.0, "ms", "", "1500 ms" },
        { 0.5, "dB", "", "0.50 dB" },
    };
    // The expected text goes through CharPointer_UTF8 because one row is written as UTF-8 bytes;
    // JUCE's plain char constructor is meant for ASCII.
    for (const auto& c : cases)
        EXPECT_EQ (NameAndValueLabel::FormatValue (c.value, c.units, c.secondary), juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.value << " " << c.secondary;
}

namespace
{
class CustomKnobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.Run ([this] {
            parameter = new ParameterValueObject ("Low Cut");
            // With a range of 0 to 1 the value and the normalised value are the same number, so
            // the drag tests can compare either.
            parameter->SetRange (0.0, 1.0);
            parameter->SetValue (0.0, ParameterValueObject::notifyNobody);
            knob = std::make_unique<CustomKnob> (parameter.get());
        });
        // Taller than wide on purpose or not, these bounds are not square, so the knob keeps them
        // and the press at 30, 30 stays inside it.
        ui.Show (*knob, { 50, 50, 60, 80 });
    }
    void TearDown() override
    {
        // The knob was made from a plain pointer to the parameter, so it goes first and the
        // parameter's reference is dropped after it.
        ui.Run ([this] { knob.reset(); parameter = nullptr; });
    }

    UiHarness ui;
    ParameterValueObject::Ptr parameter;
    std::unique_ptr<CustomKnob> knob;
};
}

TEST_F (CustomKnobs, TakesTheParametersNameAndShowsTheValueForASecond)
{
    ui.Run ([&] {
        EXPECT_EQ (knob->getName(), "Low Cut");
        ASSERT_NE (knob->GetNameLabel(), nullptr);
        knob->GetNameLabel()->ShowValue (0.5);
        EXPECT_EQ (knob->GetNameLabel()->getText(), "0.50 ");
        EXPECT_TRUE (knob->GetNameLabel()->isTimerRunning());
        EXPECT_EQ (knob->GetNameLabel()->getTimerInterval(), 1000);
        // Called by hand in place of a wait of 1000 ms. It all happens in one ui.Run, so the real
        // timer gets no turn in between.
        knob->GetNameLabel()->timerCallback();
        EXPECT_EQ (knob->GetNameLabel()->getText(), "Low Cut");
    });
}

TEST_F (CustomKnobs, TwoHundredPixelsSweepTheWholeRange)
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    ui.Press (*knob, { 30, 30 }, left);
    // Positions are in the knob's own coordinates, so a negative y is above it. From 30 to -20 is
    // 50 pixels, and 50 / 200 = 0.25.
    ui.Drag (*knob, { 30, -20 }, left);   // 50 px up: a quarter
    ui.Run ([&] { EXPECT_NEAR (parameter->GetNormalisedValue(), 0.25, 1e-6); });
    // 330 pixels above the press would be 1.65 of the range, so this drag runs into the upper
    // limit.
    ui.Drag (*knob, { 30, -300 }, left);
    ui.Release (*knob, { 30, -300 }, left);
    ui.Flush();
    ui.Run ([&] {
        EXPECT_DOUBLE_EQ (parameter->GetNormalisedValue(), 1.0) << "limited to the range";
        EXPECT_DOUBLE_EQ (knob->getValue(), parameter->GetValueAsDouble());
    });
}

TEST_F (CustomKnobs, WithTheAutomatorOnTheKnobMovesTheAutomatorsValue)
{
    ui.Run ([&] {
        // Enabled before the press, so the whole drag goes to the automator.
        parameter->GetOrCreateAutomator()->SetEnabled (true);
    });
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    ui.Press (*knob, { 30, 30 }, left);
    ui.Drag (*knob, { 30, -70 }, left);   // 100 px up: half
    ui.Release (*knob, { 30, -70 }, left);
    ui.Flush();
    ui.Run ([&] {
        EXPECT_NEAR (parameter->GetAutomatorValue(), 0.5, 1e-6);
        // The drag of half the range went to the automator only; the parameter still has the 0.0
        // from SetUp.
        EXPECT_DOUBLE_EQ (parameter->GetValueAsDouble(), 0.0) << "the base value stays";
        EXPECT_EQ (knob->GetNameLabel()->getText(), "Low Cut") << "the label keeps its name";
    });
}

TEST_F (CustomKnobs, QuantisedValuesSnap)
{
    ui.Run ([&] {
        EXPECT_DOUBLE_EQ (knob->snapValue (0.37, juce::Slider::absoluteDrag), 0.37) << "no quantisation";
        parameter->ChangeUnits (2, "", 0.0, 1.0);
        // The expected number comes from Quantise itself, so the knob is held to the parameter's
        // own rule. The parameter has to hold the same number that the slider gets back, or the
        // two would drift apart.
        const double snapped = knob->snapValue (0.37, juce::Slider::absoluteDrag);
        EXPECT_DOUBLE_EQ (snapped, parameter->GetValueAsDouble());
        EXPECT_DOUBLE_EQ (snapped, ParameterValueObject::Quantise (0.37, 2));
    });
}

// Laid out square, a rotary knob grows by its name's height (1.5 x 13, so 19 at scale 1) and
// its name takes the new bottom strip; a second square layout grows it the same way once. Other
// shapes and the linear styles keep their bounds.
TEST_F (CustomKnobs, ASquareRotaryKnobGrowsByItsName)
{
    // Given and kept bounds: 40 + 19 = 59 and 59 + 19 = 78. The width and the top left corner
    // stay. The 58 by 40 row is rotary but not square, and the linear rows are square but not
    // rotary, so each lacks one of the two conditions.
    struct Case
    {
        juce::Slider::SliderStyle style;
        juce::Rectangle<int> given, kept;
    } cases[] = {
        { juce::Slider::RotaryHorizontalVerticalDrag, { 10, 20, 40, 40 }, { 10, 20, 40, 59 } },
        { juce::Slider::RotaryVerticalDrag, { 0, 0, 59, 59 }, { 0, 0, 59, 78 } },
        { juce::Slider::RotaryHorizontalDrag, { 5, 5, 40, 40 }, { 5, 5, 40, 59 } },
        { juce::Slider::RotaryHorizontalVerticalDrag, { 10, 20, 58, 40 }, { 10, 20, 58, 40 } },
        { juce::Slider::LinearVertical, { 10, 20, 40, 40 }, { 10, 20, 40, 40 } },
        { juce::Slider::LinearHorizontal, { 10, 20, 40, 40 }, { 10, 20, 40, 40 } },
    };
    for (const auto& c : cases)
        ui.Run ([&] {
            SCOPED_TRACE (c.given.toString() + " style " + juce::String ((int) c.style));
            // The style is set before the bounds, since it decides whether the layout may grow the
            // knob.
            knob->setSliderStyle (c.style);
            // The second pass gives the square again to a knob that has already grown: 40 has to
            // become 59 once more, not 78.
            for (int pass = 0; pass < 2; ++pass)
            {
                knob->setBounds (c.given);
                EXPECT_EQ (knob->getBounds(), c.kept) << "pass " << pass;
                auto* label = knob->GetNameLabel();
                ASSERT_NE (label, nullptr);
                // In the knob's coordinates: a knob grown to 59 has its name at y = 59 - 19 = 40,
                // just below the original square. Shapes that do not grow give up their own lowest
                // 19 pixels.
                EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, c.kept.getHeight() - 19, c.kept.getWidth(), 19));
            }
        });
}
