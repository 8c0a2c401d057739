/*
 * Walks a whole song to record the references that a removal can cut, and later repairs those that
 * differ. The capture holds counted pointers, so a removed rack, curve or target object still
 * exists when it is to be put back. Restore takes the rack bank first, then track outputs, then
 * curves with their targets, and the live-control links last, so the racks are back in the bank
 * before anything is aimed at them. It relies on its owner having put back the track list or
 * signal chain beforehand.
 */
#include "server/SongReferencesUndo.h"

#include "model/ClipPatternData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"

#include <algorithm>

SongReferencesUndo::SongReferencesUndo (SongData* s) : song (s)
{
    if (song == nullptr)
        return;

    auto* rackBank = song->GetRackBank();
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r))
        {
            bank.push_back (rack);
            CaptureSet (rack->GetAutomationSet());
        }
    bankSelected = rackBank->GetSelectedChildIndex();

    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
        {
            // A null output is recorded too, so a track that had none is set back to none.
            outputs.emplace_back (track, track->GetOutputRack());
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = track->GetTimelinePattern (i))
                {
                    CaptureSet (pattern->GetAutomationSet());
                    for (int d = 0; d < pattern->GetNumDrumSoundAutomationSets(); ++d)
                        CaptureSet (pattern->GetDrumSoundAutomationSetAt (d));
                }
            for (int c = 0; c < track->GetClipSlotCount(); ++c)
                if (auto* clip = track->GetClipPattern (c))
                    CaptureSet (clip->GetAutomationSet());
        }

    auto* controls = song->GetLiveControlList();
    for (int i = 0; i < controls->GetCount(); ++i)
        if (auto* control = controls->GetControl (i))
            links.push_back ({ control,
                               { control->GetTargetX(), control->GetTargetKindX(), control->GetFunctionX(), control->GetParameterX() },
                               { control->GetTargetY(), control->GetTargetKindY(), control->GetFunctionY(), control->GetParameterY() } });
}

// Adds one record per set and ignores null, so callers can pass on whatever a lookup gave. Target
// i belongs to curve i; a null curve is left out of both lists.
void SongReferencesUndo::CaptureSet (AutomationSetData* set)
{
    if (set == nullptr)
        return;
    CapturedSet captured { set, {}, {}, set->GetSelectedChildIndex() };
    for (int i = 0; i < set->GetNumCurves(); ++i)
        if (auto* curve = set->GetCurve (i))
        {
            captured.curves.push_back (curve);
            captured.targets.push_back ({ curve->GetTargetObject(), curve->GetTargetKind(), curve->GetFunction(), curve->GetParameter() });
        }
    sets.push_back (std::move (captured));
}

void SongReferencesUndo::RestoreBank()
{
    auto* rackBank = song->GetRackBank();

    // A rack the bank did not hold leaves it once no track plays into it after the restore:
    // what it came with (a track, or a removal's redo) is gone again.
    for (int r = rackBank->GetCount(); --r >= 0;)
    {
        // Counting down keeps the indexes still to be visited valid after a removal.
        auto* rack = rackBank->GetRack (r);
        if (rack == nullptr || rack->IsMasterRack() || std::find (bank.begin(), bank.end(), rack) != bank.end())
            continue;
        // Judged by the captured outputs, because the tracks' own outputs are put back only after
        // this method.
        bool played = false;
        for (auto& [track, output] : outputs)
            played = played || output.get() == rack;
        if (! played)
            rackBank->RemoveChildAt (r, false);
    }

    // Going upwards lets each rack find the earlier ones in place. With A, B, C captured and A, C
    // left in the bank, B has i = 1 and goes in between them.
    for (size_t i = 0; i < bank.size(); ++i)
        if (rackBank->IndexOfChildObject (bank[i].get()) < 0)
        {
            rackBank->InsertRack (bank[i].get(), (int) i);
            // The bank places ordinary racks before the master rack; the captured place wins.
            const int at = rackBank->IndexOfChildObject (bank[i].get());
            // The move is skipped when the rack already sits at i, or when the bank is still too
            // short to have a place i.
            if (at != (int) i && at >= 0 && (int) i < rackBank->GetCount())
                rackBank->MoveChild (at, (int) i);
        }
    rackBank->ChildListData::SetSelectedChild (bankSelected);
}

void SongReferencesUndo::Restore()
{
    if (song == nullptr)
        return;

    RestoreBank();

    for (auto& [track, rack] : outputs)
        if (track->GetOutputRack() != rack.get())
            track->SetOutputRack (rack.get());

    for (auto& captured : sets)
    {
        auto& set = *captured.set;
        // The same curve objects in the same order count as unchanged; otherwise the set is
        // emptied and refilled.
        bool same = set.GetNumCurves() == (int) captured.curves.size();
        for (int i = 0; same && i < set.GetNumCurves(); ++i)
            same = set.GetCurve (i) == captured.curves[(size_t) i].get();
        if (! same)
        {
            while (set.GetCount() > 0)
                set.ChildListData::RemoveChildAt (set.GetCount() - 1, false);
            for (auto& curve : captured.curves)
                set.InsertChild (curve.get(), -1);
        }
        for (size_t i = 0; i < captured.curves.size(); ++i)
        {
            // Targets are checked even when the curve list matched, since a curve can stay in its
            // set and still have lost what it aimed at.
            auto& curve = *captured.curves[i];
            const auto& target = captured.targets[i];
            if (! (Target { curve.GetTargetObject(), curve.GetTargetKind(), curve.GetFunction(), curve.GetParameter() } == target))
                curve.SetTarget (target.object.get(), target.kind, target.function, target.parameter);
        }
        set.ChildListData::SetSelectedChild (captured.selected);
    }

    for (auto& link : links)
    {
        // X and Y are compared separately, so an axis that still matches is not set again.
        auto& control = *link.control;
        if (! (Target { control.GetTargetX(), control.GetTargetKindX(), control.GetFunctionX(), control.GetParameterX() } == link.x))
            control.SetTargetX (link.x.object.get(), link.x.kind, link.x.function, link.x.parameter);
        if (! (Target { control.GetTargetY(), control.GetTargetKindY(), control.GetFunctionY(), control.GetParameterY() } == link.y))
            control.SetTargetY (link.y.object.get(), link.y.kind, link.y.function, link.y.parameter);
    }
}
