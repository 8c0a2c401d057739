#pragma once

/** The current engine sample rate and block size. The audio engine sets them whenever its
    device starts; beat and sample conversions fall back to the rate. Any thread. */
double GetEngineSampleRate() noexcept;
int GetEngineBlockSize() noexcept;
void SetEngineSampleRate (double rate) noexcept;
void SetEngineBlockSize (int samples) noexcept;
