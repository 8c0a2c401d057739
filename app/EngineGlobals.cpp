/*
 * Keeps three process-wide values in separate atomics behind plain getters and setters, so
 * whichever setter ran last decides what a reader gets. Each value is atomic only by itself: code
 * that reads the rate and then the block size can get one from before a change and one from after
 * it.
 */
#include "app/EngineGlobals.h"

#include <atomic>

namespace
{
std::atomic<double> engineSampleRate { 44100.0 };
std::atomic<int> engineBlockSize { 512 };
std::atomic<bool> deviceNotWindowsAudio { true };
}

double GetEngineSampleRate() noexcept                       { return engineSampleRate; }
int GetEngineBlockSize() noexcept                           { return engineBlockSize; }
bool IsDeviceNotWindowsAudio() noexcept                     { return deviceNotWindowsAudio; }
void SetEngineSampleRate (double rate) noexcept             { engineSampleRate = rate; }
void SetEngineBlockSize (int samples) noexcept              { engineBlockSize = samples; }
void SetDeviceNotWindowsAudio (bool notWindowsAudio) noexcept { deviceNotWindowsAudio = notWindowsAudio; }
void SetEngineSampleRateFromRewire (int rate) noexcept      { engineSampleRate = (double) rate; }
void SetEngineBlockSizeFromRewire (int samples) noexcept    { engineBlockSize = samples; }
