#pragma once

#include <juce_core/juce_core.h>

class SetData;
class SongData;

/** The song model's standing rules, as texts of what broke (empty: all hold): output racks
    are in the bank; the master track and the master rack are last; the instrument index names
    an instrument slot while has-instrument is set; notes lie in their pitch row; a clip's
    scene index equals its slot; selected indexes are -1 or in range; no curve, live-control
    link or track output aims at a track, rack, chain or slot outside the model. Under the
    server lock. */
juce::StringArray BrokenInvariants (const SongData& song, const SetData* set = nullptr);
