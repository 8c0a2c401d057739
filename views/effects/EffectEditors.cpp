/*
 * Fills the table that leads from a plug-in type number to the function that builds its editor.
 * Only function pointers are stored here; an editor is made when its creator is called with a
 * plug-in.
 */
#include "views/effects/EffectEditors.h"

#include "plugins/EditorCreatorTable.h"
#include "views/effects/AutoWahUI.h"
#include "views/effects/BitCrusherUI.h"
#include "views/effects/ChorusUI.h"
#include "views/effects/CompressorUI.h"
#include "views/effects/DelayUI.h"
#include "views/effects/DriveUI.h"
#include "views/effects/DynFilterControls.h"
#include "views/effects/EqualizerUI.h"
#include "views/effects/FilterControls.h"
#include "views/effects/FlangerUI.h"
#include "views/effects/GaterUI.h"
#include "views/effects/LFOUI.h"
#include "views/effects/LimiterUI.h"
#include "views/effects/Reverb_Editor.h"

namespace
{
// One instance per editor and processor pair gives the table entries a common signature. The cast
// to a reference throws std::bad_cast for a plug-in of another class, so a type number must be
// paired with the processor class behind it. The editor comes from a plain new, which leaves its
// deletion to the receiver.
template <typename Editor, typename Processor>
juce::AudioProcessorEditor* create (InternalPlugin& plugin)
{
    return new Editor (dynamic_cast<Processor&> (plugin));
}
} // namespace

void RegisterEffectEditors()
{
    // Keyed by the effects' plug-in types.
    EditorCreatorTable::Set (1, &create<CompressorUI, CompressorAP>);
    EditorCreatorTable::Set (9, &create<LimiterUI, LimiterProcessor>);
    EditorCreatorTable::Set (24, &create<DriveUI, DriveProcessor>);
    EditorCreatorTable::Set (8, &create<BitCrusherUI, BitCrusherProcessor>);
    EditorCreatorTable::Set (7, &create<ChorusUI, ChorusProcessor>);
    EditorCreatorTable::Set (6, &create<FlangerUI, FlangerProcessor>);
    EditorCreatorTable::Set (3, &create<FilterControls, FilteringAudioProcessor>);
    EditorCreatorTable::Set (20, &create<AutoWahUI, AutoWahProcessor>);
    EditorCreatorTable::Set (30, &create<LFOUI, LFOProcessor>);
    EditorCreatorTable::Set (4, &create<EqualizerUI, EqualizerProcessor>);
    EditorCreatorTable::Set (29, &create<DynFilterControls, DynFilterProcessor>);
    EditorCreatorTable::Set (2, &create<DelayUI, DelayProcessor>);
    EditorCreatorTable::Set (5, &create<Reverb_Editor, ReverbProcessor>);
    // The same pair as type 3: FilterControls adds its LFO section when the processor's name
    // contains "Auto".
    EditorCreatorTable::Set (21, &create<FilterControls, FilteringAudioProcessor>);
    EditorCreatorTable::Set (22, &create<GaterUI, GaterProcessor>);
}
