/*
 * Fills a table that leads from a plugin's type number to the function making its editor; one
 * template supplies those functions.
 */
#include "instruments/editors/InstrumentEditors.h"

#include "instruments/editors/ElectroSamplerUI.h"
#include "instruments/editors/ElectroSynthUI.h"
#include "instruments/editors/VoridovEvavoUI.h"
#include "plugins/EditorCreatorTable.h"

namespace
{
template <typename Editor, typename Instrument>
juce::AudioProcessorEditor* createInstrumentEditor (InternalPlugin& plugin)
{
    // The reference cast throws std::bad_cast for another class, so a type number must be
    // registered with its own instrument class. The caller owns the returned editor.
    return new Editor (dynamic_cast<Instrument&> (plugin));
}
} // namespace

void RegisterInstrumentEditors()
{
    EditorCreatorTable::Set (10, &createInstrumentEditor<ElectroSynthUI, ElectroSynth>);
    EditorCreatorTable::Set (23, &createInstrumentEditor<VoridovEvavoUI, VoridovEvavo>);
    // The sample-bank instrument's five types share one editor.
    for (int type : { 11, 12, 13, 14, 25 })
        EditorCreatorTable::Set (type, &createInstrumentEditor<ElectroSamplerUI, ElectroSamplerAP>);
}
