// The look-and-feel's colour rules as numbers, and a gallery of what it draws as a golden.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "ui/ButtonControl.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
class LookAndFeel : public ::testing::Test
{
protected:
    UiHarness ui;
};

// Renders a component and its children without a window. The image starts cleared to transparent,
// so the alpha of a pixel is just what was drawn there. The component needs a size first, since
// the image takes its size from it.
juce::Image Paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

/** A gallery of buttons, toggles, a combo box, a label, sliders, knobs, tabs and a scroll bar. */
class Gallery : public juce::Component
{
public:
    // Lays out the controls at fixed pixels and in fixed states, because the goldens compare the
    // picture: moving, adding or restyling anything here changes both gallery goldens.
    Gallery()
    {
        const juce::String names[] = { "Off", "On", "Disabled", "Bordered", "Extraordinarily" };
        for (int i = 0; i < 5; ++i)
        {
            auto* b = buttons.add (new ButtonControl (names[i]));
            b->setBounds (10 + i * 75, 10, 70, 30);
            addAndMakeVisible (b);
        }
        buttons[1]->setToggleState (true, juce::dontSendNotification);
        buttons[2]->setEnabled (false);
        buttons[3]->ClearBorderColours();
        buttons[3]->removeColour (CustomLookAndFeel::buttonBorderOffColourId);
        // The long word gets a narrower button than the loop gave it, 50 pixels instead of 70,
        // moved right to 385, so that its font has to shrink.
        buttons[4]->setBounds (385, 10, 50, 30);

        for (int i = 0; i < 2; ++i)
        {
            auto* t = toggles.add (new juce::ToggleButton (i == 0 ? "Tick off" : "Tick on"));
            t->setToggleState (i == 1, juce::dontSendNotification);
            t->setBounds (10 + i * 120, 50, 110, 24);
            addAndMakeVisible (t);
        }
        combo.addItem ("Combo", 1);
        combo.setSelectedId (1);
        combo.setBounds (250, 50, 110, 26);
        addAndMakeVisible (combo);
        label.setText ("Label", juce::dontSendNotification);
        label.setBounds (370, 50, 70, 24);
        addAndMakeVisible (label);

        // The first two knobs run from -1 to 1 and show the ring empty at 0 and filled back to the
        // start at -1; the third runs from 0 to 1, stands half way and is disabled below.
        const double values[] = { 0.0, -1.0, 0.5 };
        for (int i = 0; i < 3; ++i)
        {
            auto* k = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            // The range goes in before the value because a slider clamps to its range: against the
            // default 0 to 10, -1 would turn into 0.
            k->setRange (i < 2 ? -1.0 : 0.0, 1.0);
            k->setValue (values[i], juce::dontSendNotification);
            k->setBounds (10 + i * 60, 90, 55, 70);
            addAndMakeVisible (k);
        }
        knobs[2]->setEnabled (false);
        pan.setSliderStyle (juce::Slider::LinearHorizontal);
        pan.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        pan.setRange (-1.0, 1.0);
        pan.setValue (0.25);
        pan.setBounds (200, 90, 120, 50);
        addAndMakeVisible (pan);
        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setRange (0.0, 1.0);
        fader.setValue (0.75);
        fader.setBounds (330, 85, 40, 120);
        addAndMakeVisible (fader);

        // The index -1 appends the tab. The first tab added becomes the current one, so Front is
        // drawn as selected and Back as unselected.
        tabs.addTab ("Front", juce::Colours::transparentBlack, -1);
        tabs.addTab ("Back", juce::Colours::transparentBlack, -1);
        tabs.setBounds (10, 170, 200, 30);
        addAndMakeVisible (tabs);
        bar.setRangeLimits (0.0, 100.0);
        // The second argument is a size and not an end: the thumb covers 20 to 50 of the 0 to 100
        // limits.
        bar.setCurrentRange (20.0, 30.0);
        bar.setBounds (420, 50, 14, 200);
        addAndMakeVisible (bar);
        setSize (450, 260);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101820)); }

    juce::OwnedArray<ButtonControl> buttons;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::ComboBox combo;
    juce::Label label;
    juce::OwnedArray<juce::Slider> knobs;
    juce::Slider pan, fader;
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::ScrollBar bar { true };
};
}

