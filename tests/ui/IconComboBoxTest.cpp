// The icon and waveform combo boxes in a real window: a pick in the shared popup sets the value
// with one change message, a dismissed menu changes nothing, the waveform paths against the
// formulas worked out here (negated, as screen y grows downwards), no icons before the first layout, and a golden of the six icons.

#include "tests/ui/UiHarness.h"

#include "ui/CustomMenuItem.h"
#include "ui/PopupWindow.h"
#include "ui/WaveformComboBox.h"

#include <cmath>

namespace
{
// Clicks and keys go through a real window to a WaveformComboBox and the popup it shares with
// other boxes, and the results are read back from the box's index, its value and a count of change
// messages. The drawing tests bypass the popup: they take the icons' paths apart point by point,
// or compare a page of boxes with a stored picture. Icons exist once a box has a size, so a test
// lays its box out before it looks at them. Counts are read after a flush, when posted messages
// have arrived.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class IconComboBoxes : public ::testing::Test
{
protected:
    void SetUp() override { ui.AddTestHandlers ({ DF_FORCE_RIGHT_CLICK, DF_SHOW_MENU }); }
    void TearDown() override
    {
        // The popup is shared, so a menu left open by a failed test would still be there for the
        // next one. It is hidden before the box goes, and the box may already be null where a test
        // released its own.
        ui.Run ([&] {
            PopupWindow::GetShared()->Hide();
            if (box != nullptr)
                box->removeChangeListener (&counter);
        });
        box.reset();
    }

    /** The points of a path, in order. */
    static std::vector<juce::Point<float>> Points (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;
        // Curves and closing elements are skipped, so a path made of straight lines yields one
        // point per vertex, and the count itself shows whether the path has that form.
        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                points.push_back ({ it.x1, it.y1 });
        return points;
    }

    UiHarness ui;
    std::shared_ptr<WaveformComboBox> box;
    ChangeCounter counter;
};
}

TEST_F (IconComboBoxes, ThePickedPictureSetsTheValueOnceAndADismissedMenuChangesNothing)
{
    box = ui.Make<WaveformComboBox> ("Wave");
    ui.Run ([&] { box->addChangeListener (&counter); });
    ui.Show (*box, { 20, 20, 120, 40 });
    ui.Run ([&] { ASSERT_EQ (box->GetNumIcons(), WaveformComboBox::numIcons); });

    // Opens the menu with a click in the middle of the box and reports whether the popup is up
    // with its six rows. It returns the answer instead of asserting, so that a failure ends the
    // calling test.
    const auto open = [&] {
        ui.Click (*box, { 60, 20 });
        ui.Flush();
        bool shown = false;
        ui.Run ([&] { shown = PopupWindow::GetShared()->isVisible() && PopupWindow::GetShared()->GetNumRows() == 6; });
        return shown;
    };
    ASSERT_TRUE (open());
    ui.Click (*PopupWindow::GetShared()->GetRow (2), { 10, 5 });
    ui.Flush();
    ui.Run ([&] {
        // Rows and indices both count from 0, while the menu's item ids start at 1: row 2 is item
        // 3 and index 2.
        EXPECT_EQ (box->GetSelectedItemIndex(), 2);
        EXPECT_EQ ((int) box->GetValue().getValue(), 2);
        EXPECT_EQ (counter.changes, 1);
    });

    // The same picture again, then a menu left with Escape: nothing changes.
    ASSERT_TRUE (open());
    ui.Click (*PopupWindow::GetShared()->GetRow (2), { 10, 5 });
    ui.Flush();
    ASSERT_TRUE (open());
    ui.Key (juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (PopupWindow::GetShared()->isVisible());
        EXPECT_EQ (box->GetSelectedItemIndex(), 2);
        EXPECT_EQ (counter.changes, 1);
    });

    // An owner's value referred to the box's follows it.
    juce::Value owners;
    // Both Value objects now share one source, so the owner's reads 5 in the same step, before a
    // change message needs to arrive.
    ui.Run ([&] {
        owners.referTo (box->GetValue());
        box->SetSelectedItemIndex (WaveformComboBox::noise);
        EXPECT_EQ ((int) owners.getValue(), 5);
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (counter.changes, 2); });
}

