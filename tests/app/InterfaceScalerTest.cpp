// The interface scaler over injected display figures: the dpi default, the maximum that keeps
// the minimum window on a 1920 x 1040 user area, the limits of SetScaleFactor, a chosen scale
// that a later default leaves alone, and one rebuild for several changes in a row.

#include "AppTestFixture.h"
#include "app/InterfaceScaler.h"
#include "app/WindowScheme.h"

namespace
{
class Scaler : public LibraryFixture
{
protected:
    void SetDpi (double dpi)
    {
        // Only the dpi is replaced in the current figures, so the user area that the maximum scale
        // depends on stays the same.
        auto figures = GetDisplayFigures();
        figures.dpi = dpi;
        SetDisplayFigures (figures);
    }
};
} // namespace

TEST_F (Scaler, TheDefaultScaleFollowsTheDpi)
{
    WindowScheme scheme;
    InterfaceScaler scaler;
    scaler.CalculateMaxScaleFactor();
    // The expected values fit the square root of dpi / 96 cut to two decimals and held at 1.0 or
    // more: 144 / 96 = 1.5, whose root 1.2247 gives 1.22, and 216 / 96 = 2.25 gives 1.5.
    const std::pair<double, double> cases[] = { { 72.0, 1.0 }, { 96.0, 1.0 }, { 144.0, 1.22 }, { 216.0, 1.5 } };
    for (auto [dpi, scale] : cases)
    {
        SetDpi (dpi);
        EXPECT_DOUBLE_EQ (scaler.CalculateDefaultScale(), scale) << "dpi " << dpi;
    }
}

TEST_F (Scaler, TheMaximumKeepsTheMinimumWindowOnTheScreenAndSetScaleFactorKeepsToTheLimits)
{
    WindowScheme scheme;
    InterfaceScaler scaler;
    EXPECT_DOUBLE_EQ (scaler.GetMaxScale(), 10.0) << "before the maximum is computed";
    scaler.CalculateMaxScaleFactor();
    // The height decides: 1040 / 473 is 2.198, less than 1920 / 845 at 2.27. Rounding up to 2.2
    // would need 1040.6 pixels of the 1040 there are.
    EXPECT_DOUBLE_EQ (scaler.GetMaxScale(), 2.19) << "floor (min (1920 / 845, 1040 / 473) x 100) / 100";

    scaler.SetScaleFactor (5.0, false);
    EXPECT_DOUBLE_EQ (GetOptions().ui_scale.load(), 2.19);
    scaler.SetScaleFactor (0.5, false);
    EXPECT_DOUBLE_EQ (GetOptions().ui_scale.load(), 0.75);
    EXPECT_DOUBLE_EQ (GetInterfaceScale(), 0.75) << "the scaler exists";
    // SetScaleFactor stores the option at once but defers the rebuild, so the update is flushed
    // before the scheme's metrics are read.
    scaler.FlushUpdate();
    EXPECT_DOUBLE_EQ (scheme.GetMetrics().scale, 0.75) << "the update rebuilds the scheme";

    EXPECT_DOUBLE_EQ (scaler.SliderPositionToScale (scaler.ScaleToSliderPosition()), 0.75);
    // The slider runs linearly from 0.75 to 2.19, so the default scale of 1.0 sits at (1.0 - 0.75)
    // / (2.19 - 0.75).
    EXPECT_NEAR (scaler.DefaultSliderPosition(), 0.25 / 1.44, 1e-12);
}

TEST_F (Scaler, AChosenScaleSurvivesALaterDefault)
{
    WindowScheme scheme;
    InterfaceScaler scaler;
    scaler.CalculateMaxScaleFactor();

    // Without a main window a default is stored until a scale is chosen.
    scaler.SetDefaultScale (1.22);
    EXPECT_DOUBLE_EQ (GetOptions().ui_scale.load(), 1.22);
    EXPECT_EQ (scheme.GetMetrics().baseUnit, juce::roundToInt (65 * 1.22)) << "the scheme's sizes follow";

    // Both options are written directly to stand for a user's choice; the flag is what makes the
    // next default leave 1.5 alone.
    GetOptions().ui_scale = 1.5;
    GetOptions().ui_scale_set = true;
    scaler.SetDefaultScale (1.22);
    EXPECT_DOUBLE_EQ (GetOptions().ui_scale.load(), 1.5);

    SetMainWindowStateQuery ([] { MainWindowState s; s.exists = true; return s; });
    scaler.SetDefaultScale (1.0);
    EXPECT_DOUBLE_EQ (GetOptions().ui_scale.load(), 1.5) << "with a main window, too";
    // The query outlives the test, so it is cleared here for the tests that follow.
    SetMainWindowStateQuery ({});
}

TEST_F (Scaler, SeveralChangesInARowRebuildOnce)
{
    WindowScheme scheme;
    InterfaceScaler scaler;
    scaler.CalculateMaxScaleFactor();
    int rebuilds = 0;
    bool reopened = false;
    scaler.SetRebuildHook ([&] (bool reopen) { ++rebuilds; reopened = reopen; });
    SetMainWindowStateQuery ([] { MainWindowState s; s.exists = true; return s; });

    // The scheme has already been built by now, so the test counts from this figure and not from
    // zero.
    const int builds = scheme.GetSchemeBuildCount();
    scaler.SetScaleFactor (1.1, false);
    scaler.SetScaleFactor (1.3, false);
    scaler.SetControlWidthToHeightRatio (1.8);
    EXPECT_EQ (rebuilds, 0) << "deferred";
    // The three changes share one pending update, which runs only when messages are handled.
    PumpMessagesFor (100);
    EXPECT_EQ (rebuilds, 1);
    EXPECT_TRUE (reopened) << "the ratio comes from the options dialog";
    EXPECT_EQ (scheme.GetSchemeBuildCount(), builds + 1);
    EXPECT_DOUBLE_EQ (scheme.GetMetrics().scale, 1.3);
    EXPECT_TRUE (GetOptions().ui_scale_set.load()) << "a ratio change marks the scale as chosen";
    SetMainWindowStateQuery ({});
}