// The background is drawn directly through the look-and-feel, for a button with no caption, so no
// text can touch the sampled pixels. Two are read on the middle row: one at the border inset for
// the outline, one at the centre for the fill.
TEST_F (LookAndFeel, ADisabledOpaqueButtonDropsBothColoursToTheDisabledAlphaWhileATransparentOneKeepsItsOutline)
{
    ui.Run ([&] {
        auto& lf = *GetCustomLookAndFeel();
        ButtonControl button ("");
        button.setSize (60, 30);
        button.setColour (CustomLookAndFeel::buttonBorderOffColourId, juce::Colours::red);
        button.setColour (CustomLookAndFeel::buttonBorderOnColourId, juce::Colours::blue);
        button.setEnabled (false);
        const auto draw = [&] (juce::Colour fill) {
            juce::Image image (juce::Image::ARGB, 60, 30, true);
            juce::Graphics g (image);
            lf.drawButtonBackground (g, button, fill, false, false);
            return image;
        };
        const int border = GetDrawingMetrics().border;
        // The 1-pixel outline covers the panel's first column, over which the fill covers half:
        // outline alpha a plus the fill's a over the rest, at half coverage.
        const auto opaque = draw (juce::Colours::green);
        // With a at 0.35, as in the fill check, the outline comes to 0.35 + 0.65 * 0.35 * 0.5,
        // about 0.464, or an alpha near 118, while the fill alone gives 89. The margin of 3
        // absorbs rounding.
        const double a = SchemeMetrics::disabledAlpha;
        EXPECT_NEAR (opaque.getPixelAt (border, 15).getAlpha(), 255 * (a + (1 - a) * a * 0.5), 3) << "outline";
        EXPECT_GT (opaque.getPixelAt (border, 15).getRed(), opaque.getPixelAt (30, 15).getRed()) << "the outline is red";
        EXPECT_NEAR (opaque.getPixelAt (30, 15).getAlpha(), 0.35 * 255, 3) << "fill";
        const auto clear = draw (juce::Colours::transparentBlack);
        EXPECT_GE (clear.getPixelAt (border, 15).getAlpha(), 200) << "a transparent button keeps its outline";
        EXPECT_GT (clear.getPixelAt (border, 15).getRed(), 200);
        EXPECT_EQ (clear.getPixelAt (30, 15).getAlpha(), 0);
    });
}

TEST_F (LookAndFeel, TheBorderColoursFollowTheToggleOnlyWhenBothAreSet)
{
    ui.Run ([&] {
        auto& lf = *GetCustomLookAndFeel();
        ButtonControl button ("");
        button.setSize (60, 30);
        button.setColour (CustomLookAndFeel::buttonBorderOffColourId, juce::Colours::red);
        button.setColour (CustomLookAndFeel::buttonBorderOnColourId, juce::Colours::blue);
        const int border = GetDrawingMetrics().border;
        // With a transparent fill the sampled pixel holds the outline alone. Row 15 is half way
        // down, clear of the corners.
        const auto outline = [&] {
            juce::Image image (juce::Image::ARGB, 60, 30, true);
            juce::Graphics g (image);
            lf.drawButtonBackground (g, button, juce::Colours::transparentBlack, false, false);
            return image.getPixelAt (border, 15);
        };
        EXPECT_GT (outline().getRed(), 200) << "666 while off";
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_GT (outline().getBlue(), 200) << "667 while on";
        // The toggle is still on and the on colour still blue, so blue would show if one colour
        // were enough.
        button.removeColour (CustomLookAndFeel::buttonBorderOffColourId);
        // Both sides are made opaque so that only red, green and blue are compared, not the alpha
        // that edge coverage leaves.
        EXPECT_EQ (outline().withAlpha (1.0f), lf.findColour (CustomLookAndFeel::buttonOutlineOnColourId).withAlpha (1.0f))
            << "without 666 the look-and-feel's on outline";
    });
}

TEST_F (LookAndFeel, ALongWordShrinksTheFontInHalfStepsButNotBelowFive)
{
    ui.Run ([&] {
        struct Case { const char* text; int width; float height; };
        // A height of -1 marks a case with no exact expectation: the font must be below 13 by a
        // whole number of half steps. A height of 10.5 would pass, as 2.5 leaves no remainder. The
        // last word can't fit 20 pixels and so reaches the floor of 5.
        const Case cases[] = { { "Short", 200, 13.0f }, { "Extraordinarily", 60, -1.0f }, { "Incomprehensibilities", 20, 5.0f } };
        for (const auto& c : cases)
        {
            ButtonControl button (c.text);
            button.setSize (c.width, 30);
            Paint (button);
            const float h = button.GetDrawnFont().getHeight();
            if (c.height > 0.0f)
                EXPECT_FLOAT_EQ (h, c.height) << c.text;
            else
            {
                EXPECT_LT (h, 13.0f) << c.text;
                EXPECT_FLOAT_EQ (std::fmod (13.0f - h, 0.5f), 0.0f) << c.text;
            }
        }
    });
}

