#pragma once

#include "views/editors/DrumSoundStreamProcessorControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The selected drum sound's effect chain in the drum sound inspector: a column of slots, one
    per effect and then the add slot, as tall as the chain needs. The slots are made once, as
    many as a chain may hold; the inspector's refresh hands out their indexes. Message thread. */
class DrumSoundSignalChainControl : public juce::Component
{
public:
    DrumSoundSignalChainControl();

    /** Reads the chain's length, sizes the column to it and re-indexes every slot. */
    void Refresh();

    int GetNumSlots() const noexcept { return slots.size(); }
    DrumSoundStreamProcessorControl& GetSlot (int index) const noexcept { return *slots[index]; }
    /** Passes a notification to every slot. */
    void ServerValueChanged (const ServerNotification& notification);

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::OwnedArray<DrumSoundStreamProcessorControl> slots;
};
