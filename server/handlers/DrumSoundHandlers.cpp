/*
 * Answers whether a drum sound can be edited, and duplicates one together with its notes. Both
 * work on the current drum sampler and share one addressing rule: an int names a pad, anything
 * else means the selected pad. Targets other than a drum sound get an empty value.
 */
#include "server/handlers/DrumSoundHandlers.h"

#include "instruments/DrumSampler.h"
#include "model/PatternData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace DrumSoundSteps
{
using namespace HandlerSupport;

int soundIndex (DrumSampler& sampler, const ServerValue& a1)
{
    // An int is passed on unchecked, and the selection may name no pad either, so each caller
    // tests the result against the number of sounds.
    return ArgIsInt (a1) ? a1.GetInt() : sampler.GetSelectedSoundIndex();
}

ServerValue canEdit (Server& server, int target, const ServerValue& a1)
{
    if (target != DT_DRUM_SOUND)
        return {};
    auto* sampler = server.GetCurrentDrumSampler();
    return ServerValue::FromBool (sampler != nullptr && juce::isPositiveAndBelow (soundIndex (*sampler, a1), sampler->GetNumSounds()));
}

ServerValue duplicate (Server& server, int target, const ServerValue& a1)
{
    if (target != DT_DRUM_SOUND)
        return {};
    auto* sampler = server.GetCurrentDrumSampler();
    if (sampler == nullptr)
        return {};
    const int index = soundIndex (*sampler, a1);
    // Checked before the undo point, so a refused call leaves no undo step behind.
    if (! juce::isPositiveAndBelow (index, sampler->GetNumSounds()))
        return {};
    TakeUndoPoint (server, DT_DRUM_SOUND, DF_UNDO);   // a snapshot: the pads and the pattern together
    if (auto* pattern = server.GetPattern (-1))
        pattern->DuplicateNoteRow (sampler->GetSoundNote (index));
    // The copy sits directly after its source: duplicating pad 3 selects pad 4. A null result
    // leaves the selection as it was.
    if (sampler->DuplicateSound (index) != nullptr)
        sampler->SetSelectedSoundIndex (index + 1);
    NotifyViews (server, DT_DRUM_SOUND, DF_ADD);
    return ServerValue::FromInt (sampler->GetSelectedSoundIndex());
}

void registerAll (Server& server)
{
    server.RegisterHandler (DF_CAN_EDIT, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return canEdit (server, target, a1);
    });
    server.RegisterHandler (DF_DUPLICATE, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return duplicate (server, target, a1);
    });
}
} // namespace DrumSoundSteps

void RegisterDrumSoundHandlers (Server& server)
{
    DrumSoundSteps::registerAll (server);
}
