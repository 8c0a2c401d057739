/*
 * Builds the "Tap BPM" button with a metrics-based size and relative-only MIDI learn.
 */
#include "views/song/BpmTapButton.h"

#include "app/SchemeMetrics.h"

BpmTapButton::BpmTapButton() : ButtonControl ("Tap BPM")
{
    const auto& m = GetDrawingMetrics();
    setSize (2 * m.controlWidth + 2 * m.border, m.rowHeight);
    SetMidiLearnRelativeOnly();
}
