/*
 * Reads and sets the two axes of a live control, the ranges of those axes, and the parameters of a
 * plugin that controls can be linked to. Most handlers share one pattern: find the object, write
 * if a usable second argument came along, then answer with the value the object holds now. The two
 * sides meet in the server: a control's value is sent on to its linked target, and a parameter set
 * here is passed back to the live controls. Unlinking an axis is handled here too, and answers
 * with an empty value.
 */
#include "server/handlers/LiveControlHandlers.h"

#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>
#include <limits>

// Named, not anonymous: the unity build joins the families into one file.
namespace LiveControlSteps
{
using namespace HandlerSupport;

/** A value the float settings can hold: finite and within the float range. */
bool floatArgument (const ServerValue& v, float& out) noexcept
{
    const double x = v.GetDouble();
    // Written as a negated comparison so that NaN is refused too, since any comparison with NaN is
    // false. A value such as 1e39 also fails, being above the float maximum of about 3.4e38;
    // converting it would be undefined behaviour. On refusal the output is left untouched.
    if (! (std::abs (x) <= (double) std::numeric_limits<float>::max()))
        return false;
    out = (float) x;
    return true;
}

// Gives null for other targets, so the callers' null check also rejects calls that are not about a
// live control.
LiveControlData* controlOf (Server& server, int target, const ServerValue& a1)
{
    return target == DT_LIVE_CONTROL ? server.GetLiveControl (a1) : nullptr;
}

// Serves both axes, with x choosing which. Without a usable a2 the call is a plain read.
ServerValue value (Server& server, int target, bool x, const ServerValue& a1, const ServerValue& a2)
{
    auto* control = controlOf (server, target, a1);
    if (control == nullptr)
        return {};
    float v = 0.0f;
    if (ArgIsSet (a2) && floatArgument (a2, v))
    {
        // Sending re-enters the server for the linked target, whose handler notifies.
        if (x)
            control->SetValueX (v, true);
        else
            control->SetValueY (v, true);
    }
    // Read after the write, so the caller sees what the control kept and not what it asked for.
    return ServerValue::FromFloat (x ? control->GetValueX() : control->GetValueY());
}

/** Every selected control of the song's list takes the range end; a1 only chooses whose end is
    answered. */
ServerValue range (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    // The function id is split into two choices, axis and end. DF_RANGE_LOW_Y gives x false and
    // high false, which leads to SetLowRangeY.
    const bool x = function == DF_RANGE_HIGH_X || function == DF_RANGE_LOW_X;
    const bool high = function == DF_RANGE_HIGH_X || function == DF_RANGE_HIGH_Y;
    auto end = [x, high] (const LiveControlData& c) {
        return x ? (high ? c.GetHighRangeX() : c.GetLowRangeX()) : (high ? c.GetHighRangeY() : c.GetLowRangeY());
    };

    // The control named by a1 must exist even for a write, or none of the selected controls is
    // changed.
    auto* control = controlOf (server, target, a1);
    auto* list = control != nullptr ? server.GetLiveControlList() : nullptr;
    if (list == nullptr)
        return {};
    float v = 0.0f;
    if (ArgIsSet (a2) && floatArgument (a2, v))
        for (int i = 0; i < list->GetCount(); ++i)
            if (auto* c = list->GetControl (i); c != nullptr && c->IsSelected())
            {
                if (x && high)
                    c->SetHighRangeX (v);
                else if (x)
                    c->SetLowRangeX (v);
                else if (high)
                    c->SetHighRangeY (v);
                else
                    c->SetLowRangeY (v);
                // Sends low and then high of the axis, whichever end was set, plus the control's
                // uid so a view can find it. If a control with low 0.2 gets and keeps a high of
                // 0.8, the notice carries 0.2 and 0.8.
                server.NotifyGui (DT_LIVE_CONTROL, function, ServerValue::FromFloat (x ? c->GetLowRangeX() : c->GetLowRangeY()),
                                  ServerValue::FromFloat (x ? c->GetHighRangeX() : c->GetHighRangeY()),
                                  ServerValue::FromString (c->GetUidString()));
            }
    // When the control in a1 is not selected, the loop has passed it by and this is its old range
    // end.
    return ServerValue::FromFloat (end (*control));
}

// Uses the processor at -1, because a1 already carries the parameter index.
StreamProcessorData* parameterOwner (Server& server, int target)
{
    switch (target)
    {
        case DT_STREAM_PROCESSOR:
        case DT_PLUGIN:                      return server.GetStreamProcessor (-1);
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return server.GetDrumSoundStreamProcessor (-1);
        default:                             return nullptr;
    }
}

/** Only a parameter the processor has is read or set: the model answers 0 for any other, and
    a set would still be recorded and echoed to the live controls. */
ServerValue pluginParameter (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* processor = parameterOwner (server, target);
    int index = -1;
    // Numbers are accepted, other kinds are not. The index must lie from 0 to one below the count:
    // with 8 parameters, 7 passes and 8 is refused.
    if (processor == nullptr || ! (ArgIsInt (a1) || ArgIsReal (a1)) || ! ReadIntArg (a1, index) || index < 0
        || index >= processor->GetNumParameters())
        return {};
    float v = 0.0f;
    if (ArgIsSet (a2) && floatArgument (a2, v))
    {
        processor->SetParameterValue (index, v);
        // Comes after the set and sends the value read back, so linked controls show what the
        // processor really holds. DT_STREAM_PROCESSOR is passed for drum sound slots too; the
        // processor pointer tells which one is meant.
        server.UpdateLiveControlsForTarget (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, processor,
                                           processor->GetParameterValue (index), index);
    }
    return ServerValue::FromFloat (processor->GetParameterValue (index));
}

void registerAll (Server& server)
{
    // The handler copies x, since the loop variable no longer exists when the call arrives.
    for (const bool x : { true, false })
        server.RegisterHandler (x ? DF_VALUE_X : DF_VALUE_Y, [&server, x] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return value (server, target, x, a1, a2);
        });
    for (const int function : { DF_RANGE_HIGH_X, DF_RANGE_LOW_X, DF_RANGE_HIGH_Y, DF_RANGE_LOW_Y })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return range (server, target, id, a1, a2);
        });
    server.RegisterHandler (DF_UNLEARN_LIVE_CONTROL_LINK, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        auto* control = controlOf (server, target, a1);
        int axis = -1;
        // Axis 0 is X and 1 is Y. Anything else, or no axis at all, changes nothing and sends no
        // notice.
        if (control != nullptr && ArgIsSet (a2) && ReadIntArg (a2, axis) && (axis == 0 || axis == 1))
        {
            // A null target with index -1 leaves this axis without a link; the other axis keeps
            // its own.
            if (axis == 0)
                control->SetTargetX (nullptr, 0, 0, -1);
            else
                control->SetTargetY (nullptr, 0, 0, -1);
            // Carries no arguments, so a view cannot tell from the notice which control or axis
            // was unlinked.
            server.NotifyGui (DT_GLOBAL, DF_LEARN, {}, {}, {});
        }
        return ServerValue();
    });
    // The controller map's own target is served before the table; no other target learns.
    for (const int function : { DF_LEARN_HARDWARE, DF_LEARN_UI })
        server.RegisterHandler (function, [] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
            return ServerValue();
        });
    server.RegisterHandler (DF_PLUGIN_PARAMETER, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return pluginParameter (server, target, a1, a2);
    });
}
} // namespace LiveControlSteps

void RegisterLiveControlHandlers (Server& server)
{
    LiveControlSteps::registerAll (server);
}