TEST_F (IconComboBoxes, TheWavesFollowTheirFormulasAndTheSkewBendsThem)
{
    constexpr int w = 90, h = 20;
    const double pi = juce::MathConstants<double>::pi;
    for (float skew : { 0.0f, 0.4f, -0.7f })
    {
        SCOPED_TRACE (skew);
        box = ui.Make<WaveformComboBox> ("Wave");
        ui.Run ([&] {
            box->setSize (w, h);
            box->SetSkew (skew);
            ASSERT_EQ (box->GetNumIcons(), 6);
            // The sixth icon, the noise, has no formula to compare with and is just counted.
            for (int icon = 0; icon < 5; ++icon)
            {
                auto* drawn = dynamic_cast<const juce::DrawablePath*> (box->GetIcon (icon));
                ASSERT_NE (drawn, nullptr);
                const auto points = Points (drawn->getPath());
                ASSERT_EQ ((int) points.size(), w) << icon;
                for (int x = 0; x < w; ++x)
                {
                    // The width covers one and a half cycles from -pi/2: with 90 px, x = 30 is
                    // pi/2 and x = 60 is 3 pi/2.
                    const double d = x / (double) w * 3.0 * pi - pi / 2.0;
                    // The skew shifts the phase by between 0 and twice its amount, with no shift
                    // at pi. For these three skews the result stays within one turn of the range 0
                    // to 2 pi, so a single correction below brings it back.
                    double e = d + skew * (std::cos (d) + 1.0);
                    e = e < 0.0 ? e + 2.0 * pi : (e > 2.0 * pi ? e - 2.0 * pi : e);
                    const double f = e / (2.0 * pi) - std::floor (e / (2.0 * pi));
                    const double b = e / pi - std::floor (e / pi);
                    // In icon order: sine, falling ramp, rising ramp, triangle, square. At e =
                    // pi/2, f is 0.25 and b is 0.5, which gives 1, 0.5, -0.5, 1 and 1; with h = 20
                    // the drawn y values are -20, -10, 10, -20 and -20.
                    const double expected[] = { std::sin (e), 1.0 - 2.0 * f, 2.0 * f - 1.0, b < 0.5 ? 4.0 * b - 1.0 : 3.0 - 4.0 * b,
                                                ((int) (e / pi)) % 2 == 0 ? 1.0 : -1.0 };
                    EXPECT_FLOAT_EQ (points[(size_t) x].x, (float) x);
                    EXPECT_NEAR (points[(size_t) x].y, -h * expected[icon], 1e-3) << "icon " << icon << " x " << x;
                }
            }
        });
        box.reset();
    }
    // At skew 0 the sine starts at its trough (drawn low: y grows downwards), one and a half
    // cycles.
    const auto sine = Points (WaveformComboBox::MakeWavePath (WaveformComboBox::sine, 300, 10, 0.0f));
    EXPECT_NEAR (sine.front().y, 10.0f, 1e-4);
    EXPECT_NEAR (sine[100].y, -10.0f, 1e-3);
    EXPECT_NEAR (sine[200].y, 10.0f, 1e-3);
}

TEST_F (IconComboBoxes, ABoxWithoutASizeHasNoIconsUntilItsFirstLayout)
{
    box = ui.Make<WaveformComboBox> ("Wave");
    ui.Run ([&] {
        EXPECT_EQ (box->GetNumIcons(), 0);
        box->SetSkew (0.2f);
        EXPECT_EQ (box->GetNumIcons(), 0);
        box->setSize (100, 30);
        EXPECT_EQ (box->GetNumIcons(), 6);
        // The menu's items are the pictures, one per icon, ids from 1.
        const auto menu = box->BuildMenu();
        int id = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            // The macro evaluates its arguments once, so id goes up by one per item and ends as
            // the number of items.
            EXPECT_EQ (it.getItem().itemID, ++id);
            EXPECT_NE (dynamic_cast<CustomMenuItem*> (it.getItem().customComponent.get()), nullptr);
        }
        EXPECT_EQ (id, 6);
    });
}

TEST_F (IconComboBoxes, TheSixWaveformIconsGolden)
{
    auto page = ui.Make<juce::Component>();
    std::vector<std::shared_ptr<WaveformComboBox>> boxes;
    for (int i = 0; i < WaveformComboBox::numIcons; ++i)
        boxes.push_back (ui.Make<WaveformComboBox> ("Wave"));
    ui.Run ([&] {
        page->setSize (2 * 110 + 10, 3 * 45 + 5);
        for (int i = 0; i < WaveformComboBox::numIcons; ++i)
        {
            page->addAndMakeVisible (*boxes[(size_t) i]);
            // Two columns and three rows, 110 by 45 px apart: box 3 is in column 1, row 1, at
            // (115, 50).
            boxes[(size_t) i]->setBounds (5 + (i % 2) * 110, 5 + (i / 2) * 45, 100, 40);
            boxes[(size_t) i]->SetSelectedItemIndex (i);
        }
        EXPECT_TRUE (UiHarness::MatchesGolden (*page, "waveform_icons"));
        for (auto& b : boxes)
            page->removeChildComponent (b.get());
    });
}
