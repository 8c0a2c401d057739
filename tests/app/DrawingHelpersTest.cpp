// The drawing helpers on juce::Images against colours and places worked out by hand: panels
// (nothing drawn, glow rules, narrow panels), the time grid's lines in 4/4, the arrow of an
// unknown direction, the shadow's smallest area, the edge blur against a plain full blur
// computed here, note bars of model patterns, a waveform and the meter images.

#include "AppTestFixture.h"
#include "app/DrawingHelpers.h"
#include "app/PatternDrawing.h"
#include "app/ShadowDrawing.h"
#include "app/WindowScheme.h"
#include "model/PatternData.h"
#include "model/SemitoneArray.h"
#include "model/PeakInquisitor.h"

namespace
{
// The three channels differ, so a swapped channel would show. Red 10 is the background value
// passed to Blend below.
const juce::Colour ground (10, 20, 30);

juce::Image Canvas (int w = 200, int h = 100)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), ground);
    return image;
}

// Compares each pixel exactly, so even a faint antialiased trace counts as drawing.
bool Untouched (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != ground)
                return false;
    return true;
}

// Over the ground, a colour of alpha a gives ground + a x (colour - ground) per channel.
int Blend (int colour, int background, float alpha) { return juce::roundToInt (background + alpha * (colour - background)); }

// Fixes the corner size and the scheme scale, on which the pixel places worked out in the tests
// depend. The scheme lives inside the library fixture's lifetime: it is made after the base SetUp
// and released before the base TearDown.
class Drawing : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        GetOptions().corner_size = 4;
        scheme = std::make_unique<WindowScheme>();
        scheme->SetSchemeScale (1.0);
    }
    void TearDown() override
    {
        scheme.reset();
        LibraryFixture::TearDown();
    }

    PanelStyle Panel (int x, int y, int w, int h, juce::Colour fill, juce::Colour outline) const
    {
        return MakePanelStyle (x, y, w, h, fill, outline);
    }

    std::unique_ptr<WindowScheme> scheme;
};
} // namespace

TEST_F (Drawing, PanelsDrawNothingOffTheRecordAndGlowOnlyInTheDarkModeWithADistinctOutline)
{
    {
        auto image = Canvas();
        juce::Graphics g (image);
        DrawPanelAt (g, 10, 10, 0, 50, juce::Colours::red, juce::Colours::white);
        DrawPanel (g, Panel (20000, 10, 50, 50, juce::Colours::red, juce::Colours::white));
        // The right edge lies at -60 + 50 = -10, short of column 0.
        DrawPanel (g, Panel (-60, 10, 50, 50, juce::Colours::red, juce::Colours::white));
        EXPECT_TRUE (Untouched (image)) << "width 0, x = 20000 and a panel wholly left of 0";
    }

    // Glow shows one pixel outside the outline; the panel spans 20..120 x 20..70.
    struct Case
    {
        int mode;
        juce::Colour fill, outline;
        bool glows;
    };
    // Glow needs both the dark mode and an outline unlike the fill. The second row breaks only the
    // outline condition and the third only the mode, so each is seen to matter by itself.
    const Case cases[] = {
        { SchemePalette::darkMode, juce::Colours::blue, juce::Colours::white, true },
        { SchemePalette::darkMode, juce::Colours::blue, juce::Colours::blue, false },
        { SchemePalette::lightMode, juce::Colours::blue, juce::Colours::white, false },
    };
    for (auto& c : cases)
    {
        scheme->SetColourMode (c.mode);
        auto image = Canvas();
        {
            // The inner scope ends the graphics context, so the drawing is finished before the
            // pixels are read.
            juce::Graphics g (image);
            auto style = Panel (20, 20, 100, 50, c.fill, c.outline);
            style.outerGlow = true;
            DrawPanel (g, style);
        }
        EXPECT_EQ (image.getPixelAt (70, 45), c.fill) << "the fill";
        // The outline covers row 20; the two glow steps rows 19 and 18.
        EXPECT_EQ (image.getPixelAt (70, 18) != ground, c.glows) << "mode " << c.mode << " outline " << c.outline.toString();
        EXPECT_EQ (image.getPixelAt (70, 16), ground) << "the glow is two pixels wide";
    }
}

TEST_F (Drawing, APanelTooNarrowForItsCornersDrawsOnlyTheCornerSquares)
{
    auto image = Canvas();
    {
        juce::Graphics g (image);
        // Thickness 1: the work rectangle is 8 - 1 = 7 wide, not more than 2 x the corner 4.
        auto style = Panel (0, 0, 8, 40, juce::Colours::blue, juce::Colours::white);
        // Corner, fill and outline have three different colours, so a pixel tells which part of
        // the panel painted it.
        style.cornerBackground = juce::Colours::red;
        DrawPanel (g, style);
    }
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::red) << "top-left square of side 5";
    // Row 20 is halfway down the 40 pixel panel, clear of the corner squares at both ends, so only
    // a fill or an outline could reach it.
    EXPECT_EQ (image.getPixelAt (4, 20), ground) << "no fill";
    EXPECT_EQ (image.getPixelAt (0, 20), ground) << "no outline";
}

