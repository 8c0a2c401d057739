#pragma once

#include "engine/OfflineDeviceSettings.h"
#include "tests/common/ServerHarness.h"

#include <juce_core/juce_core.h>

#include <cmath>

/** What the views' sound tests share: the fader law written out apart from the program's
    helpers, and the stepped device that plays a sine into the inputs and keeps both sides. */
namespace SoundTest
{
/** Unity at 0.8, +10 dB at the top, -50 dB (silence) at 0. */
inline double Gain (double position)
{
    const double p = juce::jlimit (0.0, 1.0, position);
    const double db = p > 0.8 ? (p - 0.8) / 0.2 * 10.0 : (0.8 - p) / 0.8 * -50.0;
    return db == -50.0 ? 0.0 : std::pow (10.0, db / 20.0);
}

/** A 440 Hz sine (of amplitude 0.5 unless given) at the inputs; input and output captured in memory. */
inline OfflineDeviceSettings SineInputDevice (double captureSeconds, double amplitude = 0.5)
{
    auto s = ServerHarness::CapturingDevice (captureSeconds);
    s.input = OfflineDeviceSettings::Input::sine;
    s.inputFrequency = 440.0;
    s.inputAmplitude = amplitude;
    s.captureInput = true;
    return s;
}
} // namespace SoundTest
