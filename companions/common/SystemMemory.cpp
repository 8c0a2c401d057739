/*
 * Asks the platform layer, with 0 as the fallback instead of an error.
 */
#include "companions/common/SystemMemory.h"

#include "platform/SystemQueries.h"

namespace Companions
{
float GetAvailableMemoryFraction (const juce::File& meminfo)
{
    return SystemQueries::GetFreeMemoryFraction (meminfo, 0.0f);
}
} // namespace Companions
