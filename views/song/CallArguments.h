#pragma once

#include "server/ServerValue.h"

/** Short forms of the server values the song view's calls pass. */
namespace CallArguments
{
inline ServerValue Int (int value) { return ServerValue::FromInt (value); }
inline ServerValue Real (double value) { return ServerValue::FromDouble (value); }
inline ServerValue Flag (bool value) { return ServerValue::FromBool (value); }
}
