/*
 * Keeps the store banner set informed of whether this view is on screen. Visibility and parent
 * changes both lead to UpdateTarget, which makes the view the set's target or withdraws it, and a
 * BannerChanged message then causes a repaint with the current image. The targeting flag remembers
 * what the set was last told, so repeated callbacks do nothing and the destructor withdraws just
 * what was registered.
 */
#include "home/screen/StoreBannerView.h"

#include "app/CustomMessage.h"
#include "home/screen/HomeScreenBanners.h"
#include "platform/Threading.h"

StoreBannerView::StoreBannerView()
{
    setName ("StoreBanner");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StoreBannerView::~StoreBannerView()
{
    if (targeting)
        if (auto set = GetBannerSet (BannerSet::store))
        {
            set->SetTarget (nullptr);
            set->SetActive (false);
        }
}

void StoreBannerView::UpdateTarget()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool showing = isShowing();
    if (showing == targeting)
        return;
    auto set = GetBannerSet (BannerSet::store);
    // The flag is still unchanged here, so the next callback tries again once a set exists.
    if (set == nullptr)
        return;
    targeting = showing;
    set->SetTarget (showing ? this : nullptr);
    set->SetActive (showing);
}

void StoreBannerView::visibilityChanged() { UpdateTarget(); }
void StoreBannerView::parentHierarchyChanged() { UpdateTarget(); }

void StoreBannerView::paint (juce::Graphics& g)
{
    const auto image = GetCurrentBannerImage();
    if (image.isValid())
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);
}

void StoreBannerView::mouseUp (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A drag, or a release outside the view, does not follow the banner.
    if (e.mouseWasClicked() && getLocalBounds().contains (e.getPosition()))
        ClickCurrentStoreBanner();
}

void StoreBannerView::handleMessage (const juce::Message& message)
{
    if (auto* custom = dynamic_cast<const CustomMessage*> (&message))
        if (custom->id == (int) MessageId::BannerChanged)
        {
            ++changesShown;
            repaint();
        }
}
