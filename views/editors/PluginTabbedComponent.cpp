/*
 * Switches one list view between built-in sounds and hosted plug-ins, and can show a second view
 * in its place. A click on either list tab stops the audition, then SelectTab derives the data
 * types from browser type and tab, hands them to the list view and asks the server for a query,
 * and ShowView brings the list up. The browser type is remembered from the last SelectTab call and
 * reused by tab clicks, so the holder has to call SelectTab with a type from 1 to 3 before tabs
 * can pick a list.
 */
#include "views/editors/PluginTabbedComponent.h"

#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"
#include "views/editors/PluginRowListener.h"

PluginTabbedComponent::PluginTabbedComponent (PluginRowListener* rowListener)
    : listener (rowListener), listView (rowListener)
{
    TB_ASSERT_MESSAGE_THREAD;
    builtInTab.SetTarget (DT_PLUGIN_LIST, DF_IS_INTERNAL_PLUGIN, -1);
    pluginTab.SetTarget (DT_PLUGIN_LIST, DF_IS_EXTERNAL_PLUGIN, -1);
    for (auto* tab : { &builtInTab, &pluginTab })
    {
        tab->setRadioGroupId (tabRadioGroup);
        tab->setClickingTogglesState (true);
        tab->addListener (this);
        addAndMakeVisible (tab);
    }
    // Set silently: the listener is already attached, and a click notice would run SelectTab while
    // the browser type is still 0.
    builtInTab.setToggleState (true, juce::dontSendNotification);
    sharedTab.setRadioGroupId (tabRadioGroup);
    sharedTab.setClickingTogglesState (true);
    sharedTab.addListener (this);
    addChildComponent (sharedTab);

    const auto& roles = GetDrawingPalette().GetRoles();
    moreButton.setColour (juce::TextButton::buttonColourId, roles.highlight);
    moreButton.setColour (juce::TextButton::buttonOnColourId, roles.highlight);
    moreButton.setColour (juce::TextButton::textColourOffId, roles.background);
    moreButton.setColour (juce::TextButton::textColourOnId, roles.background);
    moreButton.SetFont (juce::Font ((float) GetDrawingMetrics().controlHeight * 0.6f, juce::Font::bold));
    moreButton.addListener (this);
    addChildComponent (moreButton);
    moreButton.setVisible (! GetOptions().kiosk_mode);
    addAndMakeVisible (listView);
    addChildComponent (sharedView);
}

PluginTabbedComponent::~PluginTabbedComponent()
{
    builtInTab.removeListener (this);
    pluginTab.removeListener (this);
    sharedTab.removeListener (this);
    moreButton.removeListener (this);
}

// The list data type is the same for both tabs; the category type and the tab kind sent with the
// query tell them apart. Type 2 with tab kind 1 gives the audio effect list with the plug-in
// categories, and with tab kind 2 the same list with the built-in categories.
void PluginTabbedComponent::SelectTab (int type, int tabKind)
{
    TB_ASSERT_MESSAGE_THREAD;
    browserType = type;
    const bool plugins = tabKind == 1;
    switch (type)
    {
        case 1:
            listDataType = DT_INSTRUMENT_PLUGIN;
            builtInTab.setButtonText ("Tinderbolt Instruments");
            categoryDataType = plugins ? DT_INSTRUMENT_PLUGIN_CATEGORY : DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY;
            break;
        case 2:
            listDataType = DT_AUDIO_EFFECT_PLUGIN;
            builtInTab.setButtonText ("Tinderbolt Effects");
            categoryDataType = plugins ? DT_AUDIO_EFFECT_PLUGIN_CATEGORY : DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY;
            break;
        case 3:
            listDataType = DT_MIDI_EFFECT_PLUGIN;
            categoryDataType = plugins ? DT_MIDI_EFFECT_PLUGIN_CATEGORY : DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY;
            break;
        // Any other type keeps the data types of the call before, which are 0 at first, and they
        // are still passed on below.
        default: break;
    }
    // The view takes the new types and drops its old selection before the query is asked, so that
    // old row numbers are not carried into the new results.
    listView.SetListType (browserType, listDataType, categoryDataType);
    CallServer (listDataType, DF_BUILD_SEARCH_QUERY, ServerValue::FromInt (categoryDataType), {}, ServerValue::FromInt (tabKind));
}

void PluginTabbedComponent::ShowView (int view)
{
    TB_ASSERT_MESSAGE_THREAD;
    listView.setVisible (view == 0);
    sharedView.setVisible (view == 2);
    // This notice is made here and handed over whichever view was asked for, so the second view
    // need not wait for one from the server.
    sharedView.HandleNotification (ServerNotification (DT_RACK, 0, {}, {}, {}));
}

void PluginTabbedComponent::HandleNotification (const ServerNotification& notification)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Both views hear each notice, even while hidden, so neither misses a change made while the
    // other is in front.
    listView.HandleNotification (notification);
    sharedView.HandleNotification (notification);
}

void PluginTabbedComponent::resized()
{
    const auto& m = GetDrawingMetrics();
    const int R = m.baseUnit, B = m.controlWidth, H = m.controlHeight, S = m.scrollBarWidth, D = 2 * m.borderUnit;
    moreButton.setBounds (0, 0, R + 2 * B, H);
    // This offset equals the width of the list view's left column, so the first tab lines up with
    // the search field below. With a base unit of 10, control width 60 and scroll bar width 12,
    // both start at 142.
    builtInTab.setBounds (R + 2 * B + S, 0, B, H);
    pluginTab.setBounds (builtInTab.getRight(), 0, B, H);
    sharedTab.setBounds (pluginTab.getRight(), 0, B, H);
    const int top = pluginTab.getBottom() + D;
    listView.setBounds (0, top, getWidth(), getHeight() - top);
    sharedView.setBounds (listView.getBounds());
}

void PluginTabbedComponent::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == &moreButton)
    {
        // Handled ahead of the toggle test, because this button is not made a toggle here and the
        // test would drop its click.
        CallServer (DT_GLOBAL, DF_SHOW_STORE, ServerValue::FromBool (true), ServerValue::FromString ("Sounds"), ServerValue::FromString ({}));
        return;
    }
    // Turning one tab on turns the others of its radio group off, and a tab going off can report a
    // click as well. Only the one now on may switch the view.
    if (! button->getToggleState())
        return;
    if (button == &pluginTab || button == &builtInTab)
    {
        // Stopped before the list changes, while the audition still belongs to the rows on show.
        if (listener != nullptr)
            listener->StopAudition();
        ShowTouchKeyboard();
        // Genres are shown for the built-in sounds only.
        listView.GetFilter().SetGenresVisible (button == &builtInTab);
        SelectTab (browserType, button == &pluginTab ? 1 : 2);
        ShowView (0);
    }
    else if (button == &sharedTab)
    {
        ShowTouchKeyboard();
        ShowView (2);
    }
}
