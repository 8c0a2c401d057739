#pragma once
// Found before the system's fst headers: the VST 2 interface with a fixed speaker arrangement.
#include "../../Vst2Interface.h"
