#pragma once

// The parameter automator lives with the built-in effects; this include path is kept for code
// written while it was a stand-in here.
#include "effects/ParameterAutomator.h"
