// The instrument editors' sliders and filter-type selector in a real window: geometry from the
// metrics, gestures through the peer into the parameters, the pitch slider's spring heard
// through a real synthesiser, and the selector's click cycle on a real filter.

#include "tests/instruments/editors/ControlsFixture.h"

#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "effects/FilteringAudioProcessor.h"
#include "instruments/ElectroSynth.h"
#include "instruments/editors/FilterTypeSelector.h"
#include "instruments/editors/ModSlider.h"
#include "instruments/editors/PitchSlider.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>
#include <limits>

namespace
{
class Sliders : public ControlsFixture
{
protected:
    template <typename Control, typename... Args>
    std::shared_ptr<Control> Place (juce::Rectangle<int> bounds, Args&&... args)
    {
        auto made = ui.Make<Control> (std::forward<Args> (args)...);
        ui.Show (*made, bounds);
        ui.Flush();
        return made;
    }

    static ParameterValueObject::Ptr Parameter (double minimum, double maximum, double value)
    {
        ParameterValueObject::Ptr p (new ParameterValueObject ("Test"));
        p->SetRange (minimum, maximum);
        p->SetValue (value, ParameterValueObject::notifyNobody);
        return p;
    }

    /** Releases the pitch slider and, in the same message-thread turn, takes its spring over:
        the test's ticks step it from here, not the wall clock, which a busy machine lets run
        ahead of the checks between them. */
    void ReleaseSpring (PitchSlider& slider, juce::Point<int> at)
    {
        ui.Run ([&] {
            ui.Release (slider, at, juce::ModifierKeys::leftButtonModifier);
            EXPECT_TRUE (slider.isTimerRunning());
            EXPECT_EQ (slider.getTimerInterval(), PitchSlider::springPeriodMs);
            if (slider.isTimerRunning())
                slider.startTimer (std::numeric_limits<int>::max());
        });
    }

    static int CountPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;
        return count;
    }
};

/** The thumb's expected bounds on a slider of width w whose track is h high: S the spacing, d the
    thumb height, v the normalised value. */
juce::Rectangle<int> ExpectedThumb (int w, int h, int s, int d, double v)
{
    const int m = s + d, e = s + 1;
    return { e, (int) ((h - 2 * m) * (1.0 - v) + m - d * 0.5), w - 2 * e, d };
}
} // namespace

// The thumb slides over the track, which ends a label height above the bottom when the slider
// has a name; values 0 and 1 put its centre S + d inside the track's ends.
TEST_F (Sliders, ModSliderThumbFollowsTheValueOverItsTrack)
{
    auto parameter = Parameter (0.0, 1.0, 0.0);
    const struct
    {
        const char* name;
        double value;
        int trackHeight;
        juce::Rectangle<int> thumb;
    } rows[] = {
        { "Mod", 0.0, 180, { 4, 147, 32, 20 } },   // centre 157 = 180 - 23
        { "Mod", 1.0, 180, { 4, 13, 32, 20 } },    // centre 23 = 3 + 20
        { "Mod", 0.25, 180, { 4, 113, 32, 20 } },
        { "", 0.0, 200, { 4, 167, 32, 20 } },      // no name: the track takes the whole height
        { "", 1.0, 200, { 4, 13, 32, 20 } },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.name) + " " + juce::String (row.value));
        auto slider = Place<ModSlider> ({ 20, 20, 40, 200 }, juce::String (row.name), parameter.get());
        parameter->SetValue (row.value, ParameterValueObject::notifyNobody);
        ui.Run ([&] {
            EXPECT_EQ (slider->GetTrackHeight(), row.trackHeight);
            EXPECT_EQ (slider->GetLabel().getBounds(), juce::Rectangle<int> (0, row.trackHeight, 40, 200 - row.trackHeight));
            EXPECT_EQ (slider->GetThumbBounds(), row.thumb);
            EXPECT_EQ (row.thumb, ExpectedThumb (40, row.trackHeight, 3, 20, row.value));
            EXPECT_FALSE (slider->GetNameLabel() != nullptr && slider->GetNameLabel()->isVisible());
            // The thumb's middle is the fill colour; the track's frame is left and right of it.
            const auto image = UiHarness::Snapshot (*slider);
            const auto fill = slider->findColour (juce::Slider::rotarySliderFillColourId);
            EXPECT_EQ (fill, slider->getLookAndFeel().findColour (CustomLookAndFeel::blueColourId));
            EXPECT_EQ (image.getPixelAt (20, row.thumb.getCentreY()), fill);
        });
    }
    auto slider = Place<ModSlider> ({ 20, 20, 40, 200 }, juce::String ("Mod"), parameter.get());
    parameter->SetValue (0.3, ParameterValueObject::notifyNobody);
    ui.Run ([&] { EXPECT_TRUE (Golden (*slider, "mod_slider")); });
}

