/*
 * Connects a tabbed sound list to one processor slot: a row is tried out through the server, then
 * kept, replaced by a plain load, or stopped. auditionedRow carries the trial between calls, with
 * -1 for none; AuditionSound sets it, and StopAudition and AddSound clear it. Closing with 0 ends
 * the trial first, while AddSound settles the slot and closes with 1.
 */
#include "views/editors/PluginBrowserDialog.h"

#include "app/AppState.h"
#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"

#include <cmath>

PluginBrowserDialog::PluginBrowserDialog (int type, int target, bool removeTrack)
    : CommonDialog ({}), browserType (type), removeTrackOnCancel (removeTrack), tabs (this)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("PluginBrowserDialog");
    addAndMakeVisible (tabs);
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);

    // This flag stays on for the whole list setup and is switched off at the end, so a return
    // added in between would leave it on.
    CallServer (DT_AUDITION_INSTRUMENT_SOUND, DF_ACTIVE, {}, ServerValue::FromBool (true));
    auto& list = tabs.GetListView();
    list.ResetSelection();
    if (target == DT_STREAM_PROCESSOR || target == DT_DRUM_SOUND_STREAM_PROCESSOR)
    {
        targetDataType = target;
        list.SetProcessorKind (target);
    }
    tabKind = tabs.GetBuiltInTab().getToggleState() ? 2 : 1;

    SetTitle (type == 1 ? "Instrument Browser" : type == 2 ? "Effect Browser" : type == 3 ? "MIDI Effect Browser" : "");
    listDataType = type == 1 ? DT_INSTRUMENT_PLUGIN : type == 2 ? DT_AUDIO_EFFECT_PLUGIN : type == 3 ? DT_MIDI_EFFECT_PLUGIN : 0;

    tabs.SelectTab (browserType, tabKind);
    list.SetSearchText ({});
    list.RefreshAll();
    tabs.GetSharedView().Refresh();
    list.UpdateList();
    CallServer (DT_INSTRUMENT_PLUGIN_CATEGORY, DF_SELECT);
    tabs.ShowView (0);
    CallServer (DT_AUDITION_INSTRUMENT_SOUND, DF_ACTIVE, {}, ServerValue::FromBool (false));

    // The width follows the interface scale, so 1.5 gives 1200. The height is 90 % of the active
    // window's, 900 for a window of 1000, or 600 when no window is active.
    const int width = (int) (GetInterfaceScale() * 800.0);
    int height = 600;
    if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
        height = (int) std::round (top->getHeight() * 0.9);
    setSize (width, height);
    // Registering comes last, so no notification reaches a half-built dialog; the destructor
    // unregisters first for the same reason.
    RegisterGuiCallback (this);
}

PluginBrowserDialog::~PluginBrowserDialog()
{
    TB_ASSERT_MESSAGE_THREAD;
    UnregisterGuiCallback (this);
    // The content may delete a browser without closing it: the auditioned sound must not stay
    // in the chain, where a later end of audition would take the slot's own processor.
    if (auditionedRow >= 0)
        StopAudition();
    CallServer (targetDataType, DF_SHOW_PLUGIN_BROWSER, ServerValue::FromInt (browserType), ServerValue::FromBool (false));
}

void PluginBrowserDialog::AuditionSound (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (GetSoundItem (listDataType, row) == nullptr || row == auditionedRow)
        return;
    // This also clears the list selection, so SelectRow has to come after it.
    StopAudition();
    CallServer (targetDataType, DF_AUDITION, ServerValue::FromInt (row), ServerValue::FromInt (listDataType));
    auditionedRow = row;
    tabs.GetListView().SelectRow (row);
}

void PluginBrowserDialog::StopAudition()
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (targetDataType, DF_AUDITION, ServerValue::FromBool (false), ServerValue::FromInt (listDataType));
    tabs.GetListView().ResetSelection();
    auditionedRow = -1;
}

void PluginBrowserDialog::AddSound (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Without the test for row >= 0, a row of -1 would equal the idle auditionedRow and be taken
    // for a running trial.
    if (row >= 0 && row == auditionedRow)
    {
        // Keeps the sound that is already in the slot.
        CallServer (targetDataType, DF_AUDITION, ServerValue::FromBool (true), ServerValue::FromInt (listDataType));
        // Cleared so that the destructor does not stop the sound that was just kept.
        auditionedRow = -1;
    }
    else
    {
        CallServer (targetDataType, DF_LOAD, ServerValue::FromInt (row), ServerValue::FromInt (listDataType));
    }
    NotifyGui (DT_PLUGIN, DF_SELECT);
    NotifyGui (DT_PLUGIN, DF_SELECT_ALL);
    CloseDialog (1);
}

void PluginBrowserDialog::CloseDialog (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsFinished())
        return;
    // The stop request goes out even when nothing is on trial. It leaves auditionedRow at -1, so
    // the destructor does not send it again.
    if (result == 0)
    {
        StopAudition();
        if (removeTrackOnCancel)
            CallServer (DT_TRACK, DF_REMOVE);
    }
    CommonDialog::CloseDialog (result);
}

void PluginBrowserDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int M = m.marginSize, T = m.tabHeight;
    tabs.setBounds (M, M + T, getWidth() - 2 * M, getHeight() - 2 * M - T);
}

void PluginBrowserDialog::buttonClicked (juce::Button* button)
{
    if (button == &GetOkButton())
    {
        StopAudition();
        auto& list = tabs.GetListView();
        AddSound (list.isVisible() ? list.GetSelectedRow() : 0);
        return;
    }
    CommonDialog::buttonClicked (button);
}

void PluginBrowserDialog::UpdateGui (const ServerNotification& notification)
{
    TB_ASSERT_MESSAGE_THREAD;
    tabs.HandleNotification (notification);
    // auditionedRow is a place in the shown list, and after a category change that place may hold
    // another sound.
    if (PluginListView::IsCategoryDataType (notification.target))
        StopAudition();
}
