/*
 * Shows a heading over the list of loaded plug-ins and keeps that list current. HandleNotification
 * is handed the server's notifications and calls Refresh for the relevant ones; Refresh has the
 * list box read its content again and then repaints. The layout centres the list and leaves a
 * strip free at the bottom.
 */
#include "views/editors/SharedPluginListView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"

SharedPluginListView::SharedPluginListView()
{
    TB_ASSERT_MESSAGE_THREAD;
    label.setText (TRANS ("Currently Loaded Plugins"), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (GetDefaultFontName(), GetDrawingMetrics().fontHeights[2], juce::Font::bold));
    label.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().lightGrey);
    addAndMakeVisible (label);
    // Nothing is shown until the server has been asked.
    listBox.updateContent();
    addAndMakeVisible (listBox);
}

void SharedPluginListView::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    listBox.updateContent();
    listBox.RefreshRows();
    repaint();
}

void SharedPluginListView::HandleNotification (const ServerNotification& notification)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Changes that arrive while the view is hidden are dropped, not queued, so a view shown again
    // needs its own Refresh to catch up.
    if (isVisible() && (notification.target == DT_SONG || notification.target == DT_TRACK || notification.target == DT_RACK))
        Refresh();
}

void SharedPluginListView::resized()
{
    const auto& m = GetDrawingMetrics();
    const int D = 2 * m.borderUnit, T = m.tabHeight, H = m.controlHeight;
    // The list keeps the width of two loaded plug-in rows at any interface scale.
    const int listWidth = 2 * (m.processorItemWidth + m.baseUnit);
    label.setBounds (D, D, getWidth() - 2 * D, T);
    // The list stops 2 * D + H above the bottom edge; a view too short for that gets height 0, not
    // a negative one.
    listBox.setBounds ((getWidth() - listWidth) / 2, T + 2 * D, listWidth, juce::jmax (0, getHeight() - 4 * D - H - T));
}