TEST_F (Drawing, TheTimeGridIn44)
{
    // 100 pixels a beat over 500 pixels; grid-line colour 200, 200, 200 over the ground.
    const auto line = scheme->GetPalette().GetRoles().gridLine;
    // The expected values below are blended from 200, so another palette colour stops the test
    // here instead of failing row after row.
    ASSERT_EQ (line, juce::Colour (200, 200, 200));
    struct Case
    {
        double step;
        bool bright;
        int x;
        float alpha;
        int width;
    };
    // At 100 pixels a beat, x 25 is a quarter beat, x 100 the second beat and x 400 the start of
    // the second bar in 4/4. The beat line is fainter at step 1.0 (0.55) than at step 0.25 (0.75),
    // while the bar line stays at 0.8. With bright off the alpha drops to a quarter.
    const Case cases[] = {
        { 0.25, true, 25, 0.3f, 2 },  { 0.25, true, 100, 0.75f, 1 }, { 0.25, true, 400, 0.8f, 2 },
        { 1.0, true, 100, 0.55f, 1 }, { 1.0, true, 400, 0.8f, 2 },   { 0.25, false, 100, 0.75f * 0.25f, 1 },
        { 0.25, false, 25, 0.3f * 0.25f, 2 },
    };
    for (auto& c : cases)
    {
        auto image = Canvas (500, 10);
        {
            juce::Graphics g (image);
            DrawTimeGrid (g, { 0, 0, 500, 10 }, 100.0, c.step, 4, 4, c.bright);
        }
        const auto at = "step " + juce::String (c.step) + " x " + juce::String (c.x) + (c.bright ? "" : " dim");
        const auto expected = Blend (200, 10, c.alpha);
        for (int i = 0; i < c.width; ++i)
            EXPECT_NEAR (image.getPixelAt (c.x + i, 5).getRed(), expected, 2) << at << " pixel " << i;
        EXPECT_EQ (image.getPixelAt (c.x + c.width, 5), ground) << at << ": the line is " << c.width << " wide";
    }

    // 0.625 is the fifth step of 0.125 and falls on neither a beat nor a bar.
    auto style = GetTimeGridLineStyle (0.625, 0.125, 4, 4);
    EXPECT_EQ (style, (std::pair<float, int> { 0.4f, 1 })) << "a plain grid line";
    // 16.0 is the start of a bar, yet with a step of 8 beats it gets 0.75 and not the 0.8 that the
    // bar line has at finer steps.
    EXPECT_EQ (GetTimeGridLineStyle (16.0, 8.0, 4, 4), (std::pair<float, int> { 0.75f, 2 })) << "steps wider than a beat";
}

TEST_F (Drawing, AnArrowOfAnUnknownDirectionAndAShadowBelowThreeByThreeDrawNothing)
{
    auto image = Canvas();
    {
        juce::Graphics g (image);
        // Direction 5 is the unknown one. Fill and outline are both opaque here, so either of them
        // would show on the canvas.
        DrawArrowTriangle (g, { 10, 10, 40, 40 }, 20, 5, juce::Colours::red, juce::Colours::white, 1.0f);
    }
    EXPECT_TRUE (Untouched (image));

    {
        juce::Graphics g (image);
        // Direction 2 points right. The area's centre is (30, 30), so a size of 20 spans x 20 to
        // 40, and the transparent outline leaves the fill colour unmixed.
        DrawArrowTriangle (g, { 10, 10, 40, 40 }, 20, 2, juce::Colours::red, juce::Colours::transparentBlack, 1.0f);
    }
    EXPECT_EQ (image.getPixelAt (24, 30), juce::Colours::red) << "a right arrow from x 20 to 40 around y 30";

    // The area is the path's container grown by radius + 1, within the clip grown the same:
    // a pixel left of the canvas leaves 2 columns, the first one inside it 3.
    auto canvas = Canvas (10, 10);
    juce::Graphics g (canvas);
    // Makes a path one pixel square. With radius 0 the growth is 1, so the clip 0..10 becomes
    // -1..11. The square at x -1 grows to -2..1 and keeps 2 columns, the one at -2 grows to -3..0
    // and keeps 1, and the one at 0 grows to -1..2 and keeps all 3, the least that is drawn.
    auto pixelAt = [] (float x) { juce::Path p; p.addRectangle (x, 4.0f, 1.0f, 1.0f); return p; };
    EXPECT_FALSE (DrawPathShadow (g, pixelAt (-1.0f), 0, {}, juce::Colours::black));
    EXPECT_FALSE (DrawPathShadow (g, pixelAt (-2.0f), 0, {}, juce::Colours::black));
    EXPECT_TRUE (DrawPathShadow (g, pixelAt (0.0f), 0, {}, juce::Colours::black));
}

