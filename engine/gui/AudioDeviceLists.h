#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class DropDownListBox;

/** The drop-down fillers through which the options dialog and the recording calibration choose
    the audio device, its buffer size and its channel ranges. They read the server; they never
    change the device themselves. Message thread. */

/** The text of the list's last entry, which stands for no device. */
juce::String GetNoAudioDeviceText();

/** A new drop-down of the output devices of every device type the engine runs, created as the
    engine creates its own, then "No Audio Device Selected"; the server's device is selected,
    else the last entry. */
std::unique_ptr<DropDownListBox> CreateAudioDeviceList (const juce::String& name);

/** The open device's buffer sizes as "N samples" (value N), the current size selected. */
void FillBufferSizeList (DropDownListBox& list);

/** Modes of the channel lists: which option a negative selection stands for. */
enum ChannelListMode { lowChannelList = 0, highChannelList = 1, unselectedChannelList = 2 };

/** The open device's input channels as "N : name" (value N - 1); in the low and high modes the
    selection, or the option's channel when the selection is negative, is selected. Loaded as a
    ReWire device, the 64 ReWire channels instead. */
void FillInputDeviceList (DropDownListBox& list, int mode, int selection);
/** The same for the output channels. */
void FillOutputDeviceList (DropDownListBox& list, int mode, int selection);
