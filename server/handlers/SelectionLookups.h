#pragma once

#include "model/AutomationSetData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerSupport.h"
#include "server/Server.h"

/** Lookups that the removing, selection and finding families share. */
namespace SelectionLookups
{
/** The index a value holds: an int, or a real that is one within the int range (rounded as
    GetInt does); false for empty values, texts, bools and everything else. */
inline bool ReadIndex (const ServerValue& v, int& out) noexcept
{
    const bool numeric = v.GetKind() == ServerValue::kindInt || v.GetKind() == ServerValue::kindReal;
    return numeric && HandlerSupport::ReadIntArg (v, out);
}

/** a1's index, or the fallback (the list's selected index) when a1 is empty; -1 when a1 holds
    something that is no index. */
inline int IndexOr (const ServerValue& a1, int fallback)
{
    int index = fallback;
    if (! a1.IsEmpty() && ! ReadIndex (a1, index))
        return -1;
    return index;
}

/** The automation set of a curve target: the selected pattern's, the selected rack's, or the
    selected pattern's set for the selected drum sound; null for other targets. */
inline AutomationSetData* CurveSetOf (Server& server, int curveTarget)
{
    switch (curveTarget)
    {
        case DT_PATTERN_AUTOMATION_CURVE:
            if (auto* pattern = server.GetPattern (-1))
                return pattern->GetAutomationSet();
            return nullptr;
        case DT_RACK_AUTOMATION_CURVE:
            if (auto* rack = server.GetRack (-1))
                return rack->GetAutomationSet();
            return nullptr;
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            return server.GetDrumSoundAutomationSet();
        default:
            return nullptr;
    }
}

/** The curve target whose points a point target names; 0 for other targets. */
inline int CurveOfPoint (int pointTarget) noexcept
{
    switch (pointTarget)
    {
        case DT_PATTERN_AUTOMATION_POINT:    return DT_PATTERN_AUTOMATION_CURVE;
        case DT_RACK_AUTOMATION_POINT:       return DT_RACK_AUTOMATION_CURVE;
        case DT_DRUM_SOUND_AUTOMATION_POINT: return DT_DRUM_SOUND_AUTOMATION_CURVE;
        default:                             return 0;
    }
}
} // namespace SelectionLookups
