/*
 * Walks a song, its rack bank and, when one is given, the set's master bus, and returns one text
 * for each broken rule it meets, so an empty array means that the checks passed. It first collects
 * the addresses of the tracks, racks, chains and slots that belong to the model. Curve and
 * live-control targets are then looked up in that collection by address, so it has to be complete
 * before those checks run. Nothing is repaired and no lock is taken here: the caller holds the
 * server's lock for the whole walk.
 */
#include "tests/server/ModelInvariants.h"

#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/ClipPatternData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"

#include <set>

namespace
{
/** The tracks, racks, chains and slots that a curve, link or output may aim at. */
void CollectRackParts (const RackData* rack, std::set<const ServerObject*>& parts)
{
    // A null rack adds nothing, so callers can pass a bank entry or the master bus without testing
    // it first.
    if (rack == nullptr)
        return;
    parts.insert (rack);
    for (int c = 0; c < rack->GetCount(); ++c)
        if (auto* chain = rack->GetSignalChain (c))
        {
            parts.insert (chain);
            for (int s = 0; s < chain->GetCount(); ++s)
                if (auto* slot = chain->GetProcessor (s))
                    parts.insert (slot);
        }
}

// Limits the target checks to the classes that the collected parts can hold. A target of another
// class would never be found there and would be reported wrongly.
bool IsAimableKind (const ServerObject* object)
{
    return dynamic_cast<const TrackData*> (object) != nullptr || dynamic_cast<const RackData*> (object) != nullptr
           || dynamic_cast<const SignalChainData*> (object) != nullptr || dynamic_cast<const StreamProcessorData*> (object) != nullptr;
}
} // namespace

juce::StringArray BrokenInvariants (const SongData& song, const SetData* set)
{
    juce::StringArray broken;
    auto* bank = song.GetRackBank();
    // An empty song counts as broken too, and testing the count first keeps the lookup from asking
    // for index -1.
    if (song.GetCount() == 0 || ! song.GetTrack (song.GetCount() - 1)->IsMasterTrack())
        broken.add ("the master track is not last");
    if (bank->GetCount() == 0 || ! bank->GetRack (bank->GetCount() - 1)->IsMasterRack())
        broken.add ("the master rack is not last");
    // A track without an output rack passes; only a rack that the bank does not list is reported.
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* rack = song.GetTrack (t)->GetOutputRack(); rack != nullptr && bank->IndexOfChildObject (rack) < 0)
            broken.add ("track " + juce::String (t) + " plays into a rack outside the bank");

    // With three children the indexes -1 to 2 pass and 3 is reported; an empty list may only have
    // -1.
    auto selectedInRange = [&broken] (const ChildListData& list, const juce::String& what)
    {
        const int selected = list.GetSelectedChildIndex();
        if (selected < -1 || selected >= list.GetCount())
            broken.add (what + " selects " + juce::String (selected));
    };
    selectedInRange (song, "the song");
    selectedInRange (*bank, "the bank");

    std::set<const ServerObject*> parts;
    for (int t = 0; t < song.GetCount(); ++t)
        parts.insert (song.GetTrack (t));
    for (int r = 0; r < bank->GetCount(); ++r)
        CollectRackParts (bank->GetRack (r), parts);
    // The master bus comes from the set, not from the song's bank. Without a set its parts are not
    // collected here.
    if (set != nullptr)
        CollectRackParts (set->GetMasterBus(), parts);

    // A curve without a target passes, as does a missing automation set.
    auto checkCurves = [&] (const AutomationSetData* curves, const juce::String& where)
    {
        if (curves == nullptr)
            return;
        for (int c = 0; c < curves->GetNumCurves(); ++c)
            if (auto* target = curves->GetCurve (c)->GetTargetObject(); target != nullptr && IsAimableKind (target) && parts.count (target) == 0)
                broken.add ("a curve of " + where + " aims outside the model");
    };

    for (int r = 0; r < bank->GetCount(); ++r)
        if (auto* rack = bank->GetRack (r))
        {
            checkCurves (rack->GetAutomationSet(), "a rack");
            for (int c = 0; c < rack->GetCount(); ++c)
                if (auto* chain = rack->GetSignalChain (c))
                {
                    selectedInRange (*chain, "a chain");
                    if (chain->HasInstrument())
                    {
                        // The index is only looked at while the chain says it has an instrument;
                        // otherwise its value does not matter.
                        auto* instrument = chain->GetProcessor (chain->GetInstrumentIndex());
                        if (instrument == nullptr || instrument->GetProcessorType() != 4)
                            broken.add ("the instrument index names no instrument slot");
                    }
                }
        }

    auto checkNotes = [&broken] (const PatternData& pattern)
    {
        // One row for each MIDI pitch, 0 to 127. A note in row 60 whose semitone is 61 is
        // reported.
        for (int row = 0; row < 128; ++row)
            for (int n = 0; n < pattern.GetNoteCountAtPitch (row); ++n)
                if (pattern.GetNoteAtPitch (row, n)->GetSemitone() != row)
                    broken.add ("a note lies outside its pitch row");
    };
    for (int t = 0; t < song.GetCount(); ++t)
    {
        auto* track = song.GetTrack (t);
        selectedInRange (*track, "track " + juce::String (t));
        for (int p = 0; p < track->GetCount(); ++p)
            if (auto* pattern = track->GetTimelinePattern (p))
            {
                checkNotes (*pattern);
                checkCurves (pattern->GetAutomationSet(), "a pattern");
            }
        // Empty slots are skipped. A clip in slot 2 has to name scene 2.
        for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
            if (auto* clip = track->GetClipPattern (slot))
            {
                checkNotes (*clip);
                if (clip->GetSceneIndex() != slot)
                    broken.add ("a clip of track " + juce::String (t) + " in slot " + juce::String (slot) + " names scene "
                                + juce::String (clip->GetSceneIndex()));
            }
    }

    auto* controls = song.GetLiveControlList();
    for (int i = 0; i < controls->GetCount(); ++i)
        if (auto* control = controls->GetControl (i))
            for (auto* target : { control->GetTargetX(), control->GetTargetY() })
                if (target != nullptr && IsAimableKind (target) && parts.count (target) == 0)
                    broken.add ("a live control aims outside the model");
    return broken;
}
