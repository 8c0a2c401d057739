#include "app/EngineGlobals.h"

#include <atomic>

namespace
{
std::atomic<double> engineSampleRate { 44100.0 };
std::atomic<int> engineBlockSize { 512 };
}

double GetEngineSampleRate() noexcept             { return engineSampleRate; }
int GetEngineBlockSize() noexcept                 { return engineBlockSize; }
void SetEngineSampleRate (double rate) noexcept   { engineSampleRate = rate; }
void SetEngineBlockSize (int samples) noexcept    { engineBlockSize = samples; }