// At scale 1.5 the thumb is 30 px high and the spacing follows the scaled metrics.
TEST (SlidersScaled, ModSliderThumbFollowsTheScale)
{
    UiHarness ui (1.5);
    ParameterValueObject::Ptr parameter (new ParameterValueObject ("Test"));
    parameter->SetRange (0.0, 1.0);
    parameter->SetValue (1.0, ParameterValueObject::notifyNobody);
    auto slider = ui.Make<ModSlider> ("Mod", parameter.get());
    ui.Show (*slider, { 20, 20, 60, 300 });
    ui.Flush();
    ui.Run ([&] {
        const auto& metrics = ui.GetScheme().GetMetrics();
        ASSERT_EQ (metrics.spacingSize, 30);
        EXPECT_EQ (slider->GetTrackHeight(), 300 - metrics.spacingSize);
        EXPECT_EQ (slider->GetThumbBounds(), ExpectedThumb (60, slider->GetTrackHeight(), metrics.borderUnit, 30, 1.0));
        EXPECT_EQ (slider->GetThumbBounds().getHeight(), 30);
    });
}

// A press and a drag through the peer set the parameter from the pointer, the top being the
// maximum, as the bar slider does.
TEST_F (Sliders, ModSliderPressAndDragSetTheParameter)
{
    auto parameter = Parameter (0.0, 1.0, 0.0);
    auto slider = Place<ModSlider> ({ 20, 20, 40, 200 }, juce::String ("Mod"), parameter.get());
    DragFromTo (*slider, { 20, 150 }, { 20, 50 });
    EXPECT_NEAR (parameter->GetValueAsDouble(), 0.75, 1e-6);
    ui.Run ([&] { EXPECT_EQ (slider->GetThumbBounds(), ExpectedThumb (40, 180, 3, 20, 0.75)); });
}

// After the release the bend halves every tick and snaps to 0 on the tick that reads less than
// 0.0111: from +1 that is the eighth; released at 0 the first tick ends it. A press while
// returning does not stop the spring.
TEST_F (Sliders, PitchSliderSpringsBackToZero)
{
    auto parameter = Parameter (-1.0, 1.0, 0.0);
    auto slider = Place<PitchSlider> ({ 20, 20, 40, 200 }, juce::String ("Pitch"), parameter.get());
    ui.Press (*slider, { 20, 0 }, juce::ModifierKeys::leftButtonModifier);
    ReleaseSpring (*slider, { 20, 0 });
    Deliver();
    EXPECT_EQ (parameter->GetValueAsDouble(), 1.0);
    ui.Run ([&] { EXPECT_TRUE (slider->isTimerRunning()); });
    for (int tick = 1; tick <= 8; ++tick)
    {
        ui.Run ([&] { slider->timerCallback(); });
        const double expected = tick < 8 ? std::pow (0.5, tick) : 0.0;
        EXPECT_EQ (parameter->GetValueAsDouble(), expected) << "tick " << tick;
        ui.Run ([&] { EXPECT_EQ (slider->isTimerRunning(), tick < 8) << "tick " << tick; });
    }

    // Released at 0: one tick.
    ui.Press (*slider, { 20, 100 }, juce::ModifierKeys::leftButtonModifier);
    parameter->SetValue (0, ParameterValueObject::notifyAll);
    ReleaseSpring (*slider, { 20, 100 });
    Deliver();
    ui.Run ([&] {
        slider->timerCallback();
        EXPECT_EQ (parameter->GetValueAsDouble(), 0.0);
        EXPECT_FALSE (slider->isTimerRunning());
    });

    // A press while returning: the drag sets the value, the running spring halves it.
    ui.Press (*slider, { 20, 0 }, juce::ModifierKeys::leftButtonModifier);
    ReleaseSpring (*slider, { 20, 0 });
    ui.Press (*slider, { 20, 50 }, juce::ModifierKeys::leftButtonModifier);
    Deliver();
    ui.Run ([&] {
        EXPECT_TRUE (slider->isTimerRunning());
        EXPECT_NEAR (parameter->GetValueAsDouble(), 0.5, 1e-6);
        slider->timerCallback();
        EXPECT_NEAR (parameter->GetValueAsDouble(), 0.25, 1e-6);
    });
    ReleaseSpring (*slider, { 20, 50 });
}

