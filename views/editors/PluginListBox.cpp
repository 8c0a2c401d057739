#include "views/editors/PluginListBox.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "plugins/PluginInfo.h"
#include "plugins/SoundData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerHost.h"
#include "ui/ClickTests.h"
#include "views/editors/PluginRowComponent.h"

PluginListBox::PluginListBox (PluginRowListener* rowListener)
    : juce::ListBox ("SoundListBox", nullptr), listener (rowListener)
{
    TB_ASSERT_MESSAGE_THREAD;
    processorKind = DT_STREAM_PROCESSOR;
    setRowHeight (2 * GetDrawingMetrics().controlHeight);
    setOutlineThickness (0);
    setModel (this);
}

// The rows ask their model while they go: they must go while this model is still whole.
PluginListBox::~PluginListBox() { setModel (nullptr); }

void PluginListBox::SetDataTypes (int listType, int categoryType)
{
    listDataType = listType;
    categoryDataType = categoryType;
}

juce::String PluginListBox::GetDragKind (int dataType)
{
    switch (dataType)
    {
        case DT_INSTRUMENT_PLUGIN: return "INSTRUMENT_SOUND";
        case DT_AUDIO_EFFECT_PLUGIN: return "AUDIO_EFFECT_SOUND";
        case DT_MIDI_EFFECT_PLUGIN: return "MIDI_EFFECT_SOUND";
        default: return {};
    }
}

int PluginListBox::getNumRows()
{
    if (! (GetServerHost() != nullptr) || listDataType == 0)
        return 0;
    return juce::jmax (0, CallServerDirect (listDataType, DF_LIST_SIZE).GetInt());
}

juce::Component* PluginListBox::refreshComponentForRow (int row, bool selected, juce::Component* existing)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* rowComponent = dynamic_cast<PluginRowComponent*> (existing);
    if (! (GetServerHost() != nullptr) || row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new PluginRowComponent (listener, listDataType, row);
    }
    else
    {
        rowComponent->Update (row);
    }
    rowComponent->SetSelected (selected);
    return rowComponent;
}

void PluginListBox::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (listDataType, DF_FOCUS);
    commandRow = row;
    if (event.mods.isCtrlDown())
        return;
    if (IsLeftClick (event))
    {
        selectRow (row);
        CallServer (listDataType, DF_SELECT, ServerValue::FromInt (row));
        updateContent();
    }
}

void PluginListBox::UpdateKeepingRow (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    updateContent();
    if (row >= 0 && row < getNumRows() && getSelectedRow() != row)
    {
        const juce::ScopedValueSetter<bool> quiet (restoring, true);
        selectRow (row, true);
    }
}

void PluginListBox::selectedRowsChanged (int lastRowSelected)
{
    if (lastRowSelected >= 0 && ! restoring)
        CallServer (listDataType, DF_SELECT, ServerValue::FromInt (lastRowSelected));
}

juce::var PluginListBox::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (! juce::ModifierKeys::currentModifiers.isCtrlDown() || rows.isEmpty())
        return {};
    SoundData::Ptr sound (GetSoundItem (listDataType, rows[0]));
    if (sound == nullptr)
        return {};
    auto* info = sound->GetPluginInfo();
    const auto file = info != nullptr && info->filename.isNotEmpty() ? info->filename : sound->GetFilename();
    return GetDragKind (listDataType) + "\n" + file;
}
