// The store banner as the store's home page shows it, in a real window: the current banner's
// image fitted without changing its shape, shown again at each change, the fallback logo
// without banners, and a click through the window's peer that follows the banner.

#include "home/screen/HomeScreenBanners.h"
#include "home/screen/StoreBannerView.h"
#include "app/WindowScheme.h"
#include "tests/ui/UiHarness.h"

#include <gtest/gtest.h>

namespace
{
juce::File Goldens() { return GetSourceDirectory().getChildFile ("tests/home/golden"); }

/** A 300 x 100 banner: its colour, a white frame and a caption. */
juce::Image BannerImage (juce::Colour colour, const juce::String& caption)
{
    juce::Image image (juce::Image::ARGB, 300, 100, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    g.setColour (juce::Colours::white);
    g.drawRect (image.getBounds(), 4);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 36.0f, juce::Font::bold));
    g.drawText (caption, image.getBounds(), juce::Justification::centred);
    return image;
}

class StoreBannerViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.Run ([this] {
            CreateHomeBannerSets();
            GetBannerClickHooks().openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (true)); };
            GetBannerClickHooks().showStorePage = [this] (const juce::String& page) { pages.add (page); };
        });
    }

    void TearDown() override
    {
        view.reset();
        ui.Run ([] {
            DeleteHomeBannerSets();
            GetBannerClickHooks() = {};
        });
    }

    void SetBanners()
    {
        ui.Run ([] {
            HomeBanner sale, loops;
            sale.bannerId = 5;
            sale.image = BannerImage (juce::Colour (190, 30, 45), "SALE");
            sale.displayTime = 600;       // the test steps the rotation itself
            sale.targetUrl = "https://www.example.com/sale";
            loops.bannerId = 6;
            loops.image = BannerImage (juce::Colour (0, 120, 200), "LOOPS");
            loops.displayTime = 600;
            loops.storeTargetPage = "Loops";
            GetBannerSet (BannerSet::store)->SetBanners ({ sale, loops });
        });
    }

    void ShowView()
    {
        view = ui.Make<StoreBannerView>();
        ui.Run ([this] { ui.Show (*view, { 100, 100, 400, 200 }); });
        ui.Flush();
    }

    /** The view as the window shows it, over the window's own background (message thread). */
    juce::Image OnWindow() const
    {
        return UiHarness::Snapshot (ui.GetContent()).getClippedImage (view->getBoundsInParent());
    }

    juce::Colour Pixel (int x, int y)
    {
        juce::Colour c;
        ui.Run ([&] { c = UiHarness::Snapshot (*view).getPixelAt (x, y); });
        return c;
    }

    UiHarness ui;
    std::shared_ptr<StoreBannerView> view;
    juce::StringArray opened, pages;
};
} // namespace

TEST_F (StoreBannerViewTest, TheCurrentBannerFillsTheViewsWidthKeepingItsShapeAndFollowsEachChange)
{
    SetBanners();
    ShowView();
    std::shared_ptr<HomeScreenBanners> set;
    ui.Run ([&] {
        set = GetBannerSet (BannerSet::store);
        EXPECT_TRUE (set->IsActive()) << "a showing store banner rotates the set";
        EXPECT_EQ (set->getTimerInterval(), 600000);
        EXPECT_TRUE (UiHarness::ImageMatchesGolden (OnWindow(), Goldens(), "store_banner_sale"));
    });
    // 300 x 100 in 400 x 200: 400 x 133 from y 33 down, nothing above or below.
    EXPECT_EQ (Pixel (200, 40), juce::Colour (190, 30, 45));
    EXPECT_EQ (Pixel (200, 160), juce::Colour (190, 30, 45));
    EXPECT_EQ (Pixel (200, 20).getAlpha(), 0);
    EXPECT_EQ (Pixel (200, 180).getAlpha(), 0);
    EXPECT_EQ (Pixel (1, 100), juce::Colours::white) << "the frame reaches the view's left edge";

    ui.Run ([&] { set->timerCallback(); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (view->GetChangesShown(), 2) << "the first banner's notice and this one";
        EXPECT_TRUE (UiHarness::ImageMatchesGolden (OnWindow(), Goldens(), "store_banner_loops"));
    });
    EXPECT_EQ (Pixel (200, 40), juce::Colour (0, 120, 200));

    // A language change makes the sets again; the showing view stays the store set's target.
    ui.Run ([&] {
        RecreateHomeBannerSets();
        set = GetBannerSet (BannerSet::store);
        EXPECT_TRUE (set->IsActive());
        EXPECT_EQ (set->GetTarget(), view.get());
    });
    SetBanners();
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (view->GetChangesShown(), 3) << "the new set's first banner reached the view"; });

    // Hidden, the set stops and forgets the view.
    ui.Run ([&] { view->setVisible (false); });
    ui.Run ([&] {
        EXPECT_FALSE (set->IsActive());
        EXPECT_FALSE (set->isTimerRunning());
        EXPECT_EQ (set->GetTarget(), nullptr);
    });
}

TEST_F (StoreBannerViewTest, AClickOpensTheBannersWebPageOrElseItsStorePage)
{
    SetBanners();
    ShowView();
    ui.Click (*view, { 200, 100 });
    ui.Flush();
    EXPECT_EQ (opened, juce::StringArray ("https://www.example.com/sale"));
    EXPECT_TRUE (pages.isEmpty());

    ui.Run ([] { GetBannerSet (BannerSet::store)->timerCallback(); });
    ui.Click (*view, { 200, 100 });
    ui.Flush();
    EXPECT_EQ (opened.size(), 1);
    EXPECT_EQ (pages, juce::StringArray ("Loops"));

    // A press that leaves the view before its release is no click.
    ui.Press (*view, { 200, 100 }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (*view, { 200, 260 });
    ui.Release (*view, { 200, 260 }, {});
    ui.Flush();
    EXPECT_EQ (pages.size(), 1);
}

TEST_F (StoreBannerViewTest, WithoutBannersTheLogoShowsAndAClickDoesNothing)
{
    ShowView();
    ui.Run ([&] {
        EXPECT_TRUE (GetCurrentBannerImage().isValid()) << "the home-screen logo";
        EXPECT_TRUE (UiHarness::ImageMatchesGolden (OnWindow(), Goldens(), "store_banner_fallback", 16));
    });
    ui.Click (*view, { 200, 100 });
    ui.Flush();
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (pages.isEmpty());
}
