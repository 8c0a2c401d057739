#pragma once

/** The engine globals: the current engine sample rate and block size, and whether the open
    device is not a Windows Audio one. The audio engine publishes them at every device opening
    (the block size again for every block it runs); the ReWire panel sets them from its host.
    Beat and sample conversions fall back to the rate. Atomic: any thread reads and writes. */
double GetEngineSampleRate() noexcept;    // 44100.0 until a device opens
int GetEngineBlockSize() noexcept;        // 512 until a device opens
bool IsDeviceNotWindowsAudio() noexcept;  // true; no Windows Audio type exists on Linux

void SetEngineSampleRate (double rate) noexcept;
void SetEngineBlockSize (int samples) noexcept;
void SetDeviceNotWindowsAudio (bool notWindowsAudio) noexcept;

/** The ReWire host's rate and block size, copied in by the ReWire real-time thread. */
void SetEngineSampleRateFromRewire (int rate) noexcept;
void SetEngineBlockSizeFromRewire (int samples) noexcept;
