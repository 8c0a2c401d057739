/*
 * Carries out the controller-map calls on the current song. IsControllerActionFunction lists the
 * functions that DispatchControllerAction has a case for, so the two must change together.
 * Arguments are tested by kind before use. A call whose kinds fit no branch changes nothing but is
 * still answered: with the present mode for the two learn functions, and with an empty value for
 * the others.
 */
#include "server/ServerControllerActions.h"

#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/ServerNames.h"

namespace
{
bool isBoolOrInt (const ServerValue& v) noexcept
{
    return v.GetKind() == ServerValue::kindBool || v.GetKind() == ServerValue::kindInt;
}

bool isInt (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindInt; }

// Control code 7 on channel 0 gives "Controller # 7 Ch Omni  -  " and the text from DescribeCall,
// closed by two spaces, or by " - Relative " when the action is relative.
juce::String describe (const ControllerAction& action)
{
    const auto channel = action.GetChannel() == 0 ? juce::translate ("Omni") : juce::String (action.GetChannel());
    return juce::translate ("Controller") + " # " + juce::String (action.GetControlCode()) + " Ch " + channel + "  -  "
           + DescribeCall (action.GetTarget(), action.GetFunction())
           + (action.IsRelative() ? " - " + juce::translate ("Relative") + " " : juce::String ("  "));
}
} // namespace

bool IsControllerActionFunction (int function) noexcept
{
    return function == DF_LEARN_HARDWARE || function == DF_LEARN_UI || function == DF_REMOVE || function == DF_DESCRIPTION;
}

ServerValue DispatchControllerAction (Server& server, int function, const ServerValue& a1, const ServerValue& a2,
                                      const ServerValue& a3)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};
    auto& map = song->GetControllerMap();

    switch (function)
    {
        case DF_LEARN_HARDWARE:
            // A control starts a hardware learn itself; the server only ends it.
            if (isBoolOrInt (a2) && ! a2.GetBool())
                map.StopLearn();
            return ServerValue::FromBool (map.IsLearning());

        case DF_LEARN_UI:
            if (isBoolOrInt (a2))
            {
                if (a2.GetBool())
                    map.EnterLearnUiMode();
                else
                    map.StopLearn();
                // Sent for each accepted call, even when the mode was already the one asked for. A
                // call without a bool or int a2 only reads the mode.
                server.NotifyGui (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, {}, {});
            }
            return ServerValue::FromBool (map.IsLearnUiMode());

        case DF_REMOVE:
            // The three-int form must be tested first, since its a1 is a target and not an index.
            // If a2 or a3 is not an int, a1 alone counts: (5, 2, empty) removes the action at
            // index 5.
            if (isInt (a1) && isInt (a2) && isInt (a3))
                map.RemoveAction (map.FindAction (a1.GetInt(), a2.GetInt(), a3.GetInt()));
            else if (isInt (a1))
            {
                map.RemoveAction (a1.GetInt());
                server.NotifyGui (DT_CONTROLLER_ACTION, DF_REMOVE, {}, {}, {});
            }
            return {};

        case DF_DESCRIPTION:
            if (isInt (a1))
                if (auto* action = map.GetAction (a1.GetInt()))
                    return ServerValue::FromString (describe (*action));
            return {};

        default:
            return {};
    }
}
