/*
 * Keeps a search field, a row list and a category filter in step with the server. Typed or set
 * text passes through SetSearchText, which asks for a query; notifications then come in through
 * HandleNotification, which refreshes rows and filter. keptRow, the row last given to SelectRow,
 * is shared by the update methods so that it can be selected again when results return.
 * SetListType has to name the kind of list first, because each search sends the types stored
 * there.
 */
#include "views/editors/PluginListView.h"

#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"

bool PluginListView::IsCategoryDataType (int t) noexcept
{
    // Both tests rest on the numeric order of the data types: a value lying between either pair of
    // ends counts as a category.
    return (t >= DT_INSTRUMENT_PLUGIN_CATEGORY && t <= DT_MIDI_EFFECT_PLUGIN_CATEGORY)
        || (t >= DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY && t <= DT_GENRE_SOUND_CATEGORY);
}

PluginListView::PluginListView (PluginRowListener* listener) : filter (listener), listBox (listener)
{
    TB_ASSERT_MESSAGE_THREAD;
    searchField.SetEmptyText ("Enter Search Term");
    searchField.AddListener (this);
    addAndMakeVisible (searchField);
    addAndMakeVisible (filter);
    addAndMakeVisible (listBox);
}

void PluginListView::SetListType (int listType, int listData, int categoryData)
{
    TB_ASSERT_MESSAGE_THREAD;
    listDataType = listData;
    categoryDataType = categoryData;
    filter.GetControl().SetCategoryType (categoryData);
    listBox.SetDataTypes (listData, categoryData);
    // The kept row is an index into the former list. Left in place, the next update could select
    // an unrelated row of the new one.
    keptRow = -1;
    listBox.deselectAllRows();
    filter.GetControl().Refresh();
    listBox.updateContent();
    listBox.repaint();
    if (listType >= 1 && listType <= 3)
        listBox.scrollToEnsureRowIsOnscreen (0);
}

void PluginListView::SetSearchText (const juce::String& text)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Only leading blanks go, so a blank typed between two words survives: "  warm " is sent as
    // "warm ".
    searchText = text.trimStart();
    CallServer (listDataType, DF_BUILD_SEARCH_QUERY, ServerValue::FromInt (categoryDataType), ServerValue::FromString (searchText));
    // The field is rewritten only where trimming or a caller made it differ.
    if (searchField.GetText() != searchText)
        searchField.SetText (searchText, false);
    searchField.repaint();
}

void PluginListView::ResetSelection()
{
    keptRow = -1;
    listBox.deselectAllRows();
    resized();
}

void PluginListView::SelectRow (int row)
{
    keptRow = row;
    listBox.selectRow (row);
}
int PluginListView::GetSelectedRow() const { return listBox.getSelectedRow(); }
void PluginListView::UpdateList() { listBox.UpdateKeepingRow (keptRow); }
void PluginListView::SetProcessorKind (int dataType) { listBox.SetProcessorKind (dataType); }

void PluginListView::RefreshFilter() { filter.Rebuild(); }

void PluginListView::RefreshAll()
{
    listBox.UpdateKeepingRow (keptRow);
    listBox.repaint();
}

void PluginListView::HandleNotification (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The query function is not among these, so a notice of the query sent below does not clear
    // the field and send another.
    const bool categoryEdit = IsCategoryDataType (n.target)
        && (n.function == DF_ADD || n.function == DF_REMOVE || n.function == DF_REMOVE_FROM_LIST || n.function == DF_CUT
            || n.function == DF_PASTE || n.function == DF_SELECT);
    if (categoryEdit)
    {
        searchField.SetText ({}, false);
        searchField.repaint();
        SetSearchText ({});
        ShowTouchKeyboard();
    }
    if (n.function == DF_BUILD_SEARCH_QUERY || IsCategoryDataType (n.target)
        || (n.target >= DT_INSTRUMENT_PLUGIN && n.target <= DT_MIDI_EFFECT_PLUGIN))
    {
        RefreshAll();
        RefreshFilter();
    }
}

void PluginListView::resized()
{
    const auto& m = GetDrawingMetrics();
    const int s = m.borderUnit, H = m.controlHeight;
    const int L = m.scrollBarWidth + 2 * m.controlWidth + m.baseUnit;
    searchField.setBounds (L, 2 * s, getWidth() - L, H);
    const int bottom = searchField.getBottom();
    // The filter starts above the list by a tab's height and two border units. With a border unit
    // of 1, control height 20 and tab height 18, the field ends at 22, the filter starts at 3 and
    // the list at 23. A taller tab is held at 0.
    const int filterTop = juce::jmax (0, bottom + s - 2 * s - m.tabHeight);
    filter.setBounds (0, filterTop, L, getHeight() - filterTop);
    listBox.setBounds (L, bottom + s, getWidth() - L, getHeight() - 2 * s - bottom);
}

void PluginListView::textEditorTextChanged (juce::TextEditor&)
{
    SetSearchText (searchField.GetText());
}

void PluginListView::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    searchField.SetText ({}, false);
    searchField.repaint();
    SetSearchText ({});
}
