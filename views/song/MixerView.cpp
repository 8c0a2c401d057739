/*
 * Arranges one strip per track in a scrolling row, with the last track's strip held apart as the
 * master. RebuildStrips matches the strips to the server's track count, binds each to its index
 * and ends in resized, which places everything. UpdateGui passes notifications to the children
 * while the page is showing, and rebuilds on track changes whether it shows or not.
 */
#include "views/song/MixerView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/TimelineStyle.h"

MixerView::MixerView()
{
    setOpaque (true);
    addAndMakeVisible (viewport);
    // The viewport owns and deletes this content component, but the strips placed in it belong to
    // the vector.
    viewport.setViewedComponent (new juce::Component(), true);
    viewport.setScrollBarsShown (false, true);
    auto& bar = viewport.getHorizontalScrollBar();
    bar.addListener (this);
    // Holding a scroll button moves one strip, never repeats.
    bar.setButtonRepeatSpeed (100000, 0, 0);
    viewport.setSingleStepSizes (GetStripWidth(), 0);
    addAndMakeVisible (miniTimeline);
    addAndMakeVisible (masterStrip);
    // Comes last because it needs the content component and ends by laying out all the children.
    RebuildStrips();
}

MixerView::~MixerView()
{
    viewport.getHorizontalScrollBar().removeListener (this);
    // The content lets go of the strips before the vector deletes them.
    if (auto* content = viewport.getViewedComponent())
        content->removeAllChildren();
    strips.clear();
}

int MixerView::GetStripWidth()
{
    const auto& m = GetDrawingMetrics();
    return 6 * m.border + 2 * m.controlWidth;
}

bool MixerView::IsTimelineShown()
{
    return CallServerDirect (DT_SONG, DF_SHOW_TIMELINE_VIEW).GetBool();
}

void MixerView::RebuildStrips()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Every track but the last scrolls; the last is the master.
    const int n = juce::jmax (0, CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt() - 1);
    // The count of scrolling strips is also the master's index: 9 tracks give strips 0 to 7 and
    // master 8. An empty list is held at 0 by the jmax above.
    masterStrip.SetTrack (n, true);
    auto* content = viewport.getViewedComponent();
    if ((int) strips.size() != n)
    {
        content->removeAllChildren();
        strips.clear();
        for (int i = 0; i < n; ++i)
        {
            strips.push_back (std::make_unique<TrackInspector>());
            content->addAndMakeVisible (*strips.back());
        }
    }
    // Runs even when the count is unchanged, since an index may by now stand for another track.
    for (int i = 0; i < n; ++i)
        strips[(size_t) i]->SetTrack (i, true);
    // Called directly because new strips or a switched timeline view do not change this
    // component's own size.
    resized();
}

void MixerView::resized()
{
    const auto& m = GetDrawingMetrics();
    const int s = m.border, w = GetStripWidth(), n = (int) strips.size();
    const bool showMini = IsTimelineShown();
    miniTimeline.setVisible (showMini);
    miniTimeline.setBounds (s, 0, getWidth() - 2 * s, m.labelHeight + m.controlHeight);
    const int top = showMini ? miniTimeline.getBottom() + 2 * s : s;
    int u = getHeight() - m.controlHeight - top;
    // The row is as wide as its strips until it meets the limit set by the master. With strips of
    // 148, a spacing of 4 and a width of 1000, 4 strips take 592 pixels and 10 are cut to 848.
    viewport.setBounds (s, top, juce::jmin (w * n, getWidth() - w - s), u);
    masterStrip.setBounds (getWidth() - s - w, top, w, u);
    // The content is laid out twice: the first decides whether the bar shows, which takes its height.
    auto* content = viewport.getViewedComponent();
    content->setBounds (0, 0, w * n, u);
    if (viewport.isHorizontalScrollBarShown() && viewport.getHorizontalScrollBar().isVisible())
        u -= m.controlHeight;
    content->setBounds (0, 0, w * n, u);
    for (int i = 0; i < n; ++i)
        strips[(size_t) i]->setBounds (i * w, 0, w, u);
}

void MixerView::paint (juce::Graphics& g)
{
    const auto style = TimelineStyle::Current();
    g.fillAll (style.panelBody);
    if (miniTimeline.isVisible())
    {
        g.setColour (style.headerBand);
        g.fillRect (0, 0, getWidth(), style.controlHeight + style.labelHeight);
    }
}

void MixerView::paintOverChildren (juce::Graphics& g)
{
    const int masterX = masterStrip.getX();
    // A row that stops short of the master does not run under its edge, so no shadow is drawn.
    if (viewport.getRight() < masterX)
        return;
    const auto style = TimelineStyle::Current();
    const int s = style.spacing;
    // The shadow grows from clear to full strength and ends one spacing inside the master strip:
    // with the master at 848, a spacing of 4 and a shadow width of 12 it covers 840 to 852.
    const int right = masterX + s, left = right - style.edgeShadowWidth;
    const int top = miniTimeline.getBottom() + 3 * s;
    g.setGradientFill (juce::ColourGradient (style.edgeShadow.withAlpha (0.0f), (float) left, 0.0f, style.edgeShadow,
                                             (float) right, 0.0f, false));
    g.fillRect (left, top, style.edgeShadowWidth, getHeight() - top);
}

void MixerView::UpdateGui (const ServerNotification& n)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isShowing())
    {
        miniTimeline.UpdateGui (n);
        masterStrip.ServerValueChanged (n);
        for (auto& strip : strips)
            strip->ServerValueChanged (n);
    }
    // Outside the isShowing test, so a hidden page still keeps the right number of strips.
    if ((n.target == DT_SONG || n.target == DT_TRACK) && (n.function == DF_ADD || n.function == DF_REMOVE || n.function == DF_SHOW_MIXER_VIEW))
        RebuildStrips();
}
