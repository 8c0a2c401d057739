#pragma once

// The sample delay queue lives with the built-in effects; this include path is kept for code
// written while it was a stand-in here.
#include "effects/StereoSampleDelayQueue.h"