TEST (BlurImage, PanelLikeShapesComeOutWithinOneOfAFullBlur)
{
    // The reference: every row, then every column, fully, 2r times.
    auto fullBlur = [] (std::vector<int>& v, int w, int h, int r)
    {
        // One three-wide mean along a line of n values: start is the index of the first and step
        // the distance between neighbours. (y * w, w, 1) therefore walks a row and (x, h, w) a
        // column.
        auto pass = [&] (int start, int n, int step)
        {
            // The line is copied first because each result needs the old value of its left
            // neighbour, which the loop has already overwritten.
            std::vector<int> old (n);
            for (int i = 0; i < n; ++i)
                old[i] = v[start + i * step];
            for (int i = 0; i < n; ++i)
            {
                // Neighbours beyond the border count as 0, so a shape fades towards the edge of
                // the image. The + 1 rounds to the nearest whole number: a sum of 2 gives 3 / 3 =
                // 1, a sum of 1 gives 2 / 3 = 0.
                const int a = i > 0 ? old[i - 1] : 0, c = i < n - 1 ? old[i + 1] : 0;
                v[start + i * step] = (a + old[i] + c + 1) / 3;
            }
        };
        for (int p = 0; p < 2 * r; ++p)
        {
            for (int y = 0; y < h; ++y)
                pass (y * w, w, 1);
            for (int x = 0; x < w; ++x)
                pass (x, h, w);
        }
    };

    struct Case
    {
        int w, h, radius, inset;
    };
    // Each pass spreads the shape by one pixel, so 2r passes carry it 2r pixels. That is 6, 12 and
    // 4 here against insets of 4, 7 and 3, so in each case the blur reaches the image border and
    // the border rule is tested as well.
    const Case cases[] = { { 60, 40, 3, 4 }, { 120, 30, 6, 7 }, { 16, 16, 2, 3 } };
    for (auto& c : cases)
    {
        juce::Image image (juce::Image::SingleChannel, c.w, c.h, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.fillRoundedRectangle (juce::Rectangle<float> ((float) c.w, (float) c.h).reduced ((float) c.inset), 3.0f);
        }
        std::vector<int> reference ((size_t) (c.w * c.h));
        // The reference is read from the image before BlurImage runs, since that call changes the
        // image in place.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                reference[(size_t) (y * c.w + x)] = image.getPixelAt (x, y).getAlpha();
        fullBlur (reference, c.w, c.h, c.radius);
        BlurImage (image, c.radius);

        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                worst = juce::jmax (worst, std::abs (image.getPixelAt (x, y).getAlpha() - reference[(size_t) (y * c.w + x)]));
        EXPECT_LE (worst, 1) << c.w << " x " << c.h << " radius " << c.radius;
    }
}

TEST_F (Drawing, TouchingNotesOfAPatternMakeOneBar)
{
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    auto* notes = pattern->GetNotes();
    ASSERT_NE (notes, nullptr);
    // At 100 pixels a beat: [0, 1) and [1.005, 2) touch; [3, 3.5) stands apart; a note far
    // right of the view is not drawn; row 64 holds one short note (the minimum width 3).
    notes->AddNewNote (60, 0.0, 1.0);
    // The gap of 0.005 beats is half a pixel at this scale, and 1.005 + 0.995 ends the merged bar
    // at beat 2, x 200.
    notes->AddNewNote (60, 1.005, 0.995);
    notes->AddNewNote (60, 3.0, 0.5);
    notes->AddNewNote (60, 40.0, 1.0);
    // 0.01 beats would be a single pixel, so the expected width of 3 can only come from the
    // minimum.
    notes->AddNewNote (64, 2.0, 0.01);

    const auto bars = CollectNoteBars (*pattern, 100.0, 0, { 0, 0, 500, 80 });
    // Five rows (60..64) of 80 / 8 = 10 pixels, centred: rows from y 15, the highest on top.
    struct Expected { int x, width; float y; };
    // The five rows take 50 of the 80 pixels, which leaves (80 - 50) / 2 = 15 above them. Row 64
    // is the top one at y 15, and row 60 lies four rows lower at 15 + 4 x 10 = 55.
    const Expected expected[] = { { 0, 200, 55.0f }, { 300, 50, 55.0f }, { 200, 3, 15.0f } };
    ASSERT_EQ (bars.size(), std::size (expected));
    for (auto& e : expected)
    {
        // Bars are searched for rather than compared by index, so their order is left open. The
        // size check above rules out extra ones.
        const bool found = std::any_of (bars.begin(), bars.end(), [&] (const NoteBar& b) { return b.x == e.x && b.width == e.width && b.y == e.y; });
        EXPECT_TRUE (found) << e.x << " " << e.width << " " << e.y;
    }

    // Drawn: the merged bar is continuous, the gap before the next one empty.
    auto image = Canvas (500, 80);
    {
        juce::Graphics g (image);
        DrawPatternNotes (g, pattern.get(), 100.0, 0, { 0, 0, 500, 80 });
    }
    const auto colour = scheme->GetPalette().GetMiniPatternColour (GetOptions().draw_mini_pattern_color.load());
    // x 100 is where the two touching notes meet, and 320 lies in the separate bar from 300 to
    // 350.
    for (int x : { 5, 100, 150, 195, 320 })
        EXPECT_EQ (image.getPixelAt (x, 55), colour) << x;
    EXPECT_EQ (image.getPixelAt (250, 55), ground);
}

