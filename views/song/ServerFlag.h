#pragma once

#include "server/ServerFacade.h"

/** A flag of the server read without an undo point, as the song screen reads every layout
    flag afresh at each relayout. */
inline bool ReadServerFlag (int target, int function)
{
    return CallServerDirect (target, function).GetBool();
}
