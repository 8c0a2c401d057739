/*
 * Fills drop-down lists with output devices, buffer sizes and channels. Channel names, buffer
 * sizes and current settings come from server calls, while device names come from a scan of
 * freshly created device types. The input and output channel fillers share one helper that differs
 * only in the server kind and the options it reads.
 */
#include "engine/gui/AudioDeviceLists.h"

#include "app/AppState.h"
#include "app/OptionsData.h"
#include "app/TextHelpers.h"
#include "engine/AudioInterfaceProcessor.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/DropDownListBox.h"

namespace
{
// A negative selection asks for the stored option; zero or more is a channel index counted from 0.
void FillChannelList (DropDownListBox& list, int mode, int selection, bool output)
{
    TB_ASSERT_MESSAGE_THREAD;
    list.Clear();
    // The fixed channel names need no device queries, and returning here means that mode and
    // selection are not applied.
    if (IsLoadedAsRewireDevice())
    {
        for (int channel = 1; channel <= 64; ++channel)
            list.AddItem ("Rewire Ch " + juce::String (channel));
        return;
    }

    const int kind = output ? DT_AUDIO_OUTPUT_DEVICE : DT_AUDIO_INPUT_DEVICE;
    const int count = CallServerDirect (kind, DF_LIST_SIZE).GetInt();
    for (int i = 0; i < count; ++i)
    {
        const auto name = CallServerDirect (kind, DF_NAME, ServerValue::FromInt (i)).GetString();
        // The text counts from 1 and the value from 0: the first channel reads "1 : name" and
        // carries 0.
        list.AddItemWithValue (juce::String (i + 1) + " : " + TranslateKeepingNumber (name), ServerValue::FromInt (i));
    }

    // In any other mode the list is filled but no channel is selected, even if a selection was
    // passed.
    if (mode != lowChannelList && mode != highChannelList)
        return;
    // The option is chosen by direction and mode: for output in the low mode it is
    // output_channel_low.
    if (selection < 0)
    {
        const auto& options = GetOptions();
        if (output)
            selection = mode == lowChannelList ? options.output_channel_low.load() : options.output_channel_high.load();
        else
            selection = mode == lowChannelList ? options.input_channel_low.load() : options.input_channel_high.load();
    }
    // A stored channel the device lacks leaves the list without a selection.
    if (selection >= 0 && selection < list.GetNumItems())
        list.SetSelectedIndex (selection, false);
}
}

juce::String GetNoAudioDeviceText() { return TRANS ("No Audio Device Selected"); }

std::unique_ptr<DropDownListBox> CreateAudioDeviceList (const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto list = std::make_unique<DropDownListBox> (name, true, true);
    list->SetShowArrows (false);
    list->SetTransparentBackground();

    // Types of their own, as the engine would make them: scanning them leaves the engine's
    // open device alone.
    juce::OwnedArray<juce::AudioIODeviceType> types;
    AudioInterfaceProcessor::CreateDeviceTypes (types);
    for (auto* type : types)
    {
        if (! AudioInterfaceProcessor::IsAcceptedDeviceType (type->getTypeName()))
            continue;
        // JUCE requires a scan before device names are requested. The false below asks for output
        // names rather than input names.
        type->scanForDevices();
        for (const auto& device : type->getDeviceNames (false))
            list->AddItem (device);
    }
    list->AddItem (GetNoAudioDeviceText());
    // Selecting the last entry first makes it the fallback if the server's device is not found
    // below.
    list->SetSelectedIndex (list->GetNumItems() - 1, false);

    const auto current = CallServerDirect (DT_GLOBAL, DF_AUDIO_DEVICE_NAME).GetString();
    // The bound leaves out the closing no-device entry: with three devices there are four items
    // and only 0 to 2 are compared. If two device types list the same name, the first one is
    // selected.
    for (int i = 0; i + 1 < list->GetNumItems(); ++i)
        if (list->GetItemText (i) == current)
        {
            list->SetSelectedIndex (i, false);
            break;
        }
    return list;
}

void FillBufferSizeList (DropDownListBox& list)
{
    TB_ASSERT_MESSAGE_THREAD;
    list.Clear();
    const int count = CallServerDirect (DT_BUFFER_SIZE, DF_LIST_SIZE).GetInt();
    // Without an index DF_SIZE gives the size in use; with one, as in the loop, it gives the size
    // at that place in the list.
    const int current = CallServerDirect (DT_BUFFER_SIZE, DF_SIZE).GetInt();
    for (int i = 0; i < count; ++i)
    {
        const int size = CallServerDirect (DT_BUFFER_SIZE, DF_SIZE, ServerValue::FromInt (i)).GetInt();
        list.AddItemWithValue (juce::String (size) + " " + TRANS ("samples"), ServerValue::FromInt (size));
        // The matching item has just been appended, so its index is the item count less one. If no
        // size matches, this function selects nothing.
        if (size == current)
            list.SetSelectedIndex (list.GetNumItems() - 1, false);
    }
}

void FillInputDeviceList (DropDownListBox& list, int mode, int selection)
{
    FillChannelList (list, mode, selection, false);
}

void FillOutputDeviceList (DropDownListBox& list, int mode, int selection)
{
    FillChannelList (list, mode, selection, true);
}