TEST_F (LookAndFeel, TheAddButtonDrawsNothingInLiveMode)
{
    ui.AddTestHandlers ({ DF_LIVE_MODE });
    // The off state runs first and must leave paint at the centre, which shows that the blank
    // image in live mode isn't simply a drawing that misses this pixel.
    for (bool live : { false, true })
    {
        ui.SetState (DT_GLOBAL, DF_LIVE_MODE, ServerValue::FromBool (live));
        ui.Run ([&] {
            juce::Image image (juce::Image::ARGB, 80, 30, true);
            {
                juce::Graphics g (image);
                DrawAddButton (g, "Track", 80, 30, false);
            }
            EXPECT_EQ (image.getPixelAt (40, 15).getAlpha() == 0, live) << live;
        });
    }
}

TEST_F (LookAndFeel, AColourModeSwitchRecoloursAShownControl)
{
    // The label sets no text colour of its own, so findColour falls through to the look-and-feel,
    // where the switch takes effect. A colour set on the label would hide it.
    auto label = ui.Make<juce::Label> ("", "Text");
    ui.Show (*label, { 10, 10, 100, 30 });
    ui.Run ([&] {
        const auto dark = GetCustomLookAndFeel()->findColour (juce::Label::textColourId);
        ui.GetScheme().SetColourMode (1);
        const auto light = GetCustomLookAndFeel()->findColour (juce::Label::textColourId);
        EXPECT_NE (dark, light);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), light) << "the shown label reads the new colour";
        ui.GetScheme().SetColourMode (0);
    });
}

TEST_F (LookAndFeel, KnobRingsShowTheValueFromZeroOfABipolarRange)
{
    ui.Run ([&] {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setRange (-1.0, 1.0);
        knob.setSize (60, 80);
        const auto fill = knob.findColour (juce::Slider::rotarySliderFillColourId);
        // Sets the value silently, paints the knob afresh and samples one ring pixel; angles run
        // clockwise from twelve o'clock.
        const auto ringAt = [&] (double value, float angle) {
            knob.setValue (value, juce::dontSendNotification);
            const auto image = Paint (knob);
            // A point on the ring (between 0.7 r and r from the centre) at the angle from twelve o'clock.
            const float r = juce::jmin (30.0f, (80.0f - 1.5f * 13.0f) * 0.5f) - 2.0f;
            // For 60 by 80 the radius is min(30, 30.25) - 2 = 28, so the centre is (30, 28) and
            // the sample lies 23.8 pixels from it, well inside the band from 19.6 to 28.
            const juce::Point<float> centre (30.0f, r);
            const auto at = centre.getPointOnCircumference (0.85f * r, angle);
            return image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
        };
        const auto params = knob.getRotaryParameters();
        // With JUCE's default angles, 1.2 pi to 2.8 pi, this is 1.52 pi, close to nine o'clock.
        // Zero on the bipolar range is the midpoint, 2 pi, at the top.
        const float left = params.startAngleRadians + 0.2f * (params.endAngleRadians - params.startAngleRadians);
        // At 0 the ring at a quarter is dim (alpha 0.33); at -1 the value runs from the top back to the start.
        EXPECT_NEAR (ringAt (0.0, left).getAlpha(), 0.33 * 255, 4);
        EXPECT_EQ (ringAt (-1.0, left).getAlpha(), 255);
        EXPECT_EQ (ringAt (-1.0, left).withAlpha (1.0f), fill);
        EXPECT_NEAR (ringAt (-1.0, params.endAngleRadians - 0.3f).getAlpha(), 0.33 * 255, 4) << "nothing past zero";
    });
}

TEST_F (LookAndFeel, TitleBarButtonsCarryTheirServerAddresses)
{
    ui.Run ([&] {
        struct Case { int type, function; };
        const Case cases[] = { { juce::DocumentWindow::minimiseButton, DF_MINIMIZE },
                               { juce::DocumentWindow::maximiseButton, DF_MAXIMIZE },
                               { juce::DocumentWindow::closeButton, DF_CLOSE } };
        for (const auto& c : cases)
        {
            // The look-and-feel hands over a new button, so the unique_ptr takes ownership and
            // deletes it after each case.
            std::unique_ptr<juce::Button> button (GetCustomLookAndFeel()->createDocumentWindowButton (c.type));
            auto* control = dynamic_cast<WindowButtonControl*> (button.get());
            // A failed ASSERT returns from the lambda, which keeps the null pointer from being
            // used below.
            ASSERT_NE (control, nullptr);
            EXPECT_EQ (control->GetTarget(), DT_GLOBAL);
            EXPECT_EQ (control->GetFunction(), c.function);
            EXPECT_TRUE (control->GetImage().isValid());
        }
    });
}

TEST_F (LookAndFeel, GalleryGolden)
{
    auto gallery = ui.Make<Gallery>();
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*gallery, "gallery")); });
}

TEST_F (LookAndFeel, GalleryGoldenAtOneAndAHalf)
{
    auto gallery = ui.Make<Gallery>();
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*gallery, "gallery_scaled", 1.5f)); });
}