// The bend is heard: a full bend of B semitones raises the note by 100 B cents, and each tick
// of the spring halves the offset until the eighth puts the pitch back on the note.
TEST_F (Sliders, PitchSliderBendIsHeardAndReturnsToTheNote)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512, segment = 8192;
    auto synth = InstrumentTests::Create (10, rate, block);
    ASSERT_NE (synth, nullptr);
    auto* bendRange = synth->GetManagedParameter (ElectroSynth::bend);
    auto* bend = synth->GetManagedParameter (ElectroSynth::pitchBend);
    ui.Run ([&] { bendRange->SetValue (2, ParameterValueObject::notifyAll); });

    std::vector<InstrumentTests::TimedMessage> note;
    InstrumentTests::AddNote (note, 0, 57, 100, -1);
    const auto reference = InstrumentTests::Render (*synth, segment, block, note);
    const double f0 = InstrumentTests::PeakFrequency (reference, 0, segment / 2, segment / 2, rate, 150.0, 300.0);
    ASSERT_NEAR (f0, 220.0, 2.0);
    const auto heardCents = [&] {
        const auto heard = InstrumentTests::Render (*synth, segment, block, {});
        return 1200.0 * std::log2 (InstrumentTests::PeakFrequency (heard, 0, segment / 2, segment / 2, rate, 150.0, 300.0) / f0);
    };

    auto slider = Place<PitchSlider> ({ 20, 20, 40, 200 }, juce::String ("Pitch"), bend);
    ui.Press (*slider, { 20, 0 }, juce::ModifierKeys::leftButtonModifier);
    Deliver();
    EXPECT_NEAR (heardCents(), 200.0, 2.0);
    ReleaseSpring (*slider, { 20, 0 });
    Deliver();
    for (int tick = 1; tick <= 8; ++tick)
    {
        ui.Run ([&] { slider->timerCallback(); });
        const double expected = tick < 8 ? 200.0 * std::pow (0.5, tick) : 0.0;
        EXPECT_NEAR (heardCents(), expected, 1.5) << "tick " << tick;
    }
    ui.Run ([&] { EXPECT_FALSE (slider->isTimerRunning()); });
    slider.reset();
}

// Each click steps the filter's type: low-pass, high-pass, band-pass, band-stop and round; a
// peak band-pass goes to band-stop; a type without a design of the selector's steps to
// low-pass rather than counting on (all-pass, and anything past it).
TEST_F (Sliders, FilterTypeSelectorClickCycle)
{
    FilteringAudioProcessor filter;
    filter.prepareToPlay (44100.0, 512);
    auto selector = Place<FilterTypeSelector> ({ 20, 20, 40, 120 }, &filter);
    const struct
    {
        int start;
        std::vector<int> clicks;
    } rows[] = {
        { 1, { 2, 3, 5, 1, 2 } },
        { 4, { 5, 1 } },
        { 0, { 1 } },
        { 6, { 7, 8, 9, 1 } },
        { 9, { 1 } },
        { 10, { 1 } },
        { -3, { 1 } },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.start);
        ui.Run ([&] { filter.SetFilterType (row.start); });
        for (int expected : row.clicks)
        {
            ui.Click (*selector, { 20, 100 });
            EXPECT_EQ (filter.GetFilterType(), expected);
        }
    }
}

// The lit picture follows the type: low-pass for 0, 1 and the shelves and all-pass, high-pass
// for 2, band-pass for 3 and 4, band-stop for 5. A selector without a filter lights nothing and
// ignores clicks.
TEST_F (Sliders, FilterTypeSelectorLightsThePresentType)
{
    FilteringAudioProcessor filter;
    filter.prepareToPlay (44100.0, 512);
    auto selector = Place<FilterTypeSelector> ({ 20, 20, 40, 120 }, &filter);
    const auto& roles = WindowScheme::GetInstance()->GetPalette().GetRoles();
    const struct { int type, row; } rows[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 5, 3 }, { 6, 0 }, { 9, 0 } };
    for (auto row : rows)
    {
        SCOPED_TRACE (row.type);
        ui.Run ([&] {
            filter.SetFilterType (row.type);
            const auto image = UiHarness::Snapshot (*selector);
            for (int r = 0; r < FilterTypeSelector::numIcons; ++r)
                EXPECT_EQ (CountPixels (image, { 2, r * 30 + 2, 36, 26 }, roles.panelTitle) > 0, r == row.row) << "row " << r;
        });
    }
    ui.Run ([&] {
        filter.SetFilterType (3);
        EXPECT_TRUE (Golden (*selector, "filter_type_selector"));
    });

    auto empty = Place<FilterTypeSelector> ({ 80, 20, 40, 120 }, nullptr);
    ui.Click (*empty, { 20, 20 });
    ui.Run ([&] { EXPECT_EQ (CountPixels (UiHarness::Snapshot (*empty), { 0, 0, 40, 120 }, roles.panelTitle), 0); });
}