namespace
{
// A source of constant peaks: channel 0 spans 0.5 .. -0.5, channel 1 0.25 .. 0.
struct ConstantPeaks : PeakInquisitor
{
    // The position is ignored and the same peaks come back for each column, so the waveform
    // becomes solid bands whose edges can be worked out.
    bool ReadPeaks (int, double, float& minL, float& maxL, float& minR, float& maxR, int) override
    {
        maxL = 0.5f;
        minL = -0.5f;
        maxR = 0.25f;
        minR = 0.0f;
        return true;
    }
    bool ArePeaksReady() const override { return ready; }
    bool MayPlayRange (double, double) const override { return true; }
    bool ready = true;
};
} // namespace

TEST_F (Drawing, AWaveformDrawsEachChannelInItsQuarterAndMeterImagesTheirGradient)
{
    ConstantPeaks peaks;
    for (bool ready : { true, false })
    {
        peaks.ready = ready;
        auto image = Canvas (20, 80);
        {
            juce::Graphics g (image);
            DrawPatternWaveform (g, juce::Colours::white, peaks, 10.0, 0, { 0, 0, 20, 80 });
        }
        // Quarter 20: channel 0 from 10 to 31, channel 1 from 55 to 61.
        const int lit = ready ? 255 : Blend (255, 10, 0.15f);
        // The channels centre on y 20 and 60. Channel 0 reaches 0.5 x 20 = 10 pixels either way,
        // channel 1 0.25 x 20 = 5 pixels upwards only. Peaks that are not ready draw at alpha
        // 0.15, so red is 10 + 0.15 x 245, about 47.
        for (int y : { 12, 20, 29, 57, 59 })
            EXPECT_NEAR (image.getPixelAt (5, y).getRed(), lit, 2) << "y " << y << (ready ? "" : " not ready");
        // These rows lie above, between and below the two bands.
        for (int y : { 5, 40, 50, 70 })
            EXPECT_EQ (image.getPixelAt (5, y), ground) << "y " << y;
    }

    // Both images start out null and are filled in by the call. The size checks stop the test
    // before pixels are read if one was not made.
    juce::Image background, gradient;
    RenderMeterImages ({ 0, 0, 20, 100 }, background, gradient, MakeCornerRadii (0, 0, 0, 0), true, juce::Colours::red,
                       juce::Colours::green);
    ASSERT_EQ (background.getWidth(), 20);
    ASSERT_EQ (gradient.getHeight(), 100);
    const auto meter = scheme->GetPalette().GetRoles().meterBackground;
    EXPECT_EQ (background.getPixelAt (1, 50).getAlpha(), 0) << "outside the border unit";
    EXPECT_EQ (background.getPixelAt (6, 50), meter);
    EXPECT_EQ (gradient.getPixelAt (3, 50), meter) << "the line thickness round the gradient";
    // Samples near both ends of the gradient, red at the top and green at the bottom. The bounds
    // leave room for the blend a few rows in, and juce::Colours::green has a green value of only
    // 128, hence the lower limit of 100.
    const auto top = gradient.getPixelAt (6, 5), bottom = gradient.getPixelAt (6, 94);
    EXPECT_GT (top.getRed(), 200);
    EXPECT_LT (top.getGreen(), 40);
    EXPECT_GT (bottom.getGreen(), 100);
    EXPECT_LT (bottom.getRed(), 40);
    // x 10 is the middle of the 20 pixel width, so at the same height it must be darker than x 6
    // beside it.
    EXPECT_LT (gradient.getPixelAt (10, 50).getBrightness(), gradient.getPixelAt (6, 50).getBrightness()) << "the centre line";
}
