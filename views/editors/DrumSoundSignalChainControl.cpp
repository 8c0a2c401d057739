/*
 * Stacks a fixed set of effect slots and reveals as many as are needed through its own height. All
 * slots are placed at every layout; those below the bottom edge are clipped by this component's
 * bounds. The parent decides the width, which Refresh keeps.
 */
#include "views/editors/DrumSoundSignalChainControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
// The drum chain's background: the audio effect list's colour.
juce::Colour ChainBackground() { return GetDrawingPalette().GetColour (21); }
} // namespace

DrumSoundSignalChainControl::DrumSoundSignalChainControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("DrumSoundSignalChainControl");
    for (int i = 0; i < GetDrawingMetrics().drumChainSlots; ++i)
        addAndMakeVisible (slots.add (new DrumSoundStreamProcessorControl()));
}

void DrumSoundSignalChainControl::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& m = GetDrawingMetrics();
    const int n = juce::jmax (0, CallServerDirect (DT_DRUM_SOUND_SIGNAL_CHAIN, DF_LIST_SIZE).GetInt());
    // One row more than there are effects, for the add slot, up to the slots that exist: with 8
    // slots, 3 effects give 4 rows and 8 effects give 8, with no add slot.
    setSize (getWidth(), juce::jmin (slots.size(), n + 1) * m.rowHeight + 2 * m.border);
    for (int i = 0; i < slots.size(); ++i)
    {
        slots[i]->SetSlotIndex (i);
        // Repainted even if the height stays the same, since the effects behind the indexes may
        // have changed.
        slots[i]->repaint();
    }
}

void DrumSoundSignalChainControl::ServerValueChanged (const ServerNotification& n)
{
    for (auto* slot : slots)
        slot->ServerValueChanged (n);
}

void DrumSoundSignalChainControl::resized()
{
    const auto& m = GetDrawingMetrics();
    for (int i = 0; i < slots.size(); ++i)
        slots[i]->setBounds (m.border, m.border + i * m.rowHeight, getWidth() - 2 * m.border, m.rowHeight);
}

void DrumSoundSignalChainControl::paint (juce::Graphics& g)
{
    DrawPanelInRect (g, getLocalBounds(), ChainBackground(), ChainBackground());
}
